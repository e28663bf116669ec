/*
 * Holds the import to its limits before it trusts a file: how deeply the JSON may nest, what kind
 * of file may be read and how large it may be. The first tests feed text to the depth scan, whole
 * and in two pieces, and then to importFile. The fixture's tests go through readImport with real
 * pipes, folders, links and files in a temporary folder of their own. A last test shows that an
 * export passes all these checks and comes back unchanged.
 */
#include "Fixtures.h"
#include "state/Exchange.h"
#include "state/JsonDepth.h"

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace quillary::state::test {
namespace {

namespace fs = std::filesystem;

// nested(3) gives [[[]]]. With braces the result is not valid JSON, which does not matter to a
// scan that only counts brackets.
std::string nested(int depth, char open = '[', char close = ']') {
    return std::string(static_cast<std::size_t>(depth), open) +
           std::string(static_cast<std::size_t>(depth), close);
}

TEST(JsonDepthTest, CountsOnlyTheBracketsThatNest) {
    struct Case {
        const char* name;
        std::string text;
        int limit;
        bool within;
    };
    // The limit is the deepest level allowed: [[],[],[[]],{}] reaches 3 and passes with 3. In the
    // case of the stray closers the depth stays at 0 through ]]]] and then climbs to 3, past the
    // limit of 2; were it to go negative, leading closers could hide real depth.
    const std::vector<Case> cases = {
        {"empty text", "", 0, true},
        {"scalar", "42", 0, true},
        {"arrays at the limit", nested(kMaxJsonDepth), kMaxJsonDepth, true},
        {"arrays one past", nested(kMaxJsonDepth + 1), kMaxJsonDepth, false},
        {"objects at the limit", R"({"a":{"b":{}}})", 3, true},
        {"objects one past", R"({"a":{"b":{}}})", 2, false},
        {"mixed kinds", R"([{"a":[{"b":[]}]}])", 4, false},
        {"siblings do not add up", "[[],[],[[]],{}]", 3, true},
        {"brackets in strings", R"(["[[[[", "{{{{", {"k]]": "[["}])", 2, true},
        {"escaped quote keeps the string open", R"(["a\"[[[["])", 1, true},
        {"escaped backslash closes it", R"(["a\\", [[]]])", 2, false},
        {"backslash, escaped quote", R"(["a\\\"[[["])", 1, true},
        {"unicode escape of a backslash", R"(["\u005c", [[]]])", 2, false},
        {"stray closers lower nothing", "]]]][[[", 2, false},
        {"unterminated string", R"(["[[[[)", 1, true},
        {"depth of a long document", "[" + std::string(100000, ' ') + nested(3) + "]", 4, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(jsonDepthWithin(c.text, c.limit), c.within) << c.name;
        // In two pieces, cut anywhere (inside strings, between a backslash and what it escapes).
        for (std::size_t cut = 0; c.text.size() < 100 && cut <= c.text.size(); ++cut) {
            // A new scan for each cut, because the scan carries its depth and its place inside a
            // string or an escape from one feed to the next.
            JsonDepthScan scan(c.limit);
            const bool first = scan.feed(std::string_view(c.text).substr(0, cut));
            // Once the first piece is past the limit the verdict stands, and the second is not
            // fed.
            EXPECT_EQ(first && scan.feed(std::string_view(c.text).substr(cut)), c.within)
                << c.name << ", cut at " << cut;
        }
    }
}

TEST(JsonDepthTest, ImportRefusesADeepFileBeforeParsing) {
    // A hundred thousand levels: far beyond what a recursive walk of the document survives.
    for (const auto& text : {nested(100000), nested(100000, '{', '}'),
                             "{\"entries\": " + nested(kMaxJsonDepth) + "}"}) {
        // Called without a limit, so the default is tested too. In the third text the outer object
        // adds one level to kMaxJsonDepth arrays, just one too many.
        EXPECT_FALSE(jsonDepthWithin(text));
        const ImportOutcome outcome = importFile("deep.json", text);
        EXPECT_FALSE(outcome.action);
        EXPECT_EQ(outcome.notice.message, "Неверный формат JSON файла");
        EXPECT_EQ(outcome.notice.type, "error");
    }
}

// A fresh folder under the system's temporary one, removed afterwards.
class ReadImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the real name over the six X's, so it needs a string of its own that can
        // be changed.
        std::string name = (fs::temp_directory_path() / "quillary-import-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        folder = name;
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path write(const std::string& name, const std::string& content) const {
        // The stream is a temporary that closes at the end of the statement, so the content is on
        // disk before the path is returned.
        std::ofstream(folder / name, std::ios::binary) << content;
        return folder / name;
    }
    fs::path fifo(const std::string& name) const {
        // Nobody opens the writing end, so a plain open for reading would wait for ever.
        EXPECT_EQ(::mkfifo((folder / name).c_str(), 0600), 0);
        return folder / name;
    }

    // The import, with a bound on how long a hang may last before the test says so: a read
    // that blocks on a pipe is released by opening its other end.
    static ImportOutcome readWithoutHanging(const fs::path& path) {
        // The future of std::async waits for its task when destroyed, so giving up on a blocked
        // read would hang the test as well. It has to be released: opening the pipe for writing
        // lets the reader's open return, and closing it again gives the reader an end of file.
        auto pending = std::async(std::launch::async, [path] { return readImport(path); });
        if (pending.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << path << " blocked the import";
            ::close(::open(path.c_str(), O_WRONLY | O_NONBLOCK));
        }
        return pending.get();
    }

    fs::path folder;
};

TEST_F(ReadImportTest, RefusesWhatIsNoOrdinaryFileOfABoundedSize) {
    struct Case {
        const char* name;
        std::function<fs::path()> make;
        const char* message;
        const char* type;
    };
    const std::vector<Case> cases = {
        {"pipe", [&] { return fifo("pipe.json"); }, "Ошибка при импорте файла", "error"},
        {"folder",
         [&] {
             fs::create_directory(folder / "x.json");
             return folder / "x.json";
         },
         "Ошибка при импорте файла", "error"},
        {"device behind a link",
         [&] {
             // The link has an ordinary name but leads to a device whose data never ends, so the
             // check must look at the target and not at the link.
             fs::create_symlink("/dev/zero", folder / "zero.json");
             return folder / "zero.json";
         },
         "Ошибка при импорте файла", "error"},
        {"one byte over the cap",
         [&] {
             const fs::path path = write("huge.json", "");
             fs::resize_file(path, kMaxImportBytes + 1); // sparse: costs nothing
             return path;
         },
         "Ошибка при импорте файла", "error"},
        {"missing", [&] { return folder / "missing.json"; }, "Ошибка при импорте файла", "error"},
        // The name is judged before anything is opened: a pipe would block if it were read.
        {"capital extension", [&] { return fifo("backup.JSON"); },
         "Импорт TXT пока поддерживает только JSON", "warn"},
        {"text file", [&] { return fifo("notes.txt"); }, "Импорт TXT пока поддерживает только JSON",
         "warn"},
        {"missing text file", [&] { return folder / "gone.txt"; },
         "Импорт TXT пока поддерживает только JSON", "warn"},
        {"too deep", [&] { return write("deep.json", nested(100000)); },
         "Неверный формат JSON файла", "error"},
        {"empty", [&] { return write("empty.json", ""); }, "Ошибка при импорте файла", "error"},
    };
    for (const auto& c : cases) {
        // The file is made only now, when its case runs; the cases share one folder and therefore
        // use different names.
        const ImportOutcome outcome = readWithoutHanging(c.make());
        EXPECT_FALSE(outcome.action) << c.name;
        EXPECT_EQ(outcome.notice.message, c.message) << c.name;
        EXPECT_EQ(outcome.notice.type, c.type) << c.name;
    }
}

TEST_F(ReadImportTest, TakesAnExportOfThisProgram) {
    AppState s;
    s.entries = std::make_shared<const EntryList>(
        EntryList{makeEntry("e1", "Заметка"), makeEntry("e2", "В корзине", false, false, true)});
    s.projects = std::make_shared<const ProjectList>(ProjectList{makeProject("p1", "Проект")});
    // The export also chooses the file name, and the file is written under it, so that name must
    // pass the import's check of the extension as well.
    const ExportFile file = exportJson(s, 1772379000000);
    const ImportOutcome outcome = readWithoutHanging(write(file.fileName, file.content));
    ASSERT_TRUE(outcome.action);
    // The count covers entries only, the trashed one included; the project that came along is not
    // mentioned.
    EXPECT_EQ(outcome.notice.message, "Импортировано: 2 записей");
    EXPECT_EQ(outcome.notice.type, "info");
    ASSERT_EQ(outcome.action->entries.size(), 2u);
    // Comparing the JSON covers each field that toJson writes, here for the trashed entry, whose
    // flag must survive the round trip.
    EXPECT_EQ(compact(toJson(*outcome.action->entries[1])), compact(toJson(*s.entries->at(1))));
    ASSERT_EQ(outcome.action->projects.size(), 1u);
    EXPECT_EQ(compact(toJson(*outcome.action->projects[0])), compact(toJson(*s.projects->at(0))));
}

} // namespace
} // namespace quillary::state::test
