#pragma once

#include "ui/views/ShelfItems.h"

#include <QAbstractScrollArea>
#include <functional>
#include <memory>
#include <unordered_map>

namespace quillary::ui {

// The scrolling area of the archive and the trash on the grid background: the heading, then
// either the empty state or the projects and the entries. Project rows and entry cards are real
// widgets, so every button is reached by Tab and by assistive technology, but only those near
// the viewport exist: the others are counted at an estimated height until they come into view,
// so a shelf of any size lays out at once. The widget holding the keyboard focus is kept while
// it is out of view; when its record leaves the shelf the focus goes to the one now in its place.
class ShelfList final : public QAbstractScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShelfList)

public:
    struct Actions {
        std::function<void(const state::ProjectPtr&, ShelfCommand)> onProject;
        std::function<void(const state::EntryPtr&, ShelfCommand)> onEntry;
        std::function<void()> onEmptyTrash;
    };
    ShelfList(Shelf shelf, Actions actions, QWidget* parent = nullptr);
    ~ShelfList() override;

    // `pinnedCount`: the pinned entries among `entries`, for the trash's notice.
    void setContent(state::ProjectList projects, state::EntryList entries, int pinnedCount);
    void setColumns(int columns);
    int columns() const { return m_columns; }

    ShelfHeading* heading() const { return m_heading; }
    // Shown only when both lists are empty.
    ShelfCaption* emptyState() const { return m_empty; }
    ShelfCaption* projectsLabel() const { return m_projectsLabel; }
    ShelfCaption* entriesLabel() const { return m_entriesLabel; }
    // Shown only in the trash, while pinned entries are in it.
    ShelfNotice* notice() const { return m_notice; }

    int projectCount() const { return static_cast<int>(m_projects.size()); }
    int entryCount() const { return static_cast<int>(m_entries.size()); }
    const state::ProjectList& projects() const { return m_projects; }
    const state::EntryList& entries() const { return m_entries; }
    // Scrolls the row or card into view (so that it exists) and gives its widget.
    ShelfProjectRow* projectRow(int index);
    ShelfEntryCard* entryCard(int index);
    // How many rows and cards exist as widgets now.
    int liveProjectRows() const { return static_cast<int>(m_projectWidgets.size()); }
    int liveEntryCards() const { return static_cast<int>(m_cardWidgets.size()); }

    void scrollToTop();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class RowKind { Heading, Empty, ProjectsLabel, Project, EntriesLabel, Notice, Cards };
    struct Row {
        RowKind kind;
        int gapBefore = 0;
        int first = 0; // the project, or the first entry of a row of cards
        int count = 0;
        int height = 0;
        bool measured = false;
    };
    // Where the keyboard focus was: which record's widget and which of its buttons.
    struct FocusSpot {
        RowKind kind = RowKind::Heading;
        std::string id;
        int index = -1;
        int button = 0;
    };

    void rebuildRows();
    void recomputeTops();
    int rowAtY(int y) const;
    int rowOfProject(int index) const;
    int rowOfEntry(int index) const;
    int contentWidth() const;
    int columnWidth() const;
    void measureRow(Row& row);
    const std::shared_ptr<const ShelfCardLayout>& cardLayout(int index);
    // Measures the rows near the viewport, then makes, places and drops widgets to match.
    void layoutVisible();
    void layoutPass();
    void placeWidgets();
    void updateScrollBar();
    void updateTabOrder();
    void ensureRowVisible(int row, const QRect& part = {});
    ShelfProjectRow* projectWidget(int index);
    ShelfEntryCard* cardWidget(int index);
    void watchButtons(const ShelfButtons& buttons);
    std::optional<FocusSpot> focusSpot() const;
    void restoreFocus(const FocusSpot& spot);

    Shelf m_shelf;
    Actions m_actions;
    state::ProjectList m_projects;
    state::EntryList m_entries;
    int m_pinnedCount = 0;
    std::unordered_map<std::string, int> m_projectIndex;
    std::unordered_map<std::string, int> m_entryIndex;
    int m_columns = 1;

    std::vector<Row> m_rows;
    int m_firstCardRow = 0;
    std::vector<int> m_tops; // each row's top in content coordinates, then the content height
    int m_estimate = 150;
    int m_layoutWidth = -1;
    std::unordered_map<const state::Entry*, std::shared_ptr<const ShelfCardLayout>> m_layouts;

    ShelfHeading* m_heading;
    ShelfCaption* m_empty;
    ShelfCaption* m_projectsLabel;
    ShelfCaption* m_entriesLabel;
    ShelfNotice* m_notice = nullptr;
    std::unordered_map<std::string, ShelfProjectRow*> m_projectWidgets;
    std::unordered_map<std::string, ShelfEntryCard*> m_cardWidgets;
    bool m_updating = false; // while new content is laid out
    bool m_inLayout = false;
    bool m_relayout = false;
};

} // namespace quillary::ui
