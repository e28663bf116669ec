// The board's leading column "Без столбца": the project's live cards that stand in none of its
// columns, which can be dragged out of it into a column but never into it.

#include "BoardFixtures.h"
#include "state/Store.h"
#include "ui/theme/Button.h"
#include "ui/views/projects/BoardDrag.h"
#include "ui/views/projects/KanbanBoard.h"
#include "ui/views/projects/KanbanColumn.h"
#include "ui/views/projects/ProjectsView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;
using test::key;
using test::mouse;

// A card of project "p1" without a column.
state::EntryPtr unfiled(std::string id, std::string title) {
    // No columnId is given, so the entry keeps whatever that field holds by default; this is the
    // "absent" case, beside the cards made with an empty or a gone column id.
    return test::entry({.id = std::move(id), .title = std::move(title), .projectId = "p1"});
}

// Reads the ids through the list widget, first card first, so a comparison checks both which cards
// are displayed and their order.
std::vector<std::string> shown(const KanbanCardList* list) {
    std::vector<std::string> cards;
    for (int i = 0; i < list->cardCount(); ++i) {
        cards.push_back(list->card(i)->id);
    }
    return cards;
}

// The projects view in a real window over a real store holding the sample project, its cards
// and `extra` ones; every opened entry is written down.
class LooseColumnTest : public ::testing::Test {
public:
    // Loads the store first and builds the view on it afterwards, so the board starts from
    // complete data. Each test calls this once before using any other helper, since `view` is null
    // until then. A failed ASSERT here leaves this function alone, not the test that called it.
    void open(const state::EntryList& extra, int width = 1400) {
        state::EntryList entries = test::sampleCards();
        // Extras follow the sample cards in the store, and the order among them is the order the
        // loose column is expected to show.
        entries.insert(entries.end(), extra.begin(), extra.end());
        store.dispatch(SetLoading{false});
        store.dispatch(SetView{"projects"});
        store.dispatch(SetProjects{{test::sampleProject()}});
        store.dispatch(SetEntries{entries});
        store.dispatch(SetActiveProject{"p1"});
        ProjectsView::Actions actions;
        actions.onSelectEntry = [this](const state::Entry& e) { events << "open " + e.id; };
        // The window is the view's parent and destroys it; `view` is a plain observing pointer.
        view = new ProjectsView(store, std::move(actions), &window);
        window.resize(width, 900);
        view->setGeometry(window.rect());
        window.show();
        window.activateWindow();
        // Focus is given to the widgets of an active window, so the keyboard tests need this wait
        // before they send keys or read the focus widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Taken last, so that whatever the set-up dispatches wrote to the log stays out of
        // logged().
        logStart = store.state().crashLog->size();
    }

