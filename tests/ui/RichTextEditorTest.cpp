// The rich-text editor: toolbar commands on a real area, what it writes, when it tells of
// changes, the colour panels, the link dialog and keyboard and assistive access.

#include "ui/dialogs/RichTextEditor.h"

#include "EditorWindow.h"
#include "Pictures.h"
#include "ui/dialogs/ColourPanel.h"
#include "ui/dialogs/ContentReader.h"
#include "ui/dialogs/LinkDialog.h"
#include "ui/theme/Button.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace {

using namespace quillary::ui;

// Tooltips in the order the buttons stand. The order matters: the arrow-key test compares it with
// the order in which the focus travels. The same strings find a button through toolButton() and
// are its accessible name.
const char* const kToolbar[] = {"Жирный",
                                "Курсив",
                                "Подчёркнутый",
                                "Зачёркнутый",
                                "Цвет текста",
                                "Выделение",
                                "Обычный текст",
                                "Заголовок 1",
                                "Заголовок 2",
                                "Заголовок 3",
                                "Маркированный список",
                                "Нумерованный список",
                                "Цитата",
                                "Инлайн код",
                                "Блок кода",
                                "Ссылка",
                                "Линия",
                                "Очистить формат"};

// Starts with the quote that closes href, so a test writes the address directly in front of it and
// the link text directly after.
const std::string kLinkAttributes = "\" target=\"_blank\" rel=\"noopener noreferrer\">";

using Editor = test::EditorWindow;

// One run of the editor: the content it opens with, what is selected, the buttons pressed and the
// whole content expected afterwards.
struct CommandCase {
    const char* html;
    const char* selection; // "" for the caret at the start
    // Tooltips in the order of pressing. A colour takes two presses, the button that opens the
    // panel and then the swatch.
    std::vector<const char*> presses;
    // Compared as a whole string, so the nesting and order of tags count too.
    std::string expected;
};

// Every case starts from a fresh editor, so no format, selection or change count carries over from
// the one before.
TEST(RichTextEditorTest, CommandsWriteTheirMarkup) {
    // The pairs that begin alike show how toggles decide. With "one" bold, pressing bold on "one"
    // removes it, but on "one two" it spreads to both words, as part of the selection was still
    // plain. In the same way a list button pressed on its own kind of list gives plain text back,
    // while the other list button converts the list.
    const std::vector<CommandCase> cases = {
        {"<div>one two</div>", "two", {"Жирный"}, "<div>one <b>two</b></div>"},
        {"<div>one two</div>", "two", {"Курсив"}, "<div>one <i>two</i></div>"},
        {"<div>one two</div>", "two", {"Подчёркнутый"}, "<div>one <u>two</u></div>"},
        {"<div>one two</div>", "two", {"Зачёркнутый"}, "<div>one <strike>two</strike></div>"},
        {"<div><b>one</b> two</div>", "one", {"Жирный"}, "<div>one two</div>"},
        {"<div><b>one</b> two</div>", "one two", {"Жирный"}, "<div><b>one two</b></div>"},
        {"<div>one two</div>", "two", {"Жирный", "Курсив"}, "<div>one <b><i>two</i></b></div>"},
        {"<div>one two</div>",
         "two",
         {"Цвет текста", "#f87171"},
         "<div>one <font color=\"#f87171\">two</font></div>"},
        {"<div>one two</div>",
         "two",
         {"Выделение", "#22d3ee40"},
         "<div>one <span style=\"background-color: #22d3ee40\">two</span></div>"},
        {"<div>title</div>", "", {"Заголовок 1"}, "<h1>title</h1>"},
        {"<div>title</div>", "", {"Заголовок 2"}, "<h2>title</h2>"},
        {"<h2>title</h2>", "", {"Заголовок 3"}, "<h3>title</h3>"},
        {"<div>a</div><div>b</div>", "a\nb", {"Заголовок 1"}, "<h1>a</h1><h1>b</h1>"},
        {"<div>a</div><div>b</div>",
         "a\nb",
         {"Маркированный список"},
         "<ul><li>a</li><li>b</li></ul>"},
        {"<div>a</div>", "", {"Нумерованный список"}, "<ol><li>a</li></ol>"},
        {"<ul><li>a</li></ul>", "", {"Маркированный список"}, "<div>a</div>"},
        {"<ul><li>a</li></ul>", "", {"Нумерованный список"}, "<ol><li>a</li></ol>"},
        {"<div>a</div><div>b</div>",
         "a\nb",
         {"Цитата"},
         "<blockquote><div>a</div><div>b</div></blockquote>"},
        {"<div>q</div>", "", {"Цитата"}, "<blockquote>q</blockquote>"},
        {"<div>one two</div>", "two", {"Инлайн код"}, "<div>one <code>код</code></div>"},
        {"", "", {"Блок кода"}, "<pre><code>code here</code></pre><p><br></p>"},
        {"<div>&lt;b</div>", "<b", {"Блок кода"}, "<pre><code>&lt;b</code></pre><p><br></p>"},
        {"<div>a &lt;b&gt; c</div>",
         "<b>",
         {"Блок кода"},
         "<div>a&nbsp;</div><pre><code>&lt;b&gt;</code></pre><div>&nbsp;c</div>"},
        {"<h1>ab</h1>", "", {"Линия"}, "<hr><h1>ab</h1>"},
        {"<div>a</div>", "a", {"Линия"}, "<hr>"}, // the paragraph after it comes back on reading
        {"<div><b><i>x</i></b> <font color=\"#f87171\">y</font></div>",
         "x y",
         {"Очистить формат"},
         "<div>x y</div>"},
    };
    for (const CommandCase& c : cases) {
        // front() needs at least one press, so a case must not leave presses empty.
        SCOPED_TRACE(std::string(c.html) + " / " + c.presses.front());
        Editor e(c.html);
        e.select(QString::fromUtf8(c.selection));
        for (const char* press : c.presses) {
            e.press(QString::fromUtf8(press));
        }
        EXPECT_EQ(e.content(), c.expected);
        EXPECT_TRUE(e.editor->isModified());
        // A lower bound, because cases with two formatting presses may report more than one
        // change.
        EXPECT_GE(e.changes, 1);
        EXPECT_TRUE(e.editor->area()->hasFocus()); // the keyboard is back in the area
    }
}

