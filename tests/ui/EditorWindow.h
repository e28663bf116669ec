#pragma once

// The rich-text editor in a window of its own, as the entry editor shows it, for the editor's
// tests.

#include "ui/dialogs/RichTextEditor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>
#include <string>

namespace quillary::ui::test {

struct EditorWindow {
    explicit EditorWindow(const std::string& html) {
        window.resize(900, 700);
        editor = new RichTextEditor(html, QStringLiteral("Начните писать..."), &window);
        editor->setGeometry(20, 20, 720, 500);
        editor->setOnChange([this] { ++changes; });
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QTextEdit* area() const { return editor->area(); }
    QTextDocument* document() const { return editor->area()->document(); }

    // Selects the first `text` (blocks apart by "\n"; "" puts the caret at the start), or puts
    // the caret `offset` characters into it when `offset` is given.
    void select(const QString& text, int offset = -1) {
        const qsizetype at = document()->toPlainText().indexOf(text);
        ASSERT_GE(at, 0) << text.toStdString();
        QTextCursor cursor(document());
        cursor.setPosition(int(at));
        if (offset >= 0) {
            cursor.setPosition(int(at) + offset);
        } else {
            cursor.setPosition(int(at + text.size()), QTextCursor::KeepAnchor);
        }
        area()->setTextCursor(cursor);
    }

    // Puts the caret after the last character.
    void caretAtEnd() {
        QTextCursor end(document());
        end.movePosition(QTextCursor::End);
        area()->setTextCursor(end);
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(area(), Qt::Key(key), modifiers);
    }

    void press(const QString& tooltip) {
        QAbstractButton* button = editor->toolButton(tooltip);
        ASSERT_NE(button, nullptr) << tooltip.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }

    std::string content() const { return editor->content(); }

    QWidget window;
    RichTextEditor* editor;
    int changes = 0;
};

} // namespace quillary::ui::test
