/*
 * Checks the event log screen on two levels. The choice of records by level and search text is
 * tested directly through chooseRecords(), without a window. The rest works on a shown view over a
 * store holding three sample records, where a filter narrows the rows but neither the count nor
 * the export. Exports go to a temporary folder, which has to be set before the first one.
 */
#include "ui/views/EventLogView.h"

#include "state/Dates.h"
#include "ui/theme/Button.h"

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;

// The parameters put the timestamp last so that it can be left out, while CrashLogEntry takes it
// second; keep the two orders apart when adding a field.
state::LogPtr record(std::string id, std::string action, std::string details, std::string level,
                     std::string timestamp = "2026-03-05T21:04:05.000Z") {
    return std::make_shared<const state::CrashLogEntry>(state::CrashLogEntry{
        std::move(id), std::move(timestamp), std::move(action), std::move(details),
        std::move(level)});
}

// Three records, newest first, as the log keeps them.
state::CrashLog sampleLog() {
    // The search cases depend on these exact texts: «запись» is followed by a space in the first
    // and ends the second, the second has a ё, and the third has two spaces in a row.
    return {record("3", "MOVE_ENTRY", "Перемещена запись «План»", "info"),
            record("2", "DELETE_ENTRY", "Попытка удалить закреплённую запись", "warn"),
            record("1", "IMPORT_DATA", "Импорт не удался:  файл пуст", "info")};
}

// Reduces a log to its action codes, which differ between the sample records and so identify them
// in a comparison.
std::vector<std::string> codes(const state::CrashLog& log) {
    std::vector<std::string> out;
    for (const auto& r : log) {
        out.push_back(r->action);
    }
    return out;
}

class EventLogViewTest : public ::testing::Test {
protected:
    // The zone and the log are in place before the view is built, so it starts with data to show.
    // Its Actions are empty, which is why the test that expects a toast builds a view of its own.
    EventLogViewTest() {
        state::setLocalTimeZone("Europe/Moscow");
        store.dispatch(SetLoading{false});
        store.dispatch(SetView{"crashlog"});
        store.dispatch(SetCrashLog{sampleLog()});
        view = std::make_unique<EventLogView>(store, EventLogView::Actions{});
        view->setDownloadsFolder(downloads.path());
        view->resize(1200, 800);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    // Reads the rows back from the list widget, so it gives what is left after filtering, in the
    // order displayed.
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (int i = 0; i < view->list()->rowCount(); ++i) {
            out.push_back(view->list()->record(i)->action);
        }
        return out;
    }

    // Members are destroyed in reverse order, so the view goes before the temporary folder and the
    // store it was given.
    state::AppProvider store;
    QTemporaryDir downloads;
    std::unique_ptr<EventLogView> view;
};

TEST(EventLogRecords, LevelAndSearchNarrowTheLog) {
    struct Case {
        const char* level;
        const char* search;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"all", "", {"MOVE_ENTRY", "DELETE_ENTRY", "IMPORT_DATA"}},
        {"warn", "", {"DELETE_ENTRY"}},
        {"error", "", {}},
        {"all", "УДАЛИТЬ", {"DELETE_ENTRY"}},  // in the details, any case
        {"all", "Move", {"MOVE_ENTRY"}},        // in the code
        {"all", "запись ", {"MOVE_ENTRY"}},     // the space is searched too
        {"all", "запись", {"MOVE_ENTRY", "DELETE_ENTRY"}},
        {"all", "  ", {"IMPORT_DATA"}},         // untrimmed: two spaces
        {"info", "запись", {"MOVE_ENTRY"}},
        {"all", "закрепленную", {"DELETE_ENTRY"}}, // е finds ё
        {"all", "ЗАКРЕПЛЁННУЮ", {"DELETE_ENTRY"}},
        {"all", "перемёщена", {"MOVE_ENTRY"}}, // and ё finds е
        {"all", "закреплённые", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " / '" + c.search + "'");
        // The level and the text must both match. With info and «запись» two records contain the
        // word, but DELETE_ENTRY has level warn, so MOVE_ENTRY alone remains.
        EXPECT_EQ(codes(EventLogView::chooseRecords(sampleLog(), c.level, c.search)), c.expected);
    }
}

TEST_F(EventLogViewTest, TypedSearchFindsEitherSpellingOfYo) {
    // The stored text has ё and the typed one е and a capital letter; setting the text is enough
    // to run the search, with no key press.
    view->searchField()->setText(QStringLiteral("Закрепленную"));
    EXPECT_EQ(shown(), std::vector<std::string>{"DELETE_ENTRY"});
}

TEST_F(EventLogViewTest, ShowsTheLogNewestFirstWithItsCountAndTimes) {
    EXPECT_EQ(view->countText(), QStringLiteral("3 записей"));
    EXPECT_EQ(shown(), (std::vector<std::string>{"MOVE_ENTRY", "DELETE_ENTRY", "IMPORT_DATA"}));
    EXPECT_FALSE(view->showsEmpty());
    // Moscow is three hours ahead: the evening in UTC is past midnight there.
    EXPECT_EQ(view->list()->timeOf(0), QStringLiteral("06.03, 00:04:05"));

    QAccessibleInterface* rows = QAccessible::queryAccessibleInterface(view->list());
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->childCount(), 3);
    // Children count from 0, so this is the middle record. Its name is the action code, and its
    // description joins the details and the local time.
    QAccessibleInterface* second = rows->child(1);
    EXPECT_EQ(second->role(), QAccessible::ListItem);
    EXPECT_EQ(second->text(QAccessible::Name), QStringLiteral("DELETE_ENTRY"));
    EXPECT_EQ(second->text(QAccessible::Description),
              QStringLiteral("Попытка удалить закреплённую запись. 06.03, 00:04:05"));
}