    KanbanBoard* board() const { return view->board(); }
    // Returns null when the board has no loose column, which tests check for directly. The pointer
    // is asked for afresh after a drop, because the column can go with its last card.
    KanbanCardList* loose() const {
        KanbanColumn* column = board()->looseColumn();
        return column ? column->list() : nullptr;
    }
    // The id must belong to one of the project's columns: the lookup result is used without a null
    // check, and column() gives null for an id it does not know.
    KanbanCardList* list(const std::string& columnId) const {
        return board()->column(columnId)->list();
    }
    // The actions logged since open(), oldest first. The log is read as having its newest record
    // at the front, so the new records are the first size - logStart ones and are walked
    // backwards. With 5 records and logStart 3, i yields 1 and then 0. The decrement sits in the
    // condition because the index is unsigned and could not go below zero to end the loop.
    std::vector<std::string> logged() const {
        const auto& log = *store.state().crashLog;
        std::vector<std::string> codes;
        for (std::size_t i = log.size() - logStart; i-- > 0;) {
            codes.push_back(log[i]->action);
        }
        return codes;
    }
    // The reference points into the store's current state, so look the entry up again after
    // anything that may replace it. A missing id throws, since there is no entry to refer to.
    const state::Entry& stored(const std::string& id) const {
        for (const auto& e : *store.state().entries) {
            if (e->id == id) {
                return *e;
            }
        }
        throw std::runtime_error("no entry " + id);
    }
    // Card rectangles are in the coordinates of the list's viewport; window coordinates are the
    // common ground for aiming from one list at another.
    QPointF inWindow(const KanbanCardList* list, QPointF at) const {
        return list->viewport()->mapTo(&window, at);
    }
    QPointF cardCentre(const KanbanCardList* list, int card) const {
        return inWindow(list, QRectF(list->cardRect(card)).center());
    }
    // Drags card `card` of `list` with the pointer so that its centre comes to `to` (window
    // coordinates), and lets go.
    void dragTo(KanbanCardList* list, int card, QPointF to) {
        for (auto* c : board()->columns()) {
            c->list()->knownCards(); // measured, so that what is aimed at is where it stands
        }
        // Events go to the viewport, whose coordinates the card rectangles use.
        QWidget* surface = list->viewport();
        const QPointF start = QRectF(list->cardRect(card)).center();
        // Source and target are subtracted in window coordinates, then the difference is added to
        // a viewport point. That holds because the two systems differ by an offset alone.
        const QPointF by = to - inWindow(list, start);
        mouse(surface, QEvent::MouseButtonPress, start, Qt::LeftButton);
        // Eight equal moves lead from the card's centre to the target, so the drag passes over
        // what lies between. A way of 80 pixels gives steps of 10, and i = 8 lands exactly on
        // `to`. The division is done on floating-point coordinates, so short ways are not rounded
        // down to nothing.
        for (int i = 1; i <= 8; ++i) {
            mouse(surface, QEvent::MouseMove, start + by * i / 8, Qt::LeftButton);
        }
        // Released exactly where the last move ended, so the drop acts on the target that move had
        // reached.
        mouse(surface, QEvent::MouseButtonRelease, start + by, Qt::NoButton);
    }

    // Declared before the window, hence destroyed after it: the view goes down with the window
    // while the store it refers to still exists.
    state::AppProvider store;
    QWidget window;
    ProjectsView* view = nullptr;
    // Length of the log at the end of open(); logged() skips that many of the oldest records.
    std::size_t logStart = 0;
    // One "open <id>" for each onSelectEntry call, in the order they came.
    QList<std::string> events;
};

