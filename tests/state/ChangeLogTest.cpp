// The change log beside the local copy: each change is appended as what it changed, read back
// over the copy exactly, folded into a new copy, and told apart from a log of an earlier copy.

#include "state/ChangeLog.h"

#include "Fixtures.h"
#include "state/Mirror.h"
#include "state/MirrorStream.h"
#include "storage/Support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <random>

using namespace quillary::state;
using namespace quillary::state::test;
using quillary::storage::test::TempFolder;

namespace {

std::vector<std::string> ids(const auto& list) {
    std::vector<std::string> out;
    for (const auto& record : list) {
        out.push_back(record->id);
    }
    return out;
}

void expectSameRecords(const MirrorContent& got, const MirrorContent& want) {
    ASSERT_EQ(ids(*got.entries), ids(*want.entries));
    for (std::size_t i = 0; i < want.entries->size(); ++i) {
        EXPECT_EQ(*(*got.entries)[i], *(*want.entries)[i]) << i;
    }
    ASSERT_EQ(ids(*got.projects), ids(*want.projects));
    for (std::size_t i = 0; i < want.projects->size(); ++i) {
        EXPECT_EQ(*(*got.projects)[i], *(*want.projects)[i]) << i;
    }
    ASSERT_EQ(ids(*got.crashLog), ids(*want.crashLog));
    EXPECT_EQ(*got.customTags, *want.customTags);
}

EntryPtr retitled(const EntryPtr& entry, const std::string& title) {
    auto copy = std::make_shared<Entry>(*entry);
    copy->title = title;
    return copy;
}

// One random change of the kinds the store makes (and some it may make one day): new records
// at the head or in the middle, changed records, records removed, records moved, the log cut.
MirrorContent mutate(const MirrorContent& before, std::mt19937& random, int step) {
    MirrorContent now = before;
    auto entries = std::make_shared<EntryList>(*before.entries);
    const auto pick = [&](std::size_t size) {
        return std::uniform_int_distribution<std::size_t>(0, size - 1)(random);
    };
    const std::string tag = std::to_string(step);
    switch (random() % 8) {
    case 0:
        entries->insert(entries->begin(), makeEntry("n" + tag, "Новая " + tag));
        break;
    case 1:
        for (int k = 0; k < 3; ++k) {
            entries->insert(entries->begin(), makeEntry("i" + tag + "-" + std::to_string(k), "И"));
        }
        break;
    case 2:
        if (!entries->empty()) {
            const auto at = pick(entries->size());
            (*entries)[at] = retitled((*entries)[at], "Изменена " + tag);
        }
        break;
    case 3:
        if (!entries->empty()) {
            entries->erase(entries->begin() + std::ptrdiff_t(pick(entries->size())));
        }
        break;
    case 4:
        if (entries->size() > 2) {
            const auto from = pick(entries->size());
            auto moved = (*entries)[from];
            entries->erase(entries->begin() + std::ptrdiff_t(from));
            entries->insert(entries->begin() + std::ptrdiff_t(pick(entries->size())),
                            random() % 2 ? moved : retitled(moved, "Перенесена " + tag));
        }
        break;
    case 5:
        entries->insert(entries->begin() +
                            std::ptrdiff_t(entries->empty() ? 0 : pick(entries->size())),
                        makeEntry("m" + tag, "Вставлена"));
        break;
    case 6: {
        auto log = std::make_shared<CrashLog>(*before.crashLog);
        CrashLogEntry record{"l" + tag, "2026-01-01T00:00:00.000Z", "ADD_ENTRY", "x", "info"};
        log->insert(log->begin(), std::make_shared<const CrashLogEntry>(record));
        if (log->size() > 5) {
            log->pop_back();
        }
        now.crashLog = log;
        auto projects = std::make_shared<ProjectList>(*before.projects);
        projects->insert(projects->begin(), makeProject("p" + tag, "Проект"));
        now.projects = projects;
        break;
    }
    default:
        std::reverse(entries->begin(), entries->end());
        now.customTags =
            std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"tag" + tag});
        break;
    }
    now.entries = entries;
    return now;
}

class ChangeLogTest : public ::testing::Test {
protected:
    TempFolder folder;
    std::vector<std::string> diagnostics;
    Mirror::Diagnostic diagnostic = [this](const std::string& line) {
        diagnostics.push_back(line);
    };
    std::filesystem::path file(const char* name) const { return folder.path() / name; }

    MirrorContent sample(int entries) const {
        MirrorContent content;
        auto list = std::make_shared<EntryList>();
        for (int i = 0; i < entries; ++i) {
            list->push_back(makeEntry("e" + std::to_string(i), "Запись " + std::to_string(i)));
        }
        content.entries = list;
        content.projects =
            std::make_shared<const ProjectList>(ProjectList{makeProject("p", "Проект")});
        return content;
    }
    void write(Mirror& mirror, const MirrorContent& content, bool pending = false) {
        std::optional<std::string> error = std::string("not told");
        mirror.write(content, pending, [&](const auto& e) { error = e; });
        mirror.flush();
        ASSERT_FALSE(error) << *error;
    }
};

} // namespace

