// The board shows a column's cards in the order the user gave them.

#include "BoardFixtures.h"
#include "state/Store.h"
#include "ui/views/projects/BoardDrag.h"
#include "ui/views/projects/KanbanBoard.h"
#include "ui/views/projects/KanbanColumn.h"
#include "ui/views/projects/ProjectsView.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;

// Reads the ids from the column's widget and not from the store, so it tells what the board shows,
// from top to bottom.
std::vector<std::string> shown(const KanbanColumn* column) {
    std::vector<std::string> ids;
    for (int i = 0; i < column->list()->cardCount(); ++i) {
        ids.push_back(column->list()->card(i)->id);
    }
    return ids;
}

TEST(BoardOrderTest, ColumnsShowTheirOrderFirstAndTheRestInStoreOrder) {
    state::AppProvider store;
    store.dispatch(SetLoading{false});
    store.dispatch(SetView{"projects"});
    // The sample is const, so it is copied to be given an order.
    state::Project project = *test::sampleProject();
    project.columns[0].order = "c gone a"; // "gone" names no card; "b" is named nowhere
    store.dispatch(SetProjects{{std::make_shared<const state::Project>(project)}});
    store.dispatch(SetEntries{test::sampleCards()});
    store.dispatch(SetActiveProject{"p1"});
    QWidget window;
    auto* view = new ProjectsView(store, {}, &window);
    window.resize(1400, 900);
    view->setGeometry(window.rect());
    window.show();
    const auto& columns = view->board()->columns();
    ASSERT_EQ(columns.size(), 4u);
    // The order is a list of ids separated by spaces: "c" comes first, "gone" is passed over, "a"
    // follows, and the unnamed "b" goes to the end.
    EXPECT_EQ(shown(columns[0]), (std::vector<std::string>{"c", "a", "b"}));
    // This column has no order, so its cards stand as in the store.
    EXPECT_EQ(shown(columns[1]), (std::vector<std::string>{"d", "e"}));

    // A move that gives an order shows it at once.
    store.dispatch(MoveEntry{"d", std::string("p1"), std::string("todo"),
                             std::vector<std::string>{"c", "d", "a", "b"}});
    EXPECT_EQ(shown(columns[0]), (std::vector<std::string>{"c", "d", "a", "b"}));
    // The card has left its old column, although the move gave an order for the new one alone.
    EXPECT_EQ(shown(columns[1]), (std::vector<std::string>{"e"}));
}

// Space, Up, Space puts the card one place up, and the column shows it there.
TEST(BoardOrderTest, AKeyboardMoveUpTheColumnStaysWhereItWasPut) {
    state::AppProvider store;
    store.dispatch(SetLoading{false});
    store.dispatch(SetView{"projects"});
    store.dispatch(SetProjects{{test::sampleProject()}});
    store.dispatch(SetEntries{test::sampleCards()});
    store.dispatch(SetActiveProject{"p1"});
    QWidget window;
    auto* view = new ProjectsView(store, {}, &window);
    window.resize(1400, 900);
    view->setGeometry(window.rect());
    window.show();
    window.activateWindow();
    // Keys go to the focused widget, which needs an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    KanbanColumn* todo = view->board()->columns()[0];
    ASSERT_EQ(shown(todo), (std::vector<std::string>{"a", "b", "c"}));
    todo->list()->setFocus();
    // Index 2 is card "c", the last of the three.
    todo->list()->setCurrentIndex(2);
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Up, Qt::Key_Space}) {
        // The focused widget is looked up for each key, in case the focus moves while the card is
        // being carried.
        QTest::keyClick(QApplication::focusWidget(), key);
    }
    // Ends the settling of the dropped card, so the column is read in its final state.
    view->board()->drag()->finishSettling();
    EXPECT_EQ(shown(todo), (std::vector<std::string>{"a", "c", "b"}));
    // The column had no order before. The move writes one that names all its cards, not just the
    // moved one.
    EXPECT_EQ(store.state().projects->at(0)->columns[0].order, std::optional<std::string>("a c b"));
    EXPECT_EQ(store.state().crashLog->front()->action, "MOVE_ENTRY");
}

} // namespace
} // namespace quillary::ui
