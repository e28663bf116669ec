// The window's keys, pressed as real key events over the real store: each does what its control
// does, none while a dialog is open, and the keyboard goes where the hand goes next.

#include "BoardFixtures.h"
#include "ProgramFixture.h"
#include "ui/dialogs/EntryEditor.h"
#include "ui/dialogs/EntryViewer.h"
#include "ui/dialogs/KeySheet.h"
#include "ui/dialogs/NewProjectDialog.h"
#include "ui/frame/Header.h"
#include "ui/frame/Toast.h"
#include "ui/views/EntriesView.h"
#include "ui/views/EntryGrid.h"
#include "ui/views/projects/KanbanBoard.h"
#include "ui/views/projects/KanbanColumn.h"
#include "ui/views/projects/ProjectsView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;

class KeysTest : public ::testing::Test {
public:
    KeysTest()
        : program(std::filesystem::path(folder.path().toStdString())) {
        state::ProjectPtr second = test::project("p2", "Второй", {test::column("x", "X", "#fff")});
        program.store.dispatch(ImportData{
            {test::entry({"e1", "Первая", "<p>Текст</p>"}), test::entry({"e2", "Вторая"}),
             test::card("c1", "Карта", "p1", "todo"), test::card("c3", "Карта 3", "p1", "doing")},
            {test::sampleProject(), second}});
        // Keyboard focus settles in an active window, so activation is waited for before the view
        // is given the keys. Otherwise focusWidget() could be null and the presses would go to the
        // root.
        program.root->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(program.root.get()));
        program.root->focusView();
    }

    RootLayout& root() { return *program.root; }
    const state::AppState& state() const { return program.store.state(); }
    // Sends the keys where a real keyboard would, to the widget that has the focus, or to the root
    // when none has. The target is looked up on each press because the press before may have moved
    // the focus.
    void press(QKeyCombination keys) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &root();
        QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
    }
    // Searches the current state on each call, so a check made after a key press sees the entry as
    // it is now. An unknown id gives null, which the callers here dereference unchecked; they must
    // pass ids that exist.
    state::EntryPtr entry(const std::string& id) const {
        for (const auto& e : *state().entries) {
            if (e->id == id) {
                return e;
            }
        }
        return nullptr;
    }
    QWidget* focused() const { return QApplication::focusWidget(); }

    // Declared before program, whose constructor is given this folder's path, and so also removed
    // after the program has shut down.
    QTemporaryDir folder;
    Program program;
};

// The entries view is last in the table, so its key makes a real switch too. After each switch the
// focus must lie inside the view area, which leaves the next key ready for the view and not for
// the header.
TEST_F(KeysTest, CtrlDigitsShowTheViewsInTheHeadersOrderFromAnywhereButADialog) {
    const std::vector<std::pair<Qt::Key, std::string>> views{
        {Qt::Key_2, "calendar"}, {Qt::Key_3, "projects"}, {Qt::Key_4, "archive"},
        {Qt::Key_5, "trash"},    {Qt::Key_6, "crashlog"}, {Qt::Key_1, "entries"}};
    for (const auto& [key, view] : views) {
        press(Qt::CTRL | key);
        EXPECT_EQ(state().view, view);
        EXPECT_TRUE(root().viewArea()->isAncestorOf(focused()))
            << view << ": the view has the keys";
    }
    // From the search box too: the key types nothing there.
    root().header()->searchBox()->setFocus();
    press(Qt::CTRL | Qt::Key_2);
    EXPECT_EQ(state().view, "calendar");

    // With the viewer open over the calendar, Ctrl+3 must leave the view as it is.
    root().onSelectEntry(*entry("e1"));
    press(Qt::CTRL | Qt::Key_3);
    EXPECT_EQ(state().view, "calendar") << "not behind the open viewer";
}

// From the entries view the new entry has no project. On the board it takes the project and the
// column whose list has the focus, so what is checked is where the keyboard is, not where the
// pointer is.
TEST_F(KeysTest, CtrlNWritesANewEntryAndOnTheBoardIntoTheColumnThatHasTheKeyboard) {
    press(Qt::CTRL | Qt::Key_N);
    ASSERT_NE(root().editor(), nullptr);
    EXPECT_FALSE(root().rootState().defaultProjectId);
    EntryEditor* editor = root().editor();
    // Compares the pointers: a second Ctrl+N must leave the same editor object in place, as a new
    // one would drop whatever had been typed.
    press(Qt::CTRL | Qt::Key_N); // the open editor is not replaced
    EXPECT_EQ(root().editor(), editor);
    editor->button(QStringLiteral("Закрыть"))->click(); // nothing typed: it closes at once
    ASSERT_EQ(root().editor(), nullptr);

    // On the board, with a card of "В работе" focused.
    program.store.dispatch(SetActiveProject{"p1"});
    press(Qt::CTRL | Qt::Key_3);
    KanbanBoard* board = root().projectsView()->board();
    // The board's columns may not be there when the view switch returns, so the loop runs until
    // this one is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return board->column("doing") != nullptr; }));
    board->column("doing")->list()->setFocus();
    press(Qt::CTRL | Qt::Key_N);
    ASSERT_NE(root().editor(), nullptr);
    EXPECT_EQ(root().rootState().defaultProjectId, "p1");
    EXPECT_EQ(root().rootState().defaultColumnId, "doing");
}

