/*
 * Draws the board's columns and lays out, scrolls and selects the cards in them. The column paints
 * its own frame and head, while its list keeps the cards as plain data: heights start as
 * estimates, layoutVisible() replaces them with measured ones near the visible part, and
 * recomputeTops() turns them into running tops, on which hit tests, painting and scrolling rest.
 * Pointer and key input is offered to the drag. setDragged() and setArrangement() only shift cards
 * as painted; setCards() brings the real order and clears that state. Scroll bars glide by one
 * named animation each.
 */
#include "ui/views/projects/KanbanColumn.h"

#include "ui/theme/Effects.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/theme/Styles.h"
#include "ui/views/projects/BoardDrag.h"
#include "ui/widgets/IconToggle.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QVariantAnimation>
#include <string_view>

namespace quillary::ui {

namespace {

constexpr int kSlideMs = 200;
constexpr int kGlideMs = 200;
constexpr int kHeadPadX = 12;
constexpr int kHeadGap = 8;
constexpr int kHeadDot = 10;
constexpr int kHeadPin = 10;
constexpr int kBadgePadX = 6;
constexpr int kTopBorder = 3;
constexpr int kRadius = 8;
// The loose column's colour: a slate that stands back from the colours columns are given.
constexpr std::string_view kLooseColour = "#64748b";

QFont headFont() {
    return theme::font(theme::Family::Sans, 12, 600);
}
QFont badgeFont() {
    return theme::font(theme::Family::Sans, 10);
}

QString addName(const QString& column) {
    return QStringLiteral("Добавить запись в «%1»").arg(column);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The list of cards

KanbanCardList::KanbanCardList(KanbanColumn* column)
    : QAbstractScrollArea(column)
    , m_column(column)
    , m_hoverLook(new theme::CardLook(viewport(), theme::kanbanCard(), false))
    , m_slide(new QVariantAnimation(this)) {
    painted::installAccessibility<KanbanCardList>();
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setStyleSheet(theme::scrollBarStyle(true));
    setFocusPolicy(Qt::StrongFocus);
    // Leaves the viewport unfilled, so that what the column paints behind it shows through.
    viewport()->setAutoFillBackground(false);
    // Without tracking, moves arrive only while a button is held, and hovering would not be
    // noticed.
    viewport()->setMouseTracking(true);
    viewport()->setCursor(Qt::OpenHandCursor);
    setAccessibleName(column->title());
    // The slide runs from 0 to 1 for the whole list; shownShift() turns that one progress into
    // each card's own offset, so a step needs no more than a repaint.
    m_slide->setDuration(kSlideMs);
    m_slide->setStartValue(0.0);
    m_slide->setEndValue(1.0);
    m_slide->setEasingCurve(theme::standardEase());
    connect(m_slide, &QVariantAnimation::valueChanged, viewport(),
            [this] { viewport()->update(); });
}

KanbanCardList::~KanbanCardList() {
    // The accessible cards were made for this list (see accessibleCard), so they go while it is
    // still whole.
    m_accessible.clear();
}

void KanbanCardList::setCards(state::EntryList cards) {
    if (cards == m_cards) {
        return;
    }
    // Remembered before the cards are replaced, and looked up again by id below: the card stays
    // current when its place changes or when its entry comes back as a new object with the same
    // id.
    const state::EntryPtr current =
        m_current >= 0 && m_current < cardCount() ? m_cards[m_current] : nullptr;
    m_cards = std::move(cards);
    // Measured heights stay with their entries; new entries start at the estimate.
    std::unordered_map<const state::Entry*, KanbanCard> kept;
    // The heights and the measured flags run parallel to m_cards. Layouts are keyed by the entry's
    // address instead, so an entry that arrives as a new object is measured afresh, and layouts of
    // entries that left are dropped with the old map.
    m_heights.assign(m_cards.size(), KanbanCard::kEstimatedHeight);
    m_measured.assign(m_cards.size(), 0);
    for (std::size_t i = 0; i < m_cards.size(); ++i) {
        auto it = m_layouts.find(m_cards[i].get());
        if (it != m_layouts.end()) {
            m_heights[i] = it->second.height();
            m_measured[i] = 1;
            kept.emplace(it->first, std::move(it->second));
        }
    }
    m_layouts = std::move(kept);
    m_current = -1;
    if (current) {
        m_current = indexOf(current->id);
    }
    // A focused list with cards keeps a current one, so that the keys have somewhere to start.
    if (m_current < 0 && !m_cards.empty() && hasFocus()) {
        m_current = 0;
    }
    // The drag's indices and the slide's starting offsets belong to the old order; kept, they
    // would shift the wrong cards or reach past the end.
    m_dragged = -1;
    m_over = -1;
    m_slide->stop();
    m_slideFrom.clear();
    // The pointer has not moved, but the index under m_hovered may now be another card's. The
    // highlight follows the entry, or goes out if the entry has left.
    if (m_hoverEntry && indexOf(m_hoverEntry->id) < 0) {
        setHovered(-1);
    } else if (m_hoverEntry) {
        m_hovered = indexOf(m_hoverEntry->id);
    }
    recomputeTops(0);
    m_accessible.keepOnly(m_cards);
    // Cards are measured when they are painted or looked for, not before: the columns that
    // are scrolled out of the board cost nothing.
    viewport()->update();
}

int KanbanCardList::indexOf(const std::string& entryId) const {
    for (int i = 0; i < cardCount(); ++i) {
        if (m_cards[static_cast<std::size_t>(i)]->id == entryId) {
            return i;
        }
    }
    return -1;
}

int KanbanCardList::cardWidth() const {
    return std::max(40, viewport()->width() - 2 * kPadding);
}

// Builds the card on first use, at the present width. layoutVisible() empties the map when the
// width changes, so it should have run before a layout is asked for.
const KanbanCard& KanbanCardList::layout(int index) {
    const state::EntryPtr& entry = m_cards[static_cast<std::size_t>(index)];
    auto it = m_layouts.find(entry.get());
    if (it == m_layouts.end()) {
        it = m_layouts.emplace(entry.get(), KanbanCard(entry, cardWidth())).first;
    }
    return it->second;
}

// Fills the running tops from card `from` on; those before it have to be right already. There is
// one more top than there are cards: the last entry is where a further card would start, which
// gives updateScrollBar() the content's end.
void KanbanCardList::recomputeTops(int from) {
    const std::size_t n = m_cards.size();
    m_tops.resize(n + 1);
    if (from <= 0) {
        from = 0;
        if (!m_tops.empty()) {
            m_tops[0] = kPadding;
        }
    }
    for (std::size_t i = static_cast<std::size_t>(from); i < n; ++i) {
        m_tops[i + 1] = m_tops[i] + m_heights[i] + kGap;
    }
    updateScrollBar();
}

void KanbanCardList::updateScrollBar() {
    // The last top includes a gap after the last card; it is taken off and the bottom padding put
    // in its place.
    const int content = m_cards.empty() ? 0 : m_tops.back() - kGap + kPadding;
    // A shorter range can make the bar clamp its value and call scrollContentsBy(). The flag marks
    // that as a correction, so that it neither emits cardsScrolled nor starts another
    // layoutVisible() from within one.
    m_adjusting = true;
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(40);
    m_adjusting = false;
}

// Gives the nearest card at or above `y`, and -1 only for an empty list. With tops of 10, 100 and
// 190, y = 120 gives card 1, and so does 185 even if card 1 ends at 180: a gap counts to the card
// above it. A y before the first card gives 0. Callers that need a true hit also test the
// rectangle, as cardAt() does.
int KanbanCardList::indexAtContentY(int y) const {
    if (m_cards.empty()) {
        return -1;
    }
    // The last card whose top is not below y.
    auto it = std::upper_bound(m_tops.begin(), m_tops.end() - 1, y);
    const int index = static_cast<int>(it - m_tops.begin()) - 1;
    return std::clamp(index, 0, cardCount() - 1);
}

// Measures the cards around the visible part and corrects the tops. Heights that differ from their
// estimates move other cards in or out of reach, so the work is repeated until nothing changes,
// three rounds at most.
void KanbanCardList::layoutVisible(qreal reach) {
    if (m_cards.empty() || viewport()->height() <= 0) {
        return;
    }
    if (m_layoutWidth != cardWidth()) {
        // Another width: every height is to be found again.
        m_layoutWidth = cardWidth();
        // The old heights stay in m_heights as estimates, so the tops remain usable until the
        // cards are measured again.
        m_layouts.clear();
        std::fill(m_measured.begin(), m_measured.end(), 0);
    }
    QScrollBar* bar = verticalScrollBar();
    for (int round = 0; round < 3; ++round) {
        const int top = bar->value();
        // The card at the upper edge and how far it is scrolled past. If its top is 500 and the
        // bar stands at 520, the offset is 20; should the cards above turn out 15 taller in all,
        // the bar goes to 535 and the view does not jump.
        const int anchor = indexAtContentY(top);
        const int anchorOffset = top - m_tops[static_cast<std::size_t>(anchor)];
        // Measure `reach` viewports beyond each edge, so that scrolling and dragging nearby
        // meet measured cards.
        const int beyond = qRound(reach * viewport()->height());
        const int from = indexAtContentY(top - beyond);
        int changedFrom = -1;
        for (int i = from; i < cardCount(); ++i) {
            const auto at = static_cast<std::size_t>(i);
            // The tops are those from before this round, even if cards above have just changed
            // height; the next round works with the corrected ones.
            if (m_tops[at] > top + viewport()->height() + beyond) {
                break;
            }
            if (!m_measured[at]) {
                m_measured[at] = 1;
                const int height = layout(i).height();
                if (height != m_heights[at]) {
                    m_heights[at] = height;
                    if (changedFrom < 0) {
                        changedFrom = i;
                    }
                }
            }
        }
        if (changedFrom < 0) {
            return;
        }
        // Has to come before the flag is set below, since updateScrollBar() clears it on its way
        // out.
        recomputeTops(changedFrom);
        // The card at the top stays where it was.
        m_adjusting = true;
        bar->setValue(m_tops[static_cast<std::size_t>(anchor)] + anchorOffset);
        m_adjusting = false;
    }
}

int KanbanCardList::measuredCount() const {
    return static_cast<int>(std::count(m_measured.begin(), m_measured.end(), 1));
}

// Where the card is laid, in the viewport's coordinates, without the shift a drag gives it;
// shownRect() adds that. An index out of range gives an empty rectangle.
QRect KanbanCardList::cardRect(int index) const {
    if (index < 0 || index >= cardCount()) {
        return {};
    }
    const auto at = static_cast<std::size_t>(index);
    return QRect(kPadding, m_tops[at] - verticalScrollBar()->value(), cardWidth(), m_heights[at]);
}

// How far a card stands from its laid place while the dragged one is held over m_over. Take a gap
// of 8, heights of 60, 80 and 80 and tops of 8, 76 and 164, with card 0 over card 2: cards 1 and 2
// go up by 68, to 8 and 96, and card 0 goes down by 164 + 80 - 60 - 8 = 176, to 184, just below
// them.
int KanbanCardList::shift(int index) const {
    if (m_dragged < 0 || m_over < 0 || m_over == m_dragged) {
        return 0;
    }
    const auto dragged = static_cast<std::size_t>(m_dragged);
    const auto over = static_cast<std::size_t>(m_over);
    const int room = m_heights[dragged] + kGap;
    if (m_over > m_dragged) {
        if (index == m_dragged) {
            // Downwards the dragged card lines up with the bottom edge of the card it is over, as
            // their heights may differ; upwards, below, it takes over that card's top.
            return m_tops[over] + m_heights[over] - m_heights[dragged] - m_tops[dragged];
        }
        return index > m_dragged && index <= m_over ? -room : 0;
    }
    if (index == m_dragged) {
        return m_tops[over] - m_tops[dragged];
    }
    return index >= m_over && index < m_dragged ? room : 0;
}

// Between the offset a card had when the slide began and the one it is heading for: from 0 to -88,
// it stands at -44 at half the progress. Without a running slide the target holds at once.
qreal KanbanCardList::shownShift(int index) const {
    const int target = shift(index);
    if (m_slide->state() != QAbstractAnimation::Running || m_slideFrom.empty()) {
        return target;
    }
    const qreal progress = m_slide->currentValue().toReal();
    const qreal from = m_slideFrom[static_cast<std::size_t>(index)];
    return from + (target - from) * progress;
}

QRect KanbanCardList::shownRect(int index) const {
    return cardRect(index).translated(0, qRound(shownShift(index)));
}

bool KanbanCardList::sliding() const {
    return m_slide->state() == QAbstractAnimation::Running;
}

// Marks the card that a drag has lifted, or -1 for none, and forgets any earlier arrangement
// without sliding back.
void KanbanCardList::setDragged(int index) {
    m_dragged = index;
    m_over = -1;
    m_slide->stop();
    m_slideFrom.clear();
    viewport()->update();
}

void KanbanCardList::setArrangement(int overIndex, bool animate) {
    if (overIndex == m_over) {
        return;
    }
    if (animate && m_dragged >= 0) {
        // Read while m_over and the slide are still the old ones, because shownShift() depends on
        // both. A change of target in mid-slide thus carries on from where the cards are seen.
        std::vector<qreal> from(m_cards.size());
        for (int i = 0; i < cardCount(); ++i) {
            from[static_cast<std::size_t>(i)] = shownShift(i);
        }
        m_slideFrom = std::move(from);
        m_over = overIndex;
        m_slide->stop();
        m_slide->start();
    } else {
        // Without a dragged card in this list, or when no animation is wanted, the cards take
        // their places at once.
        m_over = overIndex;
        m_slide->stop();
        m_slideFrom.clear();
    }
    viewport()->update();
}

// The card is left out of the painting but keeps its room. It is told by its entry's address and
// not by an index, so the mark holds when setCards() changes the order.
void KanbanCardList::setHiddenEntry(const state::Entry* entry) {
    if (m_hiddenEntry != entry) {
        m_hiddenEntry = entry;
        viewport()->update();
    }
}

int KanbanCardList::cardAt(QPoint viewportPos) const {
    if (m_cards.empty()) {
        return -1;
    }
    const int index = indexAtContentY(viewportPos.y() + verticalScrollBar()->value());
    return cardRect(index).contains(viewportPos) ? index : -1;
}

// Indices of the cards at least partly in view, top to bottom. Measuring comes first, since
// corrected heights may change which ones these are.
std::vector<int> KanbanCardList::visibleCards() {
    layoutVisible();
    std::vector<int> shown;
    if (m_cards.empty()) {
        return shown;
    }
    const QRect area = viewport()->rect();
    for (int i = indexAtContentY(verticalScrollBar()->value()); i < cardCount(); ++i) {
        const QRect r = cardRect(i);
        if (r.top() > area.bottom()) {
            break;
        }
        if (r.intersects(area)) {
            shown.push_back(i);
        }
    }
    return shown;
}

// Like visibleCards(), but reaching one viewport further each way. With a viewport of 600 scrolled
// to 1000, cards from about 400 to 2200 are considered. Those out of view count only once
// measured, as an estimated rectangle could be wrong.
std::vector<int> KanbanCardList::knownCards() {
    layoutVisible();
    std::vector<int> known;
    if (m_cards.empty()) {
        return known;
    }
    const int top = verticalScrollBar()->value();
    const int reach = viewport()->height();
    for (int i = indexAtContentY(top - reach); i < cardCount(); ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (m_tops[at] > top + 2 * reach) {
            break;
        }
        const bool inView = cardRect(i).intersects(viewport()->rect());
        if (inView || m_measured[at]) {
            known.push_back(i);
        }
    }
    return known;
}

void KanbanCardList::setCurrentIndex(int index) {
    if (m_cards.empty()) {
        m_current = -1;
        return;
    }
    // Callers may pass an index beyond either end, as the arrow and page keys do; it stops at the
    // first or last card.
    m_current = std::clamp(index, 0, cardCount() - 1);
    m_showRing = true;
    ensureVisible(m_current, false);
    viewport()->update();
    painted::notifyFocus(this);
}

void KanbanCardList::activate(int index) {
    if (index >= 0 && index < cardCount() && m_onSelect) {
        // A pointer of its own for the length of the call: the handler may lead back to
        // setCards(), which replaces m_cards.
        const state::EntryPtr entry = m_cards[static_cast<std::size_t>(index)];
        m_onSelect(*entry);
    }
}

void KanbanCardList::ensureVisible(int index, bool smooth) {
    if (index < 0 || index >= cardCount()) {
        return;
    }
    layoutVisible();
    if (smooth) {
        revealRect(cardRect(index));
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    // A glide still under way would overwrite the value set below.
    stopGlide(bar);
    // Scrolling measures the cards that come into view, which may move the card again: settle
    // it in a few rounds.
    for (int round = 0; round < 4; ++round) {
        const QRect r = cardRect(index);
        int target = bar->value();
        if (r.top() < kPadding) {
            target += r.top() - kPadding;
        } else if (r.bottom() > viewport()->height() - kPadding) {
            // The smaller of the steps that align the top or the bottom. With a viewport of 300
            // and a padding of 8, a card from 250 to 329 scrolls by 37, to show its bottom; one
            // from 100 to 450 does not fit and scrolls by 92, to show its top.
            target += std::min(r.top() - kPadding, r.bottom() - viewport()->height() + kPadding);
        }
        if (target == bar->value()) {
            break;
        }
        bar->setValue(target);
        layoutVisible();
    }
}

// Takes viewport coordinates. A rectangle already in view leaves the target at the bar's present
// value, which also brings a running glide to rest there.
void KanbanCardList::revealRect(const QRect& rect) {
    QScrollBar* bar = verticalScrollBar();
    int target = bar->value();
    if (rect.top() < 0) {
        target += rect.top() - kPadding;
    } else if (rect.bottom() > viewport()->height()) {
        target += rect.bottom() - viewport()->height() + kPadding;
    }
    glideScrollBar(bar, target);
}

KanbanCard::Look KanbanCardList::cardLook(int index) const {
    const auto& style = theme::kanbanCard();
    // The dimmed card a drag leaves behind is not under the pointer any more, whatever the
    // pointer did last.
    if (index == m_hovered && index != m_dragged && m_hoverLook->hover() > 0) {
        return {m_hoverLook->border(), m_hoverLook->glow(), m_hoverLook->glowBlur()};
    }
    return {style.border, QColor(), 0};
}

QString KanbanCardList::cardDescription(int index) const {
    if (index < 0 || index >= cardCount()) {
        return {};
    }
    const state::Entry& entry = *m_cards[static_cast<std::size_t>(index)];
    QString text = QStringLiteral("Перемещаемая карточка, столбец «%1»").arg(m_column->title());
    if (entry.pinned) {
        text += QStringLiteral(", закреплена");
    }
    return text + QStringLiteral(". Enter открывает её, пробел поднимает, стрелки переносят.");
}

// QWidget::event() turns Tab into a change of focus before keyPressEvent() would see it, so the
// drag has to be asked here.
bool KanbanCardList::event(QEvent* event) {
    // Tab ends a keyboard drag rather than leaving the list.
    if (event->type() == QEvent::KeyPress && m_drag) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            m_drag->keyPress(this, key)) {
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void KanbanCardList::paintEvent(QPaintEvent* event) {
    // Painting needs little beyond the edges; a drag looks further (knownCards).
    layoutVisible(0.25);
    QPainter painter(viewport());
    if (m_cards.empty()) {
        return;
    }
    const QRect area = event->rect();
    // Cards that slide may come from anywhere in the column: in the dragged card's column
    // every card is considered, elsewhere only those around the visible part.
    int first = indexAtContentY(verticalScrollBar()->value() - viewport()->height());
    int last = indexAtContentY(verticalScrollBar()->value() + 2 * viewport()->height());
    if (m_dragged >= 0) {
        first = 0;
        last = cardCount() - 1;
    }
    auto paintCard = [&](int i) {
        const state::EntryPtr& entry = m_cards[static_cast<std::size_t>(i)];
        if (entry.get() == m_hiddenEntry) {
            return;
        }
        const QRect frame = shownRect(i);
        // The margin of 16 px takes in the glow and the focus ring, which are painted outside the
        // frame.
        if (!frame.adjusted(-16, -16, 16, 16).intersects(area)) {
            return;
        }
        const KanbanCard::Look look = cardLook(i);
        if (look.glowBlur > 0) {
            KanbanCard::paintGlow(painter, frame, look);
        }
        // The glow is painted before this at full opacity; the opacity is put back afterwards for
        // the ring and the next card.
        painter.setOpacity(i == m_dragged ? 0.5 : 1.0);
        layout(i).paint(painter, frame, look);
        painter.setOpacity(1.0);
        if (i == m_current && m_showRing && hasFocus()) {
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(palette::cyan400, 2));
            painter.drawRoundedRect(QRectF(frame).adjusted(-1, -1, 1, 1), KanbanCard::kRadius + 1,
                                    KanbanCard::kRadius + 1);
            painter.restore();
        }
    };
    for (int i = first; i <= last; ++i) {
        if (i != m_dragged) {
            paintCard(i);
        }
    }
    // Last, so that the dragged card lies over those it slides across.
    if (m_dragged >= first && m_dragged <= last) {
        paintCard(m_dragged);
    }
}

void KanbanCardList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A new height changes the scroll range right away. A new width is noticed by layoutVisible(),
    // at the next paint at the latest.
    updateScrollBar();
}

void KanbanCardList::scrollContentsBy(int, int dy) {
    // While m_adjusting is set the bar is only being corrected, not scrolled, and a repaint is
    // enough. Otherwise listeners hear of the scroll before layoutVisible() may correct the tops
    // and the bar.
    if (!m_adjusting) {
        emit cardsScrolled(dy);
        layoutVisible();
    }
    viewport()->update();
}

bool KanbanCardList::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Leave:
        setHovered(-1);
        break;
    case QEvent::HoverMove:
    case QEvent::MouseMove:
        // During a drag the highlight stays as it was; the cards shift beneath the pointer and
        // would light up in turn.
        if (!m_drag || !m_drag->active()) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            setHovered(cardAt(mouse->position().toPoint()));
        }
        break;
    default:
        break;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void KanbanCardList::setHovered(int index) {
    if (index == m_hovered) {
        return;
    }
    m_hovered = index;
    // Kept beside the index so that setCards() can find the card again in a new order.
    m_hoverEntry = index >= 0 ? m_cards[static_cast<std::size_t>(index)] : nullptr;
    // One look serves the whole list, so it is turned off for the card left behind before it is
    // turned on for the next.
    m_hoverLook->setOver(false);
    if (index >= 0) {
        m_hoverLook->setOver(true);
    }
    viewport()->update();
}

void KanbanCardList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // Accepted although nothing happens, so that the press does not travel on to the widgets
        // around the list.
        event->accept();
        return;
    }
    const int index = cardAt(event->position().toPoint());
    // The ring belongs to the keyboard: a press hides it, and setCurrentIndex() or focus by Tab
    // brings it back.
    m_showRing = false;
    if (index >= 0) {
        m_current = index;
        viewport()->setCursor(Qt::ClosedHandCursor);
        if (m_drag) {
            // Global coordinates, because a drag may leave this list for another column.
            m_drag->pointerPress(this, index, event->globalPosition());
        }
    }
    viewport()->update();
    event->accept();
}

