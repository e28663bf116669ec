#pragma once

#include "ui/widgets/DialogFrame.h"

#include <functional>

class QLabel;
class QLineEdit;

namespace quillary::ui {

namespace theme {
class Button;
}

// "Вставить ссылку": an address and an optional text over a second, lighter overlay. The
// fields of a new link outlive a cancelled opening, so what was typed is there the next time.
// Opened on a link already in the text, it shows that link's address and text and offers to
// take the link away; what it showed is gone again once it closes.
class LinkDialog final : public DialogFrame {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LinkDialog)

public:
    // `onInsert` gets the address and the text as typed (empty when none was given); `onRemove`
    // is told when the link being edited is to lose its address and keep its text.
    LinkDialog(QWidget* window, std::function<void(const QString&, const QString&)> onInsert,
               std::function<void()> onRemove);

    // Opens for a new link.
    void open();
    // Opens on an existing link.
    void openFor(const QString& address, const QString& text);
    bool isEditing() const { return m_editing; }

    QLineEdit* address() const { return m_address; }
    QLineEdit* text() const { return m_text; }
    theme::Button* insertButton() const { return m_insert; }
    theme::Button* cancelButton() const { return m_cancel; }
    theme::Button* removeButton() const { return m_remove; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setEditing(bool editing);
    void insert();
    void remove();

    std::function<void(const QString&, const QString&)> m_onInsert;
    std::function<void()> m_onRemove;
    QLabel* m_heading;
    QLineEdit* m_address;
    QLineEdit* m_text;
    theme::Button* m_remove;
    theme::Button* m_cancel;
    theme::Button* m_insert;
    bool m_editing = false;
    // What the fields of a new link held when the dialog was opened on an existing one.
    QString m_draftAddress;
    QString m_draftText;
};

} // namespace quillary::ui