// One view lives through all the cases while the entries under it change. The loose column has to
// appear for the second case and vanish again for the third, so the board is tested for updating
// as well as for its first build.
TEST_F(LooseColumnTest, LeadsTheBoardOnlyWhileTheProjectHasCardsInNoneOfItsColumns) {
    open({});
    struct Case {
        const char* name;
        state::EntryList extra;
        std::vector<std::string> loose; // none: the board shows the project's columns alone
    };
    const std::vector<Case> cases = {
        {"every card in a column", {}, {}},
        {"cards without a column, an empty one and a gone one, in store order",
         {test::card("stale", "Старый столбец", "p1", "gone"), unfiled("x", "Без места"),
          test::card("blank", "Пустой столбец", "p1", "")},
         {"stale", "x", "blank"}},
        {"archived, trashed or another project's cards without a column",
         {test::entry({.id = "arch", .title = "В архиве", .archived = true, .projectId = "p1"}),
          test::entry({.id = "del", .title = "В корзине", .deleted = true, .projectId = "p1"}),
          test::entry({.id = "other", .title = "Чужая", .projectId = "p2"})},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state::EntryList entries = test::sampleCards();
        entries.insert(entries.end(), c.extra.begin(), c.extra.end());
        // SetEntries gets the full list each time, sample cards included, so that no case inherits
        // the extras of the one before.
        store.dispatch(SetEntries{entries});
        const auto& columns = board()->columns();
        EXPECT_EQ(list("todo")->cardCount(), 3) << "the columns keep their own cards";
        EXPECT_EQ(store.state().projects->front()->columns, test::sampleProject()->columns)
            << "the loose column is never one of the project's";
        if (c.loose.empty()) {
            EXPECT_EQ(loose(), nullptr);
            // Four is the sample project's own column count; with the loose column in front it
            // becomes five. Both are asserted fatally because the lines after them index into the
            // list.
            ASSERT_EQ(columns.size(), 4u);
            EXPECT_EQ(columns[0]->title(), QStringLiteral("К выполнению"));
            continue;
        }
        ASSERT_NE(loose(), nullptr);
        ASSERT_EQ(columns.size(), 5u);
        KanbanColumn* first = columns[0];
        EXPECT_EQ(first, board()->looseColumn());
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(first->title(), QStringLiteral("Без столбца"));
        EXPECT_EQ(first->addButton(), nullptr);
        // Stronger than the missing add button: the loose column holds no button of any kind.
        EXPECT_EQ(first->findChildren<QAbstractButton*>().size(), 0);
        // An id that names no column, an absent id and an empty id all count as having no column,
        // and the three cards keep the order they have in the store.
        EXPECT_EQ(shown(first->list()), c.loose);
        // right() of a QRect is its last pixel inside, so this holds for columns that touch and
        // fails once they overlap.
        EXPECT_LT(first->geometry().right(), columns[1]->geometry().left());
        EXPECT_EQ(first->size(), columns[1]->size());
        // One of the loose cards really has "" as its column id, yet asking for "" must not lead
        // to the loose column; looseColumn() is the way to it.
        EXPECT_EQ(board()->column(""), nullptr) << "not found as a column of the project";
    }
}

TEST_F(LooseColumnTest, ItsCardsAreReachedOpenedAndNamedAsOthersAre) {
    open({unfiled("x", "Без места")});
    KanbanCardList* cards = loose();
    ASSERT_NE(cards, nullptr);
    EXPECT_EQ(cards->accessibleName(), QStringLiteral("Без столбца"));
    // Tab goes from the bar to the loose cards, then on to the first column's add button.
    view->barButton(QStringLiteral("Удалить"))->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), cards);
    // Arriving by Tab makes the first card current, so Enter has something to open at once.
    EXPECT_EQ(cards->currentIndex(), 0);
    key(Qt::Key_Enter);
    EXPECT_EQ(events, QList<std::string>{"open x"});
    key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), board()->column("todo")->addButton());

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(cards);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 1);
    QAccessibleInterface* card = list->child(0);
    EXPECT_EQ(card->text(QAccessible::Name), QStringLiteral("Без места"));
    // Just the start is compared, which leaves the rest of the description free to differ.
    EXPECT_TRUE(card->text(QAccessible::Description)
                    .startsWith(QStringLiteral("Перемещаемая карточка, столбец «Без столбца»")));
    // The accessible press must take the same route as Enter, ending in onSelectEntry with the
    // same id.
    card->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(events, (QList<std::string>{"open x", "open x"}));

    // A short press opens it too.
    const QPointF centre = QRectF(cards->cardRect(0)).center();
    // Press and release at one point with no move between them, which is what separates opening a
    // card from dragging it.
    mouse(cards->viewport(), QEvent::MouseButtonPress, centre, Qt::LeftButton);
    mouse(cards->viewport(), QEvent::MouseButtonRelease, centre, Qt::NoButton);
    EXPECT_EQ(events.size(), 3);
    // Opening a card three ways has left no record in the log.
    EXPECT_TRUE(logged().empty());
}

