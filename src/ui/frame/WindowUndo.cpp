#include "ui/frame/WindowUndo.h"

#include "ui/frame/Keys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextEdit>
#include <algorithm>
#include <optional>

namespace quillary::ui {

namespace {

enum class Step { None, Undo, Redo };

// Which of the window's undo keys `event` is.
Step stepOf(const QKeyEvent& event) {
    const QKeyCombination pressed(event.modifiers() & ~Qt::KeypadModifier,
                                  static_cast<Qt::Key>(event.key()));
    if (pressed == keys::sequence(keys::kUndo)[0]) {
        return Step::Undo;
    }
    if (pressed == keys::sequence(keys::kRedo)[0] || pressed == keys::sequence(keys::kRedoAlt)[0]) {
        return Step::Redo;
    }
    return Step::None;
}

// Whether `widget` is a text field that can edit, and if so whether it has a step of its own
// to take back (or do again).
std::optional<bool> ownStep(const QWidget* widget, Step step) {
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        if (line->isReadOnly()) {
            return std::nullopt;
        }
        return step == Step::Undo ? line->isUndoAvailable() : line->isRedoAvailable();
    }
    const QTextDocument* document = nullptr;
    if (const auto* text = qobject_cast<const QTextEdit*>(widget); text && !text->isReadOnly()) {
        document = text->document();
    } else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget);
               plain && !plain->isReadOnly()) {
        document = plain->document();
    }
    if (!document) {
        return std::nullopt;
    }
    return step == Step::Undo ? document->isUndoAvailable() : document->isRedoAvailable();
}

bool inside(const QWidget* widget, const std::vector<const QWidget*>& apart) {
    return std::any_of(apart.begin(), apart.end(), [widget](const QWidget* dialog) {
        return dialog && (dialog == widget || dialog->isAncestorOf(widget));
    });
}

} // namespace

FieldUndo::FieldUndo(QWidget* window, std::function<bool()> heldBack)
    : QObject(window)
    , m_window(window)
    , m_heldBack(std::move(heldBack)) {
    // The keys reach the field that has the keyboard first, as a shortcut override it accepts
    // for any undo key, with or without anything to take back: only a filter sees them sooner.
    qApp->installEventFilter(this);
}

FieldUndo::~FieldUndo() {
    qApp->removeEventFilter(this);
}

void FieldUndo::forgetTyping(const std::vector<const QWidget*>& apart) {
    for (QLineEdit* line : m_window->findChildren<QLineEdit*>()) {
        if ((!line->isUndoAvailable() && !line->isRedoAvailable()) || inside(line, apart)) {
            continue;
        }
        // A line edit drops its history only when its text is set; the same text is set again,
        // which changes nothing the user sees, and the cursor and selection are put back.
        const int cursor = line->cursorPosition();
        const int start = line->selectionStart();
        const int length = static_cast<int>(line->selectedText().size());
        const QSignalBlocker quiet(line);
        line->setText(line->text());
        if (start >= 0 && length > 0) {
            // Selected from either end: the cursor stays at the end it was at.
            cursor == start ? line->setSelection(start + length, -length)
                            : line->setSelection(start, length);
        } else {
            line->setCursorPosition(cursor);
        }
    }
    const auto forget = [&](QWidget* field, QTextDocument* document) {
        if (!inside(field, apart)) {
            document->clearUndoRedoStacks();
        }
    };
    for (QTextEdit* text : m_window->findChildren<QTextEdit*>()) {
        forget(text, text->document());
    }
    for (QPlainTextEdit* plain : m_window->findChildren<QPlainTextEdit*>()) {
        forget(plain, plain->document());
    }
}

bool FieldUndo::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType()) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const Step step = stepOf(*key);
    const auto* field = static_cast<QWidget*>(watched);
    if (step == Step::None || !m_window->isAncestorOf(field)) {
        return false;
    }
    const std::optional<bool> own = ownStep(field, step);
    if (!own || *own || m_heldBack()) {
        return false; // not a field, or the field's own step: it takes the key as usual
    }
    // Left unaccepted, the key goes on to the window's shortcuts.
    key->ignore();
    return true;
}

QString undoMessage(bool undone, const std::string& details) {
    QString text = QString::fromStdString(details);
    // The event log quotes a name last, straight: `В корзину: "Первая"`. The name runs from the
    // first quote after the colon to the last one, so quotes inside it stay as they are.
    const qsizetype open = text.indexOf(QStringLiteral(": \""));
    if (open >= 0 && text.size() >= open + 4 && text.endsWith(QLatin1Char('"'))) {
        text[open + 2] = QChar(0x00AB);
        text[text.size() - 1] = QChar(0x00BB);
    }
    return (undone ? QStringLiteral("Отменено: ") : QStringLiteral("Повторено: ")) + text;
}

} // namespace quillary::ui
