#include "ui/widgets/SaveBanner.h"

#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace quillary::ui {

namespace {

bool mentions(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* word : words) {
        if (QString::fromStdString(text).contains(QLatin1String(word), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

} // namespace

QString saveFailureText(const std::string& cause) {
    if (mentions(cause, {"No space left", "disk is full", "Disk quota", "File too large"})) {
        return QStringLiteral("на диске нет места");
    }
    if (mentions(cause, {"Read-only file system", "readonly database", "read-only"})) {
        return QStringLiteral("диск доступен только для чтения");
    }
    if (mentions(cause, {"Permission denied", "Operation not permitted", "access permission"})) {
        return QStringLiteral("нет прав на запись в папку данных");
    }
    if (mentions(cause, {"Input/output error", "disk I/O error"})) {
        return QStringLiteral("ошибка ввода-вывода диска");
    }
    return QStringLiteral("ошибка записи (%1)").arg(QString::fromStdString(cause));
}

SaveBanner::SaveBanner(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this)) {
    setAccessibleDescription(QString());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 8, 24, 8);
    m_label->setFont(theme::font(theme::Family::Sans, 14, 500));
    m_label->setWordWrap(true);
    m_label->setTextFormat(Qt::PlainText);
    QPalette ink = m_label->palette();
    ink.setColor(QPalette::WindowText, palette::red400);
    m_label->setPalette(ink);
    row->addWidget(m_label, 1);
    hide();
}

void SaveBanner::setFailure(const std::optional<std::string>& cause) {
    if (!cause) {
        hide();
        return;
    }
    const QString text = QStringLiteral("Изменения не сохраняются: ") + saveFailureText(*cause);
    const bool news = isHidden() || m_label->text() != text;
    m_label->setText(text);
    setAccessibleName(text);
    show();
    if (news) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

QString SaveBanner::text() const {
    return isHidden() ? QString() : m_label->text();
}

void SaveBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette::at(palette::red500, 12));
    painter.fillRect(QRect(0, height() - 1, width(), 1), palette::at(palette::red500, 40));
}

} // namespace quillary::ui
