/*
 * Builds a dialog with a heading, an optional message and three buttons: cancel, another answer
 * and accept. Mouse and keyboard share one path, because key presses are turned into clicks on the
 * buttons, whose handlers hide the dialog or run the caller's acts.
 */
#include "ui/widgets/ChoiceDialog.h"

#include "ui/theme/Button.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace quillary::ui {

namespace {

constexpr int kWidth = 480;
constexpr int kPadding = 24;

QLabel* text(const QString& words, const QFont& font, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(words, parent);
    label->setFont(font);
    label->setWordWrap(true);
    // Plain text keeps Qt from guessing at rich text, so a title containing tags is shown letter
    // for letter.
    label->setTextFormat(Qt::PlainText);
    QPalette ink = label->palette();
    ink.setColor(QPalette::WindowText, colour);
    label->setPalette(ink);
    return label;
}

} // namespace

ChoiceDialog::ChoiceDialog(QWidget* window, const QString& heading, const QColor& headingColour,
                           const QString& message, Answer accept, Answer other)
    : DialogFrame(window, kWidth, 0.9, 70, theme::kRadiusLarge) {
    QWidget* face = panel();
    auto* column = new QVBoxLayout(face);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(12);
    column->addWidget(
        text(heading, theme::font(theme::Family::Sans, 16, 600), headingColour, face));
    m_message = text(message, theme::font(theme::Family::Sans, 14), palette::slate200, face);
    // A hidden label takes no room in the layout, so an empty message leaves no gap above the
    // buttons.
    m_message->setVisible(!message.isEmpty());
    column->addWidget(m_message);
    face->setAccessibleName(heading);
    face->setAccessibleDescription(message);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new theme::Button(&theme::ghostButton(), QString(), QStringLiteral("Отмена"), face);
    m_other = new theme::Button(&theme::ghostButton(), other.icon, other.label, face);
    m_accept = new theme::Button(&theme::primaryButton(), accept.icon, accept.label, face);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_other);
    buttons->addWidget(m_accept);
    column->addLayout(buttons);

    // Tab runs in a ring from accept to cancel to the other answer and back, unlike the order on
    // screen, where accept comes last.
    setTabOrder(m_accept, m_cancel);
    setTabOrder(m_cancel, m_other);
    setTabOrder(m_other, m_accept);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] { hide(); });
    connect(m_other, &QAbstractButton::clicked, this, [this, act = std::move(other.act)] {
        // Hidden before the act runs, so whatever the act opens does not appear beside this
        // dialog.
        hide();
        if (act) {
            act();
        }
    });
    // Unlike the other two, accepting does not hide the dialog here; it stays open unless the act
    // closes it.
    connect(m_accept, &QAbstractButton::clicked, this, [act = std::move(accept.act)] {
        if (act) {
            act();
        }
    });
}

void ChoiceDialog::open() {
    DialogFrame::open(m_accept);
}

void ChoiceDialog::setMessage(const QString& message) {
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    panel()->setAccessibleDescription(message);
    // A longer, shorter or vanished message changes the height the panel needs.
    relayout();
}

void ChoiceDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        m_cancel->click();
        return;
    }
    // With the focus on cancel, Enter cancels; with no button focused the cast gives null and
    // accept is clicked.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter on a focused answer is that answer's; anywhere else it goes ahead.
        auto* focused = qobject_cast<QAbstractButton*>(focusWidget());
        (focused ? focused : m_accept)->click();
        return;
    }
    DialogFrame::keyPressEvent(event);
}

} // namespace quillary::ui
