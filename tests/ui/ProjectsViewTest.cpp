/*
 * Drives the projects view and its board with real pointer and key events and checks what comes
 * out: the store's entries, its log of actions, the messages spoken, and the callbacks for
 * opening, creating and toasts. One fixture puts the view over a store, so that a drop runs the
 * full way from the event through the drag to a changed entry. A second fixture holds the board
 * alone and records the moves it asks for with their order, which the first cannot show because a
 * move leaves the store's order as it is. A drag passes from pending to dragging to settling to
 * idle, and finishSettling() skips the glide where a test needs the board at rest.
 */
#include "ui/views/projects/ProjectsView.h"

#include "BoardFixtures.h"
#include "ui/dialogs/NewProjectDialog.h"
#include "ui/frame/Header.h"
#include "ui/frame/RootLayout.h"
#include "ui/theme/Button.h"
#include "ui/theme/Effects.h"
#include "ui/views/projects/BoardDrag.h"
#include "ui/views/projects/KanbanBoard.h"
#include "ui/views/projects/KanbanColumn.h"
#include "ui/widgets/EmptyState.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;
using test::key;
using test::mouse;

// The view in a real window over a real store holding the sample project with its cards; every
// opened entry, new-entry request and toast is written down.
class ProjectsViewTest : public ::testing::Test {
public:
    ProjectsViewTest() {
        // The clock reads the member at each call, so a test can tell a fresh updatedAt from the
        // one a sample card came with.
        store.env().now = [this] { return now; };
        // The project and its cards are in the store before the project is made active and before
        // the view is built, so the view's first picture is already the full board.
        store.dispatch(SetLoading{false});
        store.dispatch(SetView{"projects"});
        store.dispatch(SetProjects{{test::sampleProject()}});
        store.dispatch(SetEntries{test::sampleCards()});
        store.dispatch(SetActiveProject{"p1"});
        ProjectsView::Actions actions;
        actions.onSelectEntry = [this](const state::Entry& e) { events << "open " + e.id; };
        actions.onCreateEntry = [this](std::optional<std::string> date,
                                       std::optional<std::string> project,
                                       std::optional<std::string> column) {
            // Missing values are written as "-", so "create - p1 doing" means no date, project p1,
            // column doing.
            events << "create " + date.value_or("-") + " " + project.value_or("-") + " " +
                          column.value_or("-");
        };
        actions.showToast = [this](const QString& message, const QString& type) {
            events << type.toStdString() + ": " + message.toStdString();
        };
        // Owned by the window through Qt's parent link, hence the raw pointer and no delete.
        view = new ProjectsView(store, std::move(actions), &window);
        window.resize(1400, 900);
        view->setGeometry(window.rect());
        window.show();
        window.activateWindow();
        // The keyboard tests need an active window, since key events go to the widget that has the
        // focus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // Marks where the log stands after the preparation, so that logged() reports only what the
        // test itself causes.
        logStart = store.state().crashLog->size();
    }

