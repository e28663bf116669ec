/*
 * Lays out and paints one day's entries as cards in a scrolling column, and moves a keyboard focus
 * among them. A CalendarCard fits its texts once, for one width, and afterwards only paints. The
 * list gives unmeasured cards an estimated height; layoutVisible() swaps in real heights near the
 * viewport, then recomputes the tops and the scroll range. Painting, hit testing and scrolling to
 * a card share m_tops and m_heights, which are indexed by card, so a change of cards or width must
 * rebuild them first.
 */
#include "ui/views/CalendarDayList.h"

#include "state/Dates.h"
#include "ui/theme/Button.h"
#include "ui/theme/Effects.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/views/EntryCard.h"
#include "ui/widgets/DisplayText.h"
#include "ui/widgets/LazyLayout.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

namespace quillary::ui {

namespace {

// The card.
constexpr int kBorder = 1;
constexpr int kPadding = 12;
constexpr int kTitleLine = 16; // 12 px text
constexpr int kRowIcon = 10;
constexpr int kRowGap = 8;
constexpr int kTitleGap = 4;
constexpr int kExcerptLine = 16; // 11 px text
constexpr int kExcerptLength = 100;
constexpr int kChipsGap = 8;
constexpr int kChipGap = 4;
constexpr int kTimeGap = 4;
constexpr int kTimeLine = 13; // 9 px text
constexpr int kClockIcon = 8;
constexpr int kClockGap = 4;
// "#" and the name, 9 px, 4 px by 2 px, fully rounded, no border.
constexpr TagChipLook kPanelChip{4, false, true, 9, 13, 2, 8, 4, false};

// The list.
constexpr int kListPadding = 12;
constexpr int kCardGap = 8;
constexpr int kMessageTop = 40;
constexpr int kPrefetch = 200;

QFont titleFont() {
    return theme::font(theme::Family::Sans, 12, 600);
}
QFont excerptFont() {
    return theme::font(theme::Family::Sans, 11);
}
QFont timeFont() {
    return theme::font(theme::Family::Sans, 9);
}
QFont messageFont() {
    return theme::font(theme::Family::Sans, 14);
}

// Width the title gives up to its icons, at 10 px plus an 8 px gap each: 18 px for one, 36 px for
// both. It must agree with the steps paint() takes along the line, or the elided title would not
// fit beside them.
int iconRoom(const state::Entry& entry) {
    const int icons = (entry.pinned ? 1 : 0) + (entry.reminder.value_or(false) ? 1 : 0);
    return icons * (kRowIcon + kRowGap);
}

} // namespace

QString CalendarCard::timeOf(std::string_view createdAt) {
    const auto millis = state::parseTimestamp(createdAt);
    if (!millis) {
        return {};
    }
    return QString::fromStdString(state::localClockTime(*millis)).left(5);
}

// Everything that depends on the width is settled here, so a card is good for that width only and
// layoutVisible() discards it when the viewport's width changes. The excerpt and the chip flow
// come before the height, which is summed from them.
CalendarCard::CalendarCard(state::EntryPtr entry, int width)
    : m_entry(std::move(entry))
    , m_width(width) {
    const int inner = width - 2 * (kBorder + kPadding);
    const QFont title = titleFont();
    m_title = QFontMetrics(title).elidedText(displayTitle(*m_entry).simplified(), Qt::ElideRight,
                                             std::max(0, inner - iconRoom(*m_entry)));
    m_excerpt = wrapLines(EntryCard::excerptOf(m_entry->plainText(), kExcerptLength),
                          excerptFont(), inner, 2);
    m_chips.reserve(m_entry->tags.size());
    for (const auto& tag : m_entry->tags) {
        m_chips.emplace_back(tag, kPanelChip);
    }
    m_flow = flowChips(m_chips, inner, kChipGap);
    m_time = timeOf(m_entry->createdAt);
    // These terms mirror the steps of y in paint(), so change both together. Two excerpt lines and
    // no tags give 26 + 16 + 4 + 32 + 4 + 13 = 95 px.
    m_height = 2 * (kBorder + kPadding) + kTitleLine + kTitleGap +
               static_cast<int>(m_excerpt.size()) * kExcerptLine +
               (m_chips.empty() ? 0 : kChipsGap + m_flow.height) + kTimeGap + kTimeLine;
}

void CalendarCard::paint(QPainter& painter, const QRect& frame, const QColor& border) const {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(palette::at(palette::slate800, 60));
    painter.setPen(QPen(border, kBorder));
    painter.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);