TEST_F(ChangeLogTest, EveryChangeReadsBackExactlyOverTheCopyItFollows) {
    std::mt19937 random(20261217);
    MirrorContent content = sample(12);
    std::string payload;
    changelog::Replay replay(content);
    for (int step = 0; step < 400; ++step) {
        const MirrorContent next = mutate(content, random, step);
        payload.clear();
        if (changelog::appendChange(payload, content, next, step % 2 == 0)) {
            EXPECT_EQ(changelog::payloadPending(payload), step % 2 == 0);
            ASSERT_TRUE(replay.apply(payload)) << payload;
        }
        content = next;
        expectSameRecords(replay.result(), content);
        if (HasFailure()) {
            FAIL() << "step " << step << ": " << payload;
        }
    }
}

TEST_F(ChangeLogTest, AChangeAppendsWhatItChangedAndLeavesTheCopyAlone) {
    Mirror mirror(folder.path(), diagnostic);
    const MirrorContent content = sample(2000);
    write(mirror, content);
    const auto copy = changelog::identify(file("quillary-state.json"));
    const auto before = mirror.changeLogBytes();

    MirrorContent changed = content;
    auto entries = std::make_shared<EntryList>(*content.entries);
    (*entries)[1000] = retitled((*entries)[1000], "Другое название");
    changed.entries = entries;
    write(mirror, changed, true);

    EXPECT_EQ(changelog::identify(file("quillary-state.json")), copy); // not rewritten
    EXPECT_LT(mirror.changeLogBytes() - before, 600u);
    EXPECT_GT(mirror.changeLogBytes() - before, 0u);
    // A copy read now (as after a crash) holds the change and says the database lacks it.
    const auto read = Mirror(folder.path(), diagnostic).read(false);
    EXPECT_TRUE(read.pending);
    expectSameRecords(read.content, changed);
    // With only the custom tags asked for, a copy owed to the database is read whole anyway.
    EXPECT_TRUE(Mirror(folder.path(), diagnostic).read(true).full);

    write(mirror, changed, false); // the database has caught up
    const auto settled = Mirror(folder.path(), diagnostic).read(true);
    EXPECT_FALSE(settled.pending);
    EXPECT_FALSE(settled.full);
}

TEST_F(ChangeLogTest, TheCustomTagsComeFromTheNewestLineThatCarriesThem) {
    Mirror mirror(folder.path(), diagnostic);
    MirrorContent content = sample(3);
    write(mirror, content);
    content.customTags =
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"идея", "баг"});
    write(mirror, content);
    auto entries = std::make_shared<EntryList>(*content.entries);
    entries->insert(entries->begin(), makeEntry("new", "Новая"));
    content.entries = entries;
    write(mirror, content);
    const auto read = Mirror(folder.path(), diagnostic).read(true);
    EXPECT_EQ(*read.content.customTags, (std::vector<std::string>{"идея", "баг"}));
}

TEST_F(ChangeLogTest, FinishingFoldsTheLogIntoACompleteCopy) {
    MirrorContent content = sample(50);
    {
        Mirror mirror(folder.path(), diagnostic);
        write(mirror, content);
        std::mt19937 random(7);
        for (int step = 0; step < 30; ++step) {
            content = mutate(content, random, step);
            write(mirror, content);
        }
        mirror.finish();
        EXPECT_EQ(mirror.changeLogBytes(),
                  std::filesystem::file_size(file("quillary-state.changes")));
    }
    // The copy alone, read by any reader of the format, is the whole state.
    const auto alone = readMirrorStream(file("quillary-state.json"));
    ASSERT_FALSE(alone.error);
    expectSameRecords(alone.content, content);
    std::ifstream log(file("quillary-state.changes"));
    std::string line;
    int lines = 0;
    while (std::getline(log, line)) {
        ++lines;
    }
    EXPECT_EQ(lines, 1); // its header only
}

TEST_F(ChangeLogTest, ALongLogIsFoldedWhileChangesGoOn) {
    Mirror mirror(folder.path(), diagnostic);
    MirrorContent content = sample(5);
    write(mirror, content);
    // Changes of 200 KB each: the log passes its floor after some twenty of them.
    const std::string big(200 * 1024, 'x');
    for (int step = 0; step < 60; ++step) {
        auto entries = std::make_shared<EntryList>(*content.entries);
        auto entry = std::make_shared<Entry>(*(*entries)[0]);
        entry->content = "<p>" + big + std::to_string(step) + "</p>";
        (*entries)[0] = entry;
        content.entries = entries;
        write(mirror, content, step % 3 == 0);
    }
    mirror.flush();
    EXPECT_LT(std::filesystem::file_size(file("quillary-state.changes")), std::uintmax_t{6} << 20);
    const auto read = Mirror(folder.path(), diagnostic).read(false);
    expectSameRecords(read.content, content);
    EXPECT_TRUE(diagnostics.empty()) << diagnostics.front();
}

