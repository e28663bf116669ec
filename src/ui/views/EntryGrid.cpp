/*
 * Arranges the cards in rows inside a scroll area, with a heading and a separator when some are
 * pinned, and paints the rows in view. Rows start with an estimated height and are measured with
 * real card layouts as they come near the viewport; their tops, the content height and the scroll
 * range are then worked out again. Painting, hit testing and the keyboard all read these rows and
 * tops, so a change to a row's height must be followed by recomputeTops(). Laid-out cards are
 * cached by entry and dropped when the width, the columns or the search change.
 */
#include "ui/views/EntryGrid.h"

#include "ui/theme/Effects.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Palette.h"
#include "ui/widgets/LazyLayout.h"

#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <algorithm>

namespace quillary::ui {

namespace {

constexpr int kPadding = 16;
constexpr int kGap = 12;         // between cards, both ways
constexpr int kHeadingLine = 16; // 12 px text
constexpr int kHeadingIcon = 14;
constexpr int kHeadingIconGap = 8;
constexpr int kSectionGap = 24; // below the pinned section, around the separator
constexpr int kSeparatorLine = 15;
constexpr int kSeparatorGap = 16;
constexpr int kPrefetch = 200; // rows this far outside the viewport are measured too
// When this many layouts are held, the next new one empties the cache first.
constexpr std::size_t kLayoutCacheLimit = 4000;

} // namespace

// A bound belongs to the wider side: 1023 gives three columns, 1024 four.
int entryColumns(int windowWidth) {
    if (windowWidth >= 1280) {
        return 5;
    }
    if (windowWidth >= 1024) {
        return 4;
    }
    if (windowWidth >= 768) {
        return 3;
    }
    return windowWidth >= 640 ? 2 : 1;
}

EntryGrid::EntryGrid(QWidget* parent)
    : EntryCardList(QStringLiteral("Записи"), parent) {
}

void EntryGrid::setEntries(state::EntryList pinned, state::EntryList unpinned) {
    // Counted before the lists are merged. From here on cards 0 to m_pinnedCount - 1 are the
    // pinned ones, and the rows rely on that.
    m_pinnedCount = static_cast<int>(pinned.size());
    // The pinned ones go in front, into whichever list has room for both.
    if (unpinned.capacity() >= pinned.size() + unpinned.size()) {
        unpinned.insert(unpinned.begin(), std::make_move_iterator(pinned.begin()),
                        std::make_move_iterator(pinned.end()));
        setCards(std::move(unpinned));
    } else {
        pinned.insert(pinned.end(), std::make_move_iterator(unpinned.begin()),
                      std::make_move_iterator(unpinned.end()));
        setCards(std::move(pinned));
    }
    // The layouts are kept: an entry object that was in the old list too is found in the cache and
    // not laid out again.
    rebuildRows();
    layoutVisible();
    viewport()->update();
}

void EntryGrid::setSearch(const std::string& query) {
    if (query == m_query) {
        // The same query leaves the layouts alone, so a change of entries or of the tag does not
        // cost a new layout of every card.
        return;
    }
    m_query = query;
    // Nothing is laid out or repainted here. The rows keep their old heights until setEntries,
    // which has to follow, rebuilds them.
    m_search.reset();
    if (!query.empty()) {
        m_search.emplace(query);
    }
    // A card's marks and excerpt follow the search: laid out again as they come into view.
    m_layouts.clear();
}

void EntryGrid::setColumns(int columns) {
    // At least one, since columnWidth() divides by it and rebuildRows() steps by it.
    columns = std::max(1, columns);
    if (columns == m_columns) {
        return;
    }
    m_columns = columns;
    m_layouts.clear();
    rebuildRows();
    layoutVisible();
    viewport()->update();
}

int EntryGrid::columnWidth() const {
    // A viewport of 1000 with four columns: 1000 - 32 - 36 = 932, so 233 a card, at x 16, 261, 506
    // and 751. What the division leaves over stays at the right edge.
    const int available = viewport()->width() - 2 * kPadding - (m_columns - 1) * kGap;
    return std::max(1, available / m_columns);
}

int EntryGrid::columnX(int column) const {
    return kPadding + column * (columnWidth() + kGap);
}

void EntryGrid::rebuildRows() {
    m_rows.clear();
    m_cardRows.clear();
    // Remembered so that layoutVisible() and resizeEvent() can tell when the rows no longer fit
    // the viewport.
    m_layoutWidth = viewport()->width();
    const int total = cardCount();
    // With three columns, four pinned cards and nine in all, the rows are heading, cards 0-2, card
    // 3, separator, cards 4-6, cards 7-8, and m_cardRows holds 1, 2, 4, 5. A section starts a row
    // of its own even when the one before is not full.
    auto addCards = [&](int from, int to, int firstGap) {
        for (int i = from; i < to; i += m_columns) {
            m_cardRows.push_back(static_cast<int>(m_rows.size()));
            m_rows.push_back({RowKind::Cards, i == from ? firstGap : kGap, i,
                              std::min(m_columns, to - i), m_estimate, false});
        }
    };
    if (m_pinnedCount > 0) {
        // Headings and separators have a fixed height and count as measured from the start.
        m_rows.push_back({RowKind::Heading, 0, 0, 0, kHeadingLine, true});
        addCards(0, m_pinnedCount, kGap);
        if (total > m_pinnedCount) {
            m_rows.push_back(
                {RowKind::Separator, kSectionGap, m_pinnedCount, 0, kSeparatorLine, true});
        }
    }
    // Without pinned cards this covers the whole list from the top; when all are pinned it adds no
    // row.
    addCards(m_pinnedCount, total, m_pinnedCount > 0 ? kSectionGap : 0);
    recomputeTops();
}

void EntryGrid::recomputeTops() {
    // One more than the rows: the last element is the height of the whole content. Two rows of 100
    // without pinned cards give 16, 128 and 244.
    m_tops.resize(m_rows.size() + 1);
    int y = kPadding;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        y += m_rows[i].gapBefore;
        m_tops[i] = y;
        y += m_rows[i].height;
    }
    // An empty grid of other cards still keeps the pinned section's space below it.
    const bool onlyPinned = m_pinnedCount > 0 && cardCount() == m_pinnedCount;
    m_tops.back() = y + (onlyPinned ? kSectionGap : 0) + kPadding;
}