// Tries each toolbar button on each block kind, first with the text selected and then a second
// time, and looks for the block's opening tag afterwards.
TEST(RichTextEditorTest, NoOtherCommandTurnsAHeadingOrQuoteIntoAParagraph) {
    for (const char* html :
         {"<h1>t</h1>", "<h2>t</h2>", "<h3>t</h3>", "<blockquote>t</blockquote>"}) {
        // Cuts out the opening tag: in "<h1>t</h1>" the first '>' is at index 3, so four
        // characters are taken and the tag is "<h1>".
        const std::string tag = std::string(html).substr(0, std::string(html).find('>') + 1);
        for (const char* press : kToolbar) {
            SCOPED_TRACE(std::string(html) + " / " + press);
            const QString tooltip = QString::fromUtf8(press);
            // Left out are the buttons that open a dialog or a panel instead of acting at once,
            // and the paragraph and heading buttons, whose very purpose is to change the block's
            // tag.
            if (tooltip == "Ссылка" || tooltip == "Цвет текста" || tooltip == "Выделение" ||
                tooltip == "Обычный текст" || tooltip.startsWith("Заголовок")) {
                continue;
            }
            Editor e(html);
            e.select("t");
            e.press(tooltip);
            // Inline code replaces the selected "t" with the word "код", so that word is what the
            // second press has to work on. For the other buttons the empty string puts the caret
            // at the start.
            e.select(tooltip == "Инлайн код" ? "код" : "");
            e.press(tooltip); // and once more, for the toggles and at the caret
            // Searched for, not compared whole, since many of these commands add markup of their
            // own around or beside the block.
            EXPECT_NE(e.content().find(tag), std::string::npos) << e.content();
        }
    }
}

// Although the swatch sits in the highlight panel, it removes bold, italic, underline, strike and
// text colour along with the highlight.
TEST(RichTextEditorTest, TransparentClearsEveryInlineFormatButKeepsBlocksAndLinks) {
    const std::string link = "<a href=\"https://a.example/" + kLinkAttributes;
    Editor e("<h2><b><i><u><strike><font color=\"#f87171\"><span style=\"background-color: "
             "#f8717140\">x</span></font></strike></u></i></b> " +
             link + "<b>y</b></a></h2><blockquote><b>z</b></blockquote>");
    QTextCursor all(e.editor->area()->document());
    // A selection over the whole document spans the heading, the link inside it and the quote, so
    // one press has to handle all three.
    all.select(QTextCursor::Document);
    e.editor->area()->setTextCursor(all);
    e.press("Выделение");
    ASSERT_TRUE(e.editor->highlightPanel()->isVisible());
    // toolButton() finds the swatches of the panels by name as well as the toolbar's own buttons.
    QAbstractButton* transparent = e.editor->toolButton("Убрать");
    ASSERT_NE(transparent, nullptr);
    QTest::mouseClick(transparent, Qt::LeftButton);
    EXPECT_FALSE(e.editor->highlightPanel()->isVisible());
    // The heading, the quote and the anchor with its attributes remain; the formats are gone both
    // outside the link and within it.
    EXPECT_EQ(e.content(), "<h2>x " + link + "y</a></h2><blockquote>z</blockquote>");
}

