#pragma once

#include "state/Store.h"
#include "ui/views/ShelfView.h"

#include <QString>
#include <functional>

namespace quillary::ui {

// The archive: the archived projects and entries, read, restored or sent to the trash from here.
// Pinned content is refused before anything is dispatched. It keeps no state of its own.
class ArchiveView final : public ShelfView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ArchiveView)

public:
    struct Actions {
        std::function<void(const state::Entry&)> onSelectEntry;
        std::function<void(const QString& message, const QString& type)> showToast;
    };
    ArchiveView(state::AppProvider& store, Actions actions, QWidget* parent = nullptr);

protected:
    Content content(const state::AppState& state) const override;
    void onProject(const state::Project& project, ShelfCommand command) override;
    void onEntry(const state::Entry& entry, ShelfCommand command) override;

private:
    void toast(const QString& message) const;

    Actions m_actions;
};

// The archive's lists, in store order: projects and entries archived and not in the trash.
state::ProjectList archivedProjects(const state::ProjectList& projects);
state::EntryList archivedEntries(const state::EntryList& entries);
// Whether a project holds anything pinned: one of its columns, or any of its entries in
// whatever state (live, archived or in the trash).
bool holdsPinnedContent(const state::Project& project, const state::EntryList& entries);

} // namespace quillary::ui