    const qreal dpr = painter.device()->devicePixelRatioF();
    const int left = frame.left() + kBorder + kPadding;
    const int inner = m_width - 2 * (kBorder + kPadding);
    int x = left;
    int y = frame.top() + kBorder + kPadding;
    for (const auto& [shown, name] : {std::pair{m_entry->pinned, "pin"},
                                      std::pair{m_entry->reminder.value_or(false), "bell"}}) {
        if (shown) {
            painter.drawPixmap(
                x, y + (kTitleLine - kRowIcon) / 2,
                theme::icon(QString::fromLatin1(name), palette::amber400, kRowIcon, 2.0, dpr));
            x += kRowIcon + kRowGap;
        }
    }
    painter.setFont(titleFont());
    painter.setPen(palette::slate200);
    painter.drawText(QRect(x, y, left + inner - x, kTitleLine), Qt::AlignLeft | Qt::AlignVCenter,
                     m_title);
    y += kTitleLine + kTitleGap;
    painter.setFont(excerptFont());
    painter.setPen(palette::slate400);
    for (const auto& line : m_excerpt) {
        painter.drawText(QRect(left, y, inner, kExcerptLine), Qt::AlignLeft | Qt::AlignVCenter,
                         line);
        y += kExcerptLine;
    }
    if (!m_chips.empty()) {
        y += kChipsGap;
        for (std::size_t i = 0; i < m_chips.size(); ++i) {
            m_chips[i].paint(painter, QPoint(left, y) + m_flow.positions[i]);
        }
        y += m_flow.height;
    }
    y += kTimeGap;
    painter.drawPixmap(
        left, y + (kTimeLine - kClockIcon) / 2,
        theme::icon(QStringLiteral("clock"), palette::slate500, kClockIcon, 2.0, dpr));
    painter.setFont(timeFont());
    painter.setPen(palette::slate500);
    painter.drawText(QRect(left + kClockIcon + kClockGap, y, inner, kTimeLine),
                     Qt::AlignLeft | Qt::AlignVCenter, m_time);
    painter.restore();
}

CalendarDayList::CalendarDayList(QWidget* parent)
    : EntryCardList(QStringLiteral("Записи дня"), parent) {
    recomputeTops();
}

void CalendarDayList::setEntries(state::EntryList entries, QString message, bool keepPlace) {
    if (entries == cards() && message == m_message) {
        return; // the same records: keep the place, the layouts and the focus
    }
    // The place is kept by entry: the card at the top and how far it is scrolled past, and the
    // keyboard's card.
    const auto idOf = [this](int index) {
        // The ids are taken before setCards(), while the indexes still refer to the old cards. An
        // index out of range gives an empty id, which indexOf() never matches.
        return index >= 0 && index < cardCount() ? card(index)->id : std::string();
    };
    const int scroll = verticalScrollBar()->value();
    const int top = cardCount() > 0 ? cardAtY(scroll) : -1;
    const std::string topId = keepPlace ? idOf(top) : std::string();
    // Scrolled to 130 with the top card at 116, the offset is 14; if that entry's top is 324 in
    // the new list, the value set below is 338.
    const int offset = top >= 0 ? scroll - m_tops[static_cast<std::size_t>(top)] : 0;
    const std::string currentId = keepPlace ? idOf(m_current) : std::string();

    setCards(std::move(entries));
    m_message = std::move(message);
    // Layouts, heights and tops are indexed by card, so none of them may outlive the old list.
    m_layouts.clear();
    resetHeights();
    const auto indexOf = [this](const std::string& id) {
        const auto& listed = cards();
        const auto it = std::find_if(listed.begin(), listed.end(),
                                     [&](const auto& e) { return !id.empty() && e->id == id; });
        return it == listed.end() ? -1 : static_cast<int>(it - listed.begin());
    };
    if (const int current = indexOf(currentId); current >= 0) {
        m_current = current;
    }
    const int newTop = indexOf(topId);
    // The new range has to be in place before the value is set, or setValue() would clamp it to
    // the old one.
    updateScrollBar();
    {
        // With the bar blocked, the new value does not set off scrollContentsBy(); layoutVisible()
        // and update() are called below instead.
        const QSignalBlocker blocker(verticalScrollBar());
        verticalScrollBar()->setValue(
            newTop >= 0 ? m_tops[static_cast<std::size_t>(newTop)] + offset : 0);
    }
    layoutVisible();
    viewport()->update();
}