void KanbanCardList::mouseMoveEvent(QMouseEvent* event) {
    if (m_drag && (event->buttons() & Qt::LeftButton)) {
        m_drag->pointerMove(event->globalPosition());
    }
    event->accept();
}

void KanbanCardList::mouseReleaseEvent(QMouseEvent* event) {
    // Whichever button is released, the open hand returns.
    viewport()->setCursor(Qt::OpenHandCursor);
    if (event->button() == Qt::LeftButton && m_drag) {
        m_drag->pointerRelease(event->globalPosition());
    }
    event->accept();
}

void KanbanCardList::contextMenuEvent(QContextMenuEvent* event) {
    event->accept(); // no menu over the cards, least of all during a drag
}

void KanbanCardList::keyPressEvent(QKeyEvent* event) {
    // The drag is asked first, so that keys it takes, such as the arrows while a card is lifted,
    // do not also move the current card.
    if (m_drag && m_drag->keyPress(this, event)) {
        return;
    }
    if (m_cards.empty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // A page is one card less than are in view, so that one of them stays as a landmark: 5 in view
    // make a step of 4. It is at least 1, or the page keys would stand still on tall cards.
    const int visibleCount = std::max(1, static_cast<int>(visibleCards().size()) - 1);
    switch (event->key()) {
    case Qt::Key_Up:
        setCurrentIndex(m_current < 0 ? 0 : m_current - 1);
        break;
    case Qt::Key_Down:
        setCurrentIndex(m_current < 0 ? 0 : m_current + 1);
        break;
    case Qt::Key_Home:
        setCurrentIndex(0);
        break;
    case Qt::Key_End:
        setCurrentIndex(cardCount() - 1);
        break;
    case Qt::Key_PageUp:
        setCurrentIndex(std::max(0, m_current) - visibleCount);
        break;
    case Qt::Key_PageDown:
        setCurrentIndex(std::max(0, m_current) + visibleCount);
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
}

void KanbanCardList::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    if (m_current < 0 && !m_cards.empty()) {
        m_current = 0;
    }
    // Focus gained in other ways, a click among them, neither scrolls the list nor shows the ring.
    // In an empty list m_current is -1, which ensureVisible() ignores.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        m_showRing = true;
        ensureVisible(m_current, false);
    }
    viewport()->update();
    painted::notifyFocus(this);
}

