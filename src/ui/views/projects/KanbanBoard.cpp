/*
 * Shows a project as a row of columns inside a scroll area and keeps those widgets in step with
 * the data. setBoard sorts entries into columns, lets rebuildColumns reuse, create or delete
 * column widgets, and then hands each column its cards. The loose column, for entries without a
 * known column, lives as long as the board but belongs to m_columns only while it is shown, and
 * then stands first. For dragging, the board reports rectangles in window coordinates, translates
 * targets into places and passes moves on to its actions.
 */
#include "ui/views/projects/KanbanBoard.h"

#include "ui/theme/Styles.h"
#include "ui/views/projects/BoardDrag.h"
#include "ui/views/projects/KanbanColumn.h"

#include <QApplication>
#include <QBoxLayout>
#include <QScrollBar>
#include <algorithm>
#include <unordered_map>

namespace quillary::ui {

namespace {

// A column's cards as the user ordered them: those its order names first, in that order, then
// the others in store order.
void putInOrder(state::EntryList& cards, const state::Column& column) {
    const std::vector<std::string_view> ids = state::orderedIds(column);
    // Without a stored order, or with fewer than two cards, store order is already the result.
    if (ids.empty() || cards.size() < 2) {
        return;
    }
    std::unordered_map<std::string_view, std::size_t> rank;
    rank.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // emplace keeps the first rank, so an id named twice stands where it was named first.
        rank.emplace(ids[i], i);
    }
    const auto rankOf = [&](const state::EntryPtr& entry) {
        const auto it = rank.find(entry->id);
        // Cards the order does not name share one rank behind all named ones, and the stable sort
        // keeps them in store order. With order b, a and cards a, x, b, y the ranks are 1, 2, 0,
        // 2, giving b, a, x, y.
        return it == rank.end() ? ids.size() : it->second;
    };
    std::stable_sort(
        cards.begin(), cards.end(),
        [&](const state::EntryPtr& a, const state::EntryPtr& b) { return rankOf(a) < rankOf(b); });
}

// Columns never get shorter than their head and a couple of cards: below that the board
// scrolls vertically instead.
constexpr int kMinimumColumnHeight = 220;

} // namespace

KanbanBoard::KanbanBoard(Actions actions, QWidget* parent)
    : QScrollArea(parent)
    , m_actions(std::move(actions))
    , m_content(new QWidget)
    , m_drag(new BoardDrag(this)) {
    setFrameShape(QFrame::NoFrame);
    // The board sizes the content itself in fitHeight; a resizable widget would have its size
    // managed by the scroll area instead.
    setWidgetResizable(false);
    horizontalScrollBar()->setStyleSheet(theme::scrollBarStyle(true));
    verticalScrollBar()->setStyleSheet(theme::scrollBarStyle(true));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::OpenHandCursor);
    m_content->setAutoFillBackground(false);
    m_content->setCursor(Qt::OpenHandCursor);
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    row->setSpacing(kGap);
    // The stretch stays last and takes up spare width, so the columns gather at the left.
    // rebuildColumns inserts by index and therefore always lands before it.
    row->addStretch(1);
    setWidget(m_content);
    setAccessibleName(QStringLiteral("Доска"));
    // Made first, so that Tab reaches it before the project's columns.
    m_loose = KanbanColumn::loose(m_content);
    m_loose->hide();
    // Wired once here, because rebuildColumns connects only the columns it creates.
    connectColumn(m_loose);
}

void KanbanBoard::scrollContentsBy(int dx, int dy) {
    // The base class moves the content first, so the drag hears of the scroll when the widgets are
    // already in their new positions. The null list marks a scroll of the board itself; a column's
    // own scroll passes its list.
    QScrollArea::scrollContentsBy(dx, dy);
    m_drag->contentScrolled(nullptr, dx, dy);
}

KanbanBoard::~KanbanBoard() = default;

KanbanColumn* KanbanBoard::column(const std::string& columnId) const {
    for (auto* c : m_columns) {
        if (!c->isLoose() && c->column().id == columnId) {
            return c;
        }
    }
    return nullptr;
}

// m_loose exists all the time, so whether it counts as part of the board is read from its place at
// the front of m_columns.
KanbanColumn* KanbanBoard::looseColumn() const {
    return !m_columns.empty() && m_columns.front() == m_loose ? m_loose : nullptr;
}

// Searches the shown columns, the loose one included. `index` may be null and is left untouched
// when the entry is not found.
KanbanCardList* KanbanBoard::listOf(const std::string& entryId, int* index) const {
    for (auto* c : m_columns) {
        const int at = c->list()->indexOf(entryId);
        if (at >= 0) {
            if (index) {
                *index = at;
            }
            return c->list();
        }
    }
    return nullptr;
}

