#pragma once

#include "state/Records.h"
#include "ui/views/projects/DragGeometry.h"

#include <QScrollArea>
#include <functional>
#include <optional>
#include <vector>

namespace quillary::ui {

class BoardDrag;
class KanbanCardList;
class KanbanColumn;

// The shown project's columns side by side, 12 px apart, each as tall as the area, in a area
// that scrolls both ways when they do not fit. Its cards are moved between columns by the drag.
// Cards that stand in none of the project's columns lead the board in the loose column
// ("Без столбца"), from which they can be dragged into a column but which takes no drops.
class KanbanBoard final : public QScrollArea {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KanbanBoard)

public:
    struct Actions {
        std::function<void(const state::Entry&)> onSelectEntry;
        std::function<void(const std::string& columnId)> onCreateEntry;
        // `order`: the target column's card ids as they stand after the drop, the moved card at
        // the place it was dropped.
        std::function<void(const std::string& entryId, const std::string& projectId,
                           const std::string& columnId, std::vector<std::string> order)>
            onMoveEntry;
    };

    explicit KanbanBoard(Actions actions, QWidget* parent = nullptr);
    ~KanbanBoard() override;

    // Shows `project`'s columns holding `entries` (the project's live entries, in store order;
    // those without one of its columns go to the loose column, shown only while it holds some).
    void setBoard(const state::ProjectPtr& project, const state::EntryList& entries);
    const state::ProjectPtr& project() const { return m_project; }
    // The columns as shown, left to right: the loose column while it is shown, then the
    // project's own.
    const std::vector<KanbanColumn*>& columns() const { return m_columns; }
    // The project's column with that id; never the loose column.
    KanbanColumn* column(const std::string& columnId) const;
    // The loose column while it is shown, else none.
    KanbanColumn* looseColumn() const;
    // The column list holding the entry's card, and the card's place in it.
    KanbanCardList* listOf(const std::string& entryId, int* index = nullptr) const;
    BoardDrag* drag() const { return m_drag; }

    // Every drop target whose rectangle is known, in the window's coordinates, in the order
    // they were registered: each column, then its cards that are in view.
    struct Target {
        KanbanColumn* column = nullptr;
        int card = -1; // index in the column's list, -1 for the column itself
    };
    void gatherTargets(std::vector<drag::Droppable>& droppables,
                       std::vector<Target>& targets) const;
    // Where an entry's card stands now, in the window's coordinates.
    QRectF cardWindowRect(const std::string& entryId) const;
    // The visible part of the board, in the window's coordinates.
    QRectF areaWindowRect() const;

    // What a drop on `target` does with the card: the project and column it goes to; nothing
    // for the loose column and its cards.
    std::optional<std::pair<std::string, std::string>> dropPlace(const Target& target) const;
    void moveEntry(const std::string& entryId, const std::string& projectId,
                   const std::string& columnId, std::vector<std::string> order);
    // Scrolls so that `rect` (window coordinates) is in view horizontally, gliding.
    void revealRect(const QRectF& rect);

    static constexpr int kPadding = 16;
    static constexpr int kGap = 12;

protected:
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildColumns(const state::Project& project, bool withLoose);
    void connectColumn(KanbanColumn* column);
    void fitHeight();

    Actions m_actions;
    state::ProjectPtr m_project;
    QWidget* m_content;
    std::vector<KanbanColumn*> m_columns;
    KanbanColumn* m_loose =
        nullptr; // kept while hidden, so that its list outlives a drag out of it
    BoardDrag* m_drag;
};

} // namespace quillary::ui
