#include "ui/widgets/MonthPopup.h"

#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <algorithm>
#include <array>

namespace quillary::ui {

namespace {

constexpr int kMargin = 10;
constexpr int kHeader = 30;
constexpr int kHeaderGap = 6;
constexpr int kWeekdays = 24;
constexpr int kCellWidth = 34;
constexpr int kCellHeight = 30;
constexpr int kRows = 6;
constexpr int kArrow = 26;
constexpr int kAnchorGap = 4;
// The field's own "no day" stands before this one; the calendar never offers it.
const QDate kFirstDay(1900, 1, 2);

const std::array<const char*, 12> kMonths = {"Январь",   "Февраль", "Март",   "Апрель",
                                             "Май",      "Июнь",    "Июль",   "Август",
                                             "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};

// The previous and next month arrows of the header.
class MonthArrow final : public QAbstractButton {
public:
    MonthArrow(QString iconName, const QString& tip, QWidget* parent)
        : QAbstractButton(parent)
        , m_iconName(std::move(iconName)) {
        setToolTip(tip);
        setAccessibleName(tip);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFixedSize(kArrow, kArrow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool lit = underMouse() || isDown();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(hasFocus() ? QPen(palette::at(palette::cyan400, 50), 1) : Qt::NoPen);
        p.setBrush(lit ? palette::slate700 : Qt::transparent);
        p.drawRoundedRect(box, theme::kRadiusMedium, theme::kRadiusMedium);
        constexpr int size = 14;
        p.drawPixmap((width() - size) / 2, (height() - size) / 2,
                     theme::icon(m_iconName, lit ? palette::cyan400 : palette::slate200, size, 2.0,
                                 devicePixelRatioF()));
    }

private:
    QString m_iconName;
};

QRect gridArea() {
    return QRect(kMargin, kMargin + kHeader + kHeaderGap + kWeekdays, 7 * kCellWidth,
                 kRows * kCellHeight);
}

} // namespace

MonthPopup::MonthPopup(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Календарь"));
    m_previous =
        new MonthArrow(QStringLiteral("chevron-left"), QStringLiteral("Предыдущий месяц"), this);
    m_next =
        new MonthArrow(QStringLiteral("chevron-right"), QStringLiteral("Следующий месяц"), this);
    m_previous->move(kMargin, kMargin + (kHeader - kArrow) / 2);
    m_next->move(kMargin + 7 * kCellWidth - kArrow, kMargin + (kHeader - kArrow) / 2);
    connect(m_previous, &QAbstractButton::clicked, this,
            [this] { moveCurrent(m_current.addMonths(-1)); });
    connect(m_next, &QAbstractButton::clicked, this,
            [this] { moveCurrent(m_current.addMonths(1)); });
    const QDate today = QDate::currentDate();
    m_current = today;
    showMonth(today.year(), today.month());
    resize(sizeHint());
}

QSize MonthPopup::sizeHint() const {
    return QSize(2 * kMargin + 7 * kCellWidth,
                 2 * kMargin + kHeader + kHeaderGap + kWeekdays + kRows * kCellHeight);
}

void MonthPopup::open(const QDate& selected, QWidget* anchor) {
    m_selected = selected;
    m_hovered = QDate();
    const QDate start = selected.isValid() ? selected : QDate::currentDate();
    m_current = start;
    showMonth(start.year(), start.month());
    resize(sizeHint());
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height() + kAnchorGap));
    if (const QScreen* screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        if (at.y() + height() > room.bottom() + 1) {
            at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - kAnchorGap - height());
        }
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - width())));
    }
    move(at);
    show();
    setFocus(Qt::PopupFocusReason);
}

void MonthPopup::showMonth(int year, int month) {
    m_year = year;
    m_month = month;
    if (m_current.year() != year || m_current.month() != month) {
        const QDate first(year, month, 1);
        m_current = QDate(year, month, std::min(m_current.day(), first.daysInMonth()));
    }
    m_previous->setEnabled(QDate(year, month, 1).addDays(-1) >= kFirstDay);
    setAccessibleDescription(title());
    update();
}

QString MonthPopup::title() const {
    return QString::fromUtf8(kMonths.at(static_cast<std::size_t>(m_month - 1))) +
           QStringLiteral(" ") + QString::number(m_year);
}

const QStringList& MonthPopup::weekdays() {
    static const QStringList names = {
        QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"), QStringLiteral("Чт"),
        QStringLiteral("Пт"), QStringLiteral("Сб"), QStringLiteral("Вс")};
    return names;
}

QDate MonthPopup::firstShown() const {
    const QDate first(m_year, m_month, 1);
    return first.addDays(1 - first.dayOfWeek()); // back to Monday
}

QDate MonthPopup::dayAt(int row, int column) const {
    return firstShown().addDays(row * 7 + column);
}

QRect MonthPopup::cellRect(int row, int column) const {
    const QRect grid = gridArea();
    return QRect(grid.left() + column * kCellWidth, grid.top() + row * kCellHeight, kCellWidth,
                 kCellHeight);
}

