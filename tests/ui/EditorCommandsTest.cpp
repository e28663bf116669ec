// The editor's commands that change blocks and links as the user works: editing and removing a
// link, "Обычный текст", the markers typed at the start of a paragraph, and leaving a list or a
// quotation by Enter. Everything is driven by real keys on a real editor, and what it makes is
// held against what the written content reads back as.

#include "EditorWindow.h"
#include "ui/dialogs/ContentReader.h"
#include "ui/dialogs/LinkDialog.h"
#include "ui/dialogs/RichTextEditor.h"
#include "ui/theme/Button.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDebug>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace quillary::ui;

std::string link(const std::string& address, const std::string& text) {
    return "<a href=\"" + address + "\" target=\"_blank\" rel=\"noopener noreferrer\">" + text +
           "</a>";
}

// Types `text` key by key; characters without a key of their own come as text.
void type(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() < 128) {
            QTest::keyClick(widget, char(c.unicode()));
        } else {
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

// Typing goes to the area from the start.
struct TypingEditor : test::EditorWindow {
    explicit TypingEditor(const std::string& html)
        : EditorWindow(html) {
        area()->setFocus();
    }
};

// The properties in which `a` and `b` differ, if any. (Formats holding the same properties in
// another order look and write the same, but do not compare equal.)
std::string difference(const QTextFormat& a, const QTextFormat& b) {
    std::string out;
    QMap<int, QVariant> all = a.properties();
    all.insert(b.properties());
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        const QVariant x = a.property(it.key());
        const QVariant y = b.property(it.key());
        if (x != y || x.metaType() != y.metaType()) {
            QString line;
            QDebug(&line) << Qt::hex << it.key() << a.property(it.key()) << "vs"
                          << b.property(it.key());
            out += line.toStdString() + "\n";
        }
    }
    return out;
}

bool isParagraph(const QTextBlock& block) {
    const QTextBlockFormat format = block.blockFormat();
    return block.textList() == nullptr && format.headingLevel() == 0 &&
           !format.boolProperty(kQuoteBlockProperty) && !format.boolProperty(kCodeBlockProperty);
}

// Every character of `document` formatted exactly as in `expected`, every plain paragraph too,
// and list items as far as their margins. (The reader itself gives a list item or a quotation
// line properties that differ with the number of its neighbours.)
void expectReadsBack(QTextDocument* document, QTextDocument* expected) {
    ASSERT_EQ(document->toPlainText(), expected->toPlainText());
    for (QTextBlock a = document->begin(), b = expected->begin(); a.isValid() && b.isValid();
         a = a.next(), b = b.next()) {
        SCOPED_TRACE(a.text().toStdString());
        if (isParagraph(b)) {
            EXPECT_EQ(difference(a.blockFormat(), b.blockFormat()), "");
        } else if (b.textList() != nullptr) {
            EXPECT_EQ(a.blockFormat().topMargin(), b.blockFormat().topMargin());
            EXPECT_EQ(a.blockFormat().bottomMargin(), b.blockFormat().bottomMargin());
        }
        EXPECT_EQ(a.textList() == nullptr, b.textList() == nullptr);
        for (int i = 0; i < a.length() - 1; ++i) {
            QTextCursor at(document);
            at.setPosition(a.position() + i + 1);
            QTextCursor read(expected);
            read.setPosition(b.position() + i + 1);
            EXPECT_EQ(difference(at.charFormat(), read.charFormat()), "") << "character " << i;
        }
    }
}

// --- Links -----------------------------------------------------------------------------------

