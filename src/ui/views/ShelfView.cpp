/*
 * Links a ShelfList to the store: state changes flow down through content() into the list, and
 * button presses flow back up to the subclass's handlers with the current record. Changes while
 * hidden only set m_stale, which the next show turns into one refresh. Because content() is pure
 * virtual, the constructor never calls it; m_stale starts out true and the first show fills the
 * list.
 */
#include "ui/views/ShelfView.h"

#include "ui/views/ShelfList.h"

#include <QVBoxLayout>

namespace quillary::ui {

namespace {

template <typename List>
typename List::value_type findById(const List& list, const std::string& id) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&id](const auto& record) { return record->id == id; });
    return it == list.end() ? nullptr : *it;
}

} // namespace

ShelfView::ShelfView(state::AppProvider& store, Shelf shelf, std::string view, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_view(std::move(view)) {
    ShelfList::Actions actions;
    actions.onProject = [this](const state::ProjectPtr& shown, ShelfCommand command) {
        // Held by value, so the record outlives the call even if the handler makes the store
        // replace its lists. A press on a record already gone does nothing.
        if (const auto project = findById(*m_store.state().projects, shown->id)) {
            onProject(*project, command);
        }
    };
    actions.onEntry = [this](const state::EntryPtr& shown, ShelfCommand command) {
        if (const auto entry = findById(*m_store.state().entries, shown->id)) {
            onEntry(*entry, command);
        }
    };
    if (shelf == Shelf::Trash) {
        actions.onEmptyTrash = [this] { onEmptyTrash(); };
    }
    m_list = new ShelfList(shelf, std::move(actions), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_subscription =
        m_store.subscribe([this](const state::AppState& previous, const state::AppState& current) {
            // True only on the change into this view, so later updates leave the scroll position
            // alone.
            if (current.view == m_view && previous.view != m_view) {
                // Entering the view again starts from its top.
                m_list->scrollToTop();
            }
            if (previous.entries != current.entries || previous.projects != current.projects) {
                // Set before the visibility test, so a hidden view catches up in showEvent.
                m_stale = true;
                if (isVisible()) {
                    refresh();
                }
            }
        });
}

ShelfView::~ShelfView() {
    // The subscribed callback captures this view and must not outlive it.
    m_store.unsubscribe(m_subscription);
}

void ShelfView::refresh() {
    m_stale = false;
    Content shown = content(m_store.state());
    m_list->setContent(std::move(shown.projects), std::move(shown.entries), shown.pinnedEntries);
}

void ShelfView::showEvent(QShowEvent* event) {
    if (m_stale) {
        refresh();
    }
    QWidget::showEvent(event);
}

void ShelfView::resizeEvent(QResizeEvent* event) {
    m_list->setColumns(shelfColumns(window()->width()));
    QWidget::resizeEvent(event);
}

} // namespace quillary::ui
