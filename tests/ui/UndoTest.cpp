// Taking a change back from the window: the toast's "Отменить" and the keys, over the real
// store, synchroniser and data file.

#include "BoardFixtures.h"
#include "ProgramFixture.h"
#include "WidgetInput.h"
#include "ui/dialogs/EntryEditor.h"
#include "ui/dialogs/EntryViewer.h"
#include "ui/dialogs/QuickSwitcher.h"
#include "ui/dialogs/RemindersDialog.h"
#include "ui/dialogs/RichTextEditor.h"
#include "ui/frame/Header.h"
#include "ui/frame/Toast.h"
#include "ui/frame/WindowUndo.h"
#include "ui/theme/Button.h"
#include "ui/views/EntriesView.h"
#include "ui/views/EntryGrid.h"
#include "ui/views/TrashView.h"
#include "ui/views/projects/ColumnManager.h"
#include "ui/views/projects/KanbanBoard.h"
#include "ui/views/projects/KanbanColumn.h"
#include "ui/views/projects/ProjectsView.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;

using test::pressAccessibly;
using test::typeKeys;

class UndoTest : public ::testing::Test {
public:
    UndoTest()
        : program(std::filesystem::path(folder.path().toStdString())) {
        program.store.dispatch(ImportData{
            {test::entry({"e1", "Первая", "<p>Текст <b>первой</b></p>"}),
             test::entry({"e2", "Вторая", "<p>Вторая</p>"}),
             test::card("c1", "Карта", "p1", "todo"), test::card("c2", "Карта 2", "p1", "todo"),
             test::card("c3", "Карта 3", "p1", "doing")},
            {test::sampleProject()}});
        // The import has to be on disk before a test starts, or a later wait could be answered by
        // the import instead of the test's own change.
        settle();
        program.root->activateWindow();
        // Qt reports a focus widget only while one of the program's windows is active, and keys()
        // and the focus checks depend on that. EXPECT is used because ASSERT returns from the
        // function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(program.root.get()));
    }

    // Waits in two stages: first for the store to report the changes so far as stored, then for
    // the synchroniser to have nothing left to do. Without it row() could still read the values
    // from before the last change.
    void settle() {
        bool stored = false;
        program.store.afterStored([&](const auto&) { stored = true; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return stored; }, 10000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return program.sync->settled(); }, 10000));
    }
    Toast& toast() { return *program.root->toast(); }
    // Waits for the toast that says `message`.
    void expectToast(const QString& message, bool offering) {
        // Waits for the text alone; once it matches, visibility and the offer must already be
        // right. The button is checked apart from offering(), so a flag that changes without the
        // button is noticed.
        EXPECT_TRUE(QTest::qWaitFor([&] { return toast().message() == message; }, 5000))
            << toast().message().toStdString();
        EXPECT_TRUE(toast().isVisible());
        EXPECT_EQ(toast().offering(), offering) << message.toStdString();
        EXPECT_EQ(toast().offerButton()->isVisible(), offering);
    }
    // Gives nullptr for an unknown id, which is how tests see that an entry is gone for good and
    // not merely marked deleted. The result is the entry as it was at this call, so tests look it
    // up again after each change.
    state::EntryPtr entry(const std::string& id) const {
        for (const auto& e : *program.store.state().entries) {
            if (e->id == id) {
                return e;
            }
        }
        return nullptr;
    }
    // The row of the data file, as text.
    std::string row(const std::string& query) { return program.text(query); }
    void keys(QKeyCombination combination) {
        // Without a focus widget the keys go to the root, as they do after a test clears the focus
        // of a field.
        QWidget* target =
            QApplication::focusWidget() ? QApplication::focusWidget() : program.root.get();
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    }

    QLineEdit* search() const { return program.root->header()->searchBox(); }
    // The search box as a user leaves it: a search typed, then emptied with Escape. Its own
    // history still holds the typing, and the keyboard comes back to it when dialogs close.
    void searchAndEmpty() {
        // An ASSERT that fails in this helper ends only the helper; the calling test goes on.
        search()->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return search()->hasFocus(); }));
        typeKeys(search(), QStringLiteral("Втор"));
        keys(Qt::Key_Escape);
        ASSERT_EQ(search()->text(), QString());
        // This is the point of the helper: the box looks empty, yet Ctrl+Z in it could still bring
        // back the old search.
        ASSERT_TRUE(search()->isUndoAvailable());
    }

    // The order matters: the program is built from the folder's path, and members are destroyed in
    // reverse, so the program closes its files before the folder is removed.
    QTemporaryDir folder;
    Program program;
};