TEST_F(EventLogViewTest, AFilterWithNothingToShowSaysTheLogIsEmptyButStillCountsAll) {
    // Toggled as assistive technology does, without a click.
    view->button(QStringLiteral("Ошибки"))->setChecked(true);
    EXPECT_EQ(view->levelFilter(), "error");
    EXPECT_TRUE(view->showsEmpty());
    EXPECT_EQ(view->countText(), QStringLiteral("3 записей"));
    // Styles are compared by address: the chosen level's button takes the shared primary style and
    // the others fall back to the ghost one.
    EXPECT_EQ(view->button(QStringLiteral("Ошибки"))->style(), &theme::primaryButton());
    EXPECT_EQ(view->button(QStringLiteral("Все"))->style(), &theme::ghostButton());

    QTest::mouseClick(view->button(QStringLiteral("Предупр.")), Qt::LeftButton);
    EXPECT_EQ(shown(), std::vector<std::string>{"DELETE_ENTRY"});
    view->searchField()->setText(QStringLiteral("ПОПЫТКА"));
    EXPECT_EQ(shown(), std::vector<std::string>{"DELETE_ENTRY"});
    // The code MOVE_ENTRY would match, but that record has level info and the filter is still on
    // warn, so nothing is left.
    view->searchField()->setText(QStringLiteral("move"));
    EXPECT_TRUE(view->showsEmpty());
}

TEST_F(EventLogViewTest, TheExportHoldsTheWholeLogWhateverIsShown) {
    // The level and the search text together hide every row before the export, so records found in
    // the file cannot have come from the filtered list.
    view->button(QStringLiteral("Ошибки"))->setChecked(true);
    view->searchField()->setText(QStringLiteral("nothing"));
    QTest::mouseClick(view->button(QStringLiteral("Экспорт")), Qt::LeftButton);
    const QStringList files = QDir(downloads.path()).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files.front().startsWith(QStringLiteral("quillary-crashlog-")));
    EXPECT_TRUE(files.front().endsWith(QStringLiteral(".txt")));
    QFile file(downloads.filePath(files.front()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Three records make three lines. A line break at the end would add an empty fourth part to
    // the split.
    EXPECT_EQ(text.split(QLatin1Char('\n')).size(), 3);
    EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
    EXPECT_TRUE(text.contains(QStringLiteral("DELETE_ENTRY")));
    EXPECT_EQ(store.state().crashLog->size(), 3u) << "exporting is not itself logged";
}

TEST_F(EventLogViewTest, AnExportThatCannotBeWrittenSaysSo) {
    // Declared before the view because the callback given to that view refers to it.
    QStringList toasts;
    EventLogView::Actions actions;
    actions.showToast = [&](const QString& message, const QString& type) {
        toasts << type + QStringLiteral(": ") + message;
    };
    EventLogView other(store, std::move(actions));
    // The folder lies beneath a path named missing, which the next lines create as an ordinary
    // file. No directory can be made under a file, so the export has to fail; the file must exist
    // before exportLog() is called.
    other.setDownloadsFolder(downloads.filePath(QStringLiteral("missing/and/unwritable\n")));
    QFile blocker(downloads.filePath(QStringLiteral("missing")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder would be
    blocker.close();
    // An empty result is how exportLog() reports failure to its caller, alongside the toast for
    // the user.
    EXPECT_TRUE(other.exportLog().isEmpty());
    EXPECT_EQ(toasts, QStringList{QStringLiteral("error: Не удалось сохранить журнал")});
}

TEST_F(EventLogViewTest, ClearingEmptiesTheLogAndAddsNothing) {
    QTest::mouseClick(view->button(QStringLiteral("Очистить")), Qt::LeftButton);
    EXPECT_TRUE(store.state().crashLog->empty());
    EXPECT_TRUE(view->showsEmpty());
    EXPECT_EQ(view->countText(), QStringLiteral("0 записей"));
    // Clearing a log that is already empty must work too and leave no record of itself.
    QTest::mouseClick(view->button(QStringLiteral("Очистить")), Qt::LeftButton);
    EXPECT_TRUE(store.state().crashLog->empty());
}

TEST_F(EventLogViewTest, ComingBackStartsWithEveryLevelAndNoSearch) {
    view->button(QStringLiteral("Инфо"))->setChecked(true);
    view->searchField()->setText(QStringLiteral("запись"));
    EXPECT_EQ(shown(), std::vector<std::string>{"MOVE_ENTRY"});
    // The view object stays the same throughout, so the reset comes from its reaction to leaving
    // and returning, not from being built again.
    store.dispatch(SetView{"entries"});
    store.dispatch(SetView{"crashlog"});
    EXPECT_EQ(view->levelFilter(), "all");
    EXPECT_TRUE(view->button(QStringLiteral("Все"))->isChecked());
    EXPECT_TRUE(view->searchField()->text().isEmpty());
    EXPECT_EQ(shown().size(), 3u);
}

} // namespace
} // namespace quillary::ui
