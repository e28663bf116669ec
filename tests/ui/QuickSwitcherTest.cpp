// The quick switcher and the command palette, driven by real keys over the window's root layout,
// the real store, synchroniser and data file.

#include "ui/dialogs/QuickSwitcher.h"

#include "BoardFixtures.h"
#include "ProgramFixture.h"
#include "ui/dialogs/EntryViewer.h"
#include "ui/frame/Header.h"
#include "ui/views/projects/ProjectsView.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;
using Kind = SwitcherItem::Kind;

// Works on a copy of the project, so the one passed in keeps its flags. The result is a new shared
// object holding everything else unchanged.
state::ProjectPtr putAway(state::ProjectPtr project, bool archived, bool deleted) {
    state::Project copy = *project;
    copy.archived = archived;
    copy.deleted = deleted;
    return std::make_shared<const state::Project>(std::move(copy));
}

// Types `text` key by key, Cyrillic included (QTest's own typing knows only ASCII).
void typeInto(QWidget* widget, const QString& text) {
    // The key code comes from the upper-case letter while the event's text keeps the letter as
    // given: "м" is sent with the code of "М" (U+041C) and the text "м". No Shift is sent, even
    // for capitals. Characters go one QChar at a time, so text outside the basic plane would be
    // split in two.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Click, widget, static_cast<Qt::Key>(c.toUpper().unicode()),
                            QString(c), Qt::NoModifier);
    }
}

// Each test gets its own folder and its own program, filled with one live, one archived and one
// deleted entry plus a live and an archived project. The tests therefore share no state and can
// rely on these ids and titles.
class QuickSwitcherTest : public ::testing::Test {
public:
    QuickSwitcherTest()
        : program(std::filesystem::path(folder.path().toStdString())) {
        program.store.dispatch(ImportData{
            {test::entry({.id = "live", .title = "Ошибка релиза", .content = "<p>Текст</p>"}),
             test::entry({.id = "shelved",
                          .title = "Миграция схемы базы",
                          .content = "",
                          .archived = true}),
             test::entry(
                 {.id = "binned", .title = "Ёлочный деплой", .content = "", .deleted = true})},
            {test::sampleProject(),
             putAway(test::project("old", "Старый сайт", {}), true, false)}});
        bool stored = false;
        program.store.afterStored([&](const auto&) { stored = true; });
        // The wait keeps the event loop running, for ten seconds at most, until the import has
        // been stored. It is an EXPECT because ASSERT macros return from the function, which a
        // constructor does not allow.
        EXPECT_TRUE(QTest::qWaitFor([&] { return stored; }, 10000));
        // Without this the import itself could be taken back, and the palette test expects no undo
        // command at the start.
        program.store.forgetHistory();
        program.root->activateWindow();
        // Qt reports a focus widget only for an active window, and both press() and the focus
        // checks depend on it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(program.root.get()));
    }

    RootLayout& root() { return *program.root; }
    const state::AppState& state() { return program.store.state(); }
    QuickSwitcher* switcher() { return root().switcher(); }
    // Covers both a switcher that does not exist and one that exists but is hidden, so it can be
    // called at any moment.
    bool open() { return switcher() && switcher()->isVisible(); }
    // Keys go to whatever holds the focus, as they would for a user, and to the root layout when
    // nothing does. Once the switcher is open, Enter, Escape and the arrows therefore arrive at
    // its field.
    void press(QKeyCombination combination) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &root();
        QTest::keyClick(target, combination.key(), combination.keyboardModifiers());
    }
    // Opens the switcher and types `text` into its field, key by key.
    void type(QKeyCombination opener, const QString& text) {
        // The opener goes through the focused widget, while the text goes straight to the field. A
        // failed ASSERT here ends only this helper, not the test that called it.
        press(opener);
        ASSERT_TRUE(open());
        typeInto(switcher()->field(), text);
    }
    // Needs a list with at least one row; check the count first when a query might find nothing.
    const SwitcherItem& first() { return switcher()->list()->item(0); }
    // Searches the state as it is now, so call it again after a dispatch to see the change. An
    // unknown id gives null, which callers must not dereference.
    state::EntryPtr entry(const std::string& id) {
        for (const auto& e : *state().entries) {
            if (e->id == id) {
                return e;
            }
        }
        return nullptr;
    }

    // Must stay declared before the program: members are built in this order and destroyed in
    // reverse, so the folder exists before its path is used and outlives the program.
    QTemporaryDir folder;
    Program program;
};

