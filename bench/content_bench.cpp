// Opening a 50 KB entry holding every content form: the content view (sanitise, load, finish,
// lay out, first paint) against a plain QTextBrowser given the same stored HTML as it is.

#include "PairedTiming.h"
#include "QtBenchmarks.h"
#include "state/Store.h"
#include "ui/dialogs/EntryViewer.h"
#include "ui/theme/Fonts.h"
#include "ui/widgets/ContentView.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextBrowser>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>

namespace {

using namespace quillary;

const QSize kViewSize(728, 700);

std::string smallPngDataUrl() {
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(QColor(0x3b, 0x82, 0xf6));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return "data:image/png;base64," + bytes.toBase64().toStdString();
}

// About 50 KB in the forms the editor writes, repeated with small differences.
const std::string& entry() {
    static const std::string html = [] {
        std::string out = "Первая строка записи";
        const std::string image = smallPngDataUrl();
        for (int i = 0; out.size() < 50 * 1024; ++i) {
            const std::string n = std::to_string(i);
            out += "<h" + std::to_string(i % 3 + 1) + ">Раздел " + n + "</h" +
                   std::to_string(i % 3 + 1) + ">";
            out += "<div>Обычный текст абзаца " + n +
                   " с <b>жирным</b>, <i>курсивом</i>, "
                   "<u>подчёркнутым</u> и <strike>зачёркнутым</strike> словами, "
                   "<font color=\"#f87171\">красным цветом</font> и "
                   "<span style=\"background-color: #f8717140\">выделением</span>.</div>";
            out += "<div>Ещё строка с <code>inline_code(" + n +
                   ")</code> и "
                   "<a href=\"https://example.com/" +
                   n +
                   "\" target=\"_blank\" "
                   "rel=\"noopener noreferrer\">ссылкой</a>.<br>Вторая строка абзаца.</div>";
            out += "<ul><li>пункт один</li><li>пункт два</li></ul><ol><li>первый</li>"
                   "<li>второй</li></ol>";
            out += "<blockquote>Цитата номер " + n + "</blockquote>";
            out += "<pre><code>for (int i = 0; i &lt; " + n +
                   "; ++i) {\n    total += i;\n}"
                   "</code></pre>";
            if (i % 10 == 0) {
                out += "<hr><div><img src=\"" + image + "\"></div>";
            }
        }
        return out;
    }();
    return html;
}

// One open each: content in, laid out, and the first screen painted.
void openContentView(QImage& target) {
    ui::ContentView view;
    view.resize(kViewSize);
    view.show();
    view.setContent(entry());
    target.fill(Qt::transparent);
    view.render(&target);
    benchmark::DoNotOptimize(target.bits());
}

void openQtBrowser(QImage& target) {
    static const QString html = QString::fromStdString(entry());
    QTextBrowser view;
    view.resize(kViewSize);
    view.show();
    view.setHtml(html);
    target.fill(Qt::transparent);
    view.render(&target);
    benchmark::DoNotOptimize(target.bits());
}

// The whole viewer opening over the program's window (its content area is about as wide).
struct ViewerFixture {
    ViewerFixture() {
        state::Entry e;
        e.id = "e1";
        e.title = "Длинная запись";
        e.content = entry();
        e.tags = {"работа", "идеи"};
        e.createdAt = "2026-12-15T08:00:00.000Z";
        store.dispatch(state::actions::SetEntries{{std::make_shared<const state::Entry>(e)}});
        window.resize(1400, 1000);
        window.show();
    }
    // `settled`: painted as it looks once its entrance is over, panel and all; otherwise the
    // first frame of the entrance, the panel still transparent.
    void open(QImage& target, bool settled) {
        ui::EntryViewer viewer(
            store, "e1", {[] {}, [](const state::Entry&) {}, [](const QString&, const QString&) {}},
            &window);
        if (settled) {
            viewer.panel()->setGraphicsEffect(nullptr);
        }
        target.fill(Qt::transparent);
        viewer.render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
    state::AppProvider store;
    QWidget window;
};

// Each of our opens is paired with a Qt open right after it.
bench::PairedTiming g_pairs;

template <typename Open> void paired(benchmark::State& state, const std::string& name, Open ours) {
    QImage target(1400, 1000, QImage::Format_ARGB32_Premultiplied);
    g_pairs.run(
        state, name, [&] { ours(target); }, [&] { openQtBrowser(target); });
}

void viewer(benchmark::State& state) {
    ViewerFixture fixture;
    paired(state, "entry viewer open, first frame / Qt setHtml open, 50 KB entry (target <= 1.5)",
           [&](QImage& target) { fixture.open(target, false); });
}

void viewerSettled(benchmark::State& state) {
    ViewerFixture fixture;
    paired(state, "entry viewer open, panel painted / Qt setHtml open, 50 KB entry",
           [&](QImage& target) { fixture.open(target, true); });
}

void contentView(benchmark::State& state) {
    paired(state, "content view open / Qt setHtml open, 50 KB entry", openContentView);
}

void qtSetHtml(benchmark::State& state) {
    QImage target(kViewSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        openQtBrowser(target);
    }
}

BENCHMARK(viewer)->Name("open/entry_viewer")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(viewerSettled)
    ->Name("open/entry_viewer_settled")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK(contentView)->Name("open/content_view")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(qtSetHtml)->Name("open/qt_set_html")->Unit(benchmark::kMillisecond)->MinTime(1);

} // namespace

int main(int argc, char** argv) {
    return bench::runQtBenchmarks(argc, argv, nullptr, [] { g_pairs.report(); });
}
