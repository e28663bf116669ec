// What is due and what to notify, and the file of reminders already delivered.

#include "state/Reminders.h"

#include "Fixtures.h"
#include "storage/Support.h"

#include <fstream>
#include <gtest/gtest.h>

namespace quillary::state::test {
namespace {

using namespace reminders;

// Makes an unpinned entry scheduled for a day. It copies what makeEntry returns, because the date
// and the reminder flag are set afterwards.
EntryPtr on(std::string id, std::string day, bool reminder = true, bool archived = false,
            bool deleted = false) {
    auto e = std::make_shared<Entry>(*makeEntry(std::move(id), "Запись", false, archived, deleted));
    e->scheduledDate = std::move(day);
    e->reminder = reminder;
    return e;
}

TEST(RemindersTest, DueAreTheLiveRemindersOfTodayAndEarlierDaysEarliestFirst) {
    // Listed out of date order, so the result shows the sorting. The last four fall out one by
    // one: a future day, the reminder off, archived, trashed.
    const EntryList entries{on("today", "2026-03-10"),
                            on("old", "2026-03-01"),
                            on("older", "2026-02-27"),
                            on("later", "2026-03-11"),
                            on("off", "2026-03-10", false),
                            on("arch", "2026-03-10", true, true),
                            on("gone", "2026-03-10", true, false, true)};
    const auto found = due(entries, "2026-03-10");
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].entry->id, "older");
    EXPECT_EQ(found[1].entry->id, "old");
    EXPECT_EQ(found[2].entry->id, "today");
    EXPECT_TRUE(found[0].overdue);
    // Overdue means an earlier day; today's reminder is due but not overdue.
    EXPECT_FALSE(found[2].overdue);
}

TEST(RemindersTest, TodaysAreNotifiedFromTheChosenMinuteOnceEach) {
    storage::test::TempFolder folder;
    Delivered delivered(folder.path() / "reminders-delivered");
    const EntryList entries{on("a", "2026-03-10"), on("b", "2026-03-09")};
    // 8 * 60 + 59 is minute 539, one short of the default at 540, so nothing is notified yet. At
    // 540 exactly it is.
    EXPECT_TRUE(toNotify(entries, "2026-03-10", 8 * 60 + 59, kDefaultMinute, delivered).empty());
    const auto now = toNotify(entries, "2026-03-10", 9 * 60, kDefaultMinute, delivered);
    ASSERT_EQ(now.size(), 1u) << "only today's: an overdue one is in the window's list";
    delivered.add("2026-03-10", "a");
    ASSERT_TRUE(delivered.save("2026-03-10"));

    // A second object on the same file stands for a restart: only what save wrote can keep "a"
    // from being notified again.
    Delivered again(folder.path() / "reminders-delivered");
    again.load();
    EXPECT_TRUE(toNotify(entries, "2026-03-10", 20 * 60, kDefaultMinute, again).empty());
    // A week on, the old lines are dropped as the file is written.
    again.add("2026-03-18", "x");
    // save is given the current day and drops by it. The line of March 10 is eight days old here.
    ASSERT_TRUE(again.save("2026-03-18"));
    Delivered later(folder.path() / "reminders-delivered");
    later.load();
    EXPECT_FALSE(later.has("2026-03-10", "a"));
    EXPECT_TRUE(later.has("2026-03-18", "x"));
}

TEST(RemindersTest, AnUnreadableFileHoldsNothing) {
    storage::test::TempFolder folder;
    // Three malformed lines: a bare word, a lone tab, and a date with no id. The last must not be
    // read as a delivery with an empty id.
    std::ofstream(folder.path() / "reminders-delivered") << "garbage\n\t\n2026-03-10\n";
    Delivered delivered(folder.path() / "reminders-delivered");
    delivered.load();
    EXPECT_FALSE(delivered.has("2026-03-10", ""));
}

} // namespace
} // namespace quillary::state::test