QDate MonthPopup::dayAtPoint(const QPoint& point) const {
    const QRect grid = gridArea();
    if (!grid.contains(point)) {
        return QDate();
    }
    const QDate day =
        dayAt((point.y() - grid.top()) / kCellHeight, (point.x() - grid.left()) / kCellWidth);
    return day >= kFirstDay ? day : QDate();
}

void MonthPopup::moveCurrent(const QDate& day) {
    if (!day.isValid() || day < kFirstDay) {
        return;
    }
    m_current = day;
    if (day.year() != m_year || day.month() != m_month) {
        showMonth(day.year(), day.month());
    }
    update();
}

void MonthPopup::pick(const QDate& day) {
    m_selected = day;
    hide();
    emit picked(day);
}

void MonthPopup::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        moveCurrent(m_current.addDays(-1));
        break;
    case Qt::Key_Right:
        moveCurrent(m_current.addDays(1));
        break;
    case Qt::Key_Up:
        moveCurrent(m_current.addDays(-7));
        break;
    case Qt::Key_Down:
        moveCurrent(m_current.addDays(7));
        break;
    case Qt::Key_PageUp:
        moveCurrent(m_current.addMonths(-1));
        break;
    case Qt::Key_PageDown:
        moveCurrent(m_current.addMonths(1));
        break;
    case Qt::Key_Home:
        moveCurrent(QDate(m_year, m_month, 1));
        break;
    case Qt::Key_End:
        moveCurrent(QDate(m_year, m_month, QDate(m_year, m_month, 1).daysInMonth()));
        break;
    case Qt::Key_Enter:
    case Qt::Key_Return:
    case Qt::Key_Space:
        pick(m_current);
        break;
    case Qt::Key_Escape:
        hide();
        emit cancelled();
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void MonthPopup::mouseMoveEvent(QMouseEvent* event) {
    const QDate day = dayAtPoint(event->position().toPoint());
    if (day != m_hovered) {
        m_hovered = day;
        setCursor(day.isValid() ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void MonthPopup::mouseReleaseEvent(QMouseEvent* event) {
    const QDate day = dayAtPoint(event->position().toPoint());
    if (event->button() == Qt::LeftButton && day.isValid()) {
        pick(day);
    }
}

void MonthPopup::leaveEvent(QEvent*) {
    m_hovered = QDate();
    update();
}

void MonthPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF panel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(palette::slate600, 1));
    p.setBrush(palette::slate800);
    p.drawRoundedRect(panel, theme::kRadiusLarge, theme::kRadiusLarge);

    p.setFont(theme::font(theme::Family::Sans, 13, 600));
    p.setPen(palette::defaultText);
    p.drawText(QRect(kMargin + kArrow, kMargin, 7 * kCellWidth - 2 * kArrow, kHeader),
               Qt::AlignCenter, title());

    p.setFont(theme::font(theme::Family::Sans, 11, 500));
    const int weekdayTop = kMargin + kHeader + kHeaderGap;
    for (int column = 0; column < 7; ++column) {
        p.setPen(column < 5 ? palette::slate300 : palette::slate400);
        p.drawText(QRect(kMargin + column * kCellWidth, weekdayTop, kCellWidth, kWeekdays),
                   Qt::AlignCenter, weekdays().at(column));
    }

    const QDate today = QDate::currentDate();
    const QFont plain = theme::font(theme::Family::Sans, 12);
    const QFont chosen = theme::font(theme::Family::Sans, 12, 600);
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < 7; ++column) {
            const QDate day = dayAt(row, column);
            if (day < kFirstDay) {
                continue;
            }
            const QRectF box = QRectF(cellRect(row, column)).adjusted(2.5, 2.5, -2.5, -2.5);
            QColor ink = day.month() == m_month ? palette::slate200 : palette::slate500;
            QPen ring = Qt::NoPen;
            QBrush fill = Qt::NoBrush;
            if (day == m_selected) {
                fill = palette::accent;
                ink = palette::onAccent;
            } else if (day == m_hovered) {
                fill = palette::slate700;
            }
            if (day == today) {
                ring = QPen(palette::at(palette::cyan500, 45), 1);
                if (day != m_selected) {
                    ink = palette::cyan400;
                }
            }
            if (day == m_current && hasFocus()) {
                // The keyboard's day: lit like a day under the pointer, and ringed.
                ring = QPen(day == m_selected ? palette::white : palette::cyan400, 1.5);
                if (day != m_selected) {
                    fill = palette::slate700;
                }
            }
            p.setPen(ring);
            p.setBrush(fill);
            p.drawRoundedRect(box, theme::kRadiusMedium, theme::kRadiusMedium);
            p.setFont(day == m_selected ? chosen : plain);
            p.setPen(ink);
            p.drawText(box, Qt::AlignCenter, QString::number(day.day()));
        }
    }
}

} // namespace quillary::ui
