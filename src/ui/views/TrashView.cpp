#include "ui/views/TrashView.h"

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
    : QWidget(parent)
    , m_store(store)
    , m_actions(std::move(actions)) {
    ShelfList::Actions listActions;
    listActions.onProject = [this](const state::ProjectPtr& p, ShelfCommand c) { onProject(p, c); };
    listActions.onEntry = [this](const state::EntryPtr& e, ShelfCommand c) { onEntry(e, c); };
    listActions.onEmptyTrash = [this] { emptyTrash(); };
    m_list = new ShelfList(Shelf::Trash, std::move(listActions), this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    m_subscription =
        m_store.subscribe([this](const state::AppState& previous, const state::AppState& current) {
            if (current.view == "trash" && previous.view != "trash") {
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

TrashView::~TrashView() {
    m_store.unsubscribe(m_subscription);
}

void TrashView::refresh() {
    m_stale = false;
    const state::AppState& s = m_store.state();
    state::EntryList entries = trashedEntries(*s.entries);
    const int pinned = pinnedAmong(entries);
    m_list->setContent(trashedProjects(*s.projects), std::move(entries), pinned);
}

void TrashView::showEvent(QShowEvent* event) {
    if (m_stale) {
        refresh();
    }
    QWidget::showEvent(event);
}

void TrashView::resizeEvent(QResizeEvent* event) {
    m_list->setColumns(shelfColumns(window()->width()));
    QWidget::resizeEvent(event);
}

void TrashView::emptyTrash() {
    const state::AppState& s = m_store.state();
    const state::EntryList entries = trashedEntries(*s.entries);
    if (entries.empty() && trashedProjects(*s.projects).empty()) {
        return;
    }
    if (const int pinned = pinnedAmong(entries); pinned > 0 && m_actions.showToast) {
        m_actions.showToast(
            QStringLiteral("%1 закреплённых записей останутся в корзине").arg(pinned),
            QStringLiteral("warn"));
    }
    m_store.dispatch(state::actions::EmptyTrash{});
}

void TrashView::onProject(const state::ProjectPtr& shown, ShelfCommand command) {
    // Decide on the record as the store holds it now, not as it was drawn.
    const state::ProjectPtr project = findById(*m_store.state().projects, shown->id);
    if (!project) {
        return;
    }
    switch (command) {
    case ShelfCommand::Restore:
        m_store.dispatch(state::actions::RestoreProject{project->id});
        break;
    case ShelfCommand::Archive:
        m_store.dispatch(state::actions::ArchiveProject{project->id});
        break;
    case ShelfCommand::DeleteForever:
        m_store.dispatch(state::actions::PermanentlyDeleteProject{project->id});
        break;
    default:
        break;
    }
}

void TrashView::onEntry(const state::EntryPtr& shown, ShelfCommand command) {
    const state::EntryPtr entry = findById(*m_store.state().entries, shown->id);
    if (!entry) {
        return;
    }
    switch (command) {
    case ShelfCommand::Restore:
        m_store.dispatch(state::actions::RestoreEntry{entry->id});
        break;
    case ShelfCommand::Archive:
        m_store.dispatch(state::actions::ArchiveEntry{entry->id});
        break;
    case ShelfCommand::DeleteForever:
        // The button of a pinned entry is disabled; nothing reaches the reducer for it either.
        if (!entry->pinned) {
            m_store.dispatch(state::actions::PermanentlyDeleteEntry{entry->id});
        }
        break;
    default:
        break;
    }
}

} // namespace quillary::ui
