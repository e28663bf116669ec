#include "ui/views/ArchiveView.h"

#include "ui/views/ShelfList.h"

#include <QVBoxLayout>
#include <algorithm>

namespace quillary::ui {

namespace {

template <typename List>
typename List::value_type findById(const List& list, const std::string& id) {
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&id](const auto& record) { return record->id == id; });
    return it == list.end() ? nullptr : *it;
}

} // namespace

state::ProjectList archivedProjects(const state::ProjectList& projects) {
    state::ProjectList archived;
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
               return e->pinned && e->projectId && *e->projectId == project.id;
           });
}

ArchiveView::ArchiveView(state::AppProvider& store, Actions actions, QWidget* parent)
    : QWidget(parent)
    , m_store(store)
    , m_actions(std::move(actions)) {
    ShelfList::Actions listActions;
    listActions.onProject = [this](const state::ProjectPtr& p, ShelfCommand c) { onProject(p, c); };
    listActions.onEntry = [this](const state::EntryPtr& e, ShelfCommand c) { onEntry(e, c); };
    m_list = new ShelfList(Shelf::Archive, std::move(listActions), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_subscription =
        m_store.subscribe([this](const state::AppState& previous, const state::AppState& current) {
            if (current.view == "archive" && previous.view != "archive") {
                // Entering the view again starts from its top.
                m_list->scrollToTop();
            }
            if (previous.entries != current.entries || previous.projects != current.projects) {
                m_stale = true;
                if (isVisible()) {
                    refresh();
                }
            }
        });
}

ArchiveView::~ArchiveView() {
    m_store.unsubscribe(m_subscription);
}

void ArchiveView::refresh() {
    m_stale = false;
    const state::AppState& s = m_store.state();
    m_list->setContent(archivedProjects(*s.projects), archivedEntries(*s.entries), 0);
}

void ArchiveView::showEvent(QShowEvent* event) {
    if (m_stale) {
        refresh();
    }
    QWidget::showEvent(event);
}

void ArchiveView::resizeEvent(QResizeEvent* event) {
    m_list->setColumns(shelfColumns(window()->width()));
    QWidget::resizeEvent(event);
}

void ArchiveView::toast(const QString& message, const QString& type) const {
    if (m_actions.showToast) {
        m_actions.showToast(message, type);
    }
}

void ArchiveView::onProject(const state::ProjectPtr& shown, ShelfCommand command) {
    // Decide on the record as the store holds it now, not as it was drawn.
    const state::AppState& s = m_store.state();
    const state::ProjectPtr project = findById(*s.projects, shown->id);
    if (!project) {
        return;
    }
    switch (command) {
    case ShelfCommand::Restore:
        m_store.dispatch(state::actions::RestoreProject{project->id});
        break;
    case ShelfCommand::Trash:
        if (holdsPinnedContent(*project, *s.entries)) {
            toast(QStringLiteral("Нельзя удалить проект с закреплённым содержимым."),
                  QStringLiteral("warn"));
            return;
        }
        m_store.dispatch(state::actions::DeleteProject{project->id});
        break;
    default:
        break;
    }
}

void ArchiveView::onEntry(const state::EntryPtr& shown, ShelfCommand command) {
    const state::EntryPtr entry = findById(*m_store.state().entries, shown->id);
    if (!entry) {
        return;
    }
    switch (command) {
    case ShelfCommand::Read:
        if (m_actions.onSelectEntry) {
            m_actions.onSelectEntry(*entry);
        }
        break;
    case ShelfCommand::Restore:
        m_store.dispatch(state::actions::RestoreEntry{entry->id});
        break;
    case ShelfCommand::Trash:
        if (entry->pinned) {
            toast(QStringLiteral("Нельзя удалить закреплённую запись. Сначала открепите."),
                  QStringLiteral("warn"));
            return;
        }
        m_store.dispatch(state::actions::DeleteEntry{entry->id});
        break;
    default:
        break;
    }
}

} // namespace quillary::ui