int EntryGrid::rowAtY(int y) const {
    if (m_rows.empty()) {
        return -1;
    }
    // The content height at the end is left out of the search, so a y below the last row still
    // gives that row. A y in a gap gives the row above, and one over the first row gives row 0.
    const auto end = m_tops.begin() + static_cast<std::ptrdiff_t>(m_rows.size());
    const auto it = std::upper_bound(m_tops.begin(), end, y);
    return std::max(0, static_cast<int>(it - m_tops.begin()) - 1);
}

int EntryGrid::cardRowOf(int index) const {
    // Finds the last row of cards whose first card is not past the index. With rows starting at 0,
    // 3, 4 and 7, card 8 is in the one starting at 7. An index past the last card gives the last
    // row too, so callers check the range.
    const auto it =
        std::upper_bound(m_cardRows.begin(), m_cardRows.end(), index, [this](int i, int row) {
            return i < m_rows[static_cast<std::size_t>(row)].first;
        });
    return it == m_cardRows.begin() ? -1 : *(it - 1);
}

int EntryGrid::measuredRowCount() const {
    return static_cast<int>(std::count_if(m_rows.begin(), m_rows.end(), [](const Row& row) {
        return row.kind == RowKind::Cards && row.measured;
    }));
}

const EntryCard& EntryGrid::cardLayout(int index) {
    const state::EntryPtr& entry = card(index);
    // Keyed by the entry's address. The cached card holds the entry itself, so that address cannot
    // pass to another entry while the key is here.
    auto it = m_layouts.find(entry.get());
    if (it == m_layouts.end()) {
        // Emptying the cache ends references handed out before, so a caller uses the card at once
        // and does not keep it over another call.
        if (m_layouts.size() >= kLayoutCacheLimit) {
            m_layouts.clear();
        }
        it = m_layouts
                 .emplace(entry.get(),
                          EntryCard(entry, columnWidth(), m_search ? &*m_search : nullptr))
                 .first;
    }
    return it->second;
}

