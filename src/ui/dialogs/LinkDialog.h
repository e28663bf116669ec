#pragma once

#include "ui/widgets/DialogFrame.h"

#include <functional>

class QLineEdit;

namespace quillary::ui {

namespace theme {
class Button;
}

// "Вставить ссылку": an address and an optional text over a second, lighter overlay. The
// fields outlive a cancelled opening, so what was typed is there the next time.
class LinkDialog final : public DialogFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkDialog)

public:
    // `onInsert` gets the address and the text to show (the address when no text was given).
    LinkDialog(QWidget* window, std::function<void(const QString&, const QString&)> onInsert);

    void open();

    QLineEdit* address() const { return m_address; }
    QLineEdit* text() const { return m_text; }
    theme::Button* insertButton() const { return m_insert; }
    theme::Button* cancelButton() const { return m_cancel; }

private:
    void insert();

    std::function<void(const QString&, const QString&)> m_onInsert;
    QLineEdit* m_address;
    QLineEdit* m_text;
    theme::Button* m_cancel;
    theme::Button* m_insert;
};

} // namespace quillary::ui
