#include "ui/dialogs/LinkDialog.h"

#include "ui/theme/Button.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace quillary::ui {

namespace {

constexpr int kWidth = 384;
constexpr int kPadding = 24;

QLineEdit* field(const QString& placeholder, QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(placeholder);
    edit->setFont(theme::font(theme::Family::Sans, 14));
    edit->setStyleSheet(
        QStringLiteral("QLineEdit { background: rgba(5, 8, 13, 128); color: #ffffff;"
                       " border: 1px solid #151c2c; border-radius: 8px; padding: 8px 12px; }"
                       "QLineEdit:focus { border-color: rgba(0, 183, 215, 128); }"));
    QPalette colours = edit->palette();
    colours.setColor(QPalette::PlaceholderText, palette::slate500);
    edit->setPalette(colours);
    return edit;
}

} // namespace

LinkDialog::LinkDialog(QWidget* window,
                       std::function<void(const QString&, const QString&)> onInsert)
    : DialogFrame(window, kWidth, 0.9, 60, theme::kRadiusLarge)
    , m_onInsert(std::move(onInsert)) {
    QWidget* face = panel();
    auto* column = new QVBoxLayout(face);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(12);

    auto* heading = new QLabel(QStringLiteral("Вставить ссылку"), face);
    heading->setFont(theme::font(theme::Family::Sans, 14, 600));
    QPalette ink = heading->palette();
    ink.setColor(QPalette::WindowText, palette::cyan400);
    heading->setPalette(ink);
    column->addWidget(heading);

    m_address = field(QStringLiteral("https://..."), face);
    m_text = field(QStringLiteral("Текст ссылки (необязательно)"), face);
    column->addWidget(m_address);
    column->addWidget(m_text);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new theme::Button(&theme::ghostButton(), QString(), QStringLiteral("Отмена"), face);
    m_insert =
        new theme::Button(&theme::primaryButton(), QString(), QStringLiteral("Вставить"), face);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_insert);
    column->addLayout(buttons);

    setTabOrder(m_address, m_text);
    setTabOrder(m_text, m_cancel);
    setTabOrder(m_cancel, m_insert);

    connect(m_cancel, &QAbstractButton::clicked, this, [this] { hide(); });
    connect(m_insert, &QAbstractButton::clicked, this, [this] { insert(); });
    connect(m_address, &QLineEdit::returnPressed, this, [this] { insert(); });
    connect(m_text, &QLineEdit::returnPressed, this, [this] { insert(); });
}

void LinkDialog::open() {
    DialogFrame::open(m_address);
}

void LinkDialog::insert() {
    const QString address = m_address->text().trimmed();
    if (address.isEmpty()) {
        return;
    }
    const QString text = m_text->text().isEmpty() ? address : m_text->text();
    hide();
    m_address->clear();
    m_text->clear();
    m_onInsert(address, text);
}

} // namespace quillary::ui