    KanbanCardList* list(int column) const {
        return view->board()->columns()[static_cast<std::size_t>(column)]->list();
    }
    // The actions logged since the view opened, oldest first.
    std::vector<std::string> logged() const {
        const auto& log = *store.state().crashLog;
        std::vector<std::string> codes;
        // The log keeps its newest action first, so what was added since logStart stands at the
        // front. With 2 actions before and 5 now, i runs 2, 1, 0, which turns them oldest first.
        for (std::size_t i = log.size() - logStart; i-- > 0;) {
            codes.push_back(log[i]->action);
        }
        return codes;
    }
    const state::Entry& stored(const std::string& id) const {
        for (const auto& e : *store.state().entries) {
            if (e->id == id) {
                return *e;
            }
        }
        // Throws instead of returning a stand-by entry: gtest reports the exception as a failure
        // of the test, and a misspelt id cannot pass unnoticed.
        throw std::runtime_error("no entry " + id);
    }
    // The centre of a card, in its list's viewport.
    QPointF centreOf(int column, int card) const {
        return QRectF(list(column)->cardRect(card)).center();
    }
    // Presses card `card` of column `column` and moves the pointer by `by` in steps.
    void pressAndMove(int column, int card, QPointF by, int steps = 4) {
        // Every move goes to the viewport where the press happened, even once the pointer is over
        // another column, as Qt does while a button is held.
        QWidget* surface = list(column)->viewport();
        const QPointF start = centreOf(column, card);
        mouse(surface, QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (int i = 1; i <= steps; ++i) {
            // The steps are equal parts of the way: (0, 6) in 4 steps passes 1.5, 3, 4.5 and 6 px,
            // so the threshold for a drag is crossed on the way and not in one jump.
            mouse(surface, QEvent::MouseMove, start + by * i / steps, Qt::LeftButton);
        }
    }
    // Takes the same card and offset as pressAndMove, so that the button comes up at the point
    // where the last move ended.
    void release(int column, int card, QPointF by) {
        mouse(list(column)->viewport(), QEvent::MouseButtonRelease, centreOf(column, card) + by,
              Qt::NoButton);
    }
    // From card (column, card) to the centre of card (toColumn, toCard).
    QPointF offsetTo(int column, int card, int toColumn, int toCard) const {
        // The two viewports have different origins, so both centres are taken to window
        // coordinates first. The difference is a plain distance and can be used in either
        // viewport.
        const QPointF from = list(column)->viewport()->mapTo(&window, centreOf(column, card));
        const QPointF to = list(toColumn)->viewport()->mapTo(&window, centreOf(toColumn, toCard));
        return to - from;
    }

    std::vector<std::string> ids() const { return test::ids(*store.state().entries); }
    // What the board's spot for spoken messages says now. It stands beside the board, where
    // assistive technology can see it.
    QString spoken() const {
        // Searched by accessible description, because the message itself is the widget's
        // accessible name and changes. Gives an empty string if the spot is not there.
        for (auto* w : view->findChildren<QWidget*>()) {
            if (w->accessibleDescription() == QStringLiteral("Сообщения о перемещении карточек")) {
                return w->accessibleName();
            }
        }
        return {};
    }

    // Declared before the window, so it is destroyed after the window and the view inside it,
    // which work on this store.
    state::AppProvider store;
    std::string now = "2026-12-15T09:00:00.000Z";
    QWidget window;
    ProjectsView* view = nullptr;
    std::size_t logStart = 0;
    QList<std::string> events;
};

TEST_F(ProjectsViewTest, ShowsTheProjectsColumnsWithTheirCardsInStoreOrder) {
    ASSERT_EQ(view->showing(), QStringLiteral("board"));
    const auto& columns = view->board()->columns();
    ASSERT_EQ(columns.size(), 4u);
    EXPECT_EQ(columns[0]->title(), QStringLiteral("К выполнению"));
    EXPECT_EQ(columns[0]->width(), 288);
    std::vector<std::vector<std::string>> shown;
    for (auto* c : columns) {
        std::vector<std::string> cards;
        for (int i = 0; i < c->list()->cardCount(); ++i) {
            cards.push_back(c->list()->card(i)->id);
        }
        shown.push_back(cards);
    }
    EXPECT_EQ(shown,
              (std::vector<std::vector<std::string>>{{"a", "b", "c"}, {"d", "e"}, {"f"}, {}}));
    // Each column fills the board's height, 16 px in.
    EXPECT_EQ(columns[0]->height(), view->board()->viewport()->height() - 32);

    // Archived or trashed entries stand nowhere; those in no column of the project lead the
    // board in a column of their own.
    state::EntryList more = test::sampleCards();
    // One card names no column, the next a column the project does not have; both count as loose.
    more.push_back(test::card("loose", "Без столбца", "p1", ""));
    more.push_back(test::card("stale", "Старый столбец", "p1", "gone"));
    more.push_back(test::entry({.id = "arch",
                                .title = "В архиве",
                                .archived = true,
                                .projectId = "p1",
                                .columnId = "todo"}));
    store.dispatch(SetEntries{more});
    EXPECT_EQ(view->board()->column("todo")->list()->cardCount(), 3);
    ASSERT_NE(view->board()->looseColumn(), nullptr);
    EXPECT_EQ(view->board()->looseColumn()->list()->cardCount(), 2);
    // Six sample cards and three added make nine; the archived one is left out.
    EXPECT_EQ(ProjectsView::boardEntries(more, "p1").size(), 8u);
}

TEST_F(ProjectsViewTest, APressThatStaysWithinFivePixelsOpensTheEntry) {
    // 3 and 4 px make a distance of exactly 5, the largest that still counts as a press. At the
    // end the drag is pending: begun, but nothing lifted yet.
    pressAndMove(0, 1, QPointF(3, 4)); // exactly 5 px away
    EXPECT_EQ(view->board()->drag()->phase(), BoardDrag::Phase::Pending);
    release(0, 1, QPointF(3, 4));
    EXPECT_EQ(events, QList<std::string>{"open b"});
    EXPECT_TRUE(logged().empty());

    events.clear();
    // Only the last of the four steps, at 6 px, is beyond the limit, and that is enough to lift
    // the card.
    pressAndMove(0, 1, QPointF(0, 6));
    EXPECT_EQ(view->board()->drag()->phase(), BoardDrag::Phase::Dragging);
    EXPECT_EQ(view->board()->drag()->draggedId(), QStringLiteral("b"));
    EXPECT_TRUE(view->board()->drag()->copy()->isVisible());
    release(0, 1, QPointF(0, 6));
    EXPECT_TRUE(events.isEmpty()) << "a drag is not also a press";
    EXPECT_TRUE(logged().empty()) << "put down where it was taken";
}

TEST_F(ProjectsViewTest, ADropOnAnotherColumnsCardMovesTheCardBeforeIt) {
    // Taken before the drag to show that a drop on a card changes the column only, not the place
    // in the store's list.
    const auto before = ids();
    // The last card of the store, dropped on the upper half of the first card of "В работе".
    const QPointF by = offsetTo(2, 0, 1, 0) - QPointF(0, 5);
    // The aim is 5 px above the centre of "d", so the copy's centre lies in the upper half and the
    // card goes before it: place 1 of the column's now 3 cards.
    pressAndMove(2, 0, by, 8);
    EXPECT_EQ(view->board()->drag()->overId(), QStringLiteral("d"));
    release(2, 0, by);
    EXPECT_EQ(stored("f").columnId, std::optional<std::string>("doing"));
    EXPECT_EQ(stored("f").projectId, std::optional<std::string>("p1"));
    EXPECT_EQ(stored("f").updatedAt, now);
    EXPECT_EQ(ids(), before) << "a move never reorders the store";
    EXPECT_EQ(list(1)->cardCount(), 3);
    EXPECT_EQ(list(2)->cardCount(), 0);
    // One action for the whole drag, however many cards the pointer passed on the way.
    EXPECT_EQ(logged(), std::vector<std::string>{"MOVE_ENTRY"});
    EXPECT_EQ(view->board()->drag()->announcements().back(),
              QStringLiteral("Карточка «Ревью схемы базы» перемещена в столбец «В работе», "
                             "место 1 из 3"));

    // The copy glides to the card's new place, which stays empty until it arrives.
    BoardDrag* drag = view->board()->drag();
    // The store already holds the move at this point; settling is only the picture catching up
    // with it.
    EXPECT_EQ(drag->phase(), BoardDrag::Phase::Settling);
    EXPECT_TRUE(QTest::qWaitFor([&] { return drag->phase() == BoardDrag::Phase::Idle; }, 2000));
    EXPECT_FALSE(drag->copy()->isVisible());
}

TEST_F(ProjectsViewTest, PuttingACardDownWhereItWasTakenWritesNothing) {
    BoardDrag* drag = view->board()->drag();
    // Onto itself with the pointer.
    pressAndMove(0, 0, QPointF(7, 0));
    // 7 px are enough to drag but not to leave the card's own place, so the drag is over the card
    // itself.
    EXPECT_EQ(drag->overId(), QStringLiteral("a"));
    release(0, 0, QPointF(7, 0));
    // Ends the glide at once, so that the next lift starts from an idle drag.
    drag->finishSettling();
    // Lifted and put down with the keyboard, at once or after going down and back up.
    list(0)->setFocus(Qt::TabFocusReason);
    list(0)->setCurrentIndex(0);
    // The first Space lifts the card, the second puts it down where it still is.
    key(Qt::Key_Space);
    key(Qt::Key_Space);
    drag->finishSettling();
    key(Qt::Key_Space);
    key(Qt::Key_Down);
    EXPECT_EQ(drag->overId(), QStringLiteral("b"));
    key(Qt::Key_Up);
    EXPECT_EQ(drag->overId(), QStringLiteral("a"));
    key(Qt::Key_Return);
    drag->finishSettling();
    EXPECT_TRUE(logged().empty());
    // An unchanged updatedAt shows that the entry was not even rewritten with the same column.
    EXPECT_EQ(stored("a").updatedAt, test::sampleCards().front()->updatedAt);
    EXPECT_EQ(drag->announcements().back(),
              QStringLiteral("Карточка «Очередь повторных отправок» осталась в столбце "
                             "«К выполнению», место 1 из 3"));
    EXPECT_TRUE(events.isEmpty());

    // Onto its own column's empty lower part: it goes to the end.
    const QPointF down(0, list(0)->viewport()->height() - centreOf(0, 0).y() - 20);
    // The pointer ends 20 px above the bottom of the viewport, below the last card of the column.
    pressAndMove(0, 0, down, 6);
    // Places count from 0 here and from 1 in the spoken text: place 2 is the "место 3 из 3"
    // announced below.
    EXPECT_EQ(drag->place(), 2);
    EXPECT_EQ(list(0)->arrangedOver(), 2) << "the gap opens where the card will go";
    release(0, 0, down);
    EXPECT_EQ(stored("a").updatedAt, now);
    EXPECT_EQ(logged(), std::vector<std::string>{"MOVE_ENTRY"});
    EXPECT_EQ(drag->announcements().back(),
              QStringLiteral("Карточка «Очередь повторных отправок» перемещена в столбец "
                             "«К выполнению», место 3 из 3"));
}

TEST_F(ProjectsViewTest, ACardDroppedIntoAnEmptyColumnLandsThere) {
    BoardDrag* drag = view->board()->drag();
    // With the pointer: "Подписка на события" carried level to the top of the empty "Готово",
    // where the card of "На проверке" beside it is nearer than the tall column's centre.
    const QPointF from = list(1)->viewport()->mapTo(&window, centreOf(1, 0));
    const QPointF to(list(3)->viewport()->mapTo(&window, list(3)->viewport()->rect().center()).x(),
                     from.y());
    // The target takes its x from the middle of the empty column and its y from the card's
    // starting point, so the card is carried straight sideways.
    pressAndMove(1, 0, to - from, 8);
    // An empty column has no card to be over, so the column's own id is reported.
    EXPECT_EQ(drag->overId(), QStringLiteral("done"));
    release(1, 0, to - from);
    drag->finishSettling();
    EXPECT_EQ(stored("d").columnId, std::optional<std::string>("done"));
    EXPECT_EQ(drag->announcements().back(),
              QStringLiteral("Карточка «Подписка на события» перемещена в столбец «Готово», "
                             "место 1 из 1"));

    // With the keyboard: Space, Right onto the empty column, Space.
    store.dispatch(SetEntries{test::sampleCards()});
    // The messages of the pointer drag stay in the list; this count lets the check at the end look
    // only at those of the keyboard drag.
    const auto said = drag->announcements().size();
    list(2)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    const QString lifted = QStringLiteral(
        "Карточка «Ревью схемы базы» поднята. Стрелки — переместить, Пробел или Enter — "
        "опустить, Escape — отменить.");
    EXPECT_EQ(spoken(), lifted) << "the pick-up message is not overwritten at once";
    key(Qt::Key_Right);
    EXPECT_EQ(drag->overId(), QStringLiteral("done"));
    key(Qt::Key_Space);
    EXPECT_EQ(stored("f").columnId, std::optional<std::string>("done"));
    // One move from each half of the test. Filling the store again in between adds nothing to the
    // log.
    EXPECT_EQ(logged(), (std::vector<std::string>{"MOVE_ENTRY", "MOVE_ENTRY"}));
    // Exactly three messages: lifted, over the new place, put down. A repeated message for the
    // starting place would fail here.
    EXPECT_EQ(drag->announcements().mid(static_cast<qsizetype>(said)),
              (QStringList{lifted, QStringLiteral("над столбцом «Готово», место 1 из 1"),
                           QStringLiteral("Карточка «Ревью схемы базы» перемещена в столбец "
                                          "«Готово», место 1 из 1")}));
}

TEST_F(ProjectsViewTest, TheOwnColumnMakesRoomWhileOtherColumnsStayPut) {
    // Taken at rest, as the measure for where the cards stand once the column has made room.
    const QRect third = list(0)->cardRect(2);
    const QRect firstOther = list(1)->cardRect(0);
    // The card glows under the pointer; once lifted, the dimmed card left behind does not.
    mouse(list(0)->viewport(), QEvent::MouseMove, centreOf(0, 0), Qt::NoButton);
    // The glow fades in, so the test waits until it is visible; otherwise the check for zero after
    // the lift would prove nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list(0)->cardLook(0).glowBlur > 0; }, 1000));
    const QPointF by = offsetTo(0, 0, 0, 2);
    pressAndMove(0, 0, by, 8);
    ASSERT_EQ(view->board()->drag()->overId(), QStringLiteral("c"));
    EXPECT_EQ(list(0)->cardLook(0).glowBlur, 0);
    EXPECT_EQ(list(0)->cardLook(0).border, theme::kanbanCard().border);
    EXPECT_EQ(list(0)->arrangedOver(), 2);
    // The cards slide to their new places, and shownRect is where they are painted at the moment;
    // it is compared only when they have stopped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list(0)->sliding(); }, 1000));
    // The dimmed card takes the place of the last one, the others move up by its room.
    EXPECT_EQ(list(0)->shownRect(0).bottom(), third.bottom());
    // "c" moves up by the height of the lifted card "a" plus one gap, which is the room "a" leaves
    // at the top.
    EXPECT_EQ(list(0)->shownRect(2).top(),
              third.top() - list(0)->cardRect(0).height() - KanbanCardList::kGap);
    EXPECT_EQ(list(1)->shownRect(0), firstOther);
    // Only a picture: the store order is unchanged after the drop.
    const auto before = ids();
    release(0, 0, by);
    EXPECT_EQ(ids(), before);
    // After the drop the painted place and the resting place are the same again: nothing of the
    // temporary arrangement remains.
    EXPECT_EQ(list(0)->shownRect(1), list(0)->cardRect(1));
}

TEST_F(ProjectsViewTest, TheKeyboardCarriesACardToTheColumnOnItsRight) {
    // Starts from the last stop before the board, so that the two Tabs also check the order in
    // which the focus travels.
    view->barButton(QStringLiteral("Удалить"))->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Tab); // the first column's add button
    key(Qt::Key_Tab); // its cards
    ASSERT_EQ(QApplication::focusWidget(), list(0));
    EXPECT_EQ(list(0)->currentIndex(), 0);
    BoardDrag* drag = view->board()->drag();
    // Enter opens the card as a click does; Space lifts it.
    key(Qt::Key_Enter);
    EXPECT_EQ(events, QList<std::string>{"open a"});
    // Enter on a resting card must not lift it, although during a drag the Return key puts the
    // card down.
    EXPECT_EQ(drag->phase(), BoardDrag::Phase::Idle);
    key(Qt::Key_Space);
    ASSERT_EQ(drag->phase(), BoardDrag::Phase::Dragging);
    EXPECT_TRUE(drag->byKeyboard());
    key(Qt::Key_Right);
    // "d" is the first card of the column to the right, level with "a", so the drop goes before
    // it.
    EXPECT_EQ(drag->overId(), QStringLiteral("d"));
    key(Qt::Key_Return);
    EXPECT_EQ(stored("a").columnId, std::optional<std::string>("doing"));
    EXPECT_EQ(logged(), std::vector<std::string>{"MOVE_ENTRY"});
    // The keyboard stays with the card in its new column.
    EXPECT_EQ(QApplication::focusWidget(), list(1));
    // The list is rebuilt by the move, so the current index has to follow the card by its id, not
    // by its old number.
    EXPECT_EQ(list(1)->card(list(1)->currentIndex())->id, "a");

