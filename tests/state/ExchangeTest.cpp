/*
 * Turns journal states into JSON, text and log files, and reads JSON back. Exported content is
 * either compared character by character with the expected text or handed to importFile, which
 * answers with a notice and, if it accepts the file, an action carrying the parsed records. The
 * local time zone is shared state: the fixture sets it before each test and resets it afterwards.
 * All exports use one fixed moment that falls on different dates in UTC and in Tokyo, so the
 * expected texts show which of the two each date follows.
 */
#include "state/Exchange.h"

#include "Fixtures.h"
#include "state/Dates.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace quillary::state::test {
namespace {

// 2026-03-01T15:30:00Z: already 2 March in Tokyo.
constexpr std::int64_t kAfterTokyoMidnight = 1772379000000;

class ExchangeTest : public ::testing::Test {
protected:
    void SetUp() override { setLocalTimeZone("Asia/Tokyo"); }
    // The zone is not part of the fixture object, so without this reset it would carry over into
    // later tests in the same program.
    void TearDown() override { setLocalTimeZone("UTC"); }

    // Three entries for three paths: one outside any project with markup, tags and its own
    // creation time, one pinned and archived inside project "p1", and one in the trash.
    static AppState journal() {
        AppState s;
        // makeEntry returns a pointer to a const entry, so it is copied here to get one whose
        // fields can still be set.
        auto free = std::make_shared<Entry>(*makeEntry("e1", "Заметка"));
        free->content = "<h2>Итог</h2><p>a &amp; b</p><ul><li>один</li></ul>";
        free->tags = {"работа", "api"};
        free->createdAt = "2026-03-01T15:10:00.000Z"; // 00:10 on 2 March in Tokyo
        auto filed = makeEntry("e2", "В проекте", true, true, false, "p1");
        auto trashed = makeEntry("e3", "В корзине", false, false, true);
        s.entries = std::make_shared<const EntryList>(EntryList{free, filed, trashed});
        s.projects = std::make_shared<const ProjectList>(ProjectList{makeProject("p1", "Проект")});
        return s;
    }
};

// Lists without records are still written, as [], and both the file name and exportedAt use the
// UTC day although it is already 2 March locally.
TEST_F(ExchangeTest, JsonExportOfAnEmptyJournal) {
    const ExportFile file = exportJson(AppState{}, kAfterTokyoMidnight);
    EXPECT_EQ(file.fileName, "quillary-export-2026-03-01.json");
    EXPECT_EQ(file.contentType, "application/json");
    EXPECT_EQ(file.content, "{\n  \"entries\": [],\n  \"projects\": [],\n  \"exportedAt\": "
                            "\"2026-03-01T15:30:00.000Z\"\n}");
}

TEST_F(ExchangeTest, JsonExportHoldsEveryRecordInItsForm) {
    AppState s;
    auto entry = std::make_shared<Entry>(*makeEntry("e1", "Ёлка", false, false, true));
    // A reminder set to false is written out, whereas projectId and columnId, which makeEntry
    // leaves unset here, get no key at all.
    entry->reminder = false;
    s.entries = std::make_shared<const EntryList>(EntryList{entry});
    const ExportFile file = exportJson(s, kAfterTokyoMidnight);
    // The comparison covers key order and the two-space indent too, so reordering the fields in
    // the writer fails this test.
    EXPECT_EQ(file.content, R"({
  "entries": [
    {
      "id": "e1",
      "title": "Ёлка",
      "content": "<p>Ёлка</p>",
      "tags": [],
      "createdAt": "2026-01-02T10:00:00.000Z",
      "updatedAt": "2026-01-02T10:00:00.000Z",
      "pinned": false,
      "archived": false,
      "deleted": true,
      "reminder": false
    }
  ],
  "projects": [],
  "exportedAt": "2026-03-01T15:30:00.000Z"
})");
}

