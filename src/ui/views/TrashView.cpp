/*
 * Filters the deleted projects and entries out of the app state for the shelf to show, and turns
 * the shelf's commands into store actions. The lists are built afresh from the state at each call
 * and changes leave through dispatch, so nothing here has to be kept in step with the store.
 * Pinned entries are counted for the shelf and for the warning before emptying, and a permanent
 * delete of a pinned entry is not dispatched.
 */
#include "ui/views/TrashView.h"

#include <algorithm>

namespace quillary::ui {

namespace {

int pinnedAmong(const state::EntryList& entries) {
    return static_cast<int>(
        std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e->pinned; }));
}

} // namespace

state::ProjectList trashedProjects(const state::ProjectList& projects) {
    state::ProjectList trashed;
    std::copy_if(projects.begin(), projects.end(), std::back_inserter(trashed),
                 [](const auto& p) { return p->deleted; });
    return trashed;
}

state::EntryList trashedEntries(const state::EntryList& entries) {
    state::EntryList trashed;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(trashed),
                 [](const auto& e) { return e->deleted; });
    return trashed;
}

TrashView::TrashView(state::AppProvider& store, Actions actions, QWidget* parent)
    : ShelfView(store, Shelf::Trash, "trash", parent)
    , m_actions(std::move(actions)) {}

ShelfView::Content TrashView::content(const state::AppState& state) const {
    state::EntryList entries = trashedEntries(*state.entries);
    // Counted before the list is moved into the result, because a moved-from list cannot be relied
    // on to hold its entries.
    const int pinned = pinnedAmong(entries);
    return {trashedProjects(*state.projects), std::move(entries), pinned};
}

void TrashView::emptyTrash() {
    const state::AppState& s = store().state();
    const state::EntryList entries = trashedEntries(*s.entries);
    // An empty trash ends here, with no toast and no action; one trashed project is enough to go
    // on.
    if (entries.empty() && trashedProjects(*s.projects).empty()) {
        return;
    }
    // showToast may be unset, and calling an empty std::function throws. The toast holds nothing
    // up: with 3 entries trashed and 1 pinned it says 1 stays, and EmptyTrash is dispatched all
    // the same.
    if (const int pinned = pinnedAmong(entries); pinned > 0 && m_actions.showToast) {
        m_actions.showToast(
            QStringLiteral("%1 закреплённых записей останутся в корзине").arg(pinned),
            QStringLiteral("warn"));
    }
    store().dispatch(state::actions::EmptyTrash{});
}

void TrashView::onProject(const state::Project& project, ShelfCommand command) {
    switch (command) {
    case ShelfCommand::Restore:
        store().dispatch(state::actions::RestoreProject{project.id});
        break;
    case ShelfCommand::Archive:
        store().dispatch(state::actions::ArchiveProject{project.id});
        break;
    case ShelfCommand::DeleteForever:
        store().dispatch(state::actions::PermanentlyDeleteProject{project.id});
        break;
    default:
        break;
    }
}

void TrashView::onEntry(const state::Entry& entry, ShelfCommand command) {
    switch (command) {
    case ShelfCommand::Restore:
        store().dispatch(state::actions::RestoreEntry{entry.id});
        break;
    case ShelfCommand::Archive:
        store().dispatch(state::actions::ArchiveEntry{entry.id});
        break;
    case ShelfCommand::DeleteForever:
        // The button of a pinned entry is disabled; nothing reaches the reducer for it either.
        if (!entry.pinned) {
            store().dispatch(state::actions::PermanentlyDeleteEntry{entry.id});
        }
        break;
    default:
        break;
    }
}

} // namespace quillary::ui
