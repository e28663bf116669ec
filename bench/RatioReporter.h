/*
 * Passes every batch of runs on to the console table while keeping the shortest time seen for each
 * benchmark name, and prints the requested ratios once the library finalises the report. A pair
 * with a name that never ran successfully prints nothing.
 */
#pragma once

#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quillary::bench {

// Prints the usual table, then, for each pair of benchmarks asked for, the ratio of their best
// runs (the first over the second), measured in the same run.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    struct Ratio {
        std::string first;
        std::string second;
        std::string label;
    };
    explicit RatioReporter(std::vector<Ratio> ratios)
        : m_ratios(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            // Aggregates such as the mean or median would otherwise compete with the real
            // repetitions.
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            // Ratio names must match this form exactly: "load/1000" with an argument, "load/"
            // without one.
            const std::string name = run.run_name.function_name + "/" + run.run_name.args;
            // Time per iteration in the benchmark's own unit, so both sides of a ratio need the
            // same unit.
            const double seconds = run.GetAdjustedRealTime();
            auto [it, inserted] = m_best.emplace(name, seconds);
            if (!inserted && seconds < it->second) {
                it->second = seconds;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n");
        for (const auto& ratio : m_ratios) {
            const auto a = m_best.find(ratio.first);
            const auto b = m_best.find(ratio.second);
            if (a != m_best.end() && b != m_best.end() && b->second > 0) {
                std::printf("%s = %.4f\n", ratio.label.c_str(), a->second / b->second);
            }
        }
    }

private:
    std::vector<Ratio> m_ratios;
    std::map<std::string, double> m_best;
};

} // namespace quillary::bench