TEST_F(ExchangeTest, TxtExportListsWhatIsNotInTheTrash) {
    const ExportFile file = exportTxt(journal(), kAfterTokyoMidnight);
    EXPECT_EQ(file.fileName, "quillary-export-2026-03-01.txt"); // the UTC date
    EXPECT_EQ(file.contentType, "text/plain;charset=utf-8");
    const std::string rule(40, '-');
    // Times inside the text are local: 15:10 UTC becomes 00:10 on the next day, and 10:00 becomes
    // 19:00. Markup is dropped with nothing put in its place, so heading, paragraph and list item
    // run together, while &amp; turns into a plain ampersand. An entry neither pinned nor archived
    // keeps its status line, with just two spaces after the colon.
    EXPECT_EQ(file.content, "QUILLARY — Экспорт от 02.03.2026, 00:30:00\n" + std::string(60, '=') +
                                "\n\n"
                                "--- Заметка ---\n"
                                "Дата: 02.03.2026, 00:10:00\n"
                                "Теги: #работа #api\n"
                                "Статус:  \n"
                                "\nИтогa & bодин\n\n" +
                                rule +
                                "\n\n"
                                "--- В проекте ---\n"
                                "Дата: 02.01.2026, 19:00:00\n"
                                "Теги: нет\n"
                                "Статус: Закреплена В архиве\n"
                                "\nВ проекте\n\n" +
                                rule + "\n\n");
}

TEST_F(ExchangeTest, LogExportHasOneLinePerRecordAndNoFinalBreak) {
    AppState s;
    // Records are given newest first and come out in that order. The oldest, at 14:59 UTC, is
    // still on 1 March in Tokyo, while the other two fall after midnight.
    s.crashLog = std::make_shared<const CrashLog>(CrashLog{
        std::make_shared<const CrashLogEntry>(
            CrashLogEntry{"r3", "2026-03-01T15:00:02.000Z", "DELETE_BLOCKED", "Попытка", "warn"}),
        std::make_shared<const CrashLogEntry>(
            CrashLogEntry{"r2", "2026-03-01T15:00:01.000Z", "PIN_ENTRY", "Закреплена", "info"}),
        std::make_shared<const CrashLogEntry>(
            CrashLogEntry{"r1", "2026-03-01T14:59:00.000Z", "X", "Сбой", "error"})});
    const ExportFile file = exportCrashLog(s, kAfterTokyoMidnight);
    EXPECT_EQ(file.fileName, "quillary-crashlog-2026-03-01.txt");
    EXPECT_EQ(file.content, "[02.03.2026, 00:00:02] [WARN] DELETE_BLOCKED: Попытка\n"
                            "[02.03.2026, 00:00:01] [INFO] PIN_ENTRY: Закреплена\n"
                            "[01.03.2026, 23:59:00] [ERROR] X: Сбой");
    EXPECT_EQ(exportCrashLog(AppState{}, kAfterTokyoMidnight).content, "");
}

TEST_F(ExchangeTest, ImportDecidesByNameAndByEveryRecord) {
    const std::string exported = exportJson(journal(), kAfterTokyoMidnight).content;
    const std::string entry = toJson(*makeEntry("n1", "Новая")).dump();
    struct Case {
        const char* name;
        const char* fileName;
        // nullopt stands for a file whose content could not be read, which is a different case
        // from content that does not parse.
        std::optional<std::string> content;
        const char* message;
        const char* type;
        int entries; // -1: nothing to dispatch
        int projects;
    };
    // The name is judged before the content: "backup.JSON" holds a valid export and is still
    // turned away, as the extension must be in lower case. "entries" must be a list, while
    // "projects" may be absent or null but not of another type. A single bad record refuses the
    // whole file, so nothing is imported in part. The count in the notice includes entries in the
    // trash, hence 3 for this journal.
    const std::vector<Case> cases = {
        {"export of this journal", "backup.json", exported, "Импортировано: 3 записей", "info", 3,
         1},
        {"capital extension", "backup.JSON", exported, "Импорт TXT пока поддерживает только JSON",
         "warn", -1, 0},
        {"text file", "notes.txt", "anything", "Импорт TXT пока поддерживает только JSON", "warn",
         -1, 0},
        {"unreadable", "backup.json", std::nullopt, "Ошибка при импорте файла", "error", -1, 0},
        {"broken", "backup.json", "{\"entries\": [", "Ошибка при импорте файла", "error", -1, 0},
        {"not an object", "backup.json", "[1, 2]", "Неверный формат JSON файла", "error", -1, 0},
        {"no entries", "backup.json", R"({"projects": []})", "Неверный формат JSON файла", "error",
         -1, 0},
        {"empty entries", "backup.json", R"({"entries": []})", "Импортировано: 0 записей", "info",
         0, 0},
        {"no projects", "backup.json", "{\"entries\": [" + entry + "]}", "Импортировано: 1 записей",
         "info", 1, 0},
        {"null projects", "backup.json", "{\"entries\": [" + entry + "], \"projects\": null}",
         "Импортировано: 1 записей", "info", 1, 0},
        {"projects not a list", "backup.json", "{\"entries\": [], \"projects\": 5}",
         "Неверный формат JSON файла", "error", -1, 0},
        {"incomplete entry", "backup.json", R"({"entries": [{"id": "x", "title": "t"}]})",
         "Неверный формат JSON файла", "error", -1, 0},
        {"one bad among good", "backup.json", "{\"entries\": [" + entry + ", 7]}",
         "Неверный формат JSON файла", "error", -1, 0},
    };
    for (const auto& c : cases) {
        const ImportOutcome outcome = importFile(c.fileName, c.content);
        EXPECT_EQ(outcome.notice.message, c.message) << c.name;
        EXPECT_EQ(outcome.notice.type, c.type) << c.name;
        // Once this holds, an action exists only for rows with a count of 0 or more, so the casts
        // below never see -1.
        ASSERT_EQ(outcome.action.has_value(), c.entries >= 0) << c.name;
        if (outcome.action) {
            EXPECT_EQ(outcome.action->entries.size(), static_cast<std::size_t>(c.entries))
                << c.name;
            EXPECT_EQ(outcome.action->projects.size(), static_cast<std::size_t>(c.projects))
                << c.name;
        }
    }
}