void EntryGrid::measureRow(Row& row) {
    int height = 0;
    // The row takes the height of its tallest card, and all its cards are painted that tall. The
    // tops of the rows below are out of date until recomputeTops().
    for (int i = row.first; i < row.first + row.count; ++i) {
        height = std::max(height, cardLayout(i).height());
    }
    row.height = height;
    // The estimate moves an eighth of the way to each new height: from 160, a row of 240 brings it
    // to (1120 + 240) / 8 = 170.
    row.measured = true;
    // Rows not yet seen are counted at about the height of those seen so far.
    m_estimate = (m_estimate * 7 + height) / 8;
}

void EntryGrid::layoutVisible() {
    // The viewport can change its width without passing through resizeEvent() first, so the rows
    // are checked here as well.
    if (viewport()->width() != m_layoutWidth) {
        m_layouts.clear();
        rebuildRows();
    }
    if (!m_rows.empty()) {
        painted::measureNearViewport(
            verticalScrollBar(), viewport()->height(), kPrefetch, m_tops,
            [this](int y) { return rowAtY(y); },
            painted::measuringOnce(m_rows, [this](Row& row) { measureRow(row); }),
            [this] {
                // New heights shift the rows below, so the tops come first and the scroll range,
                // read from the last of them, second.
                recomputeTops();
                updateScrollBar();
            });
    }
    updateScrollBar();
}

void EntryGrid::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    // A smaller range can pull the value back, and that signal would lead through
    // scrollContentsBy() into layoutVisible() again.
    const QSignalBlocker blocker(bar);
    const int content = m_tops.empty() ? 0 : m_tops.back();
    bar->setRange(0, std::max(0, content - viewport()->height()));
    bar->setPageStep(viewport()->height());
}

QRect EntryGrid::cardRect(int index) const {
    const int r = cardRowOf(index);
    if (r < 0) {
        return {};
    }
    const Row& row = m_rows[static_cast<std::size_t>(r)];
    // Tops count from the start of the content; taking off the scroll value gives viewport
    // coordinates.
    return QRect(columnX(index - row.first),
                 m_tops[static_cast<std::size_t>(r)] - verticalScrollBar()->value(), columnWidth(),
                 row.height);
}

int EntryGrid::cardAt(QPoint pos) const {
    const int r = rowAtY(pos.y() + verticalScrollBar()->value());
    if (r < 0 || m_rows[static_cast<std::size_t>(r)].kind != RowKind::Cards) {
        return -1;
    }
    const Row& row = m_rows[static_cast<std::size_t>(r)];
    for (int i = row.first; i < row.first + row.count; ++i) {
        // rowAtY() also answers for the gaps, so the card's own rectangle decides; between two
        // cards there is none.
        if (cardRect(i).contains(pos)) {
            return i;
        }
    }
    return -1;
}

void EntryGrid::resizeEvent(QResizeEvent* event) {
    // Keep the card at the top in view when the width lays the rows out anew.
    int anchorCard = -1;
    if (viewport()->width() != m_layoutWidth && !m_rows.empty()) {
        const Row& top = m_rows[static_cast<std::size_t>(rowAtY(verticalScrollBar()->value()))];
        // Taken before rebuildRows(), which empties m_rows and ends the reference `top`. A heading
        // or separator at the top gives no anchor, and card 0 needs none.
        anchorCard = top.kind == RowKind::Cards ? top.first : -1;
        m_layouts.clear();
        rebuildRows();
        if (anchorCard > 0) {
            const QSignalBlocker blocker(verticalScrollBar());
            // The range has to be the new one before the value is set, or the bar would clamp the
            // value to the old one.
            updateScrollBar();
            verticalScrollBar()->setValue(m_tops[static_cast<std::size_t>(cardRowOf(anchorCard))]);
        }
    }
    QAbstractScrollArea::resizeEvent(event);
    layoutVisible();
    viewport()->update();
}

void EntryGrid::scrollContentsBy(int, int) {
    // Rows scrolled into reach may still have estimated heights, so they are measured before the
    // repaint.
    layoutVisible();
    viewport()->update();
}

EntryCard::Look EntryGrid::cardLook(int index) const {
    if (const theme::CardLook* look = pointerLook(index)) {
        return {look->border(), look->glow(), look->glowBlur()};
    }
    // The look at rest: a clear glow with no blur, for which EntryCard::paintGlow returns at once.
    return {palette::cardBorder, Qt::transparent, 0};
}

