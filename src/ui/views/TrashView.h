#pragma once

#include "state/Store.h"
#include "ui/views/ShelfItems.h"

#include <QString>
#include <QWidget>
#include <functional>

namespace quillary::ui {

class ShelfList;

// The trash: every trashed project and entry, restored, archived or deleted for good from here,
// and "Очистить корзину" for all at once. Pinned entries stay until they are unpinned. It keeps
// no state of its own.
class TrashView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TrashView)

public:
    struct Actions {
        std::function<void(const QString& message, const QString& type)> showToast;
    };
    TrashView(state::AppProvider& store, Actions actions, QWidget* parent = nullptr);
    ~TrashView() override;

    ShelfList* list() const { return m_list; }
    // What "Очистить корзину" does.
    void emptyTrash();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void onProject(const state::ProjectPtr& project, ShelfCommand command);
    void onEntry(const state::EntryPtr& entry, ShelfCommand command);

    state::AppProvider& m_store;
    Actions m_actions;
    ShelfList* m_list;
    int m_subscription = -1;
    bool m_stale = true;
};

// The trash's lists, in store order: every trashed project, every trashed entry (archived or not).
state::ProjectList trashedProjects(const state::ProjectList& projects);
state::EntryList trashedEntries(const state::EntryList& entries);

} // namespace quillary::ui
