/*
 * Fills a ShelfView with the archived part of the store's state and turns the shelf's commands
 * into store actions. content() filters the lists afresh from the state it is given. onProject()
 * and onEntry() test for pins before trashing, and on refusal raise a toast and dispatch nothing.
 * Reading an entry goes to the owner's callback instead of the store.
 */
#include "ui/views/ArchiveView.h"

#include <algorithm>

namespace quillary::ui {

state::ProjectList archivedProjects(const state::ProjectList& projects) {
    state::ProjectList archived;
    // An item flagged both archived and deleted is left out.
    std::copy_if(projects.begin(), projects.end(), std::back_inserter(archived),
                 [](const auto& p) { return p->archived && !p->deleted; });
    return archived;
}

state::EntryList archivedEntries(const state::EntryList& entries) {
    state::EntryList archived;
    std::copy_if(entries.begin(), entries.end(), std::back_inserter(archived),
                 [](const auto& e) { return e->archived && !e->deleted; });
    return archived;
}

bool holdsPinnedContent(const state::Project& project, const state::EntryList& entries) {
    return std::any_of(project.columns.begin(), project.columns.end(),
                       [](const state::Column& c) { return c.pinned; }) ||
           std::any_of(entries.begin(), entries.end(), [&project](const auto& e) {
               // projectId may be unset, so it is tested before it is read; an entry without a
               // project does not count for any.
               return e->pinned && e->projectId && *e->projectId == project.id;
           });
}

ArchiveView::ArchiveView(state::AppProvider& store, Actions actions, QWidget* parent)
    : ShelfView(store, Shelf::Archive, "archive", parent)
    , m_actions(std::move(actions)) {}

ShelfView::Content ArchiveView::content(const state::AppState& state) const {
    return {archivedProjects(*state.projects), archivedEntries(*state.entries), 0};
}

void ArchiveView::toast(const QString& message) const {
    // The callback is optional: without it a refusal is silent but still stands.
    if (m_actions.showToast) {
        m_actions.showToast(message, QStringLiteral("warn"));
    }
}

void ArchiveView::onProject(const state::Project& project, ShelfCommand command) {
    switch (command) {
    case ShelfCommand::Restore:
        store().dispatch(state::actions::RestoreProject{project.id});
        break;
    case ShelfCommand::Trash:
        // Searches the store's whole entry list, not just the archived entries on show, so a
        // pinned live entry also blocks the project.
        if (holdsPinnedContent(project, *store().state().entries)) {
            toast(QStringLiteral("Нельзя удалить проект с закреплённым содержимым."));
            return;
        }
        store().dispatch(state::actions::DeleteProject{project.id});
        break;
    // Read has no case here, so on a project it does nothing.
    default:
        break;
    }
}

void ArchiveView::onEntry(const state::Entry& entry, ShelfCommand command) {
    switch (command) {
    case ShelfCommand::Read:
        if (m_actions.onSelectEntry) {
            m_actions.onSelectEntry(entry);
        }
        break;
    case ShelfCommand::Restore:
        store().dispatch(state::actions::RestoreEntry{entry.id});
        break;
    case ShelfCommand::Trash:
        if (entry.pinned) {
            toast(QStringLiteral("Нельзя удалить закреплённую запись. Сначала открепите."));
            return;
        }
        store().dispatch(state::actions::DeleteEntry{entry.id});
        break;
    default:
        break;
    }
}

} // namespace quillary::ui
