// The records' JSON written straight into a buffer, and the mirror written with it, against the
// general JSON writer's bytes.

#include "state/JsonWriter.h"

#include "Fixtures.h"
#include "state/Arena.h"
#include "state/Mirror.h"
#include "storage/Utf8.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

namespace quillary::state {
namespace {

// Pieces that strings are made of: plain text, every escape, and each kind of bad UTF-8.
const std::vector<std::string> kPieces = {
    "a",
    "Заметка",
    " ",
    "\"",
    "\\",
    "/",
    std::string(1, '\0'),
    "\x01",
    "\b",
    "\t",
    "\n",
    "\f",
    "\r",
    "\x1f",
    "\x7f",
    "é",
    "€",
    "😀",
    "\xef\xbf\xbf",
    "\xf4\x8f\xbf\xbf",
    "\x80",             // a lone continuation byte
    "\xc0\xaf",         // overlong
    "\xe0\x80\x80",     // overlong
    "\xed\xa0\x80",     // a surrogate
    "\xf4\x90\x80\x80", // past U+10FFFF
    "\xe2\x82",         // cut short
    "\xff",
    "\xc3",
    "\xf0\x9f\x98",
};

// Joins zero to eight pieces, so the empty string occurs too. Pieces can also combine: \xc3
// followed by \x80 makes a valid character out of two that are bad alone, so a writer has to judge
// the joined bytes.
std::string randomText(std::mt19937& random) {
    std::string text;
    const int pieces = std::uniform_int_distribution<int>(0, 8)(random);
    for (int i = 0; i < pieces; ++i) {
        text += kPieces[std::uniform_int_distribution<std::size_t>(0, kPieces.size() - 1)(random)];
    }
    return text;
}

TEST(JsonWriterTest, StringsAreWrittenAsTheGeneralWriterWritesThem) {
    // The engine's numbers are fixed by the seed, but the distributions may differ between
    // standard libraries, so a case number can be reproduced only with the same library.
    std::mt19937 random(12);
    for (int i = 0; i < 20000; ++i) {
        const std::string text = randomText(random);
        std::string written;
        json::appendString(written, text);
        ASSERT_EQ(written, compact(Json(text))) << "case " << i;
    }
}

// The number n decides which optional fields are set, each with its own period, so they meet in
// many combinations. n = 1 gives one tag, no project, a reminder of false and the date 2026-03-02;
// n = 4 gives one tag, a project, a reminder of true and no date.
Entry awkwardEntry(std::mt19937& random, int n) {
    Entry e;
    e.id = "e" + std::to_string(n) + randomText(random);
    e.title = randomText(random);
    e.content = "<p>" + randomText(random) + "</p>";
    for (int t = n % 3; t > 0; --t) {
        e.tags.push_back(randomText(random));
    }
    if (n % 2 == 0) {
        e.projectId = randomText(random);
        e.columnId = randomText(random);
    }
    e.createdAt = "2026-01-02T10:00:00.000Z";
    e.updatedAt = randomText(random);
    e.pinned = n % 5 == 0;
    e.archived = n % 7 == 0;
    e.deleted = n % 11 == 0;
    if (n % 3 == 1) {
        e.reminder = n % 2 == 0;
    }
    if (n % 4 == 1) {
        // n % 9 + 1 stays between 1 and 9, so the leading zero makes a two-digit day.
        e.scheduledDate = "2026-03-0" + std::to_string(n % 9 + 1);
    }
    return e;
}

// The same arguments give the same journal, since the random engine is seeded anew on each call.
// With zero entries only that list is empty; the projects, the log record and the tags are still
// there.
MirrorContent awkwardJournal(std::size_t entries, std::size_t contentBytes) {
    std::mt19937 random(7);
    auto list = std::make_shared<EntryList>();
    for (std::size_t i = 0; i < entries; ++i) {
        Entry e = awkwardEntry(random, static_cast<int>(i));
        e.content = e.content.str() + std::string(contentBytes, 'x');
        list->push_back(std::make_shared<const Entry>(std::move(e)));
    }
    auto projects = std::make_shared<ProjectList>();
    projects->push_back(test::makeProject("p1", "Проект \"1\"\n"));
    // A title that is no valid UTF-8 and a project without columns, which must come out as an
    // empty array.
    Project bare = *test::makeProject("p2", "\xff");
    bare.columns.clear();
    projects->push_back(std::make_shared<const Project>(std::move(bare)));
    auto log = std::make_shared<CrashLog>();
    log->push_back(std::make_shared<const CrashLogEntry>(
        CrashLogEntry{"l1", "2026-01-02T10:00:00.000Z", "ADD_ENTRY", "«x»\t\x01", "info"}));
    MirrorContent content;
    content.entries = std::move(list);
    content.projects = std::move(projects);
    content.crashLog = std::move(log);
    content.customTags = std::make_shared<const std::vector<std::string>>(
        std::vector<std::string>{"работа", "\x80", ""});
    return content;
}

TEST(JsonWriterTest, RecordsAreWrittenAsTheGeneralWriterWritesThem) {
    const MirrorContent journal = awkwardJournal(300, 0);
    for (const auto& entry : *journal.entries) {
        std::string written;
        json::append(written, *entry);
        ASSERT_EQ(written, compact(toJson(*entry)));
    }
    for (const auto& project : *journal.projects) {
        std::string written;
        json::append(written, *project);
        EXPECT_EQ(written, compact(toJson(*project)));
    }
    std::string written;
    json::append(written, *journal.crashLog->front());
    EXPECT_EQ(written, compact(toJson(*journal.crashLog->front())));
}

// The copy as it was written before the writer existed: each list through the general writer.
std::string generalCopy(const MirrorContent& content) {
    const auto list = [](const auto& records) {
        std::string text = "[";
        for (const auto& record : records) {
            // A size above 1 means that something already follows the opening bracket, so a comma
            // is due. An empty list comes out as [].
            text += (text.size() > 1 ? "," : "") + compact(toJson(*record));
        }
        return text + "]";
    };
    // The order of the four keys is part of the expected bytes: the mirror must write them in this
    // same order.
    return "{\"entries\":" + list(*content.entries) + ",\"projects\":" + list(*content.projects) +
           ",\"crashLog\":" + list(*content.crashLog) +
           ",\"customTags\":" + compact(Json(*content.customTags)) + "}";
}

TEST(JsonWriterTest, MirrorCopyIsByteForByteTheGeneralWritersText) {
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() /
                        ("quillary-jsonwriter-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    // Large enough to be written in several pieces.
    for (const MirrorContent& content : {awkwardJournal(3000, 1000), awkwardJournal(0, 0)}) {
        {
            Mirror mirror(folder, [](const std::string&) {});
            mirror.write(content, false);
            // The file is read only after the flush and after the mirror itself is gone, so no
            // write can still be under way.
            mirror.flush();
        }
        std::ifstream in(folder / "quillary-state.json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // The large journal holds at least 3 MB of padding, so its text crosses the borders
        // between pieces; the other one covers the empty entry list.
        EXPECT_EQ(text.str(), generalCopy(content));
    }
    std::filesystem::remove_all(folder);
}

TEST(JsonWriterTest, Utf8CheckFollowsTheStandardsRules) {
    // The pairs sit on the borders of the rules: \xf4\x8f\xbf\xbf is U+10FFFF, the last code
    // point, and \xf4\x90\x80\x80 is the next one and refused. The last case hides a cut-off
    // character behind 100 plain letters, so a check that hurries over ASCII must still look at
    // the tail.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"", true},
        {std::string("a\0b", 3), true},
        {"Журнал — 😀 \xef\xbf\xbf", true},
        {"\xf4\x8f\xbf\xbf", true},
        {"\xc0\xaf", false},
        {"\xe0\x80\x80", false},
        {"\xed\xa0\x80", false},
        {"\xf4\x90\x80\x80", false},
        {"\xe2\x82", false},
        {"\x80", false},
        {"\xff", false},
        {std::string(100, 'a') + "\xd0", false},
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(storage::isValidUtf8(text), valid) << text;
    }
}

// Its alignment is greater than what plain new usually guarantees, so allocating one goes through
// the aligned form of operator new.
struct alignas(64) Wide {
    char bytes[64];
};

TEST(ArenaTest, BlocksComeFromTheArenaAndItsChunksGoBackWhenFreed) {
    // Measured first and used as the base for both bounds below, since the arena may already hold
    // chunks from elsewhere in the process.
    const auto before = arenaBytesInUse();
    std::vector<EntryPtr> kept;
    std::unique_ptr<Wide> wide;
    std::unique_ptr<char[]> large;
    {
        ArenaScope arena;
        ArenaScope nested;
        // The titles alone take 4,000,000 bytes, a little under 4 MiB; the records themselves
        // carry the total past the bound checked below. At 200 characters a title does not fit
        // inside the string object and needs a block of its own.
        for (int i = 0; i < 20000; ++i) {
            Entry e = *test::makeEntry("e" + std::to_string(i), std::string(200, 'z'));
            kept.push_back(std::make_shared<const Entry>(std::move(e)));
        }
        wide = std::make_unique<Wide>();
        large.reset(new char[std::size_t{64} << 20]); // from the heap: too large
    }
    // Both scopes have ended by now, yet the blocks must stay usable: a chunk may go back only
    // when the last block in it has been freed.
    EXPECT_GT(arenaBytesInUse(), before + (std::size_t{4} << 20));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide.get()) % 64, 0u);
    EXPECT_EQ(kept[12345]->title, std::string(200, 'z'));
    // Freed on another thread, as the interface thread frees what the load built.
    std::thread([&] {
        kept.clear();
        wide.reset();
    }).join();
    // This block did not come from the arena, so the delete must tell the two kinds apart and hand
    // it back to the heap.
    large.reset();
    // Only the chunk this thread is still filling may stay.
    EXPECT_LE(arenaBytesInUse(), before + (std::size_t{2} << 20));
}

} // namespace
} // namespace quillary::state
