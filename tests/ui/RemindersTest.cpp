// What is due, in the window: the header's bell counts today's and overdue reminders, its list
// opens each entry, and "Готово" turns a reminder off in the data file.

#include "EntryFixtures.h"
#include "ProgramFixture.h"
#include "WidgetInput.h"
#include "state/Dates.h"
#include "ui/dialogs/EntryViewer.h"
#include "ui/dialogs/RemindersDialog.h"
#include "ui/frame/Header.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;

using test::pressAccessibly;

// Copies the fixture entry into a fresh object before setting the fields, so the one test::entry
// made stays as it was. Title and id come from the fixture; day, switch and bin flag are what
// decide whether an entry is due.
state::EntryPtr reminding(std::string id, std::string title, std::string day, bool on = true,
                          bool deleted = false) {
    auto e = std::make_shared<state::Entry>(*test::entry({std::move(id), std::move(title)}));
    e->scheduledDate = std::move(day);
    e->reminder = on;
    e->deleted = deleted;
    return e;
}

// Each test gets its own data folder and program, filled with the same five entries and a clock
// held at noon on 10 March 2026.
class RemindersTest : public ::testing::Test {
public:
    RemindersTest()
        : program(std::filesystem::path(folder.path().toStdString())) {
        // "Today" depends on the zone as well as the instant, so both are fixed; without them the
        // counts would change with the machine and the date.
        state::setLocalTimeZone("Europe/Moscow");
        program.root->setClock([] { return *state::parseTimestamp("2026-03-10T12:00:00+03:00"); });
        // On 10 March two of the five are due: "today" and the overdue "old". The others each miss
        // for one reason: "off" has its reminder switched off, "gone" is deleted although overdue,
        // and "later" falls two days ahead.
        program.store.dispatch(ImportData{{reminding("today", "Созвон", "2026-03-10"),
                                           reminding("old", "Отчёт", "2026-03-08"),
                                           reminding("off", "Без напоминания", "2026-03-10", false),
                                           reminding("gone", "В корзине", "2026-03-09", true, true),
                                           reminding("later", "Потом", "2026-03-12")},
                                          {}});
    }

    // Declared before program, so the directory exists when the program opens its data there and
    // is removed after the program is destroyed.
    QTemporaryDir folder;
    Program program;
};

// Follows one reminder from the bell through the list, the store and the database, then opens the
// one that remains.
TEST_F(RemindersTest, TheBellCountsWhatIsDueAndItsListOpensAndClearsThem) {
    QAbstractButton* bell = program.root->header()->bell();
    EXPECT_EQ(bell->accessibleName(), QStringLiteral("Напоминания"));
    EXPECT_EQ(program.root->header()->dueCount(), 2);
    EXPECT_EQ(bell->accessibleDescription(), QStringLiteral("2 к сроку"));

    pressAccessibly(bell);
    // The accessible press takes effect through the event loop, so the dialog is waited for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.root->remindersDialog() != nullptr; }));
    RemindersDialog* list = program.root->remindersDialog();
    ASSERT_EQ(list->rowCount(), 2);
    // The overdue entry comes before today's, though it was imported after it. Just the start of
    // the row is compared, as more text may follow the date.
    EXPECT_TRUE(list->rowText(0).startsWith(QStringLiteral("Отчёт — Просрочено · 8 мар.")))
        << list->rowText(0).toStdString();
    EXPECT_EQ(list->rowText(1), QStringLiteral("Созвон — Сегодня"));

    // Row 0 is "old", so one row has to remain and the count has to drop from 2 to 1.
    pressAccessibly(list->rowButton(0, QStringLiteral("Готово")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->rowCount() == 1; }));
    EXPECT_EQ(program.root->header()->dueCount(), 1);
    // The newest action is at the front of the log: the button changes the entry by an ordinary
    // update through the store.
    EXPECT_EQ(program.store.state().crashLog->front()->action, "UPDATE_ENTRY");
    bool stored = false;
    program.store.afterStored([&](const auto&) { stored = true; });
    // Reading the database before both the store and the sync have finished could still show the
    // old value.
    ASSERT_TRUE(QTest::qWaitFor([&] { return stored && program.sync->settled(); }));
    // The column is text; zero in any form reads as off.
    EXPECT_EQ(std::stod(program.text("SELECT reminder FROM entries WHERE id = 'old'")), 0.0);

    pressAccessibly(list->rowButton(0, QStringLiteral("Открыть")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return program.root->viewer() != nullptr; }));
    // Opening an entry closes the list; the viewer takes its place.
    EXPECT_EQ(program.root->remindersDialog(), nullptr);
    EXPECT_EQ(program.root->rootState().viewedEntry, "today");
}

// Rows vanish under the keyboard here in three ways, and each time the focus has to land on a
// button that still exists.
TEST_F(RemindersTest, AfterGotovoTheKeyboardMovesToTheNextRow) {
    program.root->activateWindow();
    // QApplication::focusWidget() is null unless a window of the application is active, so this
    // has to come before the focus checks.
    ASSERT_TRUE(QTest::qWaitForWindowActive(program.root.get()));
    program.root->openReminders();
    RemindersDialog* list = program.root->remindersDialog();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rowCount(), 2);
    list->rowButton(0, QStringLiteral("Готово"))->setFocus();
    // Enter on the focused button, as a user working down the list would press it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(list->rowText(0), QStringLiteral("Созвон — Сегодня"));
    EXPECT_EQ(QApplication::focusWidget(), list->rowButton(0, QStringLiteral("Готово")));

    // "Открыть" on the last row: the keyboard stays on the row that takes its place.
    program.store.dispatch(UpdateEntry{reminding("old", "Отчёт", "2026-03-08")});
    // "old" is due again and sorts first, which moves "today" to row 1.
    ASSERT_EQ(list->rowCount(), 2);
    list->rowButton(1, QStringLiteral("Открыть"))->setFocus();
    // This time the row goes because the store changed, not because its own button was pressed;
    // the list has to follow both.
    program.store.dispatch(UpdateEntry{reminding("today", "Созвон", "2026-03-10", false)});
    ASSERT_EQ(list->rowCount(), 1);
    EXPECT_EQ(QApplication::focusWidget(), list->rowButton(0, QStringLiteral("Открыть")));

    // The last row done: the keyboard goes to "Закрыть".
    QAbstractButton* last = list->rowButton(0, QStringLiteral("Готово"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return last->isVisible(); })); // rows show once laid out
    last->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(list->rowCount(), 0);
    // The cast gives null both when nothing has the focus and when something other than a button
    // has it.
    auto* focused = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
    ASSERT_NE(focused, nullptr);
    EXPECT_EQ(focused->text(), QStringLiteral("Закрыть"));
}

// With the clock at 12 March "later" becomes due beside "old" and "today", which makes three;
// "off" and "gone" stay out whatever the day.
TEST_F(RemindersTest, ANewDayChangesWhatIsDue) {
    program.root->setClock([] { return *state::parseTimestamp("2026-03-12T08:00:00+03:00"); });
    // Read straight after setClock with no wait, so the header has to recount as part of that
    // call.
    EXPECT_EQ(program.root->header()->dueCount(), 3);
    program.root->openReminders();
    ASSERT_NE(program.root->remindersDialog(), nullptr);
    EXPECT_EQ(program.root->remindersDialog()->rowCount(), 3);
    EXPECT_EQ(program.root->remindersDialog()->timeField(), nullptr) << "no service, no settings";
}

} // namespace
} // namespace quillary::ui