TEST_F(KeysTest, CtrlShiftNOpensTheNewProjectDialog) {
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
    EXPECT_NE(root().newProjectDialog(), nullptr);
}

// Starts from the archive to show that the shortcut also switches to the entries view. Escape
// works in two steps: with text in the box it empties the box and keeps the focus, and with the
// box empty it hands the keyboard to the grid.
TEST_F(KeysTest, CtrlFTakesTheKeyboardToSearchAndEscapeEmptiesThenLeavesIt) {
    press(Qt::CTRL | Qt::Key_4); // the archive
    press(Qt::CTRL | Qt::Key_F);
    QLineEdit* search = root().header()->searchBox();
    EXPECT_TRUE(search->hasFocus());
    EXPECT_EQ(state().view, "entries") << "where what it finds is shown";
    QTest::keyClicks(search, QStringLiteral("abc"));
    EXPECT_EQ(state().searchQuery, "abc");
    press(Qt::Key_Escape);
    EXPECT_EQ(state().searchQuery, "");
    EXPECT_TRUE(search->hasFocus());
    press(Qt::Key_Escape);
    EXPECT_FALSE(search->hasFocus());
    EXPECT_EQ(focused(), root().entriesView()->grid()) << "the view's first item";
}

// The first press comes from the entries view and lands on "p1" without stepping past it. After
// that the tabs form a ring: right from "p2" returns to "p1", and left from "p1" goes to "p2".
TEST_F(KeysTest, AltArrowsStepThroughTheProjectTabs) {
    press(Qt::ALT | Qt::Key_Right);
    EXPECT_EQ(state().view, "projects");
    EXPECT_EQ(state().activeProjectId, "p1");
    press(Qt::ALT | Qt::Key_Right);
    EXPECT_EQ(state().activeProjectId, "p2");
    press(Qt::ALT | Qt::Key_Right);
    EXPECT_EQ(state().activeProjectId, "p1") << "round to the first";
    press(Qt::ALT | Qt::Key_Left);
    EXPECT_EQ(state().activeProjectId, "p2");
}

TEST_F(KeysTest, F1ListsEveryKeyAndClosesWithEscapeGivingTheKeyboardBack) {
    // Remembered so that closing the sheet can be checked to return the focus to this very widget.
    QWidget* before = focused();
    ASSERT_NE(before, nullptr);
    press(Qt::Key_F1);
    ASSERT_NE(root().keySheet(), nullptr);
    ASSERT_TRUE(root().keySheet()->isVisible());
    QStringList lines;
    for (QLabel* line : root().keySheet()->lines()) {
        lines << line->accessibleName();
        // A label narrower than its size hint would cut its text; one pixel is allowed for
        // rounding.
        EXPECT_LE(line->sizeHint().width(), line->width() + 1) << "fits";
    }
    for (const char* key :
         {"Ctrl+P", "Ctrl+Shift+P", "Ctrl+N", "Ctrl+F", "Ctrl+Z", "Delete", "F3", "Alt+Left"}) {
        EXPECT_TRUE(lines.join('\n').contains(QString::fromLatin1(key))) << key;
    }
    press(Qt::Key_Escape);
    EXPECT_FALSE(root().keySheet()->isVisible());
    EXPECT_EQ(focused(), before);
    // Ctrl+/ opens the sheet as F1 does, and F1 pressed on an open sheet closes it. The sheet
    // object remains after closing, so visibility is checked and not a null pointer.
    press(Qt::CTRL | Qt::Key_Slash);
    EXPECT_TRUE(root().keySheet()->isVisible());
    press(Qt::Key_F1);
    EXPECT_FALSE(root().keySheet()->isVisible());
}