// Loading, resizing and moving the caret have to leave the editor unmodified, or closing an entry
// that was just looked at would count as an edit.
TEST(RichTextEditorTest, FillingIsNotAChangeButTypingIs) {
    // The picture is wider than the area: fitting it to each new width is not an edit either.
    const std::string wide =
        "<div><img src=\"" + test::pngDataUrl(Qt::green, QSize(1600, 20)) + "\"></div>";
    // Mixes paragraph, heading, list, picture and code block, so that filling the area with any of
    // these kinds would be noticed if it counted as a change.
    Editor e("<div>Первая <b>строка</b></div><h2>Раздел</h2><ul><li>пункт</li></ul>" + wide +
             "<pre><code>x &lt; y</code></pre><p><br></p>");
    e.window.resize(1000, 800);
    // Narrows the area after the window was enlarged, which makes the wide picture be fitted
    // again.
    e.editor->resize(600, 450);
    QTest::keyClick(e.editor->area(), Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(e.editor->area(), Qt::Key_Up);
    // Lets layout work still in the queue run first; a change reported late would otherwise slip
    // past the two checks below.
    QApplication::processEvents();
    EXPECT_FALSE(e.editor->isModified());
    EXPECT_EQ(e.changes, 0);

    QTest::keyClick(e.editor->area(), Qt::Key_A);
    EXPECT_TRUE(e.editor->isModified());
    // Exactly one notice for one key, and one more for the Backspace below: an edit must not be
    // reported twice.
    EXPECT_EQ(e.changes, 1);
    QTest::keyClick(e.editor->area(), Qt::Key_Backspace);
    EXPECT_EQ(e.changes, 2);
    // Holds after real edits, when the content is written out anew: the picture's source and tag
    // come back without the fitted size.
    EXPECT_NE(e.content().find(wide), std::string::npos); // shown smaller, written as given
}

TEST(RichTextEditorTest, TextTypedAfterABlockedImageIsKept) {
    // The stand-in for a picture that is never fetched is not written, nor its alt text: the
    // picture goes back as the content gave it. What the user types after it does not inherit
    // either.
    Editor e("<div>a<img src=\"https://tracker.example/p.gif\" alt=\"картинка\"></div>");
    // The caret now stands directly behind the picture, where typed text would normally take over
    // the format of what precedes it.
    e.caretAtEnd();
    QTest::keyClicks(e.editor->area(), "bc");
    EXPECT_EQ(e.content(),
              "<div>a<img src=\"https://tracker.example/p.gif\" alt=\"картинка\">bc</div>");
    // Deleted, it is gone as one unit, alt text and all.
    QTextCursor all(e.editor->area()->document());
    // Selects the text and the picture together, so the typed "x" replaces both.
    all.select(QTextCursor::Document);
    e.editor->area()->setTextCursor(all);
    QTest::keyClicks(e.editor->area(), "x");
    EXPECT_EQ(e.content(), "<div>x</div>");
}

// HTML folds runs of plain spaces and drops those at the edges of a block, so the writer has to
// mix in non-breaking ones. The test goes through typing, saving, reopening and saving again.
TEST(RichTextEditorTest, TypedSpacesSurviveSaveReopenAndASecondSave) {
    // Covers the three hard places: four spaces at the start, doubled spaces between words and one
    // space at the end.
    const QString typed = QStringLiteral("    отступ  и  два ");
    Editor e("");
    e.editor->area()->setFocus();
    for (const QChar c : typed) { // real key events, Cyrillic ones too
        QTest::sendKeyEvent(QTest::Click, e.editor->area(),
                            c == u' ' ? Qt::Key_Space : Qt::Key_unknown, QString(c),
                            Qt::NoModifier);
    }
    const std::string saved = e.content();
    // No two plain spaces stand side by side and none stands at an edge. The four leading spaces
    // become "&nbsp; &nbsp; ", each pair becomes a plain space and then "&nbsp;", and the last one
    // becomes "&nbsp;".
    EXPECT_EQ(saved, "<div>&nbsp; &nbsp; отступ &nbsp;и &nbsp;два&nbsp;</div>");
    // Reopened, the spaces are all there, in the editor and in the content display alike.
    Editor reopened(saved);
    // Reading gives non-breaking spaces where plain ones were typed, so both are made alike;
    // number and place of the spaces still have to match.
    const auto spaces = [](QString text) { return text.replace(QChar::Nbsp, u' '); };
    EXPECT_EQ(spaces(reopened.editor->area()->document()->toPlainText()), typed);
    QTextDocument shown;
    // The display's document has to be prepared before the content is read into it.
    prepareContentDocument(shown);
    readContent(shown, saved, 0);
    EXPECT_EQ(spaces(shown.toPlainText()), typed);
    // A second save after a change elsewhere keeps them.
    reopened.caretAtEnd();
    QTest::keyClicks(reopened.editor->area(), "!");
    // The space before "!" is no longer at the edge but keeps its non-breaking form, so the
    // earlier text is written exactly as in the first save.
    EXPECT_EQ(reopened.content(), "<div>&nbsp; &nbsp; отступ &nbsp;и &nbsp;два&nbsp;!</div>");
}

// Formats by shortcut, then walks back and forth through the history with both redo keys.
TEST(RichTextEditorTest, KeysFormatUndoAndRedo) {
    Editor e("<div>one two</div>");
    e.select("two");
    QWidget* area = e.editor->area();
    QTest::keyClick(area, Qt::Key_B, Qt::ControlModifier);
    QTest::keyClick(area, Qt::Key_I, Qt::ControlModifier);
    QTest::keyClick(area, Qt::Key_U, Qt::ControlModifier);
    // Tags nest in the order bold, italic, underline, the first being the outermost.
    EXPECT_EQ(e.content(), "<div>one <b><i><u>two</u></i></b></div>");
    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
    // Each format is an undo step of its own: one Ctrl+Z takes off the underline and leaves bold
    // and italic.
    EXPECT_EQ(e.content(), "<div>one <b><i>two</i></b></div>");
    QTest::keyClick(area, Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(e.content(), "<div>one <b><i><u>two</u></i></b></div>");
    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier);
    // Ctrl+Shift+Z redoes just as Ctrl+Y did above; the Ctrl+Z before it gives it something to
    // bring back.
    QTest::keyClick(area, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(e.content(), "<div>one <b><i><u>two</u></i></b></div>");
    QTest::keyClick(area, Qt::Key_K, Qt::ControlModifier);
    ASSERT_NE(e.editor->linkDialog(), nullptr);
    EXPECT_TRUE(e.editor->linkDialog()->isVisible());
}

// Pastes twice, first HTML and then plain text that merely looks like HTML, and compares what the
// editor writes for each.
TEST(RichTextEditorTest, PastedMarkupGoesThroughTheAllowList) {
    const QString png = QString::fromStdString(test::pngDataUrl(Qt::green, QSize(3, 2)));

    Editor e("<div>start</div>");
    // With the word selected the paste replaces it, so the content expected below holds nothing
    // but what was pasted.
    e.select("start");
    auto* html = new QMimeData;
    html->setHtml("<strong onclick=\"x()\">bold</strong><script>alert(1)</script><img src=\"" +
                  png + "\" onerror=\"alert(2)\"><img src=\"https://tracker.example/p.gif\">");
    // The clipboard takes ownership of the QMimeData, so it must not be deleted here.
    QApplication::clipboard()->setMimeData(html);
    e.editor->area()->paste();
    // What the editor has no form for is kept whole, never run; the remote picture is kept,
    // never fetched.
    EXPECT_EQ(e.content(), "<div><strong onclick=\"x()\">bold</strong><script>alert(1)</script>"
                           "<img src=\"" +
                               png.toStdString() +
                               "\" onerror=\"alert(2)\"><img "
                               "src=\"https://tracker.example/p.gif\"></div>");
    // A paste counts as one change, however many elements it brings.
    EXPECT_EQ(e.changes, 1);

    auto* text = new QMimeData;
    // Only the text format is set, so the paste cannot pick up HTML from the clipboard.
    text->setText("<i>as typed</i>");
    QApplication::clipboard()->setMimeData(text);
    e.editor->area()->moveCursor(QTextCursor::End);
    e.editor->area()->paste();
    EXPECT_EQ(e.content().find("<i>"), std::string::npos);
    // Plain text is taken literally: its angle brackets are escaped on writing and no italic comes
    // of them.
    EXPECT_NE(e.content().find("&lt;i&gt;as typed&lt;/i&gt;"), std::string::npos);
}

// Pressing the other palette button or anywhere outside closes a panel; pressing the panel itself
// does not.
TEST(RichTextEditorTest, ColourPanelsOpenOneAtATimeAndCloseOnAPressOutside) {
    Editor e("<div>text</div>");
    ColourPanel* text = e.editor->textColourPanel();
    ColourPanel* highlight = e.editor->highlightPanel();
    e.press("Цвет текста");
    EXPECT_TRUE(text->isVisible());
    e.press("Выделение");
    EXPECT_FALSE(text->isVisible());
    EXPECT_TRUE(highlight->isVisible());
    // The panels lie in the order of their buttons, text colour to the left of highlight.
    EXPECT_GT(highlight->x(), text->x());
    QTest::mouseClick(highlight, Qt::LeftButton, {}, QPoint(2, 2)); // the panel's own edge
    EXPECT_TRUE(highlight->isVisible());
    // Sent to the viewport because a QTextEdit receives its mouse events there and not on its
    // frame.
    QTest::mouseClick(e.editor->area()->viewport(), Qt::LeftButton);
    EXPECT_FALSE(highlight->isVisible());
    EXPECT_FALSE(text->isVisible());
    // Opening and closing panels without choosing a colour is not an edit.
    EXPECT_FALSE(e.editor->isModified());

    QStringList textNames;
    for (Swatch* swatch : text->swatches()) {
        textNames << swatch->accessibleName();
    }
    // A swatch's accessible name is the colour it applies, so this checks the palette and its
    // order at once.
    EXPECT_EQ(textNames, textColours());
    QStringList highlightNames;
    for (Swatch* swatch : highlight->swatches()) {
        highlightNames << swatch->accessibleName();
    }
    // value() gives an empty string for an index out of range, so a panel without swatches fails
    // the check instead of crashing.
    EXPECT_EQ(highlightNames.value(0), "Убрать");
    // After the clearing swatch come ten colours. The names carry the same eight digits that are
    // written to the content, as with "#22d3ee40" in the command cases.
    EXPECT_EQ(highlightNames.mid(1),
              QStringList({"#f8717140", "#fb923c40", "#fbbf2440", "#a3e63540", "#4ade8040",
                           "#22d3ee40", "#60a5fa40", "#a78bfa40", "#f472b640", "#ec489940"}));
}

// The same dialog object is hidden and shown again throughout, so one pointer serves the whole
// test and typed text can outlive a close.
TEST(RichTextEditorTest, LinkDialogInsertsKeepsOrEmptiesItsFields) {
    Editor e("<div>see </div>");
    QTextCursor end(e.editor->area()->document());
    // Puts the caret behind the space after "see", where the link is to be inserted.
    end.movePosition(QTextCursor::End);
    e.editor->area()->setTextCursor(end);
    e.press("Ссылка");
    LinkDialog* dialog = e.editor->linkDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->address()->accessibleName(), "https://...");
    EXPECT_EQ(dialog->text()->accessibleName(), "Текст ссылки (необязательно)");

    // No address: nothing happens and the dialog stays.
    dialog->text()->setText("сайт");
    // The text field is filled but the address is empty, and the address is the one that is
    // required.
    QTest::mouseClick(dialog->insertButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(e.editor->isModified());

    // "Отмена" closes; what was typed is there next time.
    dialog->address()->setText("https://example.com/?q=1&r=<2>");
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    e.press("Ссылка");
    EXPECT_EQ(dialog->address()->text(), "https://example.com/?q=1&r=<2>");
    EXPECT_EQ(dialog->text()->text(), "сайт");

    // Inserting empties both fields, whereas cancelling kept them; the next link starts afresh.
    QTest::mouseClick(dialog->insertButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(dialog->address()->text().isEmpty());
    EXPECT_TRUE(dialog->text()->text().isEmpty());
    // Inside href '&' is written as "&amp;", '<' as "&lt;" and '>' as "&gt;"; '?' and '=' stay as
    // they are.
    EXPECT_EQ(e.content(), "<div>see <a href=\"https://example.com/?q=1&amp;r=&lt;2&gt;" +
                               kLinkAttributes + "сайт</a></div>");
    // The refused insertion and the cancelled dialog added nothing to the count; the link itself
    // is a single change.
    EXPECT_EQ(e.changes, 1);
    EXPECT_TRUE(e.editor->area()->hasFocus());

    // Without a text the address is shown; typing after the link is not part of it.
    e.press("Ссылка");
    dialog->address()->setText("https://a.example");
    QTest::mouseClick(dialog->insertButton(), Qt::LeftButton);
    // Typed directly behind the link, where the caret was left, so the "!" has to come after the
    // closing tag.
    QTest::keyClicks(e.editor->area(), "!");
    EXPECT_NE(e.content().find("<a href=\"https://a.example" + kLinkAttributes +
                               "https://a.example</a>!"),
              std::string::npos)
        << e.content();
}

// Tab goes into the toolbar and out of it in one step, and within it the arrows move the focus.
TEST(RichTextEditorTest, TheToolbarIsOneTabStopWhoseArrowsReachEveryButton) {
    Editor e("<div>text</div>");
    QAbstractButton* first = e.editor->toolButton("Жирный");
    first->setFocus(Qt::TabFocusReason);
    QStringList reached;
    // The name is noted before Right is pressed, so the 18 rounds record all 18 buttons starting
    // with the first, and the last press is the one that goes round the end.
    for (std::size_t i = 0; i < std::size(kToolbar); ++i) {
        reached << QApplication::focusWidget()->accessibleName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    }
    QStringList toolbar;
    for (const char* tooltip : kToolbar) {
        toolbar << QString::fromUtf8(tooltip);
    }
    EXPECT_EQ(reached, toolbar);
    EXPECT_EQ(QApplication::focusWidget(), first) << "Right goes round the end";
    // From the first button a single Tab leads to the text area, not to the second button.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), e.editor->area());

    // A panel opened from the keyboard takes the keyboard; a swatch chosen by Space applies.
    e.select("text");
    QAbstractButton* palette = e.editor->toolButton("Цвет текста");
    palette->setFocus(Qt::TabFocusReason);
    QTest::keyClick(palette, Qt::Key_Space);
    ASSERT_TRUE(e.editor->textColourPanel()->isVisible());
    // One Tab from where the keyboard lands in the panel reaches this swatch, so the swatches are
    // separate tab stops, unlike the toolbar's buttons.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->accessibleName(), "#94a3b8");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(e.content(), "<div><font color=\"#94a3b8\">text</font></div>");
    // Choosing a colour closes the panel by keyboard as it does by mouse.
    EXPECT_FALSE(e.editor->textColourPanel()->isVisible());
}

// Presses buttons through the accessibility interface, as a screen reader would, with no mouse or
// key events from the test.
TEST(RichTextEditorTest, ToolbarWorksThroughAccessibility) {
    Editor e("<div>one two</div>");
    for (const char* tooltip : kToolbar) {
        QAbstractButton* button = e.editor->toolButton(QString::fromUtf8(tooltip));
        // Asserted inside the loop, because the next line uses the pointer; the message says which
        // button was not found.
        ASSERT_NE(button, nullptr) << tooltip;
        EXPECT_EQ(button->accessibleName(), QString::fromUtf8(tooltip));
    }
    e.select("two");
    QAccessibleInterface* bold =
        QAccessible::queryAccessibleInterface(e.editor->toolButton("Жирный"));
    ASSERT_NE(bold, nullptr);
    // Without an action interface the button could be read but not pressed.
    ASSERT_NE(bold->actionInterface(), nullptr);
    EXPECT_EQ(bold->text(QAccessible::Name), "Жирный");
    bold->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The accessible press is carried out after doAction() has returned, so the content is polled
    // until it changes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.content() == "<div>one <b>two</b></div>"; }))
        << e.content();

    QAccessibleInterface* palette =
        QAccessible::queryAccessibleInterface(e.editor->toolButton("Цвет текста"));
    palette->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // The swatch is pressed only once its panel is showing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return e.editor->textColourPanel()->isVisible(); }));
    QAccessibleInterface* red =
        QAccessible::queryAccessibleInterface(e.editor->toolButton("#f87171"));
    red->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // The colour was applied after bold and is still written outside it: the nesting follows a
        // fixed order, not the order of pressing.
        return e.content() == "<div>one <font color=\"#f87171\"><b>two</b></font></div>";
    })) << e.content();
}

} // namespace
