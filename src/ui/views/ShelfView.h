#pragma once

#include "state/Store.h"
#include "ui/views/ShelfItems.h"

#include <QWidget>
#include <algorithm>
#include <string>

namespace quillary::ui {

class ShelfList;

// What the archive and the trash share: a shelf list filled from the store whenever its
// projects or entries change (at once while shown, else when shown next), columns by the
// window's width, and the list back at its top each time the view is entered. The records a
// button asks about are looked up again in the store, so that a decision is made on them as
// they are now, not as they were drawn.
class ShelfView : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShelfView)

public:
    ~ShelfView() override;

    ShelfList* list() const { return m_list; }

protected:
    // `view` is the name the store gives this view.
    ShelfView(state::AppProvider& store, Shelf shelf, std::string view, QWidget* parent);

    struct Content {
        state::ProjectList projects;
        state::EntryList entries;
        int pinnedEntries = 0;
    };
    virtual Content content(const state::AppState& state) const = 0;
    // The current record behind a press, or none when it is gone from the store.
    virtual void onProject(const state::Project& project, ShelfCommand command) = 0;
    virtual void onEntry(const state::Entry& entry, ShelfCommand command) = 0;
    virtual void onEmptyTrash() {}

    state::AppProvider& store() const { return m_store; }

    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    state::AppProvider& m_store;
    std::string m_view;
    ShelfList* m_list;
    int m_subscription = -1;
    bool m_stale = true;
};

} // namespace quillary::ui