int CalendarDayList::cardWidth() const {
    return std::max(1, viewport()->width() - 2 * kListPadding);
}

// Puts each card back to the running estimate, which itself carries over to the new day or width.
// Callers clear m_layouts as well, since layoutVisible() skips cards that still have a layout
// there.
void CalendarDayList::resetHeights() {
    m_layoutWidth = viewport()->width();
    m_heights.assign(cards().size(), m_estimate);
    recomputeTops();
}

// The gap goes between cards only. Two cards of 96 px get the tops 12 and 116, and the content
// height is 116 + 96 + 12 = 224.
void CalendarDayList::recomputeTops() {
    m_tops.resize(cards().size() + 1);
    int y = kListPadding;
    for (std::size_t i = 0; i < cards().size(); ++i) {
        m_tops[i] = y;
        y += m_heights[i] + (i + 1 < cards().size() ? kCardGap : 0);
    }
    m_tops.back() = y + kListPadding;
}

// Finds the last card whose top is at or above y, so a y in a gap gives the card before it and one
// above the first card gives 0. The closing content height is kept out of the search, hence the
// separate end. Returns -1 only for an empty list.
int CalendarDayList::cardAtY(int y) const {
    if (cards().empty()) {
        return -1;
    }
    const auto end = m_tops.begin() + static_cast<std::ptrdiff_t>(cards().size());
    const auto it = std::upper_bound(m_tops.begin(), end, y);
    return std::max(0, static_cast<int>(it - m_tops.begin()) - 1);
}

// The real height replaces the estimate in m_heights but m_tops is left alone, so a caller that
// relies on positions must call recomputeTops() afterwards. The reference stays valid until
// m_layouts is cleared, as later insertions into an unordered_map do not move its elements.
const CalendarCard& CalendarDayList::cardLayout(int index) {
    auto it = m_layouts.find(index);
    if (it == m_layouts.end()) {
        it = m_layouts.emplace(index, CalendarCard(card(index), cardWidth())).first;
        const int height = it->second.height();
        m_heights[static_cast<std::size_t>(index)] = height;
        // Cards not yet seen count at about the height of those seen so far.
        m_estimate = (m_estimate * 7 + height) / 8;
    }
    return it->second;
}

void CalendarDayList::layoutVisible() {
    // A new width changes the wrapping, so the layouts and heights made for the old one are
    // dropped before anything is measured.
    if (viewport()->width() != m_layoutWidth) {
        m_layouts.clear();
        resetHeights();
    }
    if (!cards().empty()) {
        painted::measureNearViewport(
            verticalScrollBar(), viewport()->height(), kPrefetch, m_tops,
            [this](int y) { return cardAtY(y); },
            [this](int i) {
                if (m_layouts.contains(i)) {
                    return false;
                }
                cardLayout(i);
                return true;
            },
            [this] {
                // Tops first: the scroll range is taken from m_tops.back().
                recomputeTops();
                updateScrollBar();
            });
    }
    updateScrollBar();
}

// setRange() may clamp the value, and the signal for that would lead through scrollContentsBy()
// back into layoutVisible(), which calls this method. The bar is blocked to stop that loop.
void CalendarDayList::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker blocker(bar);
    const int content = cards().empty() ? 0 : m_tops.back();
    bar->setRange(0, std::max(0, content - viewport()->height()));
    bar->setPageStep(viewport()->height());
}

QRect CalendarDayList::cardRect(int index) const {
    if (index < 0 || index >= cardCount()) {
        return {};
    }
    const auto i = static_cast<std::size_t>(index);
    return QRect(kListPadding, m_tops[i] - verticalScrollBar()->value(), cardWidth(), m_heights[i]);
}

