#pragma once

#include "state/Store.h"

#include <QWidget>
#include <functional>

namespace quillary::ui {

class EmptyState;
class EntryGrid;

// The default view: the live entries that belong to no project, as cards, pinned ones first in
// a section of their own, narrowed by the header's tag filter and search text and ordered by its
// sort mode. Pressing a card opens the entry. It reads the store and dispatches nothing.
class EntriesView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EntriesView)

public:
    EntriesView(state::AppProvider& store, std::function<void(const state::Entry&)> onSelectEntry,
                QWidget* parent = nullptr);
    ~EntriesView() override;

    EntryGrid* grid() const { return m_grid; }
    EmptyState* emptyState() const { return m_empty; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    state::AppProvider& m_store;
    int m_subscription = -1;
    EntryGrid* m_grid;
    EmptyState* m_empty;
    bool m_stale = true;
    // The live free entries in sort order, kept while the entries and the sort mode stay: a
    // keystroke in the search box only filters this list, and filtering keeps its order.
    state::Shared<state::EntryList> m_orderedFrom;
    std::string m_orderedMode;
    state::EntryList m_ordered;
};

struct EntryChoice {
    state::EntryList pinned;
    state::EntryList unpinned;
};

// The live entries that belong to no project (neither archived nor in the trash).
state::EntryList freeEntries(const state::EntryList& entries);
// Keeps, in their order, the entries carrying `activeTag` (when set) whose title or plain text
// holds `searchQuery` (when not empty), both folded for search (any case, ё as е), split into
// pinned and the others.
EntryChoice filterEntries(const state::EntryList& ordered,
                          const std::optional<std::string>& activeTag,
                          const std::string& searchQuery);
// What the view shows for a state.
EntryChoice chooseEntries(const state::AppState& state);

} // namespace quillary::ui