// Replaces everything shown. The columns are rebuilt before cards are handed out, because the last
// loop goes by m_columns, which must already match the new project.
void KanbanBoard::setBoard(const state::ProjectPtr& project, const state::EntryList& entries) {
    // A running drag works with column pointers and card indices that the rebuild below may
    // invalidate, so it ends first.
    if (m_drag->active()) {
        m_drag->cancel();
    }
    m_project = project;
    if (!project) {
        // An empty project removes all project columns; the loose column is hidden and then
        // emptied, so it holds no entries of the previous project.
        rebuildColumns(state::Project{}, false);
        m_loose->setCards({});
        return;
    }
    std::unordered_map<std::string, state::EntryList> byColumn;
    byColumn.reserve(project->columns.size());
    for (const auto& column : project->columns) {
        byColumn.emplace(column.id, state::EntryList());
    }
    state::EntryList loose;
    for (const auto& entry : entries) {
        // An entry without a column id, or with one the project does not have, ends up among the
        // loose cards instead of vanishing from the board.
        auto it = entry->columnId ? byColumn.find(*entry->columnId) : byColumn.end();
        if (it != byColumn.end()) {
            it->second.push_back(entry);
        } else {
            loose.push_back(entry);
        }
    }
    rebuildColumns(*project, !loose.empty());
    m_loose->setCards(std::move(loose)); // in store order: no column order speaks for them
    for (auto* c : m_columns) {
        if (!c->isLoose()) {
            state::EntryList& cards = byColumn[c->column().id];
            putInOrder(cards, c->column());
            c->setCards(cards);
        }
    }
}

void KanbanBoard::connectColumn(KanbanColumn* column) {
    KanbanCardList* list = column->list();
    list->setDrag(m_drag);
    list->setOnSelectEntry([this](const state::Entry& entry) {
        // Callbacks are optional, so an unset one makes the action do nothing.
        if (m_actions.onSelectEntry) {
            m_actions.onSelectEntry(entry);
        }
    });
    connect(list, &KanbanCardList::cardsScrolled, this,
            [this, list](int dy) { m_drag->contentScrolled(list, 0, dy); });
    connect(column, &KanbanColumn::addRequested, this, [this](const std::string& id) {
        if (m_actions.onCreateEntry) {
            m_actions.onCreateEntry(id);
        }
    });
}

// Brings m_columns in line with the project. If the ids and their order are unchanged, only the
// column data is refreshed and the layout is left alone. Otherwise every column leaves the row and
// is put back in order, with widgets matched by column id.
void KanbanBoard::rebuildColumns(const state::Project& project, bool withLoose) {
    auto* row = static_cast<QHBoxLayout*>(m_content->layout());
    // The loose column shifts project columns by one: with it shown, project column 0 is
    // m_columns[1]. The size comparison comes before the loop so that this index stays in range.
    const std::size_t lead = withLoose ? 1 : 0;
    bool same = (looseColumn() != nullptr) == withLoose &&
                project.columns.size() + lead == m_columns.size();
    for (std::size_t i = 0; same && i < project.columns.size(); ++i) {
        same = m_columns[i + lead]->column().id == project.columns[i].id;
    }
    if (same) {
        for (std::size_t i = 0; i < project.columns.size(); ++i) {
            m_columns[i + lead]->setColumn(project.columns[i]);
        }
        return;
    }
    // Columns that stay keep their widgets, and with them their scrolling.
    QWidget* focused = QApplication::focusWidget();
    bool focusLost = false;
    std::vector<KanbanColumn*> old = std::move(m_columns);
    // A moved-from vector has an unspecified state; clearing makes it empty for certain.
    m_columns.clear();
    for (auto* c : old) {
        row->removeWidget(c);
    }
    // Taken out of the old list so that the loose column is neither matched by id nor deleted with
    // the leftovers.
    std::erase(old, m_loose);
    if (withLoose) {
        row->insertWidget(0, m_loose);
        m_loose->show();
        m_columns.push_back(m_loose);
    } else if (!m_loose->isHidden()) {
        focusLost |= focused && m_loose->isAncestorOf(focused);
        m_loose->hide();
    }
    for (const auto& column : project.columns) {
        auto it = std::find_if(old.begin(), old.end(),
                               [&](KanbanColumn* c) { return c && c->column().id == column.id; });
        KanbanColumn* widget = nullptr;
        if (it != old.end()) {
            widget = *it;
            *it = nullptr;
            widget->setColumn(column);
        } else {
            widget = new KanbanColumn(column, m_content);
            connectColumn(widget);
        }
        row->insertWidget(static_cast<int>(m_columns.size()), widget);
        widget->show();
        m_columns.push_back(widget);
    }
    // Checked for all leftovers before any is deleted, because deleting a column also destroys the
    // focused widget inside it and would leave `focused` dangling.
    for (auto* widget : old) {
        focusLost |= widget && focused && widget->isAncestorOf(focused);
    }
    for (auto* widget : old) {
        // Reused slots are null, and deleting null does nothing.
        delete widget;
    }
    // The keyboard was in a column that went: it goes to the first column left.
    if (focusLost && !m_columns.empty()) {
        m_columns.front()->list()->setFocus(Qt::OtherFocusReason);
    }
    fitHeight();
    // The columns take their new places now rather than when the event loop comes round: a drop
    // that empties the loose column glides the copy to where the card stands once it has gone.
    row->activate();
}