TEST_F(UndoTest, AnEntryDeletedFromTheViewerComesBackWithTheToastsButton) {
    program.root->onSelectEntry(*entry("e1"));
    ASSERT_NE(program.root->viewer(), nullptr);
    program.root->viewer()->button(QStringLiteral("Удалить"))->click();
    expectToast(QStringLiteral("Запись перемещена в корзину"), true);
    // Only a toast given longer than the ordinary lifetime can have more than kLifetimeMs left.
    EXPECT_GT(toast().remainingMs(), Toast::kLifetimeMs) << "it stays eight seconds";
    EXPECT_EQ(QAccessible::queryAccessibleInterface(toast().offerButton())->text(QAccessible::Name),
              QStringLiteral("Отменить"));
    // The offer must be reachable without a mouse: it has a name for screen readers and takes the
    // focus from Tab.
    EXPECT_TRUE(toast().offerButton()->focusPolicy() & Qt::TabFocus);
    settle();
    EXPECT_EQ(row("SELECT deleted FROM entries WHERE id = 'e1'"), "1");
    // Counted while the entry is in the trash, so its return must add exactly one card, however
    // many the grid shows.
    const int shown = program.root->entriesView()->grid()->cardCount();

    pressAccessibly(toast().offerButton());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !entry("e1")->deleted; }));
    // The toast that reports an undo makes no offer of its own.
    expectToast(QStringLiteral("Отменено: В корзину: «Первая»"), false);
    settle();
    EXPECT_EQ(row("SELECT deleted FROM entries WHERE id = 'e1'"), "0");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return program.root->entriesView()->grid()->cardCount() == shown + 1; }));
    // An undo is logged as an action of its own, and the newest action stands at the front.
    EXPECT_EQ(program.store.state().crashLog->front()->action, "UNDO");
}

TEST_F(UndoTest, TheKeysUndoAndRedoOutsideTheTypingOfATextField) {
    program.store.dispatch(SetView{"trash"});
    program.store.dispatch(DeleteEntry{"e2"});
    // Two steps now wait to be undone, the move to the trash and the emptying. The keys below walk
    // them back and forth: gone, in the trash, live, in the trash, gone.
    program.root->trashView()->emptyTrash();
    expectToast(QStringLiteral("Корзина очищена"), true);
    settle();
    EXPECT_EQ(row("SELECT count(*) FROM entries WHERE id = 'e2'"), "0");

    // A text field keeps the keys for the typing it holds.
    QLineEdit* search = program.root->header()->searchBox();
    search->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->hasFocus(); }));
    test::typeKeys(search, QStringLiteral("x"));
    keys(Qt::CTRL | Qt::Key_Z);
    EXPECT_EQ(search->text(), QString());
    EXPECT_EQ(entry("e2"), nullptr);

    // With the focus out of the field, the same keys reach the window's undo.
    search->clearFocus();
    program.root->setFocus();
    keys(Qt::CTRL | Qt::Key_Z);
    ASSERT_NE(entry("e2"), nullptr);
    EXPECT_TRUE(entry("e2")->deleted) << "back in the trash, where it was";
    settle();
    // Joining the columns checks both in one query: the title is back, and the 1 after it is the
    // deleted flag.
    EXPECT_EQ(row("SELECT title || deleted FROM entries WHERE id = 'e2'"), "Вторая1");
    keys(Qt::CTRL | Qt::Key_Z); // the move to the trash too
    EXPECT_FALSE(entry("e2")->deleted);
    keys(Qt::CTRL | Qt::Key_Y);
    EXPECT_TRUE(entry("e2")->deleted);
    // Ctrl+Y and Ctrl+Shift+Z both redo; each is used for one of the two steps.
    keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    EXPECT_EQ(entry("e2"), nullptr);
    expectToast(QStringLiteral("Повторено: Очищена корзина: 1 записей, 0 проектов"), false);
    settle();
    EXPECT_EQ(row("SELECT count(*) FROM entries WHERE id = 'e2'"), "0");
}