void KanbanCardList::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

// ---------------------------------------------------------------------------------------------
// The column

KanbanColumn::KanbanColumn(const state::Column& column, QWidget* parent)
    : KanbanColumn(column, false, parent) {
}

// The loose column gets fixed data and no add button; `parent` owns it as it does any child
// widget.
KanbanColumn* KanbanColumn::loose(QWidget* parent) {
    return new KanbanColumn(
        state::Column{std::string(), "Без столбца", std::string(kLooseColour), false, std::nullopt},
        true, parent);
}

KanbanColumn::KanbanColumn(const state::Column& column, bool loose, QWidget* parent)
    : QWidget(parent)
    , m_column(column)
    , m_loose(loose)
    , m_colour(QString::fromStdString(column.color)) {
    setFixedWidth(kWidth);
    auto* stack = new QVBoxLayout(this);
    // Keeps the head and the list clear of the border and the colour band that paintEvent() draws
    // on the column itself.
    stack->setContentsMargins(1, kTopBorder, 1, 1);
    stack->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(kHeadPadX, 0, kHeadPadX, 0);
    head->addStretch(1); // dot, title, pin and count are painted here
    if (!loose) {
        m_add = new IconToggle({QStringLiteral("plus"), QString(), palette::slate500,
                                palette::cyan400, palette::cyan400, 16},
                               QStringLiteral("Добавить запись"), this);
        // Named with its column: every column has one.
        m_add->setAccessibleName(addName(title()));
        head->addWidget(m_add);
        // The id is read at the click and not at the connection, so it is right after setColumn()
        // too.
        connect(m_add, &QAbstractButton::clicked, this, [this] { emit addRequested(m_column.id); });
    }
    auto* headBox = new QWidget(this);
    // Together with the top margin this makes kHeadHeight, the height paintEvent() fills and
    // setCards() repaints; the list starts right below.
    headBox->setFixedHeight(kHeadHeight - kTopBorder);
    headBox->setLayout(head);
    headBox->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    stack->addWidget(headBox);
    m_list = new KanbanCardList(this);
    stack->addWidget(m_list, 1);
}