// Sizes the content to all columns plus gaps and padding, and at least to the viewport. For three
// columns the width is 2 * kPadding + 3 * kWidth + 2 * kGap; without columns it is 0, so the
// viewport's width decides.
void KanbanBoard::fitHeight() {
    const int count = static_cast<int>(m_columns.size());
    const int width =
        count == 0 ? 0 : 2 * kPadding + count * KanbanColumn::kWidth + (count - 1) * kGap;
    const int height = std::max(viewport()->height(), kMinimumColumnHeight + 2 * kPadding);
    // The content is at least as wide as the area, so the board's background runs to its edge.
    const QSize size(std::max(width, viewport()->width()), height);
    if (m_content->size() != size) {
        m_content->resize(size);
    }
    // A horizontal scroll bar takes height from the area: fit again once it has come or gone.
    const int fitted = std::max(viewport()->height(), kMinimumColumnHeight + 2 * kPadding);
    if (fitted != height) {
        m_content->resize(std::max(width, viewport()->width()), fitted);
    }
}

void KanbanBoard::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    fitHeight();
}

bool KanbanBoard::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ContextMenu) {
        return true; // the board has no menu of its own, and none during a drag
    }
    return QScrollArea::viewportEvent(event);
}

// Fills two parallel lists: droppables[i] is the geometry and targets[i] the widget and card
// behind the same index, so each push to one needs a push to the other. A first column with two
// known cards takes index 0 and its cards 1 and 2 with column 0; the next column is at 3. The
// loose column is listed too, although dropPlace refuses it.
void KanbanBoard::gatherTargets(std::vector<drag::Droppable>& droppables,
                                std::vector<Target>& targets) const {
    droppables.clear();
    targets.clear();
    QWidget* top = window();
    const QPoint contentOrigin = m_content->mapTo(top, QPoint());
    for (auto* c : m_columns) {
        const int columnAt = static_cast<int>(droppables.size());
        droppables.push_back({QString::fromStdString(c->column().id),
                              QRectF(QRect(contentOrigin + c->pos(), c->size()))});
        targets.push_back({c, -1});
        KanbanCardList* list = c->list();
        // Adds up the offsets from content to column, list and viewport, because card rectangles
        // are relative to the list's viewport.
        const QPoint listOrigin = contentOrigin + c->pos() + list->pos() + list->viewport()->pos();
        for (const int i : list->knownCards()) {
            droppables.push_back({QString::fromStdString(list->card(i)->id),
                                  QRectF(list->cardRect(i).translated(listOrigin)), columnAt});
            targets.push_back({c, i});
        }
    }
}

// The rectangle is not clipped to the visible part, so a card scrolled out of sight still has its
// position. An entry in no shown column gives an empty rectangle.
QRectF KanbanBoard::cardWindowRect(const std::string& entryId) const {
    int index = -1;
    KanbanCardList* list = listOf(entryId, &index);
    if (!list) {
        return {};
    }
    const QPoint origin = list->viewport()->mapTo(window(), QPoint());
    return QRectF(list->cardRect(index).translated(origin));
}

QRectF KanbanBoard::areaWindowRect() const {
    return QRectF(QRect(viewport()->mapTo(window(), QPoint()), viewport()->size()));
}

// The project id and column id a drop on `target` leads to, in that order, or nothing if the
// target takes no drops. A column answers with its own id, a card with the ids stored in its
// entry.
std::optional<std::pair<std::string, std::string>>
KanbanBoard::dropPlace(const Target& target) const {
    if (!m_project || !target.column || target.column->isLoose()) {
        return std::nullopt;
    }
    if (target.card < 0) {
        return std::pair{m_project->id, target.column->column().id};
    }
    const KanbanCardList* list = target.column->list();
    // The index was recorded when the targets were gathered, and the list may hold fewer cards by
    // now.
    if (target.card >= list->cardCount()) {
        return std::nullopt;
    }
    const state::Entry& entry = *list->card(target.card);
    // Both ids are needed to name a place, so an entry lacking either gives none.
    if (!entry.projectId || !entry.columnId) {
        return std::nullopt;
    }
    return std::pair{*entry.projectId, *entry.columnId};
}

void KanbanBoard::moveEntry(const std::string& entryId, const std::string& projectId,
                            const std::string& columnId, std::vector<std::string> order) {
    if (m_actions.onMoveEntry) {
        m_actions.onMoveEntry(entryId, projectId, columnId, std::move(order));
    }
}

// Scrolls horizontally just far enough to show `rect` plus kPadding. With the area's left edge at
// 100 and the rectangle's at 70.5, the offset drops by 30 + kPadding; rounding up keeps a fraction
// of a pixel from staying hidden. If both sides stick out, the left one takes precedence.
void KanbanBoard::revealRect(const QRectF& rect) {
    const QRectF area = areaWindowRect();
    QScrollBar* bar = horizontalScrollBar();
    int target = bar->value();
    if (rect.left() < area.left()) {
        target -= qCeil(area.left() - rect.left()) + kPadding;
    } else if (rect.right() > area.right()) {
        target += qCeil(rect.right() - area.right()) + kPadding;
    }
    if (target != bar->value()) {
        glideScrollBar(bar, target);
    }
}

} // namespace quillary::ui
