/*
 * Holds two messages, a save failure and a notice, and shows the one that applies in a tinted
 * strip. setFailure, setNotice and the hide button each change one message and then call refresh,
 * which works out the text, the visibility and the button from both. A failure covers the notice
 * without discarding it, so the notice comes back once the failure is cleared.
 */
#include "ui/widgets/SaveBanner.h"

#include "ui/theme/Button.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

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

// The groups are tried in order and the first match wins, wherever the phrase stands and whatever
// its case: "write: No space left on device" gives the no-room text. An unmatched cause is quoted
// in the general wording, so its details still reach the user.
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
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 8, 16, 8);
    row->setSpacing(12);
    m_label->setFont(theme::font(theme::Family::Sans, 14, 500));
    m_label->setWordWrap(true);
    // An unmatched cause becomes part of this text; plain format keeps markup in it from being
    // interpreted.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette ink = m_label->palette();
    ink.setColor(QPalette::WindowText, palette::red400);
    m_label->setPalette(ink);
    row->addWidget(m_label, 1);
    m_hide = new theme::Button(&theme::ghostButton(), QString(), QStringLiteral("Скрыть"), this);
    row->addWidget(m_hide);
    connect(m_hide, &QAbstractButton::clicked, this, [this] {
        m_notice.clear();
        refresh(false);
    });
    hide();
}

void SaveBanner::setFailure(const std::optional<std::string>& cause) {
    const std::optional<QString> text =
        cause ? std::optional<QString>(QStringLiteral("Изменения не сохраняются: ") +
                                       saveFailureText(*cause))
              : std::nullopt;
    // Compared as worded for the user, so repeated failures that read the same are announced once.
    // Clearing the failure is not announced.
    const bool news = text && text != m_failure;
    m_failure = text;
    refresh(news);
}

void SaveBanner::setNotice(const QString& notice) {
    m_notice = notice;
    refresh(!notice.isEmpty());
}

void SaveBanner::refresh(bool announce) {
    const QString text = m_failure ? *m_failure : m_notice;
    if (text.isEmpty()) {
        hide();
        return;
    }
    m_label->setText(text);
    setAccessibleName(text);
    m_hide->setVisible(!m_failure); // a failure stays for as long as it lasts
    show();
    if (announce) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

QString SaveBanner::text() const {
    // The label keeps its last text after hide(), so the hidden state has to be checked first.
    // isHidden() looks at this widget's own state: a banner due to show in a window not yet shown
    // still reports its text.
    return isHidden() ? QString() : m_label->text();
}

QAbstractButton* SaveBanner::hideButton() const {
    return m_hide;
}

void SaveBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette::at(palette::red500, 12));
    painter.fillRect(QRect(0, height() - 1, width(), 1), palette::at(palette::red500, 40));
}

} // namespace quillary::ui
