#pragma once

#include "ui/theme/Fonts.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <functional>

namespace quillary::bench {

// Runs the interface benchmarks as the program runs its window: a QApplication (offscreen
// unless told otherwise) and the program's fonts. `after` prints what comes after the table.
inline int runQtBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr,
                           const std::function<void()>& after = {}) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ui::theme::loadFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(reporter);
    benchmark::Shutdown();
    if (after) {
        after();
    }
    return 0;
}

} // namespace quillary::bench