TEST_F(KeysTest, TheViewersKeysDoWhatItsButtonsDo) {
    // Opens the viewer and waits until the focus is inside it. press() goes to the focused widget,
    // so a key sent too early would reach the grid behind.
    const auto open = [&](const std::string& id) {
        root().onSelectEntry(*entry(id));
        ASSERT_NE(root().viewer(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return root().viewer()->isAncestorOf(focused()); }));
    };
    open("e1");
    press(Qt::Key_P);
    EXPECT_TRUE(entry("e1")->pinned);
    // The refusal leaves the viewer open, which is why the next P can unpin the same entry.
    // Archiving and deleting, when they succeed, close the viewer.
    press(Qt::Key_Delete);
    EXPECT_FALSE(entry("e1")->deleted) << "a pinned entry stays";
    EXPECT_EQ(root().toast()->type(), QStringLiteral("warn"));
    press(Qt::Key_P);
    EXPECT_FALSE(entry("e1")->pinned);
    press(Qt::Key_A);
    EXPECT_TRUE(entry("e1")->archived);
    EXPECT_EQ(root().viewer(), nullptr);

    open("e2");
    press(Qt::Key_Delete);
    EXPECT_TRUE(entry("e2")->deleted);
    EXPECT_EQ(root().viewer(), nullptr);

    open("c1");
    // E swaps the viewer for the editor, which must hold the entry that was being viewed.
    press(Qt::Key_E);
    EXPECT_EQ(root().viewer(), nullptr);
    ASSERT_NE(root().editor(), nullptr);
    EXPECT_EQ(root().rootState().editedEntry->id, "c1");
}

// Tries a viewer opened from the grid by Return and a dialog opened by a shortcut. Both are closed
// with their own button, and the focus is waited for because it may come back a turn of the event
// loop later.
TEST_F(KeysTest, ClosingADialogGivesTheKeyboardBackWhereItWas) {
    EntryGrid* grid = root().entriesView()->grid();
    ASSERT_EQ(focused(), grid);
    press(Qt::Key_Return); // opens the current card
    ASSERT_NE(root().viewer(), nullptr);
    root().viewer()->button(QStringLiteral("Закрыть"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == grid; }));

    press(Qt::CTRL | Qt::SHIFT | Qt::Key_N);
    ASSERT_NE(root().newProjectDialog(), nullptr);
    root().newProjectDialog()->button(QStringLiteral("Отмена"))->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return focused() == grid; }));
}

TEST_F(KeysTest, TabFromTheHeaderReachesEachViewsFirstItemAndTheToastLast) {
    // Puts something into the archive and the trash, keeps a fresh entry in the entries view and
    // selects a project for the board, so that those views have an item to stop at.
    program.store.dispatch(ArchiveEntry{"e1"});
    program.store.dispatch(DeleteEntry{"e2"});
    program.store.dispatch(AddEntry{test::entry({"e4", "Четвёртая"})});
    program.store.dispatch(SetActiveProject{"p1"});
    for (const char* view : {"entries", "calendar", "projects", "archive", "trash", "crashlog"}) {
        SCOPED_TRACE(view);
        program.store.dispatch(SetView{view});
        root().header()->searchBox()->setFocus(Qt::TabFocusReason);
        // Tabs on until the focus leaves the header. The limit of 100 ends the loop if it never
        // does, and the assertion after it then fails instead of the test hanging.
        for (int i = 0; i < 100 && root().header()->isAncestorOf(focused()); ++i) {
            press(Qt::Key_Tab);
        }
        ASSERT_TRUE(root().viewArea()->isAncestorOf(focused()));
        // Tab from the header and focusView() have to agree on where a view begins, so the stop
        // reached by Tab is compared with the one focusView() picks.
        QWidget* first = focused();
        root().focusView();
        EXPECT_EQ(focused(), first) << "the first of the view's stops";
        if (std::string(view) == "entries") {
            EXPECT_EQ(first, root().entriesView()->grid());
        }
    }
    // After the view's last stop, the toast's button.
    program.store.dispatch(SetView{"entries"});
    // The toast is given an offer with an empty action, since its button is needed just as a Tab
    // stop and is never pressed.
    root().toast()->showMessage(QStringLiteral("Запись перемещена в корзину"),
                                QStringLiteral("info"), {QStringLiteral("Отменить"), [] {}});
    root().focusView();
    press(Qt::Key_Tab);
    EXPECT_EQ(focused(), root().toast()->offerButton());
    // Qt reports Shift+Tab as the key Backtab with Shift held. Going back from the toast must land
    // on the grid, the stop Tab came from.
    press(Qt::SHIFT | Qt::Key_Backtab);
    EXPECT_EQ(focused(), root().entriesView()->grid());
}

} // namespace
} // namespace quillary::ui
