#pragma once

#include "state/Store.h"

#include <QWidget>
#include <functional>
#include <optional>

class QStackedLayout;

namespace quillary::ui {

class ColumnManager;
class EmptyState;
class KanbanBoard;
namespace theme {
class Button;
}

// The view of the active project: a bar with its title and what can be done to it, the column
// manager when it is open, and the board with the project's live entries in its columns.
// Without live projects it says so; with projects but none chosen it asks for one.
class ProjectsView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectsView)

public:
    struct Actions {
        std::function<void(const state::Entry&)> onSelectEntry;
        std::function<void(std::optional<std::string> date, std::optional<std::string> projectId,
                           std::optional<std::string> columnId)>
            onCreateEntry;
        std::function<void(const QString& message, const QString& type)> showToast;
    };

    ProjectsView(state::AppProvider& store, Actions actions, QWidget* parent = nullptr);
    ~ProjectsView() override;

    // What is on screen: "none" (no live project), "choose" (none active) or "board".
    QString showing() const;
    const state::ProjectPtr& shownProject() const { return m_shown; }
    KanbanBoard* board() const { return m_board; }
    ColumnManager* columnManager() const { return m_manager; }
    bool columnManagerShown() const;
    EmptyState* noProjects() const { return m_none; }
    EmptyState* chooseProject() const { return m_choose; }
    // The bar's buttons: "Столбцы", "В архив", "Удалить".
    theme::Button* barButton(const QString& label) const;

    // The board's live entries of a project, in store order.
    static state::EntryList boardEntries(const state::EntryList& entries,
                                         const std::string& projectId);
    // Why a project may not go to the trash: a pinned column, or a pinned live entry of it.
    static bool hasPinnedContent(const state::Project& project, const state::EntryList& entries);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void toggleManager();
    void archive();
    void remove();

    state::AppProvider& m_store;
    Actions m_actions;
    int m_subscription = -1;
    bool m_stale = true;
    state::ProjectPtr m_shown;
    state::Shared<state::EntryList> m_shownEntries;
    // Which project the column manager is open for, if any.
    std::optional<std::string> m_managerFor;

    QStackedLayout* m_stack;
    EmptyState* m_none;
    EmptyState* m_choose;
    QWidget* m_page;
    QWidget* m_bar;
    theme::Button* m_columnsButton;
    theme::Button* m_archiveButton;
    theme::Button* m_deleteButton;
    ColumnManager* m_manager;
    KanbanBoard* m_board;
};

} // namespace quillary::ui
