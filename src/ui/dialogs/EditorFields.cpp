#include "ui/dialogs/EditorFields.h"

#include "state/Reference.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"
#include "ui/widgets/MonthPopup.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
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

// The chevron at the field's right end: it opens the calendar, for the pointer and, as a Tab
// stop after the field, for the keyboard.
class CalendarButton final : public QAbstractButton {
public:
    explicit CalendarButton(QWidget* parent)
        : QAbstractButton(parent) {
        setToolTip(QStringLiteral("Календарь · Alt+Down"));
        setAccessibleName(QStringLiteral("Открыть календарь"));
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (hasFocus()) {
            p.setPen(QPen(palette::at(palette::cyan400, 50), 1));
            p.drawRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), theme::kRadiusSmall,
                              theme::kRadiusSmall);
        }
        constexpr int size = 10;
        p.drawPixmap((width() - size) / 2, (height() - size) / 2,
                     theme::icon(QStringLiteral("chevron-down"),
                                 hasFocus() ? palette::cyan400 : palette::slate400, size, 2.0,
                                 devicePixelRatioF()));
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Down && event->modifiers().testFlag(Qt::AltModifier)) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
};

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
    m_calendarButton = new CalendarButton(this);
    connect(m_calendarButton, &QAbstractButton::clicked, this, &DateField::openCalendar);
    // The date edit moves the cursor from section to section as it goes, reading the text in
    // its own way; here the text is read whole (validate), so the cursor stays where the typing
    // puts it.
    disconnect(lineEdit(), &QLineEdit::cursorPositionChanged, nullptr, nullptr);
    connect(lineEdit(), &QLineEdit::textChanged, this, &DateField::markValidity);
    markValidity();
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

MonthPopup* DateField::calendar() const {
    return m_calendar;
}

void DateField::openCalendar() {
    if (!m_calendar) {
        // Shown in the window, over the editor and everything else; it goes with the field.
        m_calendar = new MonthPopup(window());
        connect(this, &QObject::destroyed, m_calendar, &QObject::deleteLater);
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

void DateField::resizeEvent(QResizeEvent* event) {
    QDateEdit::resizeEvent(event);
    m_calendarButton->setGeometry(width() - kChevronRoom, 0, kChevronRoom, height());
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
    // "дд.мм.гггг" stands for no day: it is drawn as a placeholder is, not as a value.
    const bool empty = text == specialValueText();
    if (invalid == m_invalid && empty == m_empty) {
        return;
    }
    m_invalid = invalid;
    m_empty = empty;
    setProperty("invalid", invalid);
    setProperty("empty", empty);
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

namespace {

// A list box read as its label and value ("Проект: Релиз 2.0"). Qt's own interface for a combo
// box names it by its value alone on Linux, where a label is meant to come through a relation
// that the editor's icons cannot give.
class ListBoxAccessible final : public QAccessibleWidget {
public:
    explicit ListBoxAccessible(ListBox* box)
        : QAccessibleWidget(box, QAccessible::ComboBox) {}

    ListBox* box() const { return static_cast<ListBox*>(widget()); }
    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name:
            return box()->accessibleName().isEmpty()
                       ? box()->currentText()
                       : box()->accessibleName() + QStringLiteral(": ") + box()->currentText();
        case QAccessible::Value:
            return box()->currentText();
        default:
            return QAccessibleWidget::text(t);
        }
    }
    // The drop-down list, as Qt's own combo box gives it.
    int childCount() const override { return 1; }
    QAccessibleInterface* child(int index) const override {
        return index == 0 ? QAccessible::queryAccessibleInterface(box()->view()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return child && child->object() == box()->view() ? 0 : -1;
    }
    QStringList actionNames() const override {
        return {showMenuAction(), pressAction(), setFocusAction()};
    }
    void doAction(const QString& name) override {
        if (name == showMenuAction() || name == pressAction()) {
            box()->view()->isVisible() ? box()->hidePopup() : box()->showPopup();
        } else {
            QAccessibleWidget::doAction(name);
        }
    }
};

QAccessibleInterface* listBoxFactory(const QString&, QObject* object) {
    if (auto* box = qobject_cast<ListBox*>(object)) {
        return new ListBoxAccessible(box);
    }
    return nullptr;
}

} // namespace

ListBox::ListBox(QWidget* parent)
    : QComboBox(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&listBoxFactory);
        return true;
    }();
    Q_UNUSED(installed);
    // The name carries the value: it is told again when the value changes.
    connect(this, &QComboBox::currentIndexChanged, this, [this] {
        if (QAccessible::isActive()) {
            QAccessibleEvent renamed(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&renamed);
        }
    });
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
    const QString sheet = QStringLiteral(
        "QDateEdit { color: #94a3b8; background: rgba(5, 8, 13, 128); border: 1px solid #151c2c;"
        " border-radius: 8px; padding: 4px 28px 4px 10px; }"
        "QDateEdit:focus { border-color: rgba(0, 183, 215, 128); }"
        "QDateEdit[invalid=\"true\"] { color: #ff6568; border-color: rgba(255, 101, 104, 128); }"
        "QDateEdit[empty=\"true\"] { color: %1; }");
    field->setStyleSheet(sheet.arg(palette::slate500.name()));
}

} // namespace quillary::ui
