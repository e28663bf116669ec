// Kills a run of the journal's storage and state (the crash_child program) at random instants
// and loads what it left as the next start would: the data file must be intact, every import
// (and every undo and redo of one) there whole or not at all, the local copy readable, and
// every change the run was told had been saved must be there. `make test` runs a few trials; `make
// crashtest` runs hundreds (QUILLARY_CRASH_TRIALS), with the seed in QUILLARY_CRASH_SEED to repeat
// a failure.

#include "Session.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace quillary::state::test {
namespace {

constexpr std::size_t kImportSize = 400;

// What each record of the run may be after a kill: what the last confirmed change left, or
// what the change issued after it would leave. Imports are "present" or "absent"; an edited
// entry is its title or "absent".
struct Confirmed {
    std::map<std::string, std::set<std::string>> imports; // by import name
    std::map<std::string, std::set<std::string>> titles;  // by entry id
    std::string said; // what the last run said, for a failure's message
};

// The last lines the run said, for a failure's message.
std::string tail(const std::string& said) {
    std::size_t from = said.size();
    for (int lines = 0; lines < 16 && from > 0; ++lines) {
        from = said.rfind('\n', from - 1);
        if (from == std::string::npos) {
            from = 0;
        }
    }
    return said.substr(from);
}

int envNumber(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

// The seed of a run's random instants: QUILLARY_CRASH_SEED repeats one.
unsigned crashSeed() {
    return static_cast<unsigned>(
        envNumber("QUILLARY_CRASH_SEED",
                  static_cast<int>(std::chrono::steady_clock::now().time_since_epoch().count())));
}

// Runs the child in `folder` for `lifetime`, kills it, and gives what it said. With `busy`, the
// data file is held by a transaction of another process for that long before the kill and
// through it, as a backup tool or a slow disk would: the run goes on saving its changes in its
// copy while its database writes wait.
std::string runAndKill(const std::filesystem::path& folder, const std::string& run,
                       std::chrono::milliseconds lifetime, const char* mode = nullptr,
                       std::chrono::milliseconds busy = {}) {
    int out[2];
    if (pipe(out) != 0) {
        ADD_FAILURE() << "no pipe";
        return {};
    }
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "no child";
        return {};
    }
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDERR_FILENO);
        close(out[0]);
        close(out[1]);
        execl(QUILLARY_CRASH_CHILD, QUILLARY_CRASH_CHILD, folder.c_str(), run.c_str(), mode,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    std::string said;
    char buffer[4096];
    const auto read = [&] {
        for (;;) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) {
                return;
            }
            said.append(buffer, static_cast<std::size_t>(n));
        }
    };
    const auto end = std::chrono::steady_clock::now() + lifetime;
    std::optional<RawDb> holder;
    while (std::chrono::steady_clock::now() < end) {
        read();
        if (!holder && busy.count() > 0 && std::chrono::steady_clock::now() + busy >= end &&
            std::filesystem::exists(folder / "quillary.db")) {
            try {
                holder.emplace(folder / "quillary.db");
                holder->exec("BEGIN IMMEDIATE");
            } catch (const std::exception&) {
                holder.reset(); // the file is still being made: no hold this time
                busy = {};
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    fcntl(out[0], F_SETFL, 0);
    read();
    close(out[0]);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;
    if (holder) {
        holder->exec("COMMIT");
    }
    return said;
}

// Runs the child and adds what it said it did and saved.
void runAndKill(const std::filesystem::path& folder, const std::string& run,
                std::chrono::milliseconds lifetime, std::chrono::milliseconds busy,
                Confirmed& confirmed) {
    confirmed.said = runAndKill(folder, run, lifetime, nullptr, busy);
    std::istringstream lines(confirmed.said);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string kind, name;
        words >> kind;
        const bool issued = kind == "issue";
        if (issued) {
            words >> kind;
        }
        words >> name;
        const auto say = [&](auto& records, const std::string& key, const std::string& state) {
            // Before its first change a record is not there.
            auto& allowed = records.try_emplace(key, std::set<std::string>{"absent"}).first->second;
            if (!issued) {
                allowed.clear();
            }
            allowed.insert(state);
        };
        if (kind == "import" || kind == "reimport") {
            say(confirmed.imports, name, "present");
        } else if (kind == "unimport") {
            say(confirmed.imports, name, "absent");
        } else if (kind == "add" || kind == "unchange") {
            say(confirmed.titles, "edit-" + name, "Новая");
        } else if (kind == "change") {
            say(confirmed.titles, "edit-" + name, "T" + name);
        } else if (kind == "trash") {
            say(confirmed.titles, "edit-" + name, "Новая (в корзине)");
        } else if (kind == "empty") {
            // Everything in the trash goes, an earlier run's too.
            for (auto& [id, allowed] : confirmed.titles) {
                if (allowed.count("Новая (в корзине)")) {
                    if (!issued) {
                        allowed.erase("Новая (в корзине)");
                    }
                    allowed.insert("absent");
                }
            }
            say(confirmed.titles, "edit-" + name, "absent");
        } else if (kind == "create") {
            say(confirmed.titles, "gone-" + name, "Новая");
        } else if (kind == "uncreate") {
            say(confirmed.titles, "gone-" + name, "absent");
        } else if (kind == "keep") {
            say(confirmed.titles, "purge-" + name, "Новая");
        } else if (kind == "purge") {
            say(confirmed.titles, "purge-" + name, "absent");
        }
    }
}

// Loads the folder as the next start would and checks what is there.
// The next run starts from what was found: each record is held to that from then on.
void checkAfterKill(const std::filesystem::path& folder, Confirmed& confirmed) {
    {
        RawDb raw(folder / "quillary.db");
        EXPECT_EQ(raw.text("PRAGMA integrity_check"), "ok");
    }
    Session s(folder);
    s.settle();
    for (const auto& line : s.diagnostics) {
        EXPECT_EQ(line.find("Failed to read local state"), std::string::npos) << line;
    }
    std::map<std::string, std::size_t> importedRows;
    std::set<std::string> projects;
    std::map<std::string, std::string> titles;
    for (const auto& e : *s.store.state().entries) {
        // Only the run's own records: none carried in twice under a new id.
        EXPECT_TRUE(e->id.rfind("imp-", 0) == 0 || e->id.rfind("edit-", 0) == 0 ||
                    e->id.rfind("gone-", 0) == 0 || e->id.rfind("purge-", 0) == 0)
            << e->id;
        if (e->id.rfind("imp-", 0) == 0) {
            ++importedRows[e->id.substr(4, e->id.rfind('-') - 4)];
        } else {
            titles[e->id] = e->title + (e->deleted ? " (в корзине)" : "");
        }
    }
    for (const auto& p : *s.store.state().projects) {
        projects.insert(p->id);
    }
    // Each import, its undo and its redo: whole or not at all, with its project.
    for (const auto& [name, rows] : importedRows) {
        EXPECT_EQ(rows, kImportSize) << "import " << name << " is split";
        EXPECT_TRUE(confirmed.imports.count(name)) << "import " << name << " was never made";
    }
    for (auto& [name, allowed] : confirmed.imports) {
        const bool present = importedRows.count(name) > 0;
        const std::string state = present ? "present" : "absent";
        EXPECT_TRUE(allowed.count(state)) << "import " << name << " is " << state;
        EXPECT_EQ(projects.count("proj-" + name) > 0, present) << "project of import " << name;
        allowed = {state};
    }
    for (auto& [id, allowed] : confirmed.titles) {
        const auto found = titles.find(id);
        const std::string title = found == titles.end() ? "absent" : found->second;
        EXPECT_TRUE(allowed.count(title)) << id << " is " << title << "; the run said last:\n"
                                          << tail(confirmed.said);
        allowed = {title};
    }
    // What the database holds is what was loaded, record for record, once the copy was carried
    // in: nothing deleted back, nothing twice.
    std::string loaded;
    std::vector<EntryPtr> entries(s.store.state().entries->begin(), s.store.state().entries->end());
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a->id < b->id; });
    for (const auto& e : entries) {
        loaded += e->id + ":" + e->title + ":" + (e->deleted ? "1" : "0") + ",";
    }
    RawDb raw(folder / "quillary.db");
    EXPECT_EQ(raw.text("SELECT coalesce(group_concat(id || ':' || title || ':' || deleted || ',', "
                       "''), '') FROM "
                       "(SELECT * FROM entries ORDER BY id)"),
              loaded);
}