void EntryGrid::paintEvent(QPaintEvent* event) {
    QPainter p(viewport());
    const QRect area = event->rect();
    theme::paintBackground(p, area);
    if (m_rows.empty()) {
        return;
    }
    const int scroll = verticalScrollBar()->value();
    // rowAtY() stays within the rows, so both ends are valid indices and only rows near the area
    // to repaint are drawn.
    const int first = rowAtY(scroll + area.top());
    const int last = rowAtY(scroll + area.bottom());
    for (const int index : glowingCards()) {
        // An index that no longer names a card is skipped: cardRect() would still place it by the
        // last row.
        if (index >= 0 && index < cardCount()) {
            EntryCard::paintGlow(p, cardRect(index), cardLook(index));
        }
    }
    for (int r = first; r <= last; ++r) {
        const Row& row = m_rows[static_cast<std::size_t>(r)];
        const int top = m_tops[static_cast<std::size_t>(r)] - scroll;
        const QRect band(kPadding, top, viewport()->width() - 2 * kPadding, row.height);
        if (row.kind == RowKind::Heading) {
            paintHeading(p, band);
        } else if (row.kind == RowKind::Separator) {
            paintSeparator(p, band);
        } else {
            for (int i = row.first; i < row.first + row.count; ++i) {
                // The same frame cardRect() gives, without searching for the row again for each
                // card.
                const QRect frame(columnX(i - row.first), top, columnWidth(), row.height);
                cardLayout(i).paint(p, frame, cardLook(i));
            }
        }
    }
    // Painted last, so that no neighbouring card covers the ring.
    paintFocusRing(p, EntryCard::kRadius);
}

