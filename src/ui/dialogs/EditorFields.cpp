#include "ui/dialogs/EditorFields.h"

#include "state/Reference.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QEvent>
#include <QPainter>

namespace quillary::ui {

namespace {

constexpr int kToggleText = 12;
constexpr int kTogglePadX = 10;
constexpr int kTogglePadY = 3;
// The day that stands for "no day": earlier than any the calendar offers otherwise.
const QDate kNoDay(1900, 1, 1);

} // namespace

TagToggle::TagToggle(const std::string& tag, QWidget* parent)
    : QAbstractButton(parent)
    , m_tag(tag)
    , m_colour(QString::fromLatin1(state::tagColor(tag).data(),
                                   static_cast<qsizetype>(state::tagColor(tag).size()))) {
    setCheckable(true);
    setText(QStringLiteral("#") + QString::fromStdString(tag));
    setFont(theme::font(theme::Family::Sans, kToggleText));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

QSize TagToggle::sizeHint() const {
    const QFontMetrics metrics(font());
    return QSize(metrics.horizontalAdvance(text()) + 2 * kTogglePadX + 2,
                 16 + 2 * kTogglePadY + 2);
}

void TagToggle::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = frame.height() / 2;
    QColor ink(0x64, 0x74, 0x8b);
    QColor border(0x33, 0x41, 0x55);
    QColor fill = Qt::transparent;
    if (isChecked()) {
        ink = m_colour;
        border = palette::withAlpha(m_colour, 0x50);
        fill = palette::withAlpha(m_colour, 0x20);
    }
    p.setBrush(fill);
    p.setPen(QPen(border, 1));
    p.drawRoundedRect(frame, radius, radius);
    if (hasFocus()) {
        p.setPen(QPen(palette::at(palette::cyan400, 30), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(frame.adjusted(-0.0, 0, 0, 0), radius, radius);
    }
    p.setPen(ink);
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

DateField::DateField(QWidget* parent)
    : QDateEdit(parent) {
    setCalendarPopup(true);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setMinimumDate(kNoDay);
    setSpecialValueText(QStringLiteral("дд.мм.гггг"));
    setDate(kNoDay);
    setAccessibleName(QStringLiteral("Дата"));
    calendarWidget()->installEventFilter(this);
}

std::optional<std::string> DateField::dayKey() const {
    if (date() == kNoDay || !date().isValid()) {
        return std::nullopt;
    }
    return date().toString(Qt::ISODate).toStdString();
}

void DateField::setDayKey(const std::optional<std::string>& key) {
    const QDate day = key ? QDate::fromString(QString::fromStdString(*key), Qt::ISODate) : QDate();
    setDate(day.isValid() && day > kNoDay ? day : kNoDay);
}

void DateField::clearDay() {
    setDate(kNoDay);
}

bool DateField::eventFilter(QObject* watched, QEvent* event) {
    // An empty field opens its calendar on today's month, not on the stand-in day.
    if (watched == calendarWidget() && event->type() == QEvent::Show && date() == kNoDay) {
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    return QDateEdit::eventFilter(watched, event);
}

void styleTitleField(QLineEdit* field) {
    field->setFont(theme::font(theme::Family::Sans, 18, 600));
    field->setStyleSheet(QStringLiteral(
        "QLineEdit { color: #ffffff; background: rgba(5, 8, 13, 128); border: 1px solid #151c2c;"
        " border-radius: 8px; padding: 8px 12px; }"
        "QLineEdit:focus { border-color: rgba(0, 183, 215, 128); }"));
    QPalette colours = field->palette();
    colours.setColor(QPalette::PlaceholderText, palette::at(palette::white, 50));
    field->setPalette(colours);
}

namespace {

// The chevron every drop-down of the editor shows at its right end.
void paintChevron(QWidget* widget) {
    QPainter p(widget);
    constexpr int size = 10;
    p.drawPixmap(widget->width() - size - 10, (widget->height() - size) / 2,
                 theme::icon(QStringLiteral("chevron-down"), palette::slate400, size, 2.0,
                             widget->devicePixelRatioF()));
}

} // namespace

void DateField::paintEvent(QPaintEvent* event) {
    QDateEdit::paintEvent(event);
    paintChevron(this);
}

ListBox::ListBox(QWidget* parent)
    : QComboBox(parent) {
    setFont(theme::font(theme::Family::Sans, 12));
    setStyleSheet(QStringLiteral(
        "QComboBox { color: #94a3b8; background: rgba(5, 8, 13, 128); border: 1px solid #151c2c;"
        " border-radius: 8px; padding: 4px 10px; }"
        "QComboBox:focus { border-color: rgba(0, 183, 215, 128); }"
        "QComboBox::drop-down { border: none; background: transparent; width: 20px; }"
        "QComboBox QAbstractItemView { color: #94a3b8; background: #0a0d16;"
        " selection-background-color: #151c2c; border: 1px solid #1c2938; }"));
}

void ListBox::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    paintChevron(this);
}

void styleDateField(DateField* field) {
    field->setFont(theme::font(theme::Family::Sans, 12));
    field->setMinimumWidth(130);
    field->setStyleSheet(QStringLiteral(
        "QDateEdit { color: #94a3b8; background: rgba(5, 8, 13, 128); border: 1px solid #151c2c;"
        " border-radius: 8px; padding: 4px 10px; }"
        "QDateEdit:focus { border-color: rgba(0, 183, 215, 128); }"
        "QDateEdit::drop-down { border: none; background: transparent; width: 20px; }"));
}

} // namespace quillary::ui
