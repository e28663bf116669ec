#pragma once

#include "state/Store.h"
#include "ui/views/ShelfView.h"

#include <QString>
#include <functional>

namespace quillary::ui {

// The trash: every trashed project and entry, restored, archived or deleted for good from here,
// and "Очистить корзину" for all at once. Pinned entries stay until they are unpinned. It keeps
// no state of its own.
class TrashView final : public ShelfView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrashView)

public:
    struct Actions {
        std::function<void(const QString& message, const QString& type)> showToast;
    };
    TrashView(state::AppProvider& store, Actions actions, QWidget* parent = nullptr);

    // What "Очистить корзину" does.
    void emptyTrash();

protected:
    Content content(const state::AppState& state) const override;
    void onProject(const state::Project& project, ShelfCommand command) override;
    void onEntry(const state::Entry& entry, ShelfCommand command) override;
    void onEmptyTrash() override { emptyTrash(); }

private:
    Actions m_actions;
};

// The trash's lists, in store order: every trashed project, every trashed entry (archived or not).
state::ProjectList trashedProjects(const state::ProjectList& projects);
state::EntryList trashedEntries(const state::EntryList& entries);

} // namespace quillary::ui
