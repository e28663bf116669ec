/*
 * Paints one day of a calendar as a button: number, reminder bell, entry titles and a frame that
 * fades between looks. The setters and the hover events change the state, targetLook() derives the
 * frame's colours from it, and retarget() either jumps to them or starts the animation, whose
 * ticks move m_progress and repaint. shownLook() mixes m_from and m_to by that progress, and
 * paintEvent() draws the result. Arrow keys change nothing here; they are only reported through
 * stepRequested.
 */
#include "ui/views/CalendarCell.h"

#include "ui/theme/Button.h"
#include "ui/theme/Effects.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace quillary::ui {

namespace {

constexpr int kPadding = 4;
constexpr int kRadius = 6;
constexpr int kNumberLine = 16; // 12 px text
constexpr int kBell = 10;
constexpr int kTitlesGap = 4;
constexpr int kPillPadX = 4;
constexpr int kPillPadY = 2;
constexpr int kPillLine = 13; // 9 px text at the surrounding 1.5
constexpr int kPillGap = 2;
constexpr int kPillRadius = 4;
constexpr int kShownTitles = 3;
constexpr qreal kOutsideOpacity = 0.3;

QFont numberFont() {
    return theme::font(theme::Family::Sans, 12, 500);
}
QFont pillFont() {
    return theme::font(theme::Family::Sans, 9);
}

} // namespace

CalendarCell::CalendarCell(QWidget* parent)
    : QAbstractButton(parent)
    , m_animation(new QVariantAnimation(this)) {
    setCursor(Qt::PointingHandCursor);
    // Focus comes by click or from code, so the Tab key does not stop at each day.
    setFocusPolicy(Qt::ClickFocus);
    // The layout alone decides the size; the cell's own size hint has no say.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_animation->setDuration(theme::kTransitionMs);
    m_animation->setEasingCurve(theme::transitionEasing());
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_progress = v.toReal();
        update();
    });
    // Gives both ends of the fade a real look, so that painting before the first setDay() has
    // colours to mix.
    m_to = targetLook();
    m_from = m_to;
    // Set here because setEntries() returns early when nothing differs from what is held, and then
    // writes no description.
    setAccessibleDescription(QStringLiteral("Записей: 0"));
}

void CalendarCell::setDay(std::string key, int dayOfMonth, bool outside, const QString& longDate,
                          bool today, bool selected) {
    m_key = std::move(key);
    m_day = dayOfMonth;
    m_outside = outside;
    m_today = today;
    m_selected = selected;
    setAccessibleName(longDate);
    // No fade: the cell may now stand for another date, whose look should not grow out of the
    // former one's. Titles, count and reminder stay as they were until setEntries() is called.
    retarget(false);
    update();
}

void CalendarCell::setEntries(QStringList firstTitles, int count, bool reminder) {
    if (firstTitles == m_titles && count == m_count && reminder == m_reminder) {
        return; // a change elsewhere in the journal: nothing to repaint here
    }
    m_titles = std::move(firstTitles);
    m_count = count;
    m_reminder = reminder;
    setAccessibleDescription(QStringLiteral("Записей: %1").arg(count));
    update();
}

void CalendarCell::setMarks(bool today, bool selected) {
    // Leaving early also keeps a running fade from being started over by an update that changes
    // nothing.
    if (today == m_today && selected == m_selected) {
        return;
    }
    m_today = today;
    m_selected = selected;
    retarget(true);
}

QString CalendarCell::moreText() const {
    // Five entries give "+2", three give an empty string. It counts from kShownTitles, not from
    // the titles held, and paintEvent() draws every title it has, so callers should pass the first
    // three at most.
    return m_count > kShownTitles ? QStringLiteral("+%1").arg(m_count - kShownTitles) : QString();
}

CalendarCell::Look CalendarCell::targetLook() const {
    // Border, fill and ring are chosen separately, so states combine: a day that is both today and
    // selected gets today's border (cyan500 at 50 %), the selection's fill (10 %) and the ring.
    // Hovering alters only the border, and not today's.
    Look look;
    // The border: today's wins over everything, the pointer's over the selection's.
    if (m_today) {
        look.border = palette::at(palette::cyan500, 50);
    } else if (m_hovered) {
        look.border = palette::slate600;
    } else if (m_selected) {
        look.border = palette::cyan400;
    } else {
        look.border = palette::at(palette::slate700, 30);
    }
    // The fill: the selection's wins over today's.
    if (m_selected) {
        look.fill = palette::at(palette::cyan500, 10);
    } else if (m_today) {
        look.fill = palette::at(palette::cyan500, 5);
    } else {
        look.fill = Qt::transparent;
    }
    look.ring = m_selected ? palette::at(palette::cyan400, 30) : QColor(Qt::transparent);
    return look;
}

CalendarCell::Look CalendarCell::shownLook() const {
    return {theme::blend(m_from.border, m_to.border, m_progress),
            theme::blend(m_from.fill, m_to.fill, m_progress),
            theme::blend(m_from.ring, m_to.ring, m_progress)};
}

void CalendarCell::retarget(bool animate) {
    const Look target = targetLook();
    if (!animate) {
        m_animation->stop();
        m_from = target;
        m_to = target;
        m_progress = 1.0;
        update();
        return;
    }
    // Read the colours on screen before m_to and m_progress are overwritten. A fade turned back
    // halfway, as when the pointer leaves early, then continues from the mixed colour instead of
    // jumping.
    m_from = shownLook();
    m_to = target;
    m_progress = 0.0;
    // start() does nothing on an animation that is already running, so it must be stopped first to
    // begin again from 0.
    m_animation->stop();
    m_animation->start();
    update();
}

