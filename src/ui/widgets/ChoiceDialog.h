#pragma once

#include "ui/widgets/DialogFrame.h"

#include <functional>

class QLabel;

namespace quillary::ui {

namespace theme {
class Button;
}

// A question with three answers over the window: a heading, a message, and from right to left
// the answer that goes ahead (primary, focused, Enter), the other one, and "Отмена" (Escape),
// which only hides the dialog. Each answer hides it before it acts.
class ChoiceDialog : public DialogFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChoiceDialog)

public:
    struct Answer {
        QString label;
        QString icon;
        std::function<void()> act;
    };
    ChoiceDialog(QWidget* window, const QString& heading, const QColor& headingColour,
                 const QString& message, Answer accept, Answer other);

    void open();
    void setMessage(const QString& message);

    QLabel* message() const { return m_message; }
    theme::Button* acceptButton() const { return m_accept; }
    theme::Button* otherButton() const { return m_other; }
    theme::Button* cancelButton() const { return m_cancel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLabel* m_message;
    theme::Button* m_accept;
    theme::Button* m_other;
    theme::Button* m_cancel;
};

} // namespace quillary::ui
