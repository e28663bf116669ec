#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace quillary::ui {

// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y in the window's text fields. A field keeps them while it holds
// typing of its own to take back (or do again); otherwise they pass to the window's undo and
// redo, so that the keys reach the newest change the user made, wherever the keyboard is. A
// change of the records ends the fields' typing history: typing from before it is older than
// that change, and would otherwise hide it from Ctrl+Z in a field the keyboard returns to.
class FieldUndo final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FieldUndo)

public:
    // Watches the text fields inside `window`; while `heldBack` says so (the entry editor is
    // open, a card is dragged), every field keeps the keys whatever it holds.
    FieldUndo(QWidget* window, std::function<bool()> heldBack);
    ~FieldUndo() override;

    // A record changed: every field of the window outside `apart` (dialogs that keep their own
    // history, such as the open editor) forgets its typing. The text, cursor and selection stay.
    void forgetTyping(const std::vector<const QWidget*>& apart);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_window;
    std::function<bool()> m_heldBack;
};

// What the toast says of a step taken back ("Отменено: …") or done again ("Повторено: …"): the
// event log's text of the step, with the name it quotes in «…» as every other message has it.
QString undoMessage(bool undone, const std::string& details);

} // namespace quillary::ui