TEST_F(QuickSwitcherTest, EitherKeyOpensItWithTheFieldFocusedAndEscapeGivesTheFocusBack) {
    QLineEdit* search = root().header()->searchBox();
    // Gives the focus a known owner to return to. The second round of the loop also starts from
    // here, since the first Escape must have brought the focus back.
    search->setFocus();
    for (const QKeyCombination opener : {Qt::CTRL | Qt::Key_P, Qt::CTRL | Qt::Key_O}) {
        press(opener);
        ASSERT_TRUE(open());
        EXPECT_EQ(QApplication::focusWidget(), switcher()->field());
        EXPECT_EQ(switcher()->field()->accessibleName(), QStringLiteral("Перейти к…"));
        EXPECT_EQ(switcher()->field()->placeholderText(), QStringLiteral("Перейти к…"));
        press(Qt::Key_Escape);
        EXPECT_FALSE(open());
        EXPECT_EQ(QApplication::focusWidget(), search);
    }
}

TEST_F(QuickSwitcherTest, FindsEntriesWhereverTheyAreAndEnterOpensTheViewer) {
    type(Qt::CTRL | Qt::Key_P, QStringLiteral("мигсх"));
    ASSERT_GT(switcher()->list()->count(), 0);
    EXPECT_EQ(first().title, QStringLiteral("Миграция схемы базы"));
    EXPECT_EQ(first().place, QStringLiteral("Архив"));
    // Positions of the matched letters in the title, counted from zero: "миг" is 0 to 2, the space
    // is 8, and "сх" is 9 and 10.
    EXPECT_EQ(first().marks, (QList<int>{0, 1, 2, 9, 10}));
    press(Qt::Key_Return);
    EXPECT_FALSE(open());
    ASSERT_NE(root().viewer(), nullptr);
    EXPECT_EQ(root().viewer()->entryId(), "shelved");

    // "е" finds "ё", in the trash.
    type(Qt::CTRL | Qt::Key_P, QStringLiteral("ЕЛОЧН"));
    ASSERT_GT(switcher()->list()->count(), 0);
    EXPECT_EQ(first().title, QStringLiteral("Ёлочный деплой"));
    EXPECT_EQ(first().place, QStringLiteral("Корзина"));
    // The keypad's Enter is a different key code from Return, so both are tried in this test.
    press(Qt::Key_Enter);
    ASSERT_NE(root().viewer(), nullptr);
    EXPECT_EQ(root().viewer()->entryId(), "binned");

    // Letters out of order find nothing.
    type(Qt::CTRL | Qt::Key_P, QStringLiteral("зилер"));
    // This is "релиз" from the live entry's title spelled backwards: every letter is there, but
    // not in this order.
    EXPECT_EQ(switcher()->list()->count(), 0);
    press(Qt::Key_Return); // nothing to open: it stays
    EXPECT_TRUE(open());
}

TEST_F(QuickSwitcherTest, AProjectOpensItsBoardAndAViewSwitches) {
    type(Qt::CTRL | Qt::Key_P, QStringLiteral("сервис"));
    ASSERT_GT(switcher()->list()->count(), 0);
    EXPECT_EQ(first().kind, Kind::Project);
    EXPECT_EQ(first().place, QStringLiteral("Проект"));
    press(Qt::Key_Return);
    EXPECT_EQ(state().view, "projects");
    EXPECT_EQ(state().activeProjectId, std::optional<std::string>("p1"));
    EXPECT_EQ(root().projectsView()->showing(), QStringLiteral("board"));

    type(Qt::CTRL | Qt::Key_P, QStringLiteral("календ"));
    EXPECT_EQ(first().kind, Kind::View);
    EXPECT_EQ(first().place, QStringLiteral("Раздел"));
    press(Qt::Key_Return);
    EXPECT_EQ(state().view, "calendar");
    // Checks the layout as well as the store, since a changed view in the state alone would not
    // show that the page switched.
    EXPECT_EQ(root().routedView(), QStringLiteral("calendar"));

    // An archived project has no board: it is found in the archive.
    type(Qt::CTRL | Qt::Key_P, QStringLiteral("старсай"));
    // The query joins the starts of two words and skips the letters between: "стар" from the
    // first, "сай" from the second.
    EXPECT_EQ(first().title, QStringLiteral("Старый сайт"));
    EXPECT_EQ(first().place, QStringLiteral("Архив"));
    press(Qt::Key_Return);
    EXPECT_EQ(state().view, "archive");
}

TEST_F(QuickSwitcherTest, AnEmptyFieldListsWhatWasOpenedLastNewestFirst) {
    type(Qt::CTRL | Qt::Key_P, QStringLiteral("календ"));
    press(Qt::Key_Return);
    // Opened from a view rather than the switcher counts as well.
    root().onSelectEntry(*entry("live"));

    press(Qt::CTRL | Qt::Key_P);
    ASSERT_TRUE(open());
    SwitcherList* list = switcher()->list();
    ASSERT_GE(list->count(), 2);
    EXPECT_EQ(list->item(0).id, "live");
    EXPECT_EQ(list->item(1).id, "calendar");
    // Then the other views, each once.
    EXPECT_EQ(list->count(), 7);

    // The arrows move the selection while the keyboard stays in the field; Up from the top goes
    // round to the bottom.
    press(Qt::Key_Down);
    // One Down lands on row 1, so the selection starts on row 0 without any key.
    EXPECT_EQ(list->currentRow(), 1);
    EXPECT_EQ(QApplication::focusWidget(), switcher()->field());
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    // The first Up goes from row 1 back to row 0, and the second wraps to the last row, 6 of 7.
    EXPECT_EQ(list->currentRow(), list->count() - 1);
    EXPECT_EQ(QApplication::focusWidget(), switcher()->field());
}