void CalendarCell::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    retarget(true);
    QAbstractButton::enterEvent(event);
}

void CalendarCell::leaveEvent(QEvent* event) {
    m_hovered = false;
    retarget(true);
    QAbstractButton::leaveEvent(event);
}

void CalendarCell::keyPressEvent(QKeyEvent* event) {
    // Steps are in days, so up and down move by a week. The arrows return without reaching
    // QAbstractButton, which would use them to move the focus among buttons itself.
    switch (event->key()) {
    case Qt::Key_Left:
        emit stepRequested(-1);
        return;
    case Qt::Key_Right:
        emit stepRequested(1);
        return;
    case Qt::Key_Up:
        emit stepRequested(-7);
        return;
    case Qt::Key_Down:
        emit stepRequested(7);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Holding the key down clicks once, not once per repeat.
        if (!event->isAutoRepeat()) {
            click();
        }
        return;
    default:
        QAbstractButton::keyPressEvent(event); // Space presses, as on any button
    }
}

void CalendarCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_outside) {
        // Set before any drawing and kept through the save and restore below, so number, bell and
        // titles fade along with the frame.
        p.setOpacity(kOutsideOpacity);
    }
    const Look look = shownLook();
    const bool focused = hasFocus();
    // Captures values and not the cell, because the painter it gets may belong to a cached
    // picture. Whatever it draws from must also be in the cache key below, or a stale frame could
    // be shown; the size is passed separately.
    const auto frame = [look, focused, size = size()](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing);
        const QRectF square =
            QRectF(QPointF(), size).adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth);
        if (look.ring.alpha() > 0) {
            q.setPen(QPen(look.ring, kRingWidth));
            q.setBrush(Qt::NoBrush);
            q.drawRoundedRect(square.adjusted(-0.5, -0.5, 0.5, 0.5), kRadius + 1, kRadius + 1);
        }
        q.setPen(QPen(look.border, 1));
        q.setBrush(look.fill);
        // A 1 px pen is centred on its path, so the half-pixel inset puts the border exactly on
        // the first pixel inside the square. The focus ring, inset by 2.5, covers the third,
        // leaving one pixel between them.
        q.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
        if (focused) {
            // The keyboard's place: a ring just inside the border.
            q.setPen(QPen(palette::at(palette::cyan400, 70), 1));
            q.setBrush(Qt::NoBrush);
            q.drawRoundedRect(square.adjusted(2.5, 2.5, -2.5, -2.5), kRadius - 2, kRadius - 2);
        }
    };
    if (m_animation->state() == QAbstractAnimation::Running) {
        frame(p); // a look mid-way is seen for a frame or two: not worth keeping
    } else {
        theme::paintCached(p, QPoint(), size(),
                           QStringLiteral("calendar-cell|%1|%2|%3|%4")
                               .arg(look.border.rgba())
                               .arg(look.fill.rgba())
                               .arg(look.ring.rgba())
                               .arg(focused),
                           frame);
    }

    const QRectF square = QRectF(rect()).adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth);
    // 1 px for the border and 4 px of padding keep the content 5 px inside the square on each
    // side.
    const QRect inner =
        square.toRect().adjusted(1 + kPadding, 1 + kPadding, -1 - kPadding, -1 - kPadding);
    p.save();
    // Rows are laid out without regard to the cell's height; whatever does not fit is cut off
    // here.
    p.setClipRect(inner);
    p.setFont(numberFont());
    p.setPen(m_today ? palette::cyan400 : palette::slate400);
    p.drawText(QRect(inner.left(), inner.top(), inner.width(), kNumberLine),
               Qt::AlignLeft | Qt::AlignVCenter, QString::number(m_day));
    if (m_reminder) {
        // QRect::right() is the last pixel inside, hence the + 1: with left 6 and width 50 it is
        // 55, and the 10 px bell starts at 46 and ends flush at 55. It sits 3 px down, centred in
        // the 16 px number line.
        p.drawPixmap(inner.right() + 1 - kBell, inner.top() + (kNumberLine - kBell) / 2,
                     theme::icon(QStringLiteral("bell"), palette::amber400, kBell, 2.0,
                                 devicePixelRatioF()));
    }
    int y = inner.top() + kNumberLine;
    if (!m_titles.isEmpty()) {
        y += kTitlesGap;
        const QFont font = pillFont();
        const QFontMetrics metrics(font);
        p.setFont(font);
        // 13 + 2 * 2 makes 17 px, and with the gap a step of 19. Below inner.top() three titles
        // start at 20, 39 and 58, and the "+n" line at 77.
        const int pillHeight = kPillLine + 2 * kPillPadY;
        for (const QString& title : m_titles) {
            const QRect pill(inner.left(), y, inner.width(), pillHeight);
            p.setPen(Qt::NoPen);
            p.setBrush(palette::at(palette::slate700, 50));
            p.drawRoundedRect(QRectF(pill), kPillRadius, kPillRadius);
            p.setPen(palette::slate300);
            const QRect text = pill.adjusted(kPillPadX, kPillPadY, -kPillPadX, -kPillPadY);
            // The width is measured with the same font the painter uses, so a long title ends in
            // an ellipsis within the pill's padding.
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                       metrics.elidedText(title, Qt::ElideRight, text.width()));
            y += pillHeight + kPillGap;
        }
        const QString more = moreText();
        if (!more.isEmpty()) {
            p.setPen(palette::slate500);
            p.drawText(QRect(inner.left(), y, inner.width(), kPillLine),
                       Qt::AlignLeft | Qt::AlignVCenter, more);
        }
    }
    p.restore();
}

} // namespace quillary::ui