TEST(EditorCommandsTest, CtrlKInsideALinkEditsTheWholeLinkAsOneStep) {
    const std::string start =
        "<div>see " + link("https://old.example", "old <b>site</b>") + " now</div>";
    for (const auto& [where, offset] :
         std::vector<std::pair<QString, int>>{{"old", 1}, {"site", -1}, {"site", 2}, {"d s", -1}}) {
        SCOPED_TRACE(where.toStdString() + " " + std::to_string(offset));
        TypingEditor e(start);
        e.select(where, offset);
        e.key(Qt::Key_K, Qt::ControlModifier);
        LinkDialog* dialog = e.editor->linkDialog();
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_TRUE(dialog->isEditing());
        EXPECT_EQ(dialog->address()->text(), "https://old.example");
        EXPECT_EQ(dialog->text()->text(), "old site");
        EXPECT_TRUE(dialog->removeButton()->isVisible());

        // The address is selected on opening: typing replaces it.
        type(dialog->address(), "https://new.example");
        QTest::keyClick(dialog->address(), Qt::Key_Return);
        EXPECT_FALSE(dialog->isVisible());
        // The same words keep their own formatting inside the link.
        EXPECT_EQ(e.content(),
                  "<div>see " + link("https://new.example", "old <b>site</b>") + " now</div>");
        EXPECT_EQ(e.changes, 1);
        EXPECT_TRUE(e.area()->hasFocus());
        e.key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(e.content(), start);
    }
}

TEST(EditorCommandsTest, ANewTextReplacesTheLinkTextAndTypingGoesOnOutside) {
    TypingEditor e("<div>see " + link("https://a.example", "old") + "</div>");
    e.select("old", 2);
    e.key(Qt::Key_K, Qt::ControlModifier);
    LinkDialog* dialog = e.editor->linkDialog();
    QTest::keyClick(dialog->address(), Qt::Key_Tab);
    ASSERT_TRUE(dialog->text()->hasFocus());
    QTest::keyClick(dialog->text(), Qt::Key_A, Qt::ControlModifier);
    type(dialog->text(), "новый сайт");
    QTest::keyClick(dialog->text(), Qt::Key_Return);
    type(e.area(), "!");
    EXPECT_EQ(e.content(), "<div>see " + link("https://a.example", "новый сайт") + "!</div>");
    e.key(Qt::Key_Z, Qt::ControlModifier);
    e.key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(e.content(), "<div>see " + link("https://a.example", "old") + "</div>");
}