void KanbanColumn::setColumn(const state::Column& column) {
    if (column == m_column) {
        return;
    }
    m_column = column;
    m_colour = QColor(QString::fromStdString(column.color));
    m_list->setAccessibleName(title());
    // The loose column has no such button.
    if (m_add) {
        m_add->setAccessibleName(addName(title()));
    }
    update();
}

void KanbanColumn::setCards(state::EntryList cards) {
    // Compared before the list takes the new cards. Only the head shows the count, so only the
    // head is repainted here; the list sees to its own part.
    const bool countChanged = cards.size() != static_cast<std::size_t>(m_list->cardCount());
    m_list->setCards(std::move(cards));
    if (countChanged) {
        update(QRect(0, 0, width(), kHeadHeight));
    }
}

void KanbanColumn::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.save();
    // Clips the fills to the rounded corners; the outline is drawn after the clip is lifted, or
    // its outer edge would be cut.
    p.setClipPath(shape);
    // The head's fill, then the column's colour along the top.
    p.fillRect(QRect(0, 0, width(), kHeadHeight), palette::at(palette::slate800, 40));
    p.fillRect(QRect(0, 0, width(), kTopBorder), m_colour);
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(palette::at(palette::slate700, 50), 1));
    p.drawRoundedRect(outline, kRadius, kRadius);

    const int middle = kTopBorder + (kHeadHeight - kTopBorder) / 2;
    int x = kHeadPadX;
    p.setPen(Qt::NoPen);
    p.setBrush(m_colour);
    p.drawEllipse(QRectF(x, middle - kHeadDot / 2.0, kHeadDot, kHeadDot));
    x += kHeadDot + kHeadGap;

    const QString count = QString::number(m_list->cardCount());
    const QFontMetrics badgeMetrics(badgeFont());
    const int badgeWidth = badgeMetrics.horizontalAdvance(count) + 2 * kBadgePadX;
    const int badgeHeight = badgeMetrics.height() + 2;
    const int right = m_add ? m_add->x() - kHeadGap : width() - kHeadPadX;
    const int pinRoom = m_column.pinned ? kHeadPin + kHeadGap : 0;
    // The pin and the badge follow the title and do not stick to the right, so their room is taken
    // off first. With right at 250, a badge of 18 and a pin, 250 - 18 - 8 - 18 - 30 = 176 is left:
    // a full title ends at 206, the pin stands at 214 and the badge runs from 232 to 250.
    const int titleWidth = std::max(0, right - badgeWidth - kHeadGap - pinRoom - x);
    const QFontMetrics titleMetrics(headFont());
    const QString shown = titleMetrics.elidedText(title(), Qt::ElideRight, titleWidth);
    p.setFont(headFont());
    p.setPen(palette::slate300);
    p.drawText(QRect(x, kTopBorder, titleWidth, kHeadHeight - kTopBorder),
               Qt::AlignLeft | Qt::AlignVCenter, shown);
    // Advances by the title as cut, so that a short title has the pin and the badge close behind
    // it.
    x += titleMetrics.horizontalAdvance(shown) + kHeadGap;
    if (m_column.pinned) {
        p.drawPixmap(x, middle - kHeadPin / 2,
                     theme::icon(QStringLiteral("pin"), palette::amber400, kHeadPin, 2.0,
                                 devicePixelRatioF()));
        x += kHeadPin + kHeadGap;
    }
    const QRectF badge(x, middle - badgeHeight / 2.0, badgeWidth, badgeHeight);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::at(palette::slate700, 50));
    p.drawRoundedRect(badge, 4, 4);
    p.setFont(badgeFont());
    p.setPen(palette::slate500);
    p.drawText(badge, Qt::AlignCenter, count);
}

