// What the next start makes of what a run left: a database that missed the newest changes is
// brought to exactly what was saved (deletions and undos included, nothing doubled), and a change
// log or copy that is damaged, written for another copy, empty or foreign is read as far as it
// can be, kept under a dated name and reported.

#include "Fixtures.h"
#include "Session.h"
#include "state/ChangeLog.h"
#include "state/Statements.h"

#include <fstream>
#include <gtest/gtest.h>

namespace quillary::state::test {
namespace {

using namespace actions;

// Every entry of the data file, "id:title:pinned", by id.
std::string storedEntries(const std::filesystem::path& folder) {
    return RawDb(folder / "quillary.db")
        .text("SELECT group_concat(id || ':' || title || ':' || pinned, ',') FROM (SELECT * "
              "FROM entries ORDER BY id)");
}

// The same of the store's entries.
std::string loadedEntries(const AppState& state) {
    std::vector<EntryPtr> entries(state.entries->begin(), state.entries->end());
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a->id < b->id; });
    std::string out;
    for (const auto& e : entries) {
        out += (out.empty() ? "" : ",") + e->id + ":" + e->title + ":" + (e->pinned ? "1" : "0");
    }
    return out;
}

EntryPtr changed(const EntryPtr& entry, const std::function<void(Entry&)>& change) {
    auto copy = std::make_shared<Entry>(*entry);
    change(*copy);
    return copy;
}

EntryPtr find(const AppState& state, const std::string& id) {
    for (const auto& e : *state.entries) {
        if (e->id == id) {
            return e;
        }
    }
    return nullptr;
}

std::vector<std::string> keptFiles(const std::filesystem::path& folder) {
    std::vector<std::string> kept;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        const std::string name = file.path().filename().string();
        if (name.rfind("quillary-state.unreadable-", 0) == 0) {
            kept.push_back(name);
        }
    }
    return kept;
}

// The database stops taking changes of entries, as a disk that is full or a file held busy by
// another process until the kill: the copy and its log have them, the database does not.
void refuseEntryWrites(const std::filesystem::path& folder, bool refuse) {
    RawDb raw(folder / "quillary.db");
    for (const char* what : {"INSERT", "UPDATE", "DELETE"}) {
        const std::string name = std::string("refuse_") + what;
        raw.exec(refuse ? "CREATE TRIGGER " + name + " BEFORE " + what +
                              " ON entries BEGIN SELECT RAISE(ABORT, 'busy'); END"
                        : "DROP TRIGGER " + name);
    }
}

class RecoveryTest : public ::testing::TestWithParam<bool> {
protected:
    TempFolder folder;
};

// Deletions for good, an emptied trash, an undone creation and an undone edit that the database
// never received are carried into it as they were saved: nothing comes back and nothing is
// doubled, whether the change log is still there or was folded into a marked copy at the exit.
// A record that no saved change touched stays as the database has it.
TEST_P(RecoveryTest, TheDatabaseGetsExactlyWhatWasSavedAndKeepsWhatNoChangeTouched) {
    const bool folded = GetParam();
    {
        Session s(folder.path());
        s.store.dispatch(AddEntry{makeEntry("e1", "Первая")});
        s.store.dispatch(AddEntry{makeEntry("e2", "Вторая")});
        s.store.dispatch(AddEntry{makeEntry("g1", "Удалю навсегда")});
        s.store.dispatch(AddEntry{makeEntry("u1", "Как было")});
        for (const char* id : {"t1", "t2", "t3"}) {
            s.store.dispatch(AddEntry{makeEntry(id, "В корзине", false, false, true)});
        }
        // Stored in the database: a new entry, and an edit made later than the entry it changed.
        s.store.dispatch(AddEntry{makeEntry("c1", "Создана")});
        s.store.dispatch(UpdateEntry{changed(find(s.store.state(), "u1"), [](Entry& e) {
            e.title = "Правка";
            e.updatedAt = "2026-06-01T10:00:00.000Z";
        })});
        s.settle();
        ASSERT_EQ(
            RawDb(folder.path() / "quillary.db").text("SELECT title FROM entries WHERE id = 'u1'"),
            "Правка");

        // From here the database misses every change of entries.
        refuseEntryWrites(folder.path(), true);
        s.store.undo(); // the edit: "Как было" again, with its older time
        s.store.undo(); // the creation: c1 leaves
        s.store.dispatch(EmptyTrash{});
        s.store.dispatch(PermanentlyDeleteEntry{"g1"});
        s.settle();
        EXPECT_EQ(loadedEntries(s.store.state()), "e1:Первая:0,e2:Вторая:0,u1:Как было:0");
        if (folded) {
            s.sync.flush();
            s.mirror().finish(); // as at the exit: the log goes into a new copy, still marked
        }
    }
    refuseEntryWrites(folder.path(), false);
    // A change of the data file no saved change speaks of.
    RawDb(folder.path() / "quillary.db")
        .exec("UPDATE entries SET title = 'Из базы' WHERE id = 'e2'");

    Session s(folder.path());
    s.settle();
    EXPECT_EQ(storedEntries(folder.path()), "e1:Первая:0,e2:Из базы:0,u1:Как было:0");
    EXPECT_EQ(loadedEntries(s.store.state()), "e1:Первая:0,e2:Из базы:0,u1:Как было:0");
    EXPECT_EQ(find(s.store.state(), "u1")->updatedAt, "2026-01-02T10:00:00.000Z");
    EXPECT_FALSE(Mirror(folder.path(), [](const std::string&) {}).read(true).pending);
}