TEST(EditorCommandsTest, EscapeCancelsAndAnEditedLinkLeavesNothingInTheNextDialog) {
    TypingEditor e("<div>see " + link("https://a.example", "old") + " and more</div>");
    e.select("old", 1);
    e.key(Qt::Key_K, Qt::ControlModifier);
    LinkDialog* dialog = e.editor->linkDialog();
    type(dialog->address(), "https://changed.example");
    QTest::keyClick(dialog->address(), Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(e.content(), "<div>see " + link("https://a.example", "old") + " and more</div>");
    EXPECT_FALSE(e.editor->isModified());
    EXPECT_EQ(e.changes, 0);
    EXPECT_TRUE(e.area()->hasFocus());

    // Outside the link, and at either of its ends, the dialog is the one for a new link, with
    // its own fields empty.
    for (const auto& [where, offset] :
         std::vector<std::pair<QString, int>>{{"more", 0}, {"old", 0}, {"old", 3}}) {
        e.select(where, offset);
        e.key(Qt::Key_K, Qt::ControlModifier);
        EXPECT_FALSE(dialog->isEditing());
        EXPECT_FALSE(dialog->removeButton()->isVisible());
        EXPECT_TRUE(dialog->address()->text().isEmpty());
        EXPECT_TRUE(dialog->text()->text().isEmpty());
        QTest::keyClick(dialog->address(), Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
    }
}

TEST(EditorCommandsTest, RemovingALinkKeepsItsTextInTheLookOfItsBlock) {
    struct Case {
        std::string html;
        QString inside;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"<div>see " + link("https://a.example", "old <b>site</b>") + " now</div>", "old",
         "<div>see old <b>site</b> now</div>"},
        {"<h1>" + link("https://a.example", "title") + "</h1>", "title", "<h1>title</h1>"},
        {"<h2>a " + link("https://a.example", "b") + "</h2>", "b", "<h2>a b</h2>"},
        {"<blockquote>" + link("https://a.example", "quoted") + "</blockquote>", "quoted",
         "<blockquote>quoted</blockquote>"},
        {"<ul><li>" + link("https://a.example", "item") + "</li></ul>", "item",
         "<ul><li>item</li></ul>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        TypingEditor e(c.html);
        e.select(c.inside);
        e.key(Qt::Key_K, Qt::ControlModifier);
        theme::Button* remove = e.editor->linkDialog()->removeButton();
        ASSERT_TRUE(remove->isVisible());
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(remove);
        EXPECT_EQ(access->text(QAccessible::Name), "Удалить ссылку");
        // Reached by Tab from the text field, pressed by Space.
        QTest::keyClick(e.editor->linkDialog()->address(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), remove);
        QTest::keyClick(remove, Qt::Key_Space);
        EXPECT_FALSE(e.editor->linkDialog()->isVisible());
        EXPECT_EQ(e.content(), c.expected);
        EXPECT_EQ(e.changes, 1);
        // What is left reads back exactly as written.
        TypingEditor reopened(e.content());
        expectReadsBack(e.document(), reopened.document());
        e.key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(e.content(), c.html);
    }
}

TEST(EditorCommandsTest, SelectedWordsBecomeTheLinkWhenNoTextIsGiven) {
    struct Case {
        std::string html;
        QString selection;
        QString text;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"<div>read the docs now</div>", "the docs", "",
         "<div>read " + link("https://d.example", "the docs") + " now</div>"},
        {"<div>read <b>the</b> docs</div>", "the docs", "",
         "<div>read " + link("https://d.example", "<b>the</b> docs") + "</div>"},
        {"<div>read the docs</div>", "the docs", "справка",
         "<div>read " + link("https://d.example", "справка") + "</div>"},
        // A selection reaching past a link makes a new link of it.
        {"<div>" + link("https://a.example", "a") + " b</div>", "a b", "",
         "<div>" + link("https://d.example", "a b") + "</div>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        TypingEditor e(c.html);
        e.select(c.selection);
        e.key(Qt::Key_K, Qt::ControlModifier);
        LinkDialog* dialog = e.editor->linkDialog();
        EXPECT_FALSE(dialog->isEditing());
        type(dialog->address(), "https://d.example");
        if (!c.text.isEmpty()) {
            type(dialog->text(), c.text);
        }
        QTest::keyClick(dialog->address(), Qt::Key_Return);
        EXPECT_EQ(e.content(), c.expected);
        EXPECT_EQ(e.changes, 1);
        e.key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(e.content(), c.html);
    }
}

// --- "Обычный текст" ---------------------------------------------------------------------------

TEST(EditorCommandsTest, PlainTextMakesAParagraphAsAStoredOneReads) {
    struct Case {
        std::string html;
        QString selection; // "" for the caret at the start
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"<h1>Заголовок</h1>", "", "<div>Заголовок</div>"},
        {"<h2><b>a</b> b</h2>", "", "<div><b>a</b> b</div>"},
        {"<h3>a " + link("https://a.example", "b") + "</h3>", "",
         "<div>a " + link("https://a.example", "b") + "</div>"},
        {"<h1><font color=\"#f87171\">red</font> <i>it</i></h1>", "",
         "<div><font color=\"#f87171\">red</font> <i>it</i></div>"},
        {"<blockquote>q</blockquote>", "", "<div>q</div>"},
        {"<blockquote><div>a</div><div>b</div><div>c</div></blockquote>", "b",
         "<blockquote>a</blockquote><div>b</div><blockquote>c</blockquote>"},
        {"<blockquote><div>a</div><div>b</div></blockquote>", "a\nb", "<div>a</div><div>b</div>"},
        {"<ul><li>a</li><li>b</li></ul>", "", "<div>a</div><ul><li>b</li></ul>"},
        {"<ol><li>a</li><li>b</li></ol>", "a\nb", "<div>a</div><div>b</div>"},
        {"<h1>a</h1><ul><li>b</li></ul><blockquote>c</blockquote>", "a\nb\nc",
         "<div>a</div><div>b</div><div>c</div>"},
        {"<pre><code>x &lt; y</code></pre><p><br></p>", "", "<div>x &lt; y</div><div><br></div>"},
        {"<div>already</div>", "", "<div>already</div>"},
    };
    for (const Case& c : cases) {
        for (const bool byKey : {false, true}) {
            SCOPED_TRACE(c.html + (byKey ? " / Ctrl+0" : " / button"));
            TypingEditor e(c.html);
            const std::string original = e.content();
            e.select(c.selection);
            if (byKey) {
                e.key(Qt::Key_0, Qt::ControlModifier);
            } else {
                QTest::mouseClick(e.editor->toolButton("Обычный текст"), Qt::LeftButton);
            }
            EXPECT_EQ(e.content(), c.expected);
            EXPECT_TRUE(e.area()->hasFocus());
            TypingEditor reopened(e.content());
            expectReadsBack(e.document(), reopened.document());
            e.key(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(e.content(), original);
        }
    }
}

TEST(EditorCommandsTest, PlainTextButtonStandsWithTheBlockCommands) {
    TypingEditor e("<h1>t</h1>");
    QAbstractButton* plain = e.editor->toolButton("Обычный текст");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->accessibleName(), "Обычный текст");
    // Between the colour buttons and the headings, reached by the arrows like the rest.
    QAbstractButton* highlight = e.editor->toolButton("Выделение");
    highlight->setFocus(Qt::TabFocusReason);
    QTest::keyClick(highlight, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), plain);
    QTest::keyClick(plain, Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), e.editor->toolButton("Заголовок 1"));
    EXPECT_LT(plain->x(), e.editor->toolButton("Заголовок 1")->x());

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(plain);
    access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return e.content() == "<div>t</div>"; })) << e.content();
    EXPECT_TRUE(e.editor->isModified());
    EXPECT_EQ(e.changes, 1);
}