TEST_F(QuickSwitcherTest, ThePaletteRunsCommandsAndShowsTheirKeys) {
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
    ASSERT_TRUE(open());
    EXPECT_EQ(switcher()->field()->accessibleName(), QStringLiteral("Команда…"));
    SwitcherList* list = switcher()->list();
    QStringList titles;
    for (int i = 0; i < list->count(); ++i) {
        titles << list->item(i).title;
    }
    EXPECT_EQ(list->item(0).title, QStringLiteral("Новая запись"));
    EXPECT_EQ(list->item(0).keys, QStringLiteral("Ctrl+N"));
    for (const auto* expected : {"Экспорт JSON", "Импорт", "Журнал: очистить", "Очистить корзину",
                                 "Тег: Все", "Тег: #учёба", "Сортировка: А → Я"}) {
        EXPECT_TRUE(titles.contains(QString::fromUtf8(expected))) << expected;
    }
    // Holds only because the fixture clears the history after its import.
    EXPECT_FALSE(titles.contains(QStringLiteral("Отменить"))); // nothing to take back yet

    // The palette is already open, so the text goes directly to its field; type() would press the
    // opener again.
    typeInto(switcher()->field(), QStringLiteral("кален"));
    EXPECT_EQ(first().title, QStringLiteral("Раздел: Календарь"));
    EXPECT_EQ(first().keys, QStringLiteral("Ctrl+2"));
    press(Qt::Key_Return);
    EXPECT_FALSE(open());
    EXPECT_EQ(state().view, "calendar");

    type(Qt::CTRL | Qt::SHIFT | Qt::Key_P, QStringLiteral("сначстар"));
    press(Qt::Key_Return);
    EXPECT_EQ(state().sortMode, "oldest");

    // Undo is offered once there is something to take back, and takes it back.
    program.store.dispatch(DeleteEntry{"live"});
    type(Qt::CTRL | Qt::SHIFT | Qt::Key_P, QStringLiteral("отмен"));
    EXPECT_EQ(first().title, QStringLiteral("Отменить"));
    EXPECT_EQ(first().keys, QStringLiteral("Ctrl+Z"));
    press(Qt::Key_Return);
    // The entry is looked up afresh, because a pointer taken before the undo could still show the
    // earlier state.
    EXPECT_FALSE(entry("live")->deleted);
}

TEST_F(QuickSwitcherTest, AssistiveTechnologyReadsAndWorksTheList) {
    press(Qt::CTRL | Qt::Key_P);
    ASSERT_TRUE(open());
    // The field's text set without keys lists what answers it.
    QAccessibleInterface* field = QAccessible::queryAccessibleInterface(switcher()->field());
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("Перейти к…"));
    // No key event is sent here, so the list has to follow the field's text and not the key
    // presses.
    field->setText(QAccessible::Value, QStringLiteral("ошибка"));
    EXPECT_EQ(first().id, "live");

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(switcher()->list());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), switcher()->list()->count());
    QAccessibleInterface* item = list->child(0);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->role(), QAccessible::ListItem);
    // The spoken name joins the title and the kind of item, which sighted users see as separate
    // parts of the row.
    EXPECT_EQ(item->text(QAccessible::Name), QStringLiteral("Ошибка релиза, Запись"));
    EXPECT_TRUE(item->state().selected);
    EXPECT_EQ(list->indexOfChild(item), 0);
    ASSERT_NE(item->actionInterface(), nullptr);
    // Pressing the item through accessibility must end as Enter does: the switcher closes and the
    // viewer shows the entry.
    item->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(open());
    ASSERT_NE(root().viewer(), nullptr);
    EXPECT_EQ(root().viewer()->entryId(), "live");

    // A command's key is its item's description.
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
    // Asks for the interface again after reopening, so nothing rests on the one obtained before
    // the switcher closed.
    list = QAccessible::queryAccessibleInterface(switcher()->list());
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("Новая запись"));
    EXPECT_EQ(list->child(0)->text(QAccessible::Description), QStringLiteral("Ctrl+N"));
}

TEST_F(QuickSwitcherTest, StaysShutWhileTheEditorIsOpen) {
    root().onCreateEntry();
    ASSERT_NE(root().editor(), nullptr);
    press(Qt::CTRL | Qt::Key_P);
    press(Qt::CTRL | Qt::SHIFT | Qt::Key_P);
    // Neither opener may work here. The check also passes when no switcher was ever created.
    EXPECT_FALSE(open());
}

} // namespace
} // namespace quillary::ui