// Out by the pointer onto a card of "В работе" (before it) and into the empty "Готово"; the
// loose column goes with its last card. The board is wide enough for every column, so that it
// does not change size when the loose column comes or goes.
TEST_F(LooseColumnTest, ThePointerDragsItsCardsIntoColumns) {
    open({unfiled("x", "Без места"), test::card("y", "Из удалённого", "p1", "gone")}, 1800);
    BoardDrag* drag = board()->drag();
    // Six pixels above the centre of card "d" puts the dragged centre in its upper half, which
    // means "before it". That gives the order "x d e".
    dragTo(loose(), 0, cardCentre(list("doing"), 0) - QPointF(0, 6));
    // Ends the glide at once, so the second drag starts from rest.
    drag->finishSettling();
    EXPECT_EQ(stored("x").columnId, std::optional<std::string>("doing"));
    EXPECT_EQ(store.state().projects->front()->columns[1].order,
              std::optional<std::string>("x d e"));
    EXPECT_EQ(shown(list("doing")), (std::vector<std::string>{"x", "d", "e"}));
    ASSERT_NE(loose(), nullptr);
    EXPECT_EQ(shown(loose()), std::vector<std::string>{"y"});

    KanbanCardList* done = list("done");
    // "Готово" has no card to aim at, so the middle of its viewport is the target.
    dragTo(loose(), 0, inWindow(done, QRectF(done->viewport()->rect()).center()));
    // From here to the phase check nothing has ended the glide: the store, the log and the board
    // must already be up to date while the copy is still moving.
    EXPECT_EQ(stored("y").columnId, std::optional<std::string>("done"));
    EXPECT_EQ(logged(), (std::vector<std::string>{"MOVE_ENTRY", "MOVE_ENTRY"}));
    EXPECT_EQ(drag->announcements().back(),
              QStringLiteral("Карточка «Из удалённого» перемещена в столбец «Готово», "
                             "место 1 из 1"));
    EXPECT_EQ(loose(), nullptr);
    EXPECT_EQ(board()->columns().size(), 4u);
    EXPECT_FALSE(board()->columns().front()->isLoose());
    // The copy glides to where the card now stands, the column that went no longer counted.
    ASSERT_EQ(drag->phase(), BoardDrag::Phase::Settling);
    // Noted during the glide and compared after it. If the board still left room for the vanished
    // column, the card would shift between the two readings. The glide runs by itself here, with
    // two seconds as the limit.
    const QPointF home = board()->cardWindowRect("y").topLeft();
    EXPECT_TRUE(QTest::qWaitFor([&] { return drag->phase() == BoardDrag::Phase::Idle; }, 2000));
    EXPECT_EQ(board()->cardWindowRect("y").topLeft(), home);
    EXPECT_TRUE(events.isEmpty());
}

// Space, Right, then Space or Enter: the card goes before the first card of the first column.
// Once the last one is out the keyboard stays with it.
TEST_F(LooseColumnTest, TheKeyboardCarriesItsCardsIntoTheFirstColumn) {
    open({unfiled("x", "Без места"), unfiled("y", "Тоже без места")});
    BoardDrag* drag = board()->drag();
    // Two passes empty the loose column: Space drops "x" and then Return drops "y".
    for (const Qt::Key dropKey : {Qt::Key_Space, Qt::Key_Return}) {
        SCOPED_TRACE(dropKey == Qt::Key_Space ? "Space" : "Enter");
        ASSERT_NE(loose(), nullptr);
        loose()->setFocus(Qt::TabFocusReason);
        // Copied before the move, because after it card 0 of the loose column is another card or
        // the column is gone.
        const std::string id = loose()->card(0)->id;
        key(Qt::Key_Space);
        ASSERT_EQ(drag->phase(), BoardDrag::Phase::Dragging);
        key(Qt::Key_Right);
        // In the second pass the first card is "x", dropped there by the first one, so each
        // newcomer goes in front of the last.
        EXPECT_EQ(drag->overId().toStdString(), list("todo")->card(0)->id);
        key(dropKey);
        EXPECT_EQ(stored(id).columnId, std::optional<std::string>("todo"));
        EXPECT_EQ(list("todo")->card(0)->id, id);
        // Keyboard focus has moved with the card into its new list, and the card is the current
        // one there.
        EXPECT_EQ(QApplication::focusWidget(), list("todo"));
        EXPECT_EQ(list("todo")->card(list("todo")->currentIndex())->id, id);
        drag->finishSettling();
    }
    EXPECT_EQ(loose(), nullptr);
    EXPECT_EQ(logged(), (std::vector<std::string>{"MOVE_ENTRY", "MOVE_ENTRY"}));
    // "x" is put before "a b c", then "y" before that. The column now holds five cards, which is
    // the 5 in "место 1 из 5" below.
    EXPECT_EQ(store.state().projects->front()->columns[0].order,
              std::optional<std::string>("y x a b c"));
    // The last two announcements belong to the second pass: one for moving over the column, one
    // for the drop.
    EXPECT_EQ(drag->announcements().mid(drag->announcements().size() - 2),
              (QStringList{QStringLiteral("над столбцом «К выполнению», место 1 из 5"),
                           QStringLiteral("Карточка «Тоже без места» перемещена в столбец "
                                          "«К выполнению», место 1 из 5")}));
}