void EntryGrid::paintHeading(QPainter& p, const QRect& row) {
    p.drawPixmap(row.left(), row.top() + (row.height() - kHeadingIcon) / 2,
                 theme::icon(QStringLiteral("pin"), palette::amber400, kHeadingIcon, 2.0,
                             devicePixelRatioF()));
    p.setFont(theme::wider(theme::font(theme::Family::Sans, 12, 600)));
    p.setPen(palette::amber400);
    p.drawText(row.adjusted(kHeadingIcon + kHeadingIconGap, 0, 0, 0),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Закреплённые").toUpper());
}

void EntryGrid::paintSeparator(QPainter& p, const QRect& row) {
    const QFont font = theme::widest(theme::font(theme::Family::Sans, 10));
    const QString word = QStringLiteral("Записи").toUpper();
    const int wordWidth = QFontMetrics(font).horizontalAdvance(word);
    const int centre = row.center().x();
    const int y = row.center().y();
    const QRect wordRect(centre - wordWidth / 2, row.top(), wordWidth + 2, row.height());
    // Two lines on either side of the word. In a row from 16 to 983 with a word 50 wide, the
    // word's box runs from 474 to 525 and the lines from 16 to 458 and from 541 to 983.
    for (const auto& [from, to] : {std::pair{row.left(), wordRect.left() - kSeparatorGap},
                                   std::pair{wordRect.right() + kSeparatorGap, row.right()}}) {
        // In a narrow row there may be no room beside the word, and the line is left out.
        if (to <= from) {
            continue;
        }
        QLinearGradient fade(from, 0, to, 0);
        fade.setColorAt(0, Qt::transparent);
        fade.setColorAt(0.5, palette::slate700);
        fade.setColorAt(1, Qt::transparent);
        p.fillRect(QRect(from, y, to - from, 1), fade);
    }
    p.setFont(font);
    p.setPen(palette::slate600);
    p.drawText(wordRect, Qt::AlignCenter, word);
}

int EntryGrid::firstCardInView() const {
    const int r = rowAtY(verticalScrollBar()->value());
    // When a heading or a separator is at the top, the next row of cards counts. Without cards the
    // answer is 0, though no such card exists.
    const auto next =
        std::find_if(m_cardRows.begin(), m_cardRows.end(), [r](int row) { return row >= r; });
    return next == m_cardRows.end() ? 0 : m_rows[static_cast<std::size_t>(*next)].first;
}

void EntryGrid::keyPressEvent(QKeyEvent* event) {
    const int count = cardCount();
    if (count == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // m_current may lie outside the list, so it is brought into range before rows are looked up
    // with it.
    const int current = std::clamp(m_current, 0, count - 1);
    // A place among the rows of cards, not among all rows, so that Up and Down pass over the
    // separator.
    const int rowSlot = static_cast<int>(
        std::find(m_cardRows.begin(), m_cardRows.end(), cardRowOf(current)) - m_cardRows.begin());
    const int column = current - m_rows[static_cast<std::size_t>(m_cardRows[rowSlot])].first;
    // The card in the same column `by` rows of cards away (the last of a shorter row).
    auto rowsAway = [&](int by) {
        // From card 2 in a row of three, Down into a row holding only card 3 gives 3. The column
        // is not remembered: the next step starts from column 0.
        const int slot = std::clamp(rowSlot + by, 0, static_cast<int>(m_cardRows.size()) - 1);
        const Row& row = m_rows[static_cast<std::size_t>(m_cardRows[slot])];
        return row.first + std::min(column, row.count - 1);
    };
    // Rows in a viewport by the estimated height: 700 / (160 + 12) = 4. It is at least 1, so the
    // page keys move even in a very low window.
    const int page = std::max(1, viewport()->height() / std::max(1, m_estimate + kGap));
    int target = current;
    switch (event->key()) {
    case Qt::Key_Left:
        target = current - 1;
        break;
    case Qt::Key_Right:
        target = current + 1;
        break;
    case Qt::Key_Up:
        target = rowsAway(-1);
        break;
    case Qt::Key_Down:
        target = rowsAway(1);
        break;
    case Qt::Key_PageUp:
        target = rowsAway(-page);
        break;
    case Qt::Key_PageDown:
        target = rowsAway(page);
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        target = count - 1;
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Opening a card makes it the current one, without scrolling or turning on the ring.
        m_current = current;
        activate(current);
        return;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    m_showRing = true;
    // Left and Right run on through the row ends; at either end of the list the card stays where
    // it is.
    setCurrentIndex(std::clamp(target, 0, count - 1));
}

void EntryGrid::setCurrentIndex(int index) {
    if (index < 0 || index >= cardCount()) {
        return;
    }
    m_current = index;
    QScrollBar* bar = verticalScrollBar();
    // Measuring the rows on the way may move the card again: settle in a few steps.
    for (int pass = 0; pass < 4; ++pass) {
        // Looked up anew on each pass, since layoutVisible() at the end of the last one may have
        // rebuilt the rows.
        const int r = cardRowOf(index);
        Row& row = m_rows[static_cast<std::size_t>(r)];
        // A row far from the viewport has only an estimated height; its bottom must be real before
        // the scroll is worked out from it.
        if (!row.measured) {
            measureRow(row);
            recomputeTops();
            updateScrollBar();
        }
        const int top = m_tops[static_cast<std::size_t>(r)];
        const int bottom = top + row.height;
        int scroll = bar->value();
        // Scrolls no further than needed to show the row with its padding. With a viewport of 600
        // at scroll 0, a row from 700 to 860 gives 860 + 16 - 600 = 276.
        if (top - kPadding < scroll) {
            scroll = top - kPadding;
        } else if (bottom + kPadding > scroll + viewport()->height()) {
            scroll = bottom + kPadding - viewport()->height();
        }
        if (scroll == bar->value()) {
            break;
        }
        {
            // Blocked, as setValue() would otherwise lead to layoutVisible() by way of
            // scrollContentsBy(); it is called once below instead.
            const QSignalBlocker blocker(bar);
            bar->setValue(scroll);
        }
        layoutVisible();
    }
    painted::notifyFocus(this);
    viewport()->update();
}

QString EntryGrid::cardDescription(int index) const {
    const state::Entry& entry = *card(index);
    // The parts are joined with commas, the date first: a pinned entry with one tag reads as date,
    // "закреплена", "#tag".
    QStringList parts{EntryCard::dateOf(entry.createdAt)};
    if (entry.pinned) {
        parts << QStringLiteral("закреплена");
    }
    for (const auto& tag : entry.tags) {
        parts << QLatin1Char('#') + QString::fromStdString(tag);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace quillary::ui