TEST_F(UndoTest, ARemovedColumnsCardsWaitWithoutOneAndComeBackWithIt) {
    program.store.dispatch(SetActiveProject{"p1"});
    program.store.dispatch(SetView{"projects"});
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return program.root->projectsView()->shownProject() != nullptr; }));
    program.root->projectsView()->barButton(QStringLiteral("Столбцы"))->click();
    ColumnManager* manager = program.root->projectsView()->columnManager();
    ASSERT_GT(manager->chipCount(), 0);
    manager->chipButton(0, QStringLiteral("Удалить столбец"))->click();
    expectToast(QStringLiteral("Столбец «К выполнению» удалён. Карточек в «Без столбца»: 2"), true);
    EXPECT_FALSE(entry("c1")->columnId);
    KanbanBoard* board = program.root->projectsView()->board();
    ASSERT_TRUE(QTest::qWaitFor([&] { return board->looseColumn() != nullptr; }));
    EXPECT_EQ(board->looseColumn()->list()->cardCount(), 2);
    settle();
    EXPECT_EQ(row("SELECT count(*) FROM entries WHERE columnId = 'todo'"), "0");

    program.root->setFocus();
    keys(Qt::CTRL | Qt::Key_Z);
    EXPECT_EQ(entry("c1")->columnId, "todo");
    EXPECT_EQ(entry("c2")->columnId, "todo");
    // The column returns to its old place at the front, not to the end of the list.
    EXPECT_EQ(program.store.state().projects->front()->columns.front().id, "todo");
    // The loose column exists only while some card has no column, so it goes once both cards are
    // back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return board->looseColumn() == nullptr; }));
    EXPECT_EQ(board->column("todo")->list()->cardCount(), 2);
    expectToast(QStringLiteral("Отменено: Удалён столбец: «К выполнению»"), false);
    settle();
    EXPECT_EQ(row("SELECT count(*) FROM entries WHERE columnId = 'todo'"), "2");
}

TEST_F(UndoTest, AnOfferGoesWithTheNextChangeAndDialogsThatEditKeepTheKeys) {
    program.store.dispatch(ArchiveEntry{"e1"});
    expectToast(QStringLiteral("Запись отправлена в архив"), true);
    program.store.dispatch(PinEntry{"e2"}); // a newer change: the offer no longer holds
    // Checked with no wait between: the offer is withdrawn as part of the dispatch, so the button
    // cannot undo a change other than the one it was shown for.
    EXPECT_FALSE(toast().offering());
    EXPECT_FALSE(toast().offerButton()->isVisible());

    program.root->onCreateEntry();
    ASSERT_NE(program.root->editor(), nullptr);
    // Called directly and not through the keys, so it is undo() itself that must refuse while the
    // editor is open.
    program.root->undo();
    EXPECT_TRUE(entry("e2")->pinned) << "nothing is taken back under the open editor";
}

TEST_F(UndoTest, CtrlZAfterTheSwitcherAndTheViewerTakesBackTheEntrysMoveToTheTrash) {
    // Leaves the search box with a history of its own, so that the later Ctrl+Z has two things it
    // could take back.
    searchAndEmpty();
    keys(Qt::CTRL | Qt::Key_P);
    ASSERT_NE(program.root->switcher(), nullptr);
    typeKeys(QApplication::focusWidget(), QStringLiteral("Первая"));
    keys(Qt::Key_Return); // in the switcher's field, where no button has the keyboard
    ASSERT_NE(program.root->viewer(), nullptr);
    EXPECT_EQ(program.root->viewer()->entryId(), "e1");
    keys(Qt::Key_Delete);
    EXPECT_TRUE(entry("e1")->deleted);
    EXPECT_TRUE(QTest::qWaitFor([&] { return program.root->viewer() == nullptr; }));
    // The rest of the test rests on this: Ctrl+Z will arrive in the search box, not in the window.
    ASSERT_EQ(QApplication::focusWidget(), search()) << "the keyboard is back where it was";
    settle();
    EXPECT_EQ(row("SELECT deleted FROM entries WHERE id = 'e1'"), "1");

    // The move to the trash is newer than the typing, so it is what goes back. If the box used its
    // own history, the old search text would return and the entry would stay deleted.
    keys(Qt::CTRL | Qt::Key_Z);
    EXPECT_FALSE(entry("e1")->deleted);
    EXPECT_EQ(search()->text(), QString()) << "the old search stays gone";
    EXPECT_TRUE(program.store.state().searchQuery.empty());
    expectToast(QStringLiteral("Отменено: В корзину: «Первая»"), false);
    settle();
    EXPECT_EQ(row("SELECT deleted FROM entries WHERE id = 'e1'"), "0");
}

