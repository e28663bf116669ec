/*
 * Asks for a link's address and text, either for a new link or for one being edited, with the same
 * fields and buttons. A flag tells the two uses apart. What was typed for a new link stays in the
 * fields as a draft; editing sets it aside, and the hide event puts it back however the dialog is
 * closed. Results leave through the two callbacks, which run after the dialog is hidden.
 */
#include "ui/dialogs/LinkDialog.h"

#include "ui/theme/Button.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quillary::ui {

namespace {

constexpr int kWidth = 384;
constexpr int kPadding = 24;

// The placeholder doubles as the accessible name, as the fields have no labels of their own.
QLineEdit* field(const QString& placeholder, QWidget* parent) {
    QLineEdit* edit = dialogField(14, parent);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(placeholder);
    return edit;
}

} // namespace

LinkDialog::LinkDialog(QWidget* window,
                       std::function<void(const QString&, const QString&)> onInsert,
                       std::function<void()> onRemove)
    : DialogFrame(window, kWidth, 0.9, 60, theme::kRadiusLarge)
    , m_onInsert(std::move(onInsert))
    , m_onRemove(std::move(onRemove)) {
    QWidget* face = panel();
    auto* column = new QVBoxLayout(face);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(12);

    m_heading = new QLabel(QStringLiteral("Вставить ссылку"), face);
    m_heading->setFont(theme::font(theme::Family::Sans, 14, 600));
    QPalette ink = m_heading->palette();
    ink.setColor(QPalette::WindowText, palette::cyan400);
    m_heading->setPalette(ink);
    column->addWidget(m_heading);

    m_address = field(QStringLiteral("https://..."), face);
    m_text = field(QStringLiteral("Текст ссылки (необязательно)"), face);
    column->addWidget(m_address);
    column->addWidget(m_text);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    m_remove =
        new theme::Button(&theme::ghostButton(), QString(), QStringLiteral("Удалить ссылку"), face);
    // Shown only while a link is being edited; setEditing switches it.
    m_remove->hide();
    buttons->addWidget(m_remove);
    buttons->addStretch(1);
    m_cancel = new theme::Button(&theme::ghostButton(), QString(), QStringLiteral("Отмена"), face);
    m_insert =
        new theme::Button(&theme::primaryButton(), QString(), QStringLiteral("Вставить"), face);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_insert);
    column->addLayout(buttons);

    // Tab runs through the fields and then the buttons from left to right. The hidden remove
    // button keeps its place in the chain and is passed over.
    setTabOrder(m_address, m_text);
    setTabOrder(m_text, m_remove);
    setTabOrder(m_remove, m_cancel);
    setTabOrder(m_cancel, m_insert);

    connect(m_remove, &QAbstractButton::clicked, this, [this] { remove(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { hide(); });
    connect(m_insert, &QAbstractButton::clicked, this, [this] { insert(); });
    // Enter in either field does the same as the insert button.
    connect(m_address, &QLineEdit::returnPressed, this, [this] { insert(); });
    connect(m_text, &QLineEdit::returnPressed, this, [this] { insert(); });
}

// Leaves the fields alone, so a new link that was cancelled earlier is still there to finish.
void LinkDialog::open() {
    setEditing(false);
    DialogFrame::open(m_address);
}

void LinkDialog::openFor(const QString& address, const QString& text) {
    // The draft is saved only when coming from a new link. On a second call while still editing,
    // the fields hold the first link, and saving them would overwrite the user's draft.
    if (!m_editing) {
        m_draftAddress = m_address->text();
        m_draftText = m_text->text();
    }
    setEditing(true);
    m_address->setText(address);
    m_text->setText(text);
    DialogFrame::open(m_address);
    // Everything is selected, so typing or pasting replaces the old address at once.
    m_address->selectAll();
}

// Switches the flag, the wording and the remove button, but never the fields; filling and
// restoring those is left to the callers.
void LinkDialog::setEditing(bool editing) {
    m_editing = editing;
    m_heading->setText(editing ? QStringLiteral("Изменить ссылку")
                               : QStringLiteral("Вставить ссылку"));
    m_insert->setText(editing ? QStringLiteral("Сохранить") : QStringLiteral("Вставить"));
    m_remove->setVisible(editing);
}

void LinkDialog::insert() {
    const QString address = m_address->text().trimmed();
    // A blank address does nothing and the dialog stays open. The address is trimmed, the text is
    // passed on as typed and may be empty.
    if (address.isEmpty()) {
        return;
    }
    // Both values are copied before hiding, because in editing the hide event puts the draft back
    // into the fields.
    const QString text = m_text->text();
    // A new link that is inserted uses up its draft. In editing the fields are left for the hide
    // event to restore.
    if (!m_editing) {
        m_address->clear();
        m_text->clear();
    }
    hide();
    m_onInsert(address, text);
}

// Hiding comes first here too, so the draft is back and the editing flag is off when the callback
// runs.
void LinkDialog::remove() {
    hide();
    m_onRemove();
}

void LinkDialog::keyPressEvent(QKeyEvent* event) {
    // Only plain Escape closes the dialog; with a modifier it goes to the base class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        hide();
        return;
    }
    DialogFrame::keyPressEvent(event);
}

// An edited link's address and text were never the user's draft of a new one.
void LinkDialog::hideEvent(QHideEvent* event) {
    // With "Docs" as draft text and "Home" being edited, closing brings "Docs" back. Turning the
    // flag off afterwards keeps a later hide from writing the saved draft over newer input.
    if (m_editing) {
        m_address->setText(m_draftAddress);
        m_text->setText(m_draftText);
        setEditing(false);
    }
    DialogFrame::hideEvent(event);
}

} // namespace quillary::ui