// --- Markers typed at the start of a paragraph ------------------------------------------------

TEST(EditorCommandsTest, TypedMarkersTurnAParagraphIntoTheirBlock) {
    const std::vector<std::pair<QString, std::string>> cases = {
        {"# ", "<h1>Заголовок</h1>"},
        {"## ", "<h2>Заголовок</h2>"},
        {"### ", "<h3>Заголовок</h3>"},
        {"- ", "<ul><li>Заголовок</li></ul>"},
        {"* ", "<ul><li>Заголовок</li></ul>"},
        {"1. ", "<ol><li>Заголовок</li></ol>"},
        {"> ", "<blockquote>Заголовок</blockquote>"},
        {"```", "<pre><code>Заголовок</code></pre><p><br></p>"},
    };
    for (const auto& [marker, expected] : cases) {
        SCOPED_TRACE(marker.toStdString());
        TypingEditor e("");
        type(e.area(), marker + "Заголовок");
        EXPECT_EQ(e.content(), expected);
        EXPECT_TRUE(e.editor->isModified());

        // After a paragraph of its own too, and what it made reads back the same.
        TypingEditor after("<div>before</div>");
        after.caretAtEnd();
        after.key(Qt::Key_Return);
        type(after.area(), marker + "Заголовок");
        EXPECT_EQ(after.content(), "<div>before</div>" + expected);
        if (marker != "```") { // the paragraph after a code block reads back with its <br>
            TypingEditor reopened(after.content());
            expectReadsBack(after.document(), reopened.document());
        }

        // Ctrl+Z right after takes back the change of block alone: the marker stays typed.
        TypingEditor undone("");
        type(undone.area(), marker);
        undone.key(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(undone.document()->toPlainText(), marker);
        EXPECT_EQ(undone.content().substr(0, 5), "<div>");
    }
}

TEST(EditorCommandsTest, MarkersCountOnlyAtTheStartOfAPlainParagraph) {
    struct Case {
        std::string html;
        QString typed;
        bool atEnd;
        std::string expected;
    };
    const std::vector<Case> cases = {
        // Mid-line, or after other text.
        {"<div>ab</div>", " # x", true, "<div>ab # x</div>"},
        {"<div>a</div>", "- x", true, "<div>a- x</div>"},
        {"<div>x</div>", "2. y", true, "<div>x2. y</div>"},
        // Blocks that are something already.
        {"<h2>t</h2>", "# ", false, "<h2># t</h2>"},
        {"<blockquote>t</blockquote>", "> ", false, "<blockquote>&gt; t</blockquote>"},
        {"<ul><li>t</li></ul>", "- ", false, "<ul><li>- t</li></ul>"},
        {"<pre><code>t</code></pre><p><br></p>", "```", false,
         "<pre><code>```t</code></pre><p><br></p>"},
        // Not a marker.
        {"", "#x ", true, "<div>#x&nbsp;</div>"},
        {"", "#### ", true, "<div>####&nbsp;</div>"},
        {"", "`` ", true, "<div>``&nbsp;</div>"},
        // Text already in the paragraph goes into the new block.
        {"<div>Title</div>", "# ", false, "<h1>Title</h1>"},
        {"<div>x = 1</div>", "```", false, "<pre><code>x = 1</code></pre><p><br></p>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html + " + " + c.typed.toStdString());
        TypingEditor e(c.html);
        if (c.atEnd) {
            e.caretAtEnd();
        }
        type(e.area(), c.typed);
        EXPECT_EQ(e.content(), c.expected);
    }
}

// --- Leaving a list or a quotation ------------------------------------------------------------

TEST(EditorCommandsTest, EnterOnAnEmptyItemLeavesForAParagraphAsAStoredOneReads) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<ul><li>a</li></ul>", "<ul><li>a</li></ul><div>после</div>"},
        {"<ol><li>a</li></ol>", "<ol><li>a</li></ol><div>после</div>"},
        {"<blockquote>a</blockquote>", "<blockquote>a</blockquote><div>после</div>"},
        {"<blockquote><div>a</div><div>b</div></blockquote>",
         "<blockquote><div>a</div><div>b</div></blockquote><div>после</div>"},
    };
    for (const auto& [html, expected] : cases) {
        SCOPED_TRACE(html);
        TypingEditor e(html);
        e.caretAtEnd();
        e.key(Qt::Key_Return);
        e.key(Qt::Key_Return);
        type(e.area(), "после");
        EXPECT_EQ(e.content(), expected);
        TypingEditor reopened(e.content());
        expectReadsBack(e.document(), reopened.document());
        const QTextBlock last = e.document()->lastBlock();
        EXPECT_EQ(last.blockFormat(), contentLooks().paragraph.block);
        EXPECT_FALSE(last.begin().fragment().charFormat().fontItalic());
    }

    // An empty item in the middle of a list splits it there.
    TypingEditor middle("<ul><li>a</li><li>b</li></ul>");
    middle.select("a", 1);
    middle.key(Qt::Key_Return);
    middle.key(Qt::Key_Return);
    type(middle.area(), "x");
    EXPECT_EQ(middle.content(), "<ul><li>a</li></ul><div>x</div><ul><li>b</li></ul>");
    TypingEditor split(middle.content());
    expectReadsBack(middle.document(), split.document());
    // Shift+Enter is a line break inside the item, as ever.
    TypingEditor lineBreak("<ul><li>a</li></ul>");
    lineBreak.caretAtEnd();
    lineBreak.key(Qt::Key_Return);
    lineBreak.key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_NE(lineBreak.document()->lastBlock().textList(), nullptr);
}

} // namespace