TEST_F(ChangeLogTest, ALineCutShortIsLeftOutAndDamageInsideIsReported) {
    MirrorContent first = sample(4);
    MirrorContent second = first;
    {
        Mirror mirror(folder.path(), diagnostic);
        write(mirror, first);
        auto entries = std::make_shared<EntryList>(*first.entries);
        entries->insert(entries->begin(), makeEntry("a", "А"));
        second.entries = entries;
        write(mirror, second, true);
    }
    const auto log = file("quillary-state.changes");
    std::string bytes;
    {
        std::ifstream in(log, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto withTail = [&](const std::string& tail) {
        std::ofstream(log, std::ios::binary | std::ios::trunc) << tail;
        return Mirror(folder.path(), diagnostic).read(false);
    };
    // Cut inside the last line, as by a crash during its write: the change is absent, whole.
    auto read = withTail(bytes.substr(0, bytes.size() - 7));
    expectSameRecords(read.content, first);
    EXPECT_TRUE(diagnostics.empty());
    // A changed byte inside a line with another line after it is damage: said and kept aside,
    // and the line after it (the same change again) is still read.
    std::string damaged = bytes + bytes.substr(bytes.find('\n') + 1);
    damaged[bytes.find('\n') + 20] ^= 1;
    read = withTail(damaged);
    expectSameRecords(read.content, second);
    ASSERT_EQ(diagnostics.size(), 1u);
    EXPECT_NE(diagnostics[0].find("damaged"), std::string::npos);
    ASSERT_TRUE(read.keptLog.has_value());
    EXPECT_EQ(read.keptLog->applied, 1u);
    EXPECT_EQ(read.keptLog->unreadable, 1u);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / read.keptLog->file));
}

TEST_F(ChangeLogTest, ALogWrittenForAnEarlierCopyIsNotReadAndOneWaitingForItsNameIs) {
    MirrorContent first = sample(3);
    MirrorContent second = first;
    {
        Mirror mirror(folder.path(), diagnostic);
        write(mirror, first);
        second.entries = std::make_shared<const EntryList>(EntryList{
            retitled((*first.entries)[0], "Новое"), (*first.entries)[1], (*first.entries)[2]});
        write(mirror, second);
    }
    const auto oldLog = file("old.changes");
    std::filesystem::copy_file(file("quillary-state.changes"), oldLog);
    // A later run writes a whole new copy with the same size and ending, and its own log.
    {
        Mirror mirror(folder.path(), diagnostic);
        write(mirror, second);
    }
    // A crash between the copy's rename and its log's: the new log still has its second name and
    // the old log its first. The old one must not be replayed over the new copy.
    std::filesystem::rename(file("quillary-state.changes"), file("quillary-state.changes.next"));
    std::filesystem::copy_file(oldLog, file("quillary-state.changes"));
    auto third = second;
    third.entries = std::make_shared<const EntryList>(EntryList{(*second.entries)[0]});
    {
        std::string line;
        changelog::appendChange(line, second, third, false);
        std::ofstream(file("quillary-state.changes.next"), std::ios::app) << changelog::frame(line);
    }
    expectSameRecords(Mirror(folder.path(), diagnostic).read(false).content, third);
    // Without the new one, the old log is still not read over a copy that is not its own.
    std::filesystem::remove(file("quillary-state.changes.next"));
    expectSameRecords(Mirror(folder.path(), diagnostic).read(false).content, second);
}

TEST_F(ChangeLogTest, AFailedWriteIsTriedAgainUntilItIsStored) {
    Mirror mirror(folder.path(), diagnostic);
    mirror.setRetryDelay(std::chrono::milliseconds(20));
    // Something non-empty stands where the new copy's file would go.
    std::filesystem::create_directories(file("quillary-state.json.tmp") / "in-the-way");
    std::vector<std::optional<std::string>> told;
    std::mutex mutex;
    mirror.write(sample(2), true, [&](const auto& error) {
        std::lock_guard lock(mutex);
        told.push_back(error);
    });
    for (int i = 0; i < 500; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard lock(mutex);
        if (told.size() >= 2) {
            break;
        }
    }
    mirror.finish(); // at the exit while it fails: returns, and folds nothing
    std::filesystem::remove_all(file("quillary-state.json.tmp"));
    for (int i = 0; i < 500; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard lock(mutex);
        if (!told.empty() && !told.back()) {
            break;
        }
    }
    std::lock_guard lock(mutex);
    ASSERT_GE(told.size(), 3u);
    EXPECT_TRUE(told.front().has_value());
    EXPECT_FALSE(told.back().has_value());
    expectSameRecords(readMirrorStream(file("quillary-state.json")).content, sample(2));
}