int CalendarDayList::cardAt(QPoint pos) const {
    const int i = cardAtY(pos.y() + verticalScrollBar()->value());
    // cardAtY() also answers for gaps and paddings; contains() turns those into -1.
    return i >= 0 && cardRect(i).contains(pos) ? i : -1;
}

void CalendarDayList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    layoutVisible();
}

void CalendarDayList::scrollContentsBy(int, int) {
    layoutVisible();
    viewport()->update();
}

void CalendarDayList::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    if (cards().empty()) {
        p.setFont(messageFont());
        p.setPen(palette::slate500);
        const QRect line(kListPadding, kListPadding + kMessageTop,
                         viewport()->width() - 2 * kListPadding, 20);
        p.drawText(line, Qt::AlignHCenter | Qt::AlignVCenter, m_message);
        return;
    }
    const QRect area = event->rect();
    const int scroll = verticalScrollBar()->value();
    const int first = cardAtY(scroll + area.top());
    const int last = cardAtY(scroll + area.bottom());
    // The glows go down before the first card, so that no glow covers a neighbouring card.
    for (const int index : glowingCards()) {
        if (const theme::CardLook* look = pointerLook(index)) {
            theme::paintGlow(p, QRectF(cardRect(index)), CalendarCard::kRadius, look->glow(),
                             look->glowBlur());
        }
    }
    const QColor rest = palette::at(palette::slate700, 50);
    for (int i = first; i <= last; ++i) {
        const theme::CardLook* look = pointerLook(i);
        const QColor border =
            look ? theme::blend(rest, theme::cardHoverGlow().overBorder, look->hover()) : rest;
        // cardLayout() is evaluated before cardRect(), so the frame gets the real height even if
        // the card is measured only now.
        cardLayout(i).paint(p, cardRect(i), border);
    }
    paintFocusRing(p, CalendarCard::kRadius);
}

QString CalendarDayList::cardDescription(int index) const {
    const state::Entry& entry = *card(index);
    QStringList parts{CalendarCard::timeOf(entry.createdAt)};
    if (entry.pinned) {
        parts << QStringLiteral("закреплена");
    }
    if (entry.reminder.value_or(false)) {
        parts << QStringLiteral("напоминание");
    }
    for (const auto& tag : entry.tags) {
        parts << QLatin1Char('#') + QString::fromStdString(tag);
    }
    return parts.join(QStringLiteral(", "));
}

void CalendarDayList::setCurrentIndex(int index) {
    if (cardCount() == 0) {
        return;
    }
    m_current = std::clamp(index, 0, cardCount() - 1);
    // Measured before it is scrolled to, since an estimated height could leave its bottom edge out
    // of view.
    cardLayout(m_current);
    recomputeTops();
    updateScrollBar();
    const QRect r = cardRect(m_current);
    QScrollBar* bar = verticalScrollBar();
    if (r.top() < kListPadding) {
        bar->setValue(bar->value() + r.top() - kListPadding);
    } else if (r.bottom() > viewport()->height() - kListPadding) {
        // In a viewport 400 px high, a bottom at 430 scrolls by 430 - 400 + 12 = 42 and ends at
        // 388, the padding's distance from the edge.
        bar->setValue(bar->value() + r.bottom() - viewport()->height() + kListPadding);
    }
    layoutVisible();
    painted::notifyFocus(this);
    viewport()->update();
}

int CalendarDayList::firstCardInView() const {
    return cardAtY(verticalScrollBar()->value());
}

void CalendarDayList::keyPressEvent(QKeyEvent* event) {
    const int count = cardCount();
    if (count == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const int current = std::clamp(m_current, 0, count - 1);
    int next = -1;
    switch (event->key()) {
    case Qt::Key_Up:
        next = current - 1;
        break;
    case Qt::Key_Down:
        next = current + 1;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_End:
        next = count - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (!event->isAutoRepeat()) {
            activate(current);
        }
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Set before setCurrentIndex(), whose repaint draws the ring. Up on the first card passes -1
    // and Down on the last passes count; both are clamped there.
    m_showRing = true;
    setCurrentIndex(next);
}

} // namespace quillary::ui