    EXPECT_EQ(
        drag->announcements(),
        (QStringList{QStringLiteral("Карточка «Очередь повторных отправок» поднята. Стрелки — "
                                    "переместить, Пробел или Enter — опустить, Escape — "
                                    "отменить."),
                     QStringLiteral("над столбцом «В работе», место 1 из 3"),
                     QStringLiteral("Карточка «Очередь повторных отправок» перемещена в "
                                    "столбец «В работе», место 1 из 3")}));
}

TEST_F(ProjectsViewTest, KeyboardStepsFollowTheArrowsAndTabDrops) {
    list(1)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    BoardDrag* drag = view->board()->drag();
    ASSERT_EQ(drag->draggedId(), QStringLiteral("d"));
    key(Qt::Key_Down); // the next card of its own column: bottom edges meet
    EXPECT_EQ(drag->overId(), QStringLiteral("e"));
    // The copy is placed in window coordinates, the card in those of its viewport, so the card's
    // rectangle is moved by the viewport's origin before the bottoms are compared.
    EXPECT_EQ(drag->copyRect().bottom(),
              QRectF(list(1)->cardRect(1))
                  .translated(list(1)->viewport()->mapTo(&window, QPoint()))
                  .bottom());
    key(Qt::Key_Left);
    // An index of -1 stands for the column itself rather than one of its cards; the drop place
    // still has to name the column's id.
    EXPECT_EQ(view->board()->dropPlace({view->board()->columns()[0], -1})->second, "todo");
    key(Qt::Key_Up);
    // Tab drops the card like Space or Enter, instead of moving the focus away and leaving the
    // card in the air.
    key(Qt::Key_Tab);
    EXPECT_EQ(stored("d").columnId, std::optional<std::string>("todo"));
}