INSTANTIATE_TEST_SUITE_P(LogOrFoldedCopy, RecoveryTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Folded" : "Log"; });

// How a damaged or unmatched log, or a foreign copy, is made.
struct Damage {
    const char* name;
    std::function<void(const std::filesystem::path& folder)> apply;
    // "id:title:pinned" of every entry once loaded: what the intact lines hold is there.
    std::string expected;
    bool copyKept = false; // the copy went aside, not only the log
};

std::string readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

void writeBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The lines of the log, the header first, each without its line feed.
std::vector<std::string> logLines(const std::filesystem::path& folder) {
    std::vector<std::string> lines;
    std::istringstream in(readBytes(folder / "quillary-state.changes"));
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

void writeLog(const std::filesystem::path& folder, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) {
        bytes += line + "\n";
    }
    writeBytes(folder / "quillary-state.changes", bytes);
}

// Turns the title "Первая 2" of the second change into bytes that are not UTF-8.
std::string withBadBytes(std::string line) {
    const std::string title = "Первая 2";
    const auto at = line.find(title);
    line.replace(at, title.size(), "Перв\xFF\x8F 2");
    return line;
}

TEST(DamagedLogTest, EveryIntactLineIsAppliedAndWhatCouldNotBeTrustedIsKeptAndTold) {
    const std::vector<Damage> cases = {
        {"bad checksum in the middle",
         [](const auto& folder) {
             auto lines = logLines(folder);
             lines[2][20] ^= 1;
             writeLog(folder, lines);
         },
         "e1:Первая:0,e2:Вторая:1,e3:Третья:0"},
        {"bad UTF-8 under a checksum that holds",
         [](const auto& folder) {
             auto lines = logLines(folder);
             const std::string payload = withBadBytes(lines[2].substr(changelog::kPayloadAt));
             lines[2] = changelog::frame(payload);
             lines[2].pop_back();
             writeLog(folder, lines);
         },
         "e1:Перв\uFFFD\uFFFD 2:0,e2:Вторая:1,e3:Третья:0"},
        {"bad UTF-8 and a checksum that does not hold",
         [](const auto& folder) {
             auto lines = logLines(folder);
             lines[2] = withBadBytes(lines[2]);
             writeLog(folder, lines);
         },
         "e1:Первая:0,e2:Вторая:1,e3:Третья:0"},
        {"a header naming another copy",
         [](const auto& folder) {
             auto lines = logLines(folder);
             auto identity = *changelog::identify(folder / "quillary-state.json");
             identity.size += 1;
             identity.tail += 1;
             lines[0] = changelog::frame(changelog::headerPayload(identity));
             lines[0].pop_back();
             writeLog(folder, lines);
         },
         "e1:Первая 2:0,e2:Вторая:1,e3:Третья:0"},
        {"zero length",
         [](const auto& folder) { writeBytes(folder / "quillary-state.changes", ""); },
         "e1:Первая:0,e2:Вторая:0"},
        {"another journal's export as the copy",
         [](const auto& folder) {
             writeBytes(
                 folder / "quillary-state.json",
                 R"({"entries":[{"id":"x1","title":"Чужая","content":"","tags":[],)"
                 R"("createdAt":"2026-01-01T00:00:00.000Z","updatedAt":"2026-01-01T00:00:00.000Z",)"
                 R"("pinned":false,"archived":false,"deleted":false}],"projects":[],)"
                 R"("exportedAt":"2026-01-01T00:00:00.000Z"})");
         },
         "e1:Первая 2:0,e2:Вторая:1,e3:Третья:0", true},
        {"any other object as the copy",
         [](const auto& folder) {
             writeBytes(folder / "quillary-state.json", R"({"notes":[1,2]})");
         },
         "e1:Первая 2:0,e2:Вторая:1,e3:Третья:0", true},
    };
    for (const auto& damage : cases) {
        SCOPED_TRACE(damage.name);
        TempFolder folder;
        {
            Session s(folder.path());
            s.store.dispatch(AddEntry{makeEntry("e1", "Первая")});
            s.store.dispatch(AddEntry{makeEntry("e2", "Вторая")});
            s.store.dispatch(AddCustomTag{"старт"});
        }
        {
            // Three changes the database never sees: the log alone holds them.
            Session offline(folder.path(), false);
            offline.settle(); // the first copy of the run is whole: the changes come after it
            offline.store.dispatch(AddEntry{makeEntry("e3", "Третья")});
            offline.settle(); // one line each
            offline.store.dispatch(UpdateEntry{changed(find(offline.store.state(), "e1"),
                                                       [](Entry& e) { e.title = "Первая 2"; })});
            offline.settle();
            offline.store.dispatch(PinEntry{"e2"});
            offline.settle();
        }
        ASSERT_EQ(logLines(folder.path()).size(), 4u);
        damage.apply(folder.path());
        const std::string damagedBytes = readBytes(folder.path() / "quillary-state.changes");
        const std::string copyBytes = readBytes(folder.path() / "quillary-state.json");

        Session s(folder.path());
        s.settle();
        EXPECT_EQ(loadedEntries(s.store.state()), damage.expected);
        EXPECT_EQ(storedEntries(folder.path()), damage.expected);
        EXPECT_EQ(*s.store.state().customTags, std::vector<std::string>{"старт"});

        // Kept under a dated name, byte for byte, and named for the window.
        const auto& kept = s.sync.keptAside();
        ASSERT_TRUE(kept.has_value());
        ASSERT_TRUE(kept->log.has_value());
        EXPECT_EQ(readBytes(folder.path() / kept->log->file), damagedBytes);
        EXPECT_EQ(kept->file.empty(), !damage.copyKept);
        if (damage.copyKept) {
            EXPECT_TRUE(kept->foreign);
            EXPECT_EQ(readBytes(folder.path() / kept->file), copyBytes);
        }
        EXPECT_EQ(keptFiles(folder.path()).size(), damage.copyKept ? 2u : 1u);
    }
}

// The tags the user added live in the database as well: a copy that is lost does not take them.
TEST(CustomTagsTest, TheDatabaseKeepsThemForACopyThatIsLost) {
    TempFolder folder;
    {
        Session s(folder.path());
        s.store.dispatch(AddCustomTag{"бэкенд"});
        s.store.dispatch(AddCustomTag{"идеи"});
        s.store.dispatch(AddCustomTag{"баги"});
        s.store.dispatch(RemoveCustomTag{"идеи"});
        s.settle();
    }
    EXPECT_EQ(RawDb(folder.path() / "quillary.db")
                  .text("SELECT group_concat(name, ',') FROM (SELECT name FROM customtags "
                        "ORDER BY position)"),
              "бэкенд,баги");
    for (const char* file : {"quillary-state.json", "quillary-state.changes"}) {
        std::filesystem::remove(folder.path() / file);
    }
    Session s(folder.path());
    s.settle();
    EXPECT_EQ(*s.store.state().customTags, (std::vector<std::string>{"бэкенд", "баги"}));
}

} // namespace
} // namespace quillary::state::test