// Whatever lands on the loose column or one of its cards glides back, and nothing is written.
TEST_F(LooseColumnTest, NothingCanBeDroppedIntoIt) {
    struct Case {
        const char* name;
        // Takes the fixture as an argument and runs later, inside the loop. The table is built
        // before open(), when there is no board to look lists up on.
        std::function<void(LooseColumnTest&)> drop;
        QString title; // of the card that went back
    };
    const std::vector<Case> cases = {
        {"a column's card onto a loose card",
         [](LooseColumnTest& t) {
             t.dragTo(t.list("todo"), 1, t.cardCentre(t.loose(), 1) + QPointF(0, 5));
         },
         QStringLiteral("Шаблоны писем")},
        {"a column's card into the loose column below its cards",
         [](LooseColumnTest& t) {
             // Sixty pixels above the viewport's lower edge, clear of the two cards: empty space
             // in the column refuses a card just as its cards do.
             const QRect area = t.loose()->viewport()->rect();
             t.dragTo(t.list("doing"), 0,
                      t.inWindow(t.loose(), QPointF(area.center().x(), area.bottom() - 60)));
         },
         QStringLiteral("Подписка на события")},
        {"a loose card back onto itself",
         [](LooseColumnTest& t) {
             // A shift of 9 and 2 pixels is small but must count as a drag, since the case expects
             // a refusal and no opened entry.
             t.dragTo(t.loose(), 0, t.cardCentre(t.loose(), 0) + QPointF(9, 2));
         },
         QStringLiteral("Без места")},
        {"a loose card onto the other",
         [](LooseColumnTest& t) { t.dragTo(t.loose(), 0, t.cardCentre(t.loose(), 1)); },
         QStringLiteral("Без места")},
        {"a loose card lifted and put down by keys",
         [](LooseColumnTest& t) {
             t.loose()->setFocus(Qt::TabFocusReason);
             t.loose()->setCurrentIndex(1);
             // The first Space lifts the card and the second puts it down where it was, with no
             // arrow key between.
             key(Qt::Key_Space);
             key(Qt::Key_Space);
         },
         QStringLiteral("Тоже без места")},
        {"a column's card carried left onto the loose column by keys",
         [](LooseColumnTest& t) {
             t.list("todo")->setFocus(Qt::TabFocusReason);
             t.list("todo")->setCurrentIndex(0);
             key(Qt::Key_Space);
             key(Qt::Key_Left);
             // Moving left does reach the loose column and its first card; the refusal shows in
             // the announcement and in a place of -1, which stands for nowhere to drop.
             EXPECT_EQ(t.board()->drag()->overId(), QStringLiteral("x"));
             EXPECT_EQ(t.board()->drag()->announcements().back(),
                       QStringLiteral("над столбцом «Без столбца», сюда карточку не опустить"));
             EXPECT_EQ(t.board()->drag()->place(), -1);
             key(Qt::Key_Enter);
         },
         QStringLiteral("Очередь повторных отправок")},
    };
    open({unfiled("x", "Без места"), unfiled("y", "Тоже без места")});
    // A copy of the list, not a reference into the store, so it still shows the starting point
    // after each attempt.
    const state::EntryList before = *store.state().entries;
    BoardDrag* drag = board()->drag();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.drop(*this);
        EXPECT_EQ(drag->announcements().back(),
                  QStringLiteral("Карточка «%1» не перемещена: в столбец «Без столбца» карточку "
                                 "не опустить.")
                      .arg(c.title));
        EXPECT_EQ(drag->phase(), BoardDrag::Phase::Settling) << "the copy glides back";
        // The next case starts on the same board and needs the drag at rest.
        drag->finishSettling();
        // Counted from open(), so one stray record from an earlier case would fail the later ones
        // as well.
        EXPECT_TRUE(logged().empty());
        EXPECT_EQ(*store.state().entries, before);
        EXPECT_EQ(shown(loose()), (std::vector<std::string>{"x", "y"}));
        EXPECT_EQ(shown(list("todo")), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_TRUE(events.isEmpty()) << "a drag is not also a press";
    }
}

} // namespace
} // namespace quillary::ui