TEST_F(ProjectsViewTest, EscapeAResizeOrHidingTheWindowPutTheCardBack) {
    struct Case {
        const char* name;
        // Receives the fixture as a parameter, since the table is filled with lambdas that capture
        // nothing.
        std::function<void(ProjectsViewTest&)> interrupt;
        bool keyboard;
    };
    const std::vector<Case> cases = {
        {"Escape during a pointer drag", [](ProjectsViewTest&) { key(Qt::Key_Escape); }, false},
        {"Escape during a keyboard drag", [](ProjectsViewTest&) { key(Qt::Key_Escape); }, true},
        {"a resize", [](ProjectsViewTest& t) { t.window.resize(1300, 900); }, false},
        {"the window hidden", [](ProjectsViewTest& t) { t.window.hide(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The passes share one window, so each makes sure it is shown and active before it sends
        // events.
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // Measured before the drag begins, while "b" and "d" still stand at their resting places.
        const QPointF by = offsetTo(0, 1, 1, 0);
        if (c.keyboard) {
            list(0)->setFocus(Qt::TabFocusReason);
            list(0)->setCurrentIndex(1);
            key(Qt::Key_Space);
            key(Qt::Key_Right);
        } else {
            pressAndMove(0, 1, by);
        }
        ASSERT_EQ(view->board()->drag()->phase(), BoardDrag::Phase::Dragging);
        c.interrupt(*this);
        // Not dragging may mean settling or idle: the copy is allowed to glide back.
        EXPECT_NE(view->board()->drag()->phase(), BoardDrag::Phase::Dragging);
        // After a cancelled pointer drag the button is still down in the user's hand. Its release
        // arrives later and must neither drop the card nor count as a press.
        if (!c.keyboard) {
            release(0, 1, by);
        }
        view->board()->drag()->finishSettling();
        EXPECT_TRUE(logged().empty());
        EXPECT_TRUE(events.isEmpty()) << "the release after a cancel opens nothing";
        // "b" is still in its first column, though both ways of dragging had carried it towards
        // the next.
        EXPECT_EQ(stored("b").columnId, std::optional<std::string>("todo"));
        EXPECT_TRUE(view->board()->drag()->announcements().back().endsWith(
            QStringLiteral("перемещение отменено.")));
    }
}

TEST_F(ProjectsViewTest, CardsAndControlsSpeakToAssistiveTechnology) {
    QAccessibleInterface* cards = QAccessible::queryAccessibleInterface(list(0));
    ASSERT_NE(cards, nullptr);
    // One child for each card of the first column, "a", "b" and "c"; the cards are not widgets of
    // their own, so the list has to describe them.
    EXPECT_EQ(cards->childCount(), 3);
    QAccessibleInterface* first = cards->child(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->role(), QAccessible::Button);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Очередь повторных отправок"));
    EXPECT_TRUE(first->text(QAccessible::Description).startsWith(QStringLiteral("Перемещаемая")));
    // The press action has to lead to the same callback as a click, so that a card can be opened
    // without a pointer.
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(events, QList<std::string>{"open a"});

    QAbstractButton* add = view->board()->columns()[1]->addButton();
    EXPECT_EQ(add->accessibleName(), QStringLiteral("Добавить запись в «В работе»"));
    EXPECT_EQ(add->toolTip(), QStringLiteral("Добавить запись"));
    QTest::mouseClick(add, Qt::LeftButton);
    // A card added from a column brings its project and column along, but no date.
    EXPECT_EQ(events.back(), "create - p1 doing");
}

TEST_F(ProjectsViewTest, DeletingIsRefusedOnlyForPinnedColumnsOrPinnedLiveEntries) {
    struct Case {
        const char* name;
        // The columns given to "p1" in this case; "p2" keeps one plain column throughout.
        std::vector<state::Column> columns;
        state::EntryList entries;
        bool refused;
    };
    const auto plain = test::column("todo", "К выполнению", "#3b82f6");
    const auto pinnedColumn = test::column("todo", "К выполнению", "#3b82f6", true);
    const std::vector<Case> cases = {
        {"a pinned column", {pinnedColumn}, {}, true},
        {"a pinned live entry", {plain}, {test::card("x", "X", "p1", "todo", {}, true)}, true},
        {"a pinned entry without a column",
         {plain},
         {test::card("x", "X", "p1", "", {}, true)},
         true},
        {"the only pinned entry archived",
         {plain},
         {test::entry({.id = "x",
                       .title = "X",
                       .pinned = true,
                       .archived = true,
                       .projectId = "p1",
                       .columnId = "todo"})},
         false},
        {"a pinned entry of another project",
         {plain},
         {test::card("x", "X", "p2", "todo", {}, true)},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // Set anew for each case, because an accepted deletion leaves the first project marked as
        // deleted and nothing active.
        store.dispatch(SetProjects{
            {test::project("p1", "Сервис", c.columns), test::project("p2", "Другой", {plain})}});
        store.dispatch(SetEntries{c.entries});
        store.dispatch(SetActiveProject{"p1"});
        QTest::mouseClick(view->barButton(QStringLiteral("Удалить")), Qt::LeftButton);
        if (c.refused) {
            EXPECT_EQ(events,
                      QList<std::string>{"warn: Нельзя удалить проект с закреплённым содержимым."});
            EXPECT_EQ(view->showing(), QStringLiteral("board"));
        } else {
            EXPECT_TRUE(events.isEmpty());
            // The project stays in the store and is only marked. With "p2" still there the view
            // offers a choice instead of saying that there are no projects.
            EXPECT_TRUE(store.state().projects->front()->deleted);
            EXPECT_EQ(view->showing(), QStringLiteral("choose"));
        }
    }
}

TEST_F(ProjectsViewTest, ArchivingLeavesTheEmptyStates) {
    // The sample project is the only one, so archiving it leaves nothing to choose from and the
    // view shows "none", not "choose".
    QTest::mouseClick(view->barButton(QStringLiteral("В архив")), Qt::LeftButton);
    EXPECT_TRUE(store.state().projects->front()->archived);
    EXPECT_FALSE(store.state().activeProjectId.has_value());
    EXPECT_EQ(view->showing(), QStringLiteral("none"));
    EXPECT_EQ(view->noProjects()->title(), QStringLiteral("Проектов пока нет"));

    // Two live projects but none active: the view asks for a choice and does not open the first by
    // itself.
    store.dispatch(SetProjects{{test::sampleProject(), test::project("p2", "Пустой", {})}});
    EXPECT_EQ(view->showing(), QStringLiteral("choose"));
    EXPECT_EQ(view->chooseProject()->title(), QStringLiteral("Выберите проект"));

    // A project without columns shows an empty board.
    store.dispatch(SetActiveProject{"p2"});
    EXPECT_EQ(view->showing(), QStringLiteral("board"));
    EXPECT_TRUE(view->board()->columns().empty());
}

TEST_F(ProjectsViewTest, TheColumnManagerStaysWithItsProjectUntilTheViewIsLeft) {
    store.dispatch(SetProjects{{test::sampleProject(), test::project("p2", "Другой", {})}});
    auto* columns = view->barButton(QStringLiteral("Столбцы"));
    QTest::mouseClick(columns, Qt::LeftButton);
    EXPECT_TRUE(view->columnManagerShown());
    // The open manager belongs to "p1": it is hidden while "p2" is shown and comes back with "p1",
    // without another click.
    store.dispatch(SetActiveProject{"p2"});
    EXPECT_FALSE(view->columnManagerShown());
    store.dispatch(SetActiveProject{"p1"});
    EXPECT_TRUE(view->columnManagerShown());
    QTest::mouseClick(columns, Qt::LeftButton);
    EXPECT_FALSE(view->columnManagerShown());
    // Opened once more, so that the check below shows leaving the view closes it, and not the
    // click before.
    QTest::mouseClick(columns, Qt::LeftButton);

    store.dispatch(SetView{"entries"});
    store.dispatch(SetView{"projects"});
    EXPECT_FALSE(view->columnManagerShown());
}

// A long column of cards shorter or taller than a card is guessed to be before it is measured.
state::EntryList longColumn(int count, bool tall) {
    state::EntryList cards;
    for (int i = 0; i < count; ++i) {
        // Ids and titles carry the index, so a test can work out the id expected at a place: index
        // 107 is "k107".
        cards.push_back(
            test::card("k" + std::to_string(i), "Карточка " + std::to_string(i), "p1", "todo",
                       tall ? std::vector<std::string>{"backend", "frontend", "devops"}
                            : std::vector<std::string>{},
                       false,
                       tall ? "<p>Две строки текста под заголовком, чтобы карточка вышла выше "
                              "обычного.</p>"
                            : ""));
    }
    return cards;
}

TEST_F(ProjectsViewTest, InALongColumnTheKeyboardAndTheCarriedCopyStayOnTheirCards) {
    for (const bool tall : {false, true}) {
        SCOPED_TRACE(tall ? "taller cards" : "shorter cards");
        store.dispatch(SetEntries{longColumn(120, tall)});
        KanbanCardList* cards = list(0);
        cards->setFocus(Qt::TabFocusReason);
        // Jumps over more than a hundred cards that may not have been measured yet; the last one
        // must still end up wholly inside the viewport.
        key(Qt::Key_End);
        EXPECT_TRUE(cards->viewport()->rect().contains(cards->cardRect(119)));
        key(Qt::Key_Space);
        BoardDrag* drag = view->board()->drag();
        ASSERT_EQ(drag->phase(), BoardDrag::Phase::Dragging);
        // Scrolling the list carries the copy with its card, pixel for pixel.
        const qreal before = drag->copyRect().top();
        // One pixel less on the scroll bar moves the content down by one, so the copy's top has to
        // grow by exactly 1.
        cards->verticalScrollBar()->setValue(cards->verticalScrollBar()->value() - 1);
        EXPECT_EQ(drag->copyRect().top() - before, 1.0);
        for (int step = 1; step <= 12; ++step) {
            key(Qt::Key_Up);
            // The list glides to show the new place.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] {
                    // The glide is an animation kept as a child of the scroll bar while it runs;
                    // when it can no longer be found, the list has come to rest.
                    return !cards->verticalScrollBar()->findChild<QPropertyAnimation*>(
                        QStringLiteral("glide"));
                },
                2000));
            // From card 119, step 1 is over "k118" and step 12 over "k107".
            EXPECT_EQ(drag->overId().toStdString(), "k" + std::to_string(119 - step));
            // Checked on every step, so an error in the guessed heights cannot add up unseen. Half
            // a pixel is allowed for rounding.
            EXPECT_NEAR(drag->copyRect().top(),
                        view->board()->cardWindowRect(drag->overId().toStdString()).top(), 0.5);
        }
        // Cancels the drag, so the pass with the taller cards starts from an idle board.
        key(Qt::Key_Escape);
        drag->finishSettling();
    }
}

TEST_F(ProjectsViewTest, SwitchingProjectsDuringAKeyboardDragKeepsTheKeyboardOnTheBoard) {
    store.dispatch(
        SetProjects{{test::sampleProject(),
                     test::project("p2", "Другой", {test::column("x", "Икс", "#3b82f6")})}});
    list(0)->setFocus(Qt::TabFocusReason);
    key(Qt::Key_Space);
    key(Qt::Key_Right);
    // Changes the board while a card is in the air: its column is no longer shown, so the drag has
    // to end without a move.
    store.dispatch(SetActiveProject{"p2"});
    view->board()->drag()->finishSettling();
    EXPECT_EQ(view->board()->drag()->phase(), BoardDrag::Phase::Idle);
    EXPECT_TRUE(logged().empty());
    // The focus must not be lost with the old columns. list(0) now belongs to the other project,
    // as the title below shows.
    EXPECT_EQ(QApplication::focusWidget(), list(0));
    EXPECT_EQ(view->board()->columns()[0]->title(), QStringLiteral("Икс"));
}

TEST_F(ProjectsViewTest, TheArrowsReachCardsJustBeyondTheVisiblePart) {
    store.dispatch(SetEntries{longColumn(40, false)});
    KanbanCardList* cards = list(0);
    cards->setFocus(Qt::TabFocusReason);
    // Goes down until the list scrolls for the first time, so that the next card lies just below
    // the visible part. The second condition stops the loop at the last card if it never scrolls.
    while (cards->verticalScrollBar()->value() == 0 && cards->currentIndex() < 39) {
        key(Qt::Key_Down);
    }
    const int at = cards->currentIndex();
    key(Qt::Key_Space);
    key(Qt::Key_Down);
    // The lifted card is still at index at, so one step down must reach the card right after it,
    // visible or not.
    EXPECT_EQ(view->board()->drag()->overId().toStdString(), "k" + std::to_string(at + 1));
    key(Qt::Key_Escape);
}

// The board alone in a window, writing down each move it asks for with the order it passes.
class KanbanBoardDropTest : public ::testing::Test {
public:
    struct Move {
        std::string entryId;
        std::string columnId;
        std::vector<std::string> order;
        // Lets the test compare whole lists of moves, so a move too many fails as well as a wrong
        // one.
        bool operator==(const Move&) const = default;
    };

    KanbanBoardDropTest() {
        KanbanBoard::Actions actions;
        // Only writes the move down and changes nothing, so the board keeps its cards and the test
        // sees exactly the order asked for. The second argument is not recorded.
        actions.onMoveEntry = [this](const std::string& entryId, const std::string&,
                                     const std::string& columnId, std::vector<std::string> order) {
            moves.push_back({entryId, columnId, std::move(order)});
        };
        board = new KanbanBoard(std::move(actions), &window);
        window.resize(1000, 900);
        board->setGeometry(window.rect());
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Five cards in "К выполнению", one in "В работе".
    void fill() {
        state::EntryList cards;
        for (int i = 0; i < 5; ++i) {
            cards.push_back(
                test::card("t" + std::to_string(i), "Задача " + std::to_string(i), "p1", "todo"));
        }
        cards.push_back(test::card("x", "Перенос", "p1", "doing"));
        board->setBoard(test::sampleProject(), cards);
        // Measured now, so that the places aimed at are where the cards stand.
        for (auto* c : board->columns()) {
            // Called for its effect: without it, the cards' heights could still be estimates and a
            // point aimed at could lie in another card.
            c->list()->knownCards();
        }
        // What earlier cases recorded must not count for the next one.
        moves.clear();
    }
    KanbanCardList* list(int column) const { return board->columns()[column]->list(); }
    QPointF inWindow(int column, QPointF at) const {
        return list(column)->viewport()->mapTo(&window, at);
    }
    // Drags card `card` of column `column` so that its centre comes to `to` (window
    // coordinates), and lets go.
    void dragTo(int column, int card, QPointF to) {
        QWidget* surface = list(column)->viewport();
        const QPointF start = QRectF(list(column)->cardRect(card)).center();
        // The target is given in the window and the start in the viewport, so the start is
        // converted before subtracting; the result is a distance that fits both.
        const QPointF by = to - inWindow(column, start);
        mouse(surface, QEvent::MouseButtonPress, start, Qt::LeftButton);
        for (int i = 1; i <= 8; ++i) {
            mouse(surface, QEvent::MouseMove, start + by * i / 8, Qt::LeftButton);
        }
        mouse(surface, QEvent::MouseButtonRelease, start + by, Qt::NoButton);
        // Skips the glide, so that the next case does not begin while the copy is still on its
        // way.
        board->drag()->finishSettling();
    }

    QWidget window;
    KanbanBoard* board = nullptr;
    std::vector<Move> moves;
};

TEST_F(KanbanBoardDropTest, APointerDropPassesTheColumnsNewOrder) {
    struct Case {
        const char* name;
        int column;
        int card;
        // Always counted in the first column, whichever column the dragged card comes from.
        int aimAt;     // the card of "К выполнению" the copy's centre goes to
        QPointF nudge; // from that card's centre
        // Empty when the board must not ask for a move at all.
        std::vector<Move> expected;
    };
    // Within a column the direction decides. "t4" carried up to the centre of "t1" goes before it,
    // giving t0, t4, t1; "t0" carried down to the centre of "t4" goes after it and ends last. From
    // another column, 6 px above or below the centre of "t1" decide between before and after.
    const std::vector<Case> cases = {
        {"from another column into the second place",
         1,
         0,
         1,
         {0, -6},
         {{"x", "todo", {"t0", "x", "t1", "t2", "t3", "t4"}}}},
        {"from another column onto a card's lower half: after it",
         1,
         0,
         1,
         {0, 6},
         {{"x", "todo", {"t0", "t1", "x", "t2", "t3", "t4"}}}},
        {"up its own column into the second place",
         0,
         4,
         1,
         {},
         {{"t4", "todo", {"t0", "t4", "t1", "t2", "t3"}}}},
        {"down its own column to the last place",
         0,
         0,
         4,
         {},
         {{"t0", "todo", {"t1", "t2", "t3", "t4", "t0"}}}},
        {"back onto its own place", 0, 2, 2, {20, 3}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill();
        // Worked out after the board has been filled and measured, in window coordinates, because
        // the dragged card may start in another column.
        const QPointF aim = inWindow(0, QRectF(list(0)->cardRect(c.aimAt)).center() + c.nudge);
        dragTo(c.column, c.card, aim);
        EXPECT_EQ(moves, c.expected);
    }
}

TEST(ProjectsViewAfterCreation, ANewProjectOpensOnItsBoardFromAnyView) {
    for (const char* before : {"entries", "calendar", "trash"}) {
        SCOPED_TRACE(before);
        // A new store and window for each starting view, so a project made in one pass cannot help
        // the next.
        state::AppProvider store;
        RootLayout root(store);
        root.resize(1400, 900);
        root.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
        store.dispatch(SetLoading{false});
        store.dispatch(SetView{before});
        root.onCreateProject();
        NewProjectDialog* dialog = root.newProjectDialog();
        ASSERT_NE(dialog, nullptr);
        // Fills the dialog as a user would; the project is created only by the button, which runs
        // the program's own path from there to the board.
        dialog->nameField()->setText(QStringLiteral("Новый сервис"));
        QTest::mouseClick(dialog->button(QStringLiteral("Создать проект")), Qt::LeftButton);
        EXPECT_EQ(root.routedView(), QStringLiteral("projects"));
        ProjectsView* view = root.projectsView();
        ASSERT_EQ(view->showing(), QStringLiteral("board"));
        EXPECT_EQ(view->shownProject()->title, "Новый сервис");
        // A project created through the dialog comes with six columns of its own, so the board is
        // not empty.
        EXPECT_EQ(view->board()->columns().size(), 6u);
        bool tabShown = false;
        for (auto* button : root.header()->findChildren<QAbstractButton*>()) {
            // Collects over all buttons of the header. The visibility counts too, because a hidden
            // tab would not show the user where they are.
            tabShown |= button->text() == QStringLiteral("Новый сервис") && button->isVisible();
        }
        EXPECT_TRUE(tabShown);
    }
}

} // namespace
} // namespace quillary::ui

namespace quillary::ui {
namespace {

// The spot that speaks the drag's messages is in the tree assistive technology walks.
TEST_F(ProjectsViewTest, TheSpokenMessagesAreInTheAccessibleTree) {
    // Walks the tree from the view with a list of its own instead of recursion. It has to go
    // through the accessible interfaces, since finding the widget would not show that assistive
    // technology can reach it.
    std::vector<QAccessibleInterface*> pending{QAccessible::queryAccessibleInterface(view)};
    bool found = false;
    while (!pending.empty() && !found) {
        QAccessibleInterface* node = pending.back();
        pending.pop_back();
        // A child may have no interface; it is passed over and the search goes on with the others.
        if (node == nullptr) {
            continue;
        }
        found = node->text(QAccessible::Description) ==
                QStringLiteral("Сообщения о перемещении карточек");
        for (int i = 0; i < node->childCount(); ++i) {
            pending.push_back(node->child(i));
        }
    }
    EXPECT_TRUE(found);
}

} // namespace
} // namespace quillary::ui
