// Typing in the rich-text editor: one keystroke at the end of a 50 KB entry holding every
// content form, against one in an empty entry. Typing must cost what the changed line costs,
// not what the entry weighs: nothing writes the whole content per key.
// Opening the editor on a 50 KB entry with 200 elements it keeps whole (details, figures,
// tables with header cells, classed sections), against the same text in its own forms.

#include "PairedTiming.h"
#include "QtBenchmarks.h"
#include "ui/dialogs/RichTextEditor.h"
#include "ui/theme/Fonts.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QKeyEvent>
#include <QTextCursor>
#include <QTextEdit>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace quillary;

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
std::string largeEntry() {
    std::string out = "Первая строка записи";
    const std::string image = smallPngDataUrl();
    for (int i = 0; out.size() < 50 * 1024; ++i) {
        const std::string n = std::to_string(i);
        const std::string h = std::to_string(i % 3 + 1);
        out += "<h" + h + ">Раздел " + n + "</h" + h + ">";
        out += "<div>Обычный текст абзаца " + n +
               " с <b>жирным</b>, <i>курсивом</i>, <u>подчёркнутым</u> и "
               "<strike>зачёркнутым</strike> словами, <font color=\"#f87171\">красным "
               "цветом</font> и <span style=\"background-color: #f8717140\">выделением</span>."
               "</div>";
        out += "<div>Ещё строка с <code>inline_code(" + n +
               ")</code> и <a href=\"https://example.com/" + n +
               "\" target=\"_blank\" rel=\"noopener noreferrer\">ссылкой</a>.<br>Вторая строка "
               "абзаца.</div>";
        out += "<ul><li>пункт один</li><li>пункт два</li></ul><ol><li>первый</li>"
               "<li>второй</li></ol>";
        out += "<blockquote>Цитата номер " + n + "</blockquote>";
        out +=
            "<pre><code>for (int i = 0; i &lt; " + n + "; ++i) {\n    total += i;\n}</code></pre>";
        if (i % 10 == 0) {
            out += "<hr><div><img src=\"" + image + "\"></div>";
        }
    }
    return out + "<div>Последняя строка</div>";
}

// About 50 KB of text, 200 pieces of it in elements the editor keeps whole (`kept`) or in the
// editor's own paragraphs.
std::string entryWithBlocks(bool kept) {
    std::string out;
    for (int i = 0; i < 200; ++i) {
        const std::string n = std::to_string(i);
        out += "<div>Обычный абзац " + n +
               " с <b>жирным</b> и <i>курсивом</i>, который пишется как обычно, и ещё немного "
               "текста, чтобы запись весила столько, сколько весят настоящие заметки.</div>";
        const std::string a = "Сводка " + n;
        const std::string b = "Подробности сборки номер " + n + ": всё прошло без ошибок.";
        if (!kept) {
            out += "<div>" + a + "</div><div>" + b + "</div>";
            continue;
        }
        switch (i % 4) {
        case 0:
            out += "<details><summary>" + a + "</summary><p>" + b + "</p></details>";
            break;
        case 1:
            out += "<figure><figcaption>" + a + "</figcaption><p>" + b + "</p></figure>";
            break;
        case 2:
            out += "<table><tr><th>" + a + "</th></tr><tr><td>" + b + "</td></tr></table>";
            break;
        default:
            out += "<section class=\"note\"><p>" + a + "</p><p>" + b + "</p></section>";
            break;
        }
    }
    return out;
}

// An editor opened on `html` and shown until its first frame is painted.
void openEditor(const std::string& html) {
    QWidget window;
    window.resize(800, 700);
    auto* editor = new ui::RichTextEditor(html, QStringLiteral("Начните писать..."), &window);
    editor->setGeometry(16, 16, 728, 480);
    window.show();
    QApplication::processEvents();
    editor->area()->viewport()->repaint();
}

// An editor as the entry editor holds it, the caret at the end of its content.
struct Typing {
    explicit Typing(const std::string& html) {
        window.resize(800, 700);
        editor = new ui::RichTextEditor(html, QStringLiteral("Начните писать..."), &window);
        editor->setGeometry(16, 16, 728, 480);
        editor->setOnChange([this] { ++changes; });
        window.show();
        QApplication::processEvents();
        QTextEdit* area = editor->area();
        area->setFocus();
        area->moveCursor(QTextCursor::End);
        area->ensureCursorVisible();
        area->viewport()->repaint();
    }
    // One key, through to the repainted area.
    void keystroke() {
        QTextEdit* area = editor->area();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(area, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QApplication::sendEvent(area, &release);
        area->viewport()->repaint();
    }
    QWidget window;
    ui::RichTextEditor* editor;
    int changes = 0;
};

bench::PairedTiming g_pairs;

void keystroke(benchmark::State& state) {
    Typing large(largeEntry());
    Typing empty("");
    g_pairs.run(
        state, "keystroke at the end of 50 KB / in an empty entry (target <= 2)",
        [&] { large.keystroke(); }, [&] { empty.keystroke(); });
    if (large.editor->content().size() < 50 * 1024 || large.changes == 0) {
        state.SkipWithError("the large entry was not typed into");
    }
}

void keystrokeEmpty(benchmark::State& state) {
    Typing empty("");
    for (auto _ : state) {
        empty.keystroke();
    }
}

void opening(benchmark::State& state) {
    const std::string kept = entryWithBlocks(true);
    const std::string plain = entryWithBlocks(false);
    g_pairs.run(
        state, "opening 50 KB with 200 kept elements / with the same text (target <= 2)",
        [&] { openEditor(kept); }, [&] { openEditor(plain); });
}

BENCHMARK(opening)->Name("open/200_kept_elements")->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(keystroke)->Name("keystroke/end_of_50_kb")->Unit(benchmark::kMicrosecond)->MinTime(2);
BENCHMARK(keystrokeEmpty)->Name("keystroke/empty")->Unit(benchmark::kMicrosecond)->MinTime(1);

} // namespace

int main(int argc, char** argv) {
    return bench::runQtBenchmarks(argc, argv, nullptr, [] { g_pairs.report(); });
}
