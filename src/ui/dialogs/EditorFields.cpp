#include "ui/dialogs/EditorFields.h"

#include "state/Reference.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"
#include "ui/widgets/MonthPopup.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QWheelEvent>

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
    return QSize(metrics.horizontalAdvance(text()) + 2 * kTogglePadX + 2, 16 + 2 * kTogglePadY + 2);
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

namespace {

const QString kPlaceholder = QStringLiteral("дд.мм.гггг");
// What the chevron at the right end takes: a press there opens the calendar.
constexpr int kChevronRoom = 28;

// A whole date as typed: one or two digits of day and month, four of year.
const QRegularExpression& wholeDate() {
    static const QRegularExpression pattern(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
    return pattern;
}

// The day a whole typed date names; invalid when there is no such day (31.02.2026) or it is the
// stand-in for no day.
QDate typedDay(const QString& text) {
    const QRegularExpressionMatch match = wholeDate().match(text);
    if (!match.hasMatch()) {
        return QDate();
    }
    const QDate day(match.captured(3).toInt(), match.captured(2).toInt(),
                    match.captured(1).toInt());
    return day.isValid() && day > kNoDay ? day : QDate();
}

bool typesText(const QKeyEvent* event) {
    const QString text = event->text();
    return (!text.isEmpty() && text.at(0).isPrint()) || event->key() == Qt::Key_Backspace ||
           event->key() == Qt::Key_Delete || event->matches(QKeySequence::Paste) ||
           event->matches(QKeySequence::Cut);
}

} // namespace

DateField::DateField(QWidget* parent)
    : QDateEdit(parent) {
    // The calendar is our own (MonthPopup), so the spin box shows no buttons of its own.
    setCalendarPopup(false);
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    setMinimumDate(kNoDay);
    setSpecialValueText(kPlaceholder);
    setDate(kNoDay);
    setAccessibleName(QStringLiteral("Дата"));
    lineEdit()->setPlaceholderText(kPlaceholder);
    // The date edit moves the cursor from section to section as it goes, reading the text in
    // its own way; here the text is read whole (validate), so the cursor stays where the typing
    // puts it.
    disconnect(lineEdit(), &QLineEdit::cursorPositionChanged, nullptr, nullptr);
    connect(lineEdit(), &QLineEdit::textChanged, this, &DateField::markValidity);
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
    markValidity();
}

void DateField::clearDay() {
    setDate(kNoDay);
    markValidity();
}

void DateField::openCalendar() {
    if (!m_calendar) {
        m_calendar = new MonthPopup(this);
        connect(m_calendar, &MonthPopup::picked, this, [this](const QDate& day) {
            setDate(day);
            markValidity();
            setFocus(Qt::PopupFocusReason);
            lineEdit()->selectAll();
        });
        connect(m_calendar, &MonthPopup::cancelled, this,
                [this] { setFocus(Qt::PopupFocusReason); });
    }
    m_calendar->open(dayKey() ? date() : QDate(), this);
}

QValidator::State DateField::validate(QString& input, int& pos) const {
    if (input.isEmpty() || input == specialValueText()) {
        return QValidator::Acceptable; // no day
    }
    // Digits and dots only, at most two digits of day and of month: a third digit starts the
    // next piece, after a dot put in for it.
    QString text;
    int cursor = pos;
    int piece = 0;
    int digits = 0;
    for (qsizetype i = 0; i < input.size(); ++i) {
        const QChar c = input.at(i);
        if (c == u'.') {
            if (piece == 2 || digits == 0) {
                return QValidator::Invalid;
            }
            ++piece;
            digits = 0;
            text += c;
            continue;
        }
        if (!c.isDigit()) {
            return QValidator::Invalid;
        }
        if (piece < 2 && digits == 2) {
            text += u'.';
            ++piece;
            digits = 0;
            if (i < pos) {
                ++cursor;
            }
        }
        if (piece == 2 && digits == 4) {
            return QValidator::Invalid;
        }
        text += c;
        ++digits;
    }
    input = text;
    pos = cursor;
    return typedDay(input).isValid() ? QValidator::Acceptable : QValidator::Intermediate;
}

void DateField::fixup(QString&) const {
    // Nothing to mend: a text that is not a day gives way to the last good one.
}

QDateTime DateField::dateTimeFromText(const QString& text) const {
    const QDate day = typedDay(text);
    return (day.isValid() ? day : kNoDay).startOfDay();
}

void DateField::stepBy(int steps) {
    // An empty field steps to today first.
    setDate(dayKey() ? date().addDays(steps) : QDate::currentDate());
    markValidity();
    lineEdit()->selectAll();
}

QAbstractSpinBox::StepEnabled DateField::stepEnabled() const {
    return isReadOnly() ? StepNone : (StepUpEnabled | StepDownEnabled);
}

void DateField::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    const bool alt = event->modifiers().testFlag(Qt::AltModifier);
    if (key == Qt::Key_F4 || (alt && (key == Qt::Key_Down || key == Qt::Key_Up))) {
        openCalendar();
        return;
    }
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
        stepBy(key == Qt::Key_Up ? 1 : -1);
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        setDate(dayKey() ? date().addMonths(key == Qt::Key_PageUp ? 1 : -1) : QDate::currentDate());
        markValidity();
        lineEdit()->selectAll();
        return;
    case Qt::Key_Enter:
    case Qt::Key_Return:
        // A typed day is stored as it is typed; anything else gives way to the last good day.
        restoreText();
        event->ignore();
        emit editingFinished();
        return;
    default:
        break;
    }
    if (typesText(event) && lineEdit()->text() == specialValueText()) {
        lineEdit()->clear(); // the placeholder is not text to edit
    }
    // The plain spin box hands the key to the text as it is; the date edit's own handling
    // works section by section and cannot start from the placeholder.
    QAbstractSpinBox::keyPressEvent(event);
}

