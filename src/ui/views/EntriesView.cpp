/*
 * Turns the store's state into two lists of entries, pinned and the rest, and hands them to a card
 * grid, or shows a placeholder when both are empty. The entries outside projects are picked first,
 * then sorted, then narrowed by tag and search text. A state change that touches one of these
 * inputs marks the view stale; a visible view refreshes at once, a hidden one waits until it is
 * shown. The sorted list is kept between refreshes, so a new tag or search text repeats just the
 * last step.
 */
#include "ui/views/EntriesView.h"

#include "state/Prefetch.h"
#include "state/Text.h"
#include "ui/theme/Effects.h"
#include "ui/theme/Palette.h"
#include "ui/views/EntryGrid.h"
#include "ui/widgets/EmptyState.h"

#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace quillary::ui {

state::EntryList freeEntries(const state::EntryList& entries) {
    state::EntryList free;
    free.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The stride is added to i, not taken from size(): the size is unsigned, and for a list
        // shorter than the stride the subtraction would wrap to a huge number.
        if (i + state::kPrefetchAhead < entries.size()) {
            const state::Entry* next = entries[i + state::kPrefetchAhead].get();
            state::prefetch(next); // the count of its owners, copied below
            state::prefetch(&next->projectId);
            state::prefetch(&next->archived);
        }
        const auto& entry = entries[i];
        // A project id that is set but empty counts as no project, just like one that is absent.
        if (!entry->archived && !entry->deleted &&
            (!entry->projectId || entry->projectId->empty())) {
            free.push_back(entry);
        }
    }
    return free;
}

EntryChoice filterEntries(const state::EntryList& ordered,
                          const std::optional<std::string>& activeTag,
                          const std::string& searchQuery) {
    // No trimming: a space typed in the search box is part of what is looked for.
    const state::SearchQuery query(searchQuery);
    EntryChoice choice;
    // EntryGrid::setEntries looks at this capacity to decide which list to merge into. Under a
    // filter nothing is reserved, as the result may be far shorter than the input.
    if (!activeTag && query.empty()) {
        // Every record is kept: room for all of them at once, and for the pinned ones to be put
        // in front later without moving the rest elsewhere.
        choice.unpinned.reserve(ordered.size());
    }
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        if (i + state::kPrefetchAhead < ordered.size()) {
            const state::Entry* next = ordered[i + state::kPrefetchAhead].get();
            state::prefetch(next);
            state::prefetch(&next->pinned);
        }
        const auto& entry = ordered[i];
        // Tags are compared whole and byte for byte, so unlike the search text this filter heeds
        // case.
        if (activeTag &&
            std::find(entry->tags.begin(), entry->tags.end(), *activeTag) == entry->tags.end()) {
            continue;
        }
        // The text is asked for only when there is a query, and the content is searched only when
        // the title has no hit.
        if (!query.empty()) {
            const state::EntryText& text = entry->text();
            if (!query.foundIn(text.title()) && !query.foundIn(text.content())) {
                continue;
            }
        }
        (entry->pinned ? choice.pinned : choice.unpinned).push_back(entry);
    }
    return choice;
}

EntryChoice chooseEntries(const state::AppState& s) {
    return filterEntries(state::sortEntries(freeEntries(*s.entries), s.sortMode), s.activeTag,
                         s.searchQuery);
}

EntriesView::EntriesView(state::AppProvider& store,
                         std::function<void(const state::Entry&)> onSelectEntry, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_grid(new EntryGrid(this))
    , m_empty(new EmptyState(QStringLiteral("clock"), QStringLiteral("Записей пока нет"),
                             QStringLiteral("Нажмите «+ Запись» чтобы создать первую"), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_grid);
    layout->addWidget(m_empty);
    m_empty->hide();
    m_grid->setOnSelectEntry(std::move(onSelectEntry));
    m_subscription = m_store.subscribe([this](const state::AppState& previous,
                                              const state::AppState& current) {
        // These are the four fields refresh() reads. Another field used there has to be compared
        // here too, or its changes would not reach the cards.
        if (previous.entries != current.entries || previous.activeTag != current.activeTag ||
            previous.searchQuery != current.searchQuery || previous.sortMode != current.sortMode) {
            m_stale = true;
            if (isVisible()) {
                refresh();
            }
        }
    });
}

EntriesView::~EntriesView() {
    // The subscribed lambda holds `this`, so it must not outlive the view.
    m_store.unsubscribe(m_subscription);
}

void EntriesView::refresh() {
    m_stale = false;
    const state::AppState& s = m_store.state();
    if (s.entries != m_orderedFrom || s.sortMode != m_orderedMode) {
        m_ordered = state::sortEntries(freeEntries(*s.entries), s.sortMode);
        m_orderedFrom = s.entries;
        m_orderedMode = s.sortMode;
    }
    EntryChoice choice = filterEntries(m_ordered, s.activeTag, s.searchQuery);
    // Taken before the lists are moved into the grid, after which their emptiness says nothing.
    const bool empty = choice.pinned.empty() && choice.unpinned.empty();
    // The search goes in first: setSearch only drops the old layouts, and setEntries then lays out
    // the visible cards with the new marks.
    m_grid->setSearch(s.searchQuery);
    m_grid->setEntries(std::move(choice.pinned), std::move(choice.unpinned));
    m_grid->setVisible(!empty);
    m_empty->setVisible(empty);
}

void EntriesView::showEvent(QShowEvent* event) {
    if (m_stale) {
        refresh();
    }
    QWidget::showEvent(event);
}

void EntriesView::resizeEvent(QResizeEvent* event) {
    // Columns follow the width of the interface: the window's own child, without the room the
    // window keeps around it for its shadow.
    const QWidget* face = this;
    // Stops at the ancestor whose parent is the window, or at this view when it has no such
    // ancestor.
    while (face->parentWidget() && face->parentWidget() != window()) {
        face = face->parentWidget();
    }
    m_grid->setColumns(entryColumns(face->width()));
    QWidget::resizeEvent(event);
}

void EntriesView::paintEvent(QPaintEvent* event) {
    // Behind the empty state; the grid paints its own.
    QPainter p(this);
    theme::paintBackground(p, event->rect());
}

} // namespace quillary::ui