TEST_F(UndoTest, CtrlZAfterThePalettesEmptyingOfTheTrashBringsTheTrashBack) {
    // Stored before the trash is emptied, so the row is known to the database and its later
    // absence comes from the emptying.
    program.store.dispatch(DeleteEntry{"e2"});
    settle();
    searchAndEmpty();
    // With Shift the same switcher opens for commands; the text typed below names one instead of
    // an entry.
    keys(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
    ASSERT_NE(program.root->switcher(), nullptr);
    typeKeys(QApplication::focusWidget(), QStringLiteral("Очистить корзину"));
    keys(Qt::Key_Return);
    EXPECT_EQ(entry("e2"), nullptr);
    expectToast(QStringLiteral("Корзина очищена"), true);
    settle();
    EXPECT_EQ(row("SELECT count(*) FROM entries WHERE id = 'e2'"), "0");
    ASSERT_EQ(QApplication::focusWidget(), search());

    keys(Qt::CTRL | Qt::Key_Z);
    ASSERT_NE(entry("e2"), nullptr);
    EXPECT_TRUE(entry("e2")->deleted);
    settle();
    // The emptying removed the row altogether, so undo has to write it again in full, still marked
    // as deleted.
    EXPECT_EQ(row("SELECT title || deleted FROM entries WHERE id = 'e2'"), "Вторая1");
}

TEST_F(UndoTest, TypingAfterAChangeIsTakenBackFirstAndTheChangeAfterIt) {
    // The change comes first and the typing second; undo must take them back in the opposite
    // order, although one is in the store and the other in the field.
    program.store.dispatch(ArchiveEntry{"e1"});
    search()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return search()->hasFocus(); }));
    typeKeys(search(), QStringLiteral("Вт"));
    ASSERT_EQ(program.store.state().searchQuery, "Вт");

    keys(Qt::CTRL | Qt::Key_Z);
    // One press takes back both letters, as the field keeps them as a single step.
    EXPECT_EQ(search()->text(), QString());
    EXPECT_TRUE(entry("e1")->archived) << "the typing was newer than the change";
    keys(Qt::CTRL | Qt::Key_Z); // nothing of its own left: the change
    EXPECT_FALSE(entry("e1")->archived);
    // The change taken back is newer than the typing undone before it: redo does it again.
    keys(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    EXPECT_TRUE(entry("e1")->archived);
    EXPECT_EQ(search()->text(), QString());

    // The cursor and the selection stay where the user left them when a change ends the
    // field's history.
    typeKeys(search(), QStringLiteral("абвг"));
    // A negative length selects backwards: from position 3 over two characters, which covers the
    // letters at 1 and 2 and leaves the cursor at 1.
    search()->setSelection(3, -2);
    program.store.dispatch(PinEntry{"e2"});
    EXPECT_FALSE(search()->isUndoAvailable());
    EXPECT_EQ(search()->text(), QStringLiteral("абвг"));
    EXPECT_EQ(search()->selectedText(), QStringLiteral("бв"));
    EXPECT_EQ(search()->cursorPosition(), 1);
    keys(Qt::CTRL | Qt::Key_Z);
    EXPECT_FALSE(entry("e2")->pinned);
    EXPECT_EQ(search()->text(), QStringLiteral("абвг"));

    // The open editor keeps the keys, and its own typing, whatever changes.
    program.root->onCreateEntry();
    ASSERT_NE(program.root->editor(), nullptr);
    QLineEdit* title = program.root->editor()->titleField();
    title->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return title->hasFocus(); }));
    // The pin undone just above is waiting to be redone, so this key press would have something to
    // do if the editor let it through.
    keys(Qt::CTRL | Qt::Key_Y);
    EXPECT_FALSE(entry("e2")->pinned) << "nothing is done again under the open editor";
    typeKeys(title, QStringLiteral("Новая"));
    program.store.dispatch(PinEntry{"e2"});
    // Unlike the search box, whose history ended with the same kind of change, the editor's field
    // keeps its typing undoable.
    EXPECT_TRUE(title->isUndoAvailable());
    keys(Qt::CTRL | Qt::Key_Z);
    EXPECT_EQ(title->text(), QString());
    EXPECT_TRUE(entry("e2")->pinned);
}

// Needs no program, as undoMessage() works on its arguments alone. The first and the last straight
// quote become guillemets and those between stay, so a name may hold quotes itself. An empty name
// still gets its pair, while text with no quote or a single one is left as it is.
TEST(UndoMessageTest, NamesTheStepInTheEventLogsWordsWithItsNameInGuillemets) {
    const std::vector<std::tuple<bool, std::string, QString>> cases{
        {true, "В корзину: \"Первая\"", QStringLiteral("Отменено: В корзину: «Первая»")},
        {false, "Удалён столбец: \"К выполнению\"",
         QStringLiteral("Повторено: Удалён столбец: «К выполнению»")},
        {true, "Обновлена запись: \"Про \"кавычки\": да\"",
         QStringLiteral("Отменено: Обновлена запись: «Про \"кавычки\": да»")},
        {true, "Создана запись: \"\"", QStringLiteral("Отменено: Создана запись: «»")},
        {false, "Очищена корзина: 1 записей, 0 проектов",
         QStringLiteral("Повторено: Очищена корзина: 1 записей, 0 проектов")},
        {true, "Перемещена запись", QStringLiteral("Отменено: Перемещена запись")},
        {true, "Тег: \"", QStringLiteral("Отменено: Тег: \"")},
    };
    for (const auto& [undone, details, said] : cases) {
        EXPECT_EQ(undoMessage(undone, details), said) << details;
    }
}

} // namespace
} // namespace quillary::ui
