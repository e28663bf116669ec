#pragma once

#include "state/Store.h"
#include "ui/views/ShelfItems.h"

#include <QString>
#include <QWidget>
#include <functional>

namespace quillary::ui {

class ShelfList;

// The archive: the archived projects and entries, read, restored or sent to the trash from here.
// Pinned content is refused before anything is dispatched. It keeps no state of its own.
class ArchiveView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArchiveView)

public:
    struct Actions {
        std::function<void(const state::Entry&)> onSelectEntry;
        std::function<void(const QString& message, const QString& type)> showToast;
    };
    ArchiveView(state::AppProvider& store, Actions actions, QWidget* parent = nullptr);
    ~ArchiveView() override;

    ShelfList* list() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void onProject(const state::ProjectPtr& project, ShelfCommand command);
    void onEntry(const state::EntryPtr& entry, ShelfCommand command);
    void toast(const QString& message, const QString& type) const;

    state::AppProvider& m_store;
    Actions m_actions;
    ShelfList* m_list;
    int m_subscription = -1;
    bool m_stale = true;
};

// The archive's lists, in store order: projects and entries archived and not in the trash.
state::ProjectList archivedProjects(const state::ProjectList& projects);
state::EntryList archivedEntries(const state::EntryList& entries);
// Whether a project holds anything pinned: one of its columns, or any of its entries in
// whatever state (live, archived or in the trash).
bool holdsPinnedContent(const state::Project& project, const state::EntryList& entries);

} // namespace quillary::ui