TEST_F(ExchangeTest, AFileWithBytesThatAreNotUtf8IsImportedWithReplacements) {
    std::string entry = toJson(*makeEntry("n1", "Новая")).dump();
    const std::string title = "\"title\":\"Новая\"";
    // The replacement needs this exact text, with no space after the colon and the letters
    // unescaped. Were it not found, replace would throw instead of failing with a clear message.
    ASSERT_NE(entry.find(title), std::string::npos);
    // 0xD0 opens a two-byte letter but 0xFF cannot continue it, and 0xFF is never valid in UTF-8.
    // Each of the two becomes its own U+FFFD, the bytes EF BF BD.
    entry.replace(entry.find(title), title.size(), "\"title\":\"Нов\xD0\xFFая\"");
    const ImportOutcome outcome = importFile("latin.json", "{\"entries\": [" + entry + "]}");
    ASSERT_TRUE(outcome.action) << outcome.notice.message;
    EXPECT_EQ(outcome.notice.message, "Импортировано: 1 записей");
    ASSERT_EQ(outcome.action->entries.size(), 1u);
    EXPECT_EQ(outcome.action->entries.front()->title, "Нов\xEF\xBF\xBD\xEF\xBF\xBDая");
}

TEST_F(ExchangeTest, ImportedRecordsKeepEveryField) {
    AppState s = journal();
    // A column's card order travels as an extra key of the column.
    Project ordered = *s.projects->at(0);
    ordered.columns[0].order = "e2 e1";
    // Lists and projects are shared as const, so a change means copying the list, swapping one
    // pointer and putting the new list into the state.
    auto projects = std::make_shared<ProjectList>(*s.projects);
    (*projects)[0] = std::make_shared<const Project>(ordered);
    s.projects = projects;
    const std::string exported = exportJson(s, kAfterTokyoMidnight).content;
    EXPECT_NE(exported.find(R"("order")"), std::string::npos);
    EXPECT_NE(exported.find(R"("e2 e1")"), std::string::npos);
    const ImportOutcome outcome = importFile("x.json", exportJson(s, kAfterTokyoMidnight).content);
    ASSERT_TRUE(outcome.action);
    for (std::size_t i = 0; i < s.entries->size(); ++i) {
        // Comparing the JSON forms covers whatever toJson writes without naming the fields one by
        // one.
        EXPECT_EQ(compact(toJson(*outcome.action->entries[i])), compact(toJson(*s.entries->at(i))));
    }
    EXPECT_EQ(compact(toJson(*outcome.action->projects[0])), compact(toJson(*s.projects->at(0))));
    // The JSON comparison sees only what toJson writes, so the field itself is read as well.
    EXPECT_EQ(outcome.action->projects[0]->columns[0].order, std::optional<std::string>("e2 e1"));
}

} // namespace
} // namespace quillary::state::test
