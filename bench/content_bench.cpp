// Opening a 50 KB entry holding every content form: the content view (sanitise, load, finish,
// lay out, first paint) against a plain QTextBrowser given the same stored HTML as it is.

#include "RatioReporter.h"
#include "ui/theme/Fonts.h"
#include "ui/widgets/ContentView.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextBrowser>
#include <benchmark/benchmark.h>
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

// One open: content in, laid out, and the first screen painted.
template <typename View, typename Load> void open(benchmark::State& state, Load load) {
    QImage target(kViewSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        View view;
        view.resize(kViewSize);
        view.show();
        load(view);
        target.fill(Qt::transparent);
        view.render(&target);
        benchmark::DoNotOptimize(target.bits());
    }
}

void contentView(benchmark::State& state) {
    open<ui::ContentView>(state, [](ui::ContentView& view) { view.setContent(entry()); });
}

void qtSetHtml(benchmark::State& state) {
    const QString html = QString::fromStdString(entry());
    open<QTextBrowser>(state, [&](QTextBrowser& view) { view.setHtml(html); });
}

BENCHMARK(contentView)->Name("open/content_view")->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(qtSetHtml)->Name("open/qt_set_html")->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    ui::theme::loadFonts();
    benchmark::Initialize(&argc, argv);
    bench::RatioReporter reporter({
        {"open/content_view/", "open/qt_set_html/",
         "content view open / Qt setHtml open, 50 KB entry (target <= 1.5)"},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
