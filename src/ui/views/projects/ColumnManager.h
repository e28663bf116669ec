#pragma once

#include "state/Store.h"

#include <QWidget>

namespace quillary::ui {

// The panel under the project bar that edits the shown project's columns: a name field, a colour
// swatch and "Добавить" for a new column, then the columns as chips that are renamed, pinned and
// removed in place. What is typed, the colour chosen and the title being edited stay while the
// user switches projects; reset() forgets them.
class ColumnManager final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ColumnManager)

public:
    explicit ColumnManager(state::AppProvider& store, QWidget* parent = nullptr);
    ~ColumnManager() override;

    // The project whose columns are shown and changed.
    void setProject(state::ProjectPtr project);
    const state::ProjectPtr& project() const { return m_project; }
    // Forgets the new column's name and colour and any title being edited.
    void reset();

private:
    state::AppProvider& m_store;
    state::ProjectPtr m_project;
};

} // namespace quillary::ui