void DateField::focusInEvent(QFocusEvent* event) {
    QDateEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
        reason == Qt::ShortcutFocusReason || reason == Qt::OtherFocusReason) {
        lineEdit()->selectAll();
    }
}

void DateField::focusOutEvent(QFocusEvent* event) {
    QDateEdit::focusOutEvent(event); // a text that is not a day gives way here
    markValidity();
}

bool DateField::focusNextPrevChild(bool next) {
    // Tab leaves the field: the text is typed whole, not section by section.
    return QWidget::focusNextPrevChild(next);
}

void DateField::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && !isReadOnly() &&
        event->position().x() >= width() - kChevronRoom) {
        setFocus(Qt::MouseFocusReason);
        openCalendar();
        event->accept();
        return;
    }
    QDateEdit::mousePressEvent(event);
}

void DateField::wheelEvent(QWheelEvent* event) {
    // The wheel scrolls the editor; the day changes only when asked.
    event->ignore();
}

void DateField::restoreText() {
    setDate(date());
    markValidity();
}

void DateField::markValidity() {
    const QString text = lineEdit()->text();
    const bool invalid = wholeDate().match(text).hasMatch() && !typedDay(text).isValid();
    if (invalid == m_invalid) {
        return;
    }
    m_invalid = invalid;
    setProperty("invalid", invalid);
    style()->unpolish(this);
    style()->polish(this);
    update();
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
    setMaxVisibleItems(10);
    // A list under the box that scrolls with the thin bar ("combobox-popup: 0"), not the
    // menu-like one that covers the screen and scrolls by arrows; the rows' padding needs the
    // styled delegate.
    setItemDelegate(new QStyledItemDelegate(this));
    setStyleSheet(QStringLiteral(
                      "QComboBox { color: #94a3b8; background: rgba(5, 8, 13, 128);"
                      " border: 1px solid #151c2c; border-radius: 8px; padding: 4px 10px;"
                      " combobox-popup: 0; }"
                      "QComboBox:focus { border-color: rgba(0, 183, 215, 128); }"
                      "QComboBox::drop-down { border: none; background: transparent; width: 20px; }"
                      "QComboBox QAbstractItemView { color: #94a3b8; background: #0a0d16;"
                      " selection-background-color: #151c2c; selection-color: #e2e8f0;"
                      " border: 1px solid #1c2938; outline: none; padding: 4px; }"
                      "QComboBox QAbstractItemView::item { min-height: 26px; padding-left: 6px;"
                      " border-radius: 6px; }") +
                  theme::scrollBarStyle());
    // Qt puts the list in a container of its own (with scroll arrows when the list is
    // menu-like) painted in the platform's palette: a light strip at the ends of a long list.
    QWidget* container = view()->parentWidget();
    QPalette colours = container->palette();
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button}) {
        colours.setColor(role, palette::slate800);
    }
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        colours.setColor(role, palette::slate400);
    }
    colours.setColor(QPalette::Highlight, palette::slate700);
    colours.setColor(QPalette::HighlightedText, palette::defaultText);
    container->setPalette(colours);
    container->setAutoFillBackground(true);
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
        " border-radius: 8px; padding: 4px 28px 4px 10px; }"
        "QDateEdit:focus { border-color: rgba(0, 183, 215, 128); }"
        "QDateEdit[invalid=\"true\"] { color: #ff6568; border-color: rgba(255, 101, 104, 128); }"));
}

} // namespace quillary::ui
