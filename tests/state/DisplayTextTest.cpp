// A title of many megabytes is stored whole but laid out, searched and sorted by its start.

#include "state/DisplayText.h"

#include "state/Exchange.h"
#include "state/Mirror.h"
#include "state/Text.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace quillary::state {
namespace {

// Each row pairs a text and a limit with the exact bytes expected back, so a cut that splits a
// letter shows up as a mismatch.
TEST(DisplayTextTest, TheStartEndsOnAWholeCharacter) {
    struct Case {
        const char* name;
        std::string text;
        // Counts characters, not bytes or UTF-16 units: a limit of 3 on "ab" and two emoji gives
        // "ab" and one emoji, six bytes in all.
        std::size_t maxChars;
        std::string start;
    };
    const std::string emoji = "\xf0\x9f\x98\x80"; // four bytes, a surrogate pair in UTF-16
    const std::vector<Case> cases = {
        {"short text whole", "Заметка", 7, "Заметка"},
        {"ascii cut", "abcdef", 4, "abcd"},
        {"cyrillic cut between letters", "абвгд", 3, "абв"},
        {"emoji kept whole or left out", "ab" + emoji + emoji, 3, "ab" + emoji},
        {"three-byte sign", "—–…", 2, "—–"},
        {"empty", "", 4, ""},
        {"nothing wanted", "abc", 0, ""},
        // Bytes that belong to no character count one each, so the start stays short.
        {"stray continuation bytes", std::string(64, '\x80'), 4, std::string(4, '\x80')},
        {"lead without its continuation",
         "a\xd0"
         "bc",
         3,
         "a\xd0"
         "b"},
        {"lead cut off at the end", "abc\xf0\x9f", 4, "abc\xf0\x9f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(leadingChars(c.text, c.maxChars), c.start) << c.name;
    }
}

// A title of `bytes` bytes starting with `start` and ending with `end`.
std::string hugeTitle(const std::string& start, std::size_t bytes, const std::string& end) {
    std::string title = start;
    // The filler is three bytes ("ъ" takes two, the space one), so the title ends up at most two
    // bytes over `bytes`. If `start` and `end` already reach that size, no filler is added.
    while (title.size() + end.size() < bytes) {
        title += "ъ ";
    }
    return title + end;
}

// The times are the same for every entry, so only the titles can decide how a list of them is
// sorted.
EntryPtr entryTitled(std::string id, std::string title) {
    Entry e;
    e.id = std::move(id);
    e.title = std::move(title);
    e.content = "<p>Содержимое</p>";
    e.createdAt = "2026-01-05T10:00:00.000Z";
    e.updatedAt = "2026-01-05T10:00:00.000Z";
    return std::make_shared<const Entry>(std::move(e));
}

TEST(DisplayTextTest, SearchAndSortingReadTheStartOfAHugeTitle) {
    const EntryPtr huge =
        entryTitled("h", hugeTitle("Начало Огромного заголовка ", 8 << 20, " самый конец"));
    EXPECT_EQ(huge->displayTitle().size(), leadingChars(huge->title).size());
    // A character takes at most four bytes in UTF-8, which turns the limit in characters into one
    // in bytes.
    EXPECT_LE(huge->displayTitle().size(), 4 * kDisplayChars);
    EXPECT_LE(huge->text().title().bytes().size(), 4 * kDisplayChars);
    EXPECT_TRUE(SearchQuery("огромного").foundIn(huge->text().title()));
    // The phrase is in the stored title, but some eight megabytes past the part that search reads.
    EXPECT_FALSE(SearchQuery("самый конец").foundIn(huge->text().title()));
    EXPECT_LT(huge->sortKeys().title().size(), std::size_t{64} << 10);

    // An ordinary title is read whole.
    const EntryPtr small = entryTitled("s", "Короткий заголовок, и всё");
    EXPECT_EQ(small->displayTitle(), small->title);
    EXPECT_TRUE(SearchQuery("и всё").foundIn(small->text().title()));

    // Titles alike in their start keep the order they came in, whichever way the sort goes.
    const std::string start = hugeTitle("Б", 3 * kDisplayChars, "");
    // Filler packs two characters into three bytes, so `start` runs to about 2 * kDisplayChars
    // characters and the last letters lie beyond the limit. Compared whole, "b2" (ending in "а")
    // would come before "b1" (ending in "я").
    const EntryList list = {entryTitled("b1", start + "я"), entryTitled("a", "А"),
                            entryTitled("b2", start + "а"), entryTitled("c", "В")};
    const auto ids = [](const EntryList& sorted) {
        std::vector<std::string> out;
        for (const auto& e : sorted) {
            out.push_back(e->id);
        }
        return out;
    };
    EXPECT_EQ(ids(sortEntries(list, "az")), (std::vector<std::string>{"a", "b1", "b2", "c"}));
    // Descending order is not the ascending list reversed: "b1" still precedes "b2", because equal
    // titles stay as they were in `list`.
    EXPECT_EQ(ids(sortEntries(list, "za")), (std::vector<std::string>{"c", "b1", "b2", "a"}));
}

TEST(DisplayTextTest, ExportAndTheCopyOfTheStateKeepTheWholeTitle) {
    const std::string title = hugeTitle("Начало ", 8 << 20, " самый конец");
    AppState s;
    s.entries = std::make_shared<const EntryList>(EntryList{entryTitled("h", title)});

    const ImportOutcome again = importFile("x.json", exportJson(s, 1772379000000).content);
    ASSERT_TRUE(again.action);
    const EntryList& imported = again.action->entries;
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported.front()->title, title);

    // The process id keeps test programs running at the same time out of each other's folder.
    const auto folder =
        std::filesystem::temp_directory_path() / ("quillary-display-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    {
        // Whatever the mirror reports through this callback fails the test. The enclosing block
        // destroys the mirror before its folder is removed.
        Mirror mirror(folder, [](const std::string& line) { ADD_FAILURE() << line; });
        mirror.write({s.entries}, false);
        mirror.flush();
        const auto read = mirror.read(false);
        ASSERT_EQ(read.content.entries->size(), 1u);
        EXPECT_EQ(read.content.entries->front()->title, title);
    }
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace quillary::state