TEST(CrashTest, AKillAtAnyInstantLosesNothingConfirmedAndSplitsNoImport) {
    const int trials = envNumber("QUILLARY_CRASH_TRIALS", 4);
    const auto seed = crashSeed();
    SCOPED_TRACE("QUILLARY_CRASH_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> lifetime(20, 600);
    std::uniform_int_distribution<int> busy(0, 400);
    for (int trial = 0; trial < trials && !HasFailure(); ++trial) {
        TempFolder folder;
        Confirmed confirmed;
        // Two kills in the same folder: the second run starts from what the first one left.
        // Every other trial's kills land while the data file is held busy.
        for (int run = 0; run < 2 && !HasFailure(); ++run) {
            const int life = lifetime(random);
            const int held = trial % 2 == 1 ? std::min(busy(random), life) : 0;
            runAndKill(folder.path(), "t" + std::to_string(trial) + "r" + std::to_string(run),
                       std::chrono::milliseconds(life), std::chrono::milliseconds(held), confirmed);
            if (std::filesystem::exists(folder.path() / "quillary.db")) {
                checkAfterKill(folder.path(), confirmed);
            }
        }
    }
}

// A journal of 30 000 entries with its copy on disk, made once for the run of the tests.
const std::filesystem::path& largeJournal() {
    static TempFolder folder;
    static const bool made = [] {
        { Session s(folder.path()); }
        RawDb raw(folder.path() / "quillary.db");
        raw.exec("BEGIN");
        raw.exec("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 29999) "
                 "INSERT INTO entries (id, title, content, tags, createdAt, updatedAt, pinned, "
                 "archived, deleted) SELECT 'big-' || i, 'Запись ' || i, '<p>' || "
                 "hex(randomblob(200)) || '</p>', '[\"idea\"]', '2026-01-02T10:00:00.000Z', "
                 "'2026-01-02T10:00:00.000Z', 0, 0, 0 FROM n");
        raw.exec("COMMIT");
        { Session s(folder.path()); }
        return true;
    }();
    (void)made;
    return folder.path();
}

TEST(CrashTest, EverySaveThatWasSaidToBeSavedSurvivesAKillOnALargeJournal) {
    const int trials = envNumber("QUILLARY_CRASH_TRIALS", 2);
    const auto seed = crashSeed();
    SCOPED_TRACE("QUILLARY_CRASH_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);
    // The load of the journal takes a few hundred milliseconds: kills fall before, during and
    // after it, and among the saves that follow.
    std::uniform_int_distribution<int> lifetime(100, 1500);
    const auto& journal = largeJournal();
    for (int trial = 0; trial < trials && !HasFailure(); ++trial) {
        TempFolder folder;
        std::filesystem::copy(journal, folder.path(),
                              std::filesystem::copy_options::recursive |
                                  std::filesystem::copy_options::overwrite_existing);
        // Entry id → the run and the content last said saved.
        std::map<std::string, std::pair<int, std::string>> saved;
        for (int run = 0; run < 2 && !HasFailure(); ++run) {
            std::istringstream lines(
                runAndKill(folder.path(), "t" + std::to_string(trial) + "r" + std::to_string(run),
                           std::chrono::milliseconds(lifetime(random)), "saves"));
            std::string kind, id, content;
            while (lines >> kind >> id >> content) {
                saved[id] = {run, "<p>" + content + "</p>"};
            }
            EXPECT_EQ(RawDb(folder.path() / "quillary.db").text("PRAGMA integrity_check"), "ok");
            Session s(folder.path());
            s.settle();
            std::map<std::string, std::string> contents;
            for (const auto& e : *s.store.state().entries) {
                contents[e->id] = e->content.str();
            }
            EXPECT_EQ(contents.size(), 30000u);
            for (const auto& [entry, said] : saved) {
                const auto found = contents.find(entry);
                ASSERT_NE(found, contents.end()) << entry;
                // A save of a later run, not yet said saved when it was killed, may be there
                // instead; nothing older.
                const std::string later =
                    "<p>t" + std::to_string(trial) + "r" + std::to_string(said.first + 1) + "s";
                if (found->second != said.second) {
                    EXPECT_EQ(found->second.rfind(later, 0), 0u)
                        << entry << " lost " << said.second << ", has " << found->second;
                }
            }
        }
    }
}

} // namespace
} // namespace quillary::state::test