// ---------------------------------------------------------------------------------------------

void stopGlide(QScrollBar* bar) {
    if (auto* running = bar->findChild<QPropertyAnimation*>(QStringLiteral("glide"),
                                                            Qt::FindDirectChildrenOnly)) {
        // The name goes first: an animation started with DeleteWhenStopped is deleted only later,
        // by the event loop, and until then a search for "glide" would still find it.
        running->setObjectName(QString());
        running->stop();
    }
}

// Moves the bar to `target`, held within its range, in place of any glide under way: with a range
// of 0 to 400, a target of 450 ends at 400.
void glideScrollBar(QScrollBar* bar, int target) {
    target = std::clamp(target, bar->minimum(), bar->maximum());
    auto* running =
        bar->findChild<QPropertyAnimation*>(QStringLiteral("glide"), Qt::FindDirectChildrenOnly);
    // With a glide running, reaching the present value is no reason to return: that glide would
    // carry the bar away again.
    if (target == bar->value() && !running) {
        return;
    }
    if (running) {
        running->setObjectName(QString());
        running->stop();
    }
    auto* glide = new QPropertyAnimation(bar, "value", bar);
    glide->setObjectName(QStringLiteral("glide"));
    glide->setDuration(kGlideMs);
    glide->setEasingCurve(theme::standardEase());
    // Starts from where the bar is now, so that a glide replaced halfway goes on without a jump.
    glide->setStartValue(bar->value());
    glide->setEndValue(target);
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

QAccessibleInterface* KanbanCardList::accessibleCard(int index) {
    // Served from the same store that setCards() trims to the present cards and the destructor
    // empties.
    return m_accessible.of(this, index);
}

} // namespace quillary::ui
