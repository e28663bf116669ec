// The streamed reading of the mirror against the reading it replaces: the whole text read as
// UTF-8 with bad sequences replaced, parsed into a JSON tree with what nests too deep left out,
// then each record read from it. Both run on the same bytes on disk.

#include "state/MirrorStream.h"

#include "state/JsonDepth.h"
#include "state/Mirror.h"
#include "storage/Utf8.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace quillary::state {
namespace {

namespace fs = std::filesystem;

// The reading through the JSON tree, step by step as the mirror did it.
template <typename Record, typename Read>
Shared<std::vector<std::shared_ptr<const Record>>>
listThroughTree(const Json& root, const char* key, Read read, std::size_t& skipped) {
    auto list = std::make_shared<std::vector<std::shared_ptr<const Record>>>();
    const auto it = root.find(key);
    if (it == root.end() || !it->is_array()) {
        return list;
    }
    for (const auto& item : *it) {
        if (auto record = read(item)) {
            list->push_back(std::make_shared<const Record>(std::move(*record)));
        } else {
            ++skipped;
        }
    }
    return list;
}

MirrorStreamResult readThroughTree(const std::string& bytes) {
    MirrorStreamResult result;
    const std::string text = storage::decodeUtf8Lossily(bytes);
    // Arrays and objects opening deeper than the bound are dropped, with all they hold.
    const Json::parser_callback_t dropTooDeep = [&result](int depth, Json::parse_event_t event,
                                                          Json&) {
        const bool opens =
            event == Json::parse_event_t::array_start || event == Json::parse_event_t::object_start;
        if (opens && depth == kMaxJsonDepth) {
            ++result.tooDeep;
        }
        return !opens || depth < kMaxJsonDepth;
    };
    const Json root = Json::parse(text, dropTooDeep, false);
    if (!root.is_object()) {
        result.error = root.is_discarded() ? "not valid JSON" : "not a JSON object";
        result.tooDeep = 0; // nothing is read from such a text
        return result;
    }
    result.content.entries = listThroughTree<Entry>(root, "entries", entryFromJson, result.skipped);
    result.content.projects =
        listThroughTree<Project>(root, "projects", projectFromJson, result.skipped);
    result.content.crashLog =
        listThroughTree<CrashLogEntry>(root, "crashLog", logFromJson, result.skipped);
    auto tags = std::make_shared<std::vector<std::string>>();
    if (const auto it = root.find("customTags"); it != root.end() && it->is_array()) {
        for (const auto& tag : *it) {
            if (tag.is_string()) {
                tags->push_back(tag.get<std::string>());
            }
        }
    }
    result.content.customTags = std::move(tags);
    return result;
}

void expectSame(const Entry& a, const Entry& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.content, b.content);
    EXPECT_EQ(a.tags, b.tags);
    EXPECT_EQ(a.projectId, b.projectId);
    EXPECT_EQ(a.columnId, b.columnId);
    EXPECT_EQ(a.createdAt, b.createdAt);
    EXPECT_EQ(a.updatedAt, b.updatedAt);
    EXPECT_EQ(a.pinned, b.pinned);
    EXPECT_EQ(a.archived, b.archived);
    EXPECT_EQ(a.deleted, b.deleted);
    EXPECT_EQ(a.reminder, b.reminder);
    EXPECT_EQ(a.scheduledDate, b.scheduledDate);
}

void expectSame(const Project& a, const Project& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.color, b.color);
    ASSERT_EQ(a.columns.size(), b.columns.size());
    for (std::size_t i = 0; i < a.columns.size(); ++i) {
        EXPECT_EQ(a.columns[i].id, b.columns[i].id);
        EXPECT_EQ(a.columns[i].title, b.columns[i].title);
        EXPECT_EQ(a.columns[i].color, b.columns[i].color);
        EXPECT_EQ(a.columns[i].pinned, b.columns[i].pinned);
    }
    EXPECT_EQ(a.createdAt, b.createdAt);
    EXPECT_EQ(a.updatedAt, b.updatedAt);
    EXPECT_EQ(a.pinned, b.pinned);
    EXPECT_EQ(a.archived, b.archived);
    EXPECT_EQ(a.deleted, b.deleted);
}

void expectSame(const CrashLogEntry& a, const CrashLogEntry& b) {
    EXPECT_EQ(a.id, b.id);
    EXPECT_EQ(a.timestamp, b.timestamp);
    EXPECT_EQ(a.action, b.action);
    EXPECT_EQ(a.details, b.details);
    EXPECT_EQ(a.level, b.level);
}

template <typename List> void expectSameList(const List& a, const List& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE("record " + std::to_string(i));
        expectSame(*a[i], *b[i]);
    }
}

void expectSameContent(const MirrorContent& a, const MirrorContent& b) {
    {
        SCOPED_TRACE("entries");
        expectSameList(*a.entries, *b.entries);
    }
    {
        SCOPED_TRACE("projects");
        expectSameList(*a.projects, *b.projects);
    }
    {
        SCOPED_TRACE("crashLog");
        expectSameList(*a.crashLog, *b.crashLog);
    }
    EXPECT_EQ(*a.customTags, *b.customTags);
}

class MirrorStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "quillary-mirror-stream-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        m_folder = name;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    fs::path write(const std::string& bytes) {
        const fs::path path = m_folder / "quillary-state.json";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return path;
    }

    // Reads the bytes both ways and holds the outcomes against each other.
    MirrorStreamResult expectSameOutcome(const std::string& bytes) {
        MirrorStreamResult streamed = readMirrorStream(write(bytes));
        const MirrorStreamResult tree = readThroughTree(bytes);
        EXPECT_EQ(streamed.error, tree.error);
        EXPECT_EQ(streamed.skipped, tree.skipped);
        EXPECT_EQ(streamed.tooDeep, tree.tooDeep);
        expectSameContent(streamed.content, tree.content);
        return streamed;
    }

    fs::path m_folder;
};

// A record of each kind, complete, to be varied by the cases.
const std::string kEntry =
    R"({"id":"e1","title":"Заметка","content":"<p>текст</p>","tags":["работа","идеи"],)"
    R"("projectId":"p1","columnId":"c1","createdAt":"2026-01-02T10:00:00.000Z",)"
    R"("updatedAt":"2026-01-03T11:00:00.000Z","pinned":true,"archived":false,"deleted":false,)"
    R"("reminder":true,"scheduledDate":"2026-01-05"})";
const std::string kBareEntry =
    R"({"id":"e2","title":"t","content":"","tags":[],"createdAt":"2026-01-02T10:00:00.000Z",)"
    R"("updatedAt":"2026-01-02T10:00:00.000Z","pinned":false,"archived":false,"deleted":false})";
const std::string kProject =
    R"({"id":"p1","title":"Проект","description":"","color":"#06b6d4","columns":[)"
    R"({"id":"c1","title":"Задачи","color":"#ef4444","pinned":false},)"
    R"({"id":"c2","title":"Готово","color":"#22c55e","pinned":true}],)"
    R"("createdAt":"2026-01-01T09:00:00.000Z","updatedAt":"2026-01-01T09:00:00.000Z",)"
    R"("pinned":false,"archived":false,"deleted":false})";
const std::string kLog = R"({"id":"l1","timestamp":"2026-01-01T09:00:00.000Z",)"
                         R"("action":"ADD_ENTRY","details":"Создана запись","level":"info"})";

// A bare entry with `member` ("\"key\":value") put in, after its own members.
std::string entryWith(const std::string& member) {
    return kBareEntry.substr(0, kBareEntry.size() - 1) + "," + member + "}";
}
// A bare entry whose `key` is missing.
std::string entryWithout(const std::string& key) {
    Json json = Json::parse(kBareEntry);
    json.erase(key);
    return json.dump();
}
std::string journal(const std::string& entries, const std::string& rest = "") {
    return R"({"entries":[)" + entries + "]" + rest + "}";
}
// Arrays `levels` deep around `inside`.
std::string arrays(int levels, const std::string& inside = "") {
    return std::string(static_cast<std::size_t>(levels), '[') + inside +
           std::string(static_cast<std::size_t>(levels), ']');
}
// Objects `levels` deep, each the only member of the one around it.
std::string objects(int levels) {
    std::string text;
    for (int i = 0; i < levels; ++i) {
        text += R"({"k":)";
    }
    return text + "1" + std::string(static_cast<std::size_t>(levels), '}');
}
std::string nested(int depth) {
    return R"({"x":)" + arrays(depth - 1) + "}";
}

struct Case {
    const char* name;
    std::string bytes;
    int entries; // how many entries the reading gives; -1 when the copy is unreadable
};

std::vector<Case> awkwardDocuments() {
    return {
        // What the program writes, and texts in every script.
        {"whole",
         journal(kEntry + "," + kBareEntry, R"(,"projects":[)" + kProject + R"(],"crashLog":[)" +
                                                kLog + R"(],"customTags":["свой","x"])"),
         2},
        {"non-ASCII", journal(entryWith(R"("title":"日本語 🙂 ё Ω ﻿ end")")), 1},
        {"largest code points",
         journal(entryWith("\"title\":\"\xF4\x8F\xBF\xBF \xED\x9F\xBF \xEF\xBF\xBF\"")), 1},
        {"escapes",
         journal(entryWith(R"("title":"\"\\\/\b\f\n\r\t \u0041\u00e9\u0436 \u0000 end")")), 1},
        {"surrogate pair", journal(entryWith(R"("title":"\ud83d\ude00\uD83D\uDE00")")), 1},
        {"lone high surrogate", journal(entryWith(R"("title":"\ud800")")), -1},
        {"high surrogate before a letter", journal(entryWith(R"("title":"\ud800\u0041")")), -1},
        {"lone low surrogate", journal(entryWith(R"("title":"\udc00")")), -1},
        {"pair the wrong way round", journal(entryWith(R"("title":"\udc00\ud800")")), -1},
        {"lone surrogate in an unread key", journal(kBareEntry, R"(,"\udfff":1)"), -1},
        {"lone surrogate in an unread array", journal(kBareEntry, R"(,"x":[["a\udc01"]])"), -1},
        {"bad escape", journal(entryWith(R"("title":"\x")")), -1},
        {"short unicode escape", journal(entryWith(R"("title":"\u12")")), -1},
        {"raw control character", journal(entryWith("\"title\":\"a\x01z\"")), -1},
        {"raw tab", journal(entryWith("\"title\":\"a\tz\"")), -1},
        {"raw delete", journal(entryWith("\"title\":\"a\x7Fz\"")), 1},
        {"NUL inside a string", journal(entryWith(std::string("\"title\":\"a\0z\"", 13))), -1},
        // Bytes that are not UTF-8: inside a text each bad part is one U+FFFD, outside any
        // text they are no JSON.
        {"byte FF", journal(entryWith("\"title\":\"\xFF\"")), 1},
        {"overlong slash", journal(entryWith("\"title\":\"\xC0\xAF\"")), 1},
        {"overlong three bytes", journal(entryWith("\"title\":\"\xE0\x80\xAF\"")), 1},
        {"encoded surrogate", journal(entryWith("\"title\":\"\xED\xA0\x80\"")), 1},
        {"past U+10FFFF", journal(entryWith("\"title\":\"\xF4\x90\x80\x80\"")), 1},
        {"cut short", journal(entryWith("\"title\":\"\xE2\x82\"")), 1},
        {"cut short before the closing quote", journal(entryWith("\"title\":\"a\xF0\x9F\"")), 1},
        {"stray continuation", journal(entryWith("\"title\":\"\x80\"")), 1},
        {"bad bytes in content and tags",
         journal(entryWith("\"content\":\"<p>\xD0\xFF</p>\",\"tags\":[\"\xC3\",\"ok\"]") + "," +
                 kEntry),
         2},
        {"invalid UTF-8 in a key", journal(kBareEntry, ",\"\xFE\":1"), 1},
        {"invalid UTF-8 in a field's key", journal(entryWith("\"ti\xFEtle\":1")), 1},
        {"invalid UTF-8 in custom tags", journal("", ",\"customTags\":[\"\xC3\"]"), 0},
        {"invalid UTF-8 outside strings", journal(kBareEntry) + "\xC3\xA9", -1},
        {"invalid UTF-8 in place of a quote", journal(entryWith("\"title\":\xFF")), -1},
        // Optional fields absent, null and set.
        {"optionals absent", journal(kBareEntry), 1},
        {"optionals null",
         journal(entryWith(R"("projectId":null,"columnId":null,)"
                           R"("reminder":null,"scheduledDate":null)")),
         1},
        {"optionals empty and false",
         journal(entryWith(R"("projectId":"","columnId":"","reminder":false,"scheduledDate":"")")),
         1},
        // Fields of the wrong type, and missing ones: the record is skipped.
        {"wrong types",
         journal(entryWith(R"("id":1)") + "," + entryWith(R"("title":null)") + "," +
                 entryWith(R"("tags":"работа")") + "," + entryWith(R"("tags":["a",1])") + "," +
                 entryWith(R"("tags":[null])") + "," + entryWith(R"("tags":[["a"]])") + "," +
                 entryWith(R"("pinned":"true")") + "," + entryWith(R"("pinned":null)") + "," +
                 entryWith(R"("reminder":"yes")") + "," + entryWith(R"("reminder":1)") + "," +
                 entryWith(R"("projectId":5)") + "," + entryWith(R"("scheduledDate":false)") + "," +
                 entryWith(R"("columnId":{})") + "," + entryWith(R"("content":[])") + "," +
                 kBareEntry),
         1},
        {"missing fields",
         journal(entryWithout("id") + "," + entryWithout("content") + "," + entryWithout("tags") +
                 "," + entryWithout("deleted") + "," + entryWithout("updatedAt") + "," +
                 kBareEntry),
         1},
        {"projects and log of the wrong types",
         journal(
             kBareEntry,
             R"(,"projects":[)" + kProject +
                 R"(,{"id":"p2","title":"t","description":"","color":"#fff","columns":[1],)"
                 R"("createdAt":"","updatedAt":"","pinned":false,"archived":false,"deleted":false},)"
                 R"({"id":"p3","title":"t","description":"","color":"#fff","columns":[{"id":"c",)"
                 R"("title":"t","color":"#fff","pinned":null}],"createdAt":"","updatedAt":"",)"
                 R"("pinned":false,"archived":false,"deleted":false},)"
                 R"({"id":"p4","title":"t","description":"","color":"#fff","columns":{},)"
                 R"("createdAt":"","updatedAt":"","pinned":false,"archived":false,"deleted":false},)"
                 R"({"id":"p5","title":"t","description":"","color":"#fff","columns":[],)"
                 R"("createdAt":"","updatedAt":"","pinned":false,"archived":false,"deleted":false}],)"
                 R"("crashLog":[)" +
                 kLog + R"(,{"id":"l2","timestamp":"","action":"A","details":"d","level":3}])"),
         1},
        // Repeated keys: the last one wins, in records, columns and the root.
        {"repeated keys in an entry",
         journal(entryWith(R"("id":5,"id":"again")") + "," + entryWith(R"("title":"x","title":7)") +
                 "," + entryWith(R"("tags":[1],"tags":["b","c"])") + "," +
                 entryWith(R"("tags":["b"],"tags":{})") + "," +
                 entryWith(R"("projectId":"p","projectId":null)") + "," +
                 entryWith(R"("reminder":3,"reminder":true)")),
         4},
        {"repeated keys in a column",
         journal("", R"(,"projects":[{"id":"p","title":"t","description":"","color":"#fff",)"
                     R"("columns":[{"id":"c","title":"t","color":"#fff","pinned":1,"pinned":true,)"
                     R"("title":"второй"}],"columns":[{"id":"d","title":"t","color":"#000",)"
                     R"("pinned":false}],"createdAt":"","updatedAt":"","pinned":false,)"
                     R"("archived":false,"deleted":false}])"),
         0},
        {"repeated root lists",
         journal(kEntry + ",1,2", R"(,"entries":[)" + kBareEntry + R"(,null],"projects":[)" +
                                      kProject +
                                      R"(,5],"projects":null,"customTags":["a"],)"
                                      R"("customTags":["b"],"crashLog":[7],"crashLog":{})"),
         1},
        {"repeated root list, the last not an array", journal(kEntry, R"(,"entries":"none")"), 0},
        // Elements that are not objects, members nobody reads.
        {"elements that are not objects",
         journal(R"(1,"x",null,true,[],[{}],{},)" + kBareEntry + R"(,-2.5e3)"), 1},
        {"extra members",
         journal(
             entryWith(R"("extra":{"a":[1,{"b":null}],"tags":5},"more":[[[]]],"n":-0)"),
             R"(,"version":3,"other":{"entries":[1]},"customTags":["a",1,null,["b"],{"c":"d"},"e"])"),
         1},
        {"escaped key names", journal(entryWith(R"("\u0069d":"escaped","ti\u0074le":"t2")")), 1},
        {"keys that differ only after a NUL", journal(entryWith(R"("id\u0000":5)")), 1},
        {"lists that are not arrays",
         R"({"entries":{},"projects":"p","crashLog":null,"customTags":{"a":"b"}})", 0},
        {"no lists at all", "{}", 0},
        // Roots that are not objects, and texts that are not JSON.
        {"root array", "[" + kBareEntry + "]", -1},
        {"root null", "null", -1},
        {"root number", " 12 ", -1},
        {"root string", R"("{}")", -1},
        {"empty file", "", -1},
        {"only whitespace", " \n\t\r ", -1},
        {"whitespace around", " \n\t\r" + journal(kBareEntry) + "\r\n\t ", 1},
        {"byte-order mark", "\xEF\xBB\xBF" + journal(kBareEntry), 1},
        {"half a byte-order mark", "\xEF\xBB" + journal(kBareEntry), -1},
        {"trailing garbage", journal(kBareEntry) + " x", -1},
        {"two roots", journal(kBareEntry) + "{}", -1},
        // A NUL byte ends the text, as it always has; nothing after it is read.
        {"trailing NUL", journal(kBareEntry) + std::string(1, '\0'), 1},
        {"NUL then garbage", journal(kBareEntry) + std::string("\0garbage", 8), 1},
        {"NUL then deep garbage", journal(kBareEntry) + '\0' + std::string(600, '['), 1},
        {"NUL inside the root", R"({"entries":[)" + std::string(1, '\0') + "]}", -1},
        {"NUL then a number at the edge",
         journal(kBareEntry, R"(,"x":0e400)") + '\0' + std::string(600, '['), 1},
        {"cut off", journal(kBareEntry).substr(0, 40), -1},
        {"trailing comma", journal(kBareEntry + ","), -1},
        {"comment", "// note\n" + journal(kBareEntry), -1},
        {"single quotes", "{'entries':[]}", -1},
        {"unquoted key", "{entries:[]}", -1},
        {"NaN", journal(kBareEntry, R"(,"x":NaN)"), -1},
        {"bad literals", journal(kBareEntry, R"(,"x":tru)"), -1},
        {"numbers of the wrong form", journal(kBareEntry, R"(,"x":[01])"), -1},
        {"number without fraction digits", journal(kBareEntry, R"(,"x":1.)"), -1},
        {"number with a plus", journal(kBareEntry, R"(,"x":+1)"), -1},
        // Numbers at the edges of the double range.
        {"numbers that fit",
         journal(kBareEntry, R"(,"x":[-0,1e-400,0e400,0.0e999,18446744073709551616,)"
                             R"(1.7976931348623157e308,-1.7976931348623157e308,)"
                             R"(100000000000000000000000000000000000000000000e250,4.9e-324,)"
                             R"(0.000000000000000000001e320])"),
         1},
        {"number past the largest double", journal(kBareEntry, R"(,"x":1.7976931348623159e308)"),
         -1},
        {"number with a huge exponent", journal(kBareEntry, R"(,"x":1e400)"), -1},
        {"integer past the largest double",
         journal(kBareEntry, R"(,"x":1)" + std::string(320, '0')), -1},
        {"a number as a field", journal(entryWith(R"("pinned":0e999)") + "," + kBareEntry), 1},
        // Depth: what opens deeper than 512 levels is left out, and the rest is read.
        {"nested 512 levels", nested(512), 0},
        {"nested 513 levels", nested(513), 0},
        {"a deep member nobody reads",
         journal(entryWith(R"("extra":)" + arrays(100000)) + "," + kEntry,
                 R"(,"more":)" + arrays(600, R"({"a":[1]})") + R"(,"customTags":["x"])"),
         2},
        {"a field nested too deep",
         journal(entryWith(R"("tags":)" + arrays(600, R"("a")")) + "," + kEntry,
                 R"(,"projects":[)" +
                     std::string(kProject).replace(kProject.find(R"("columns":[)"), 11,
                                                   R"("columns":[)" + arrays(600) + ",") +
                     "," + kProject + "]"),
         1},
        {"a record nested too deep", journal(arrays(600, kEntry) + "," + kBareEntry), 1},
        {"objects nested too deep", journal(entryWith(R"("extra":)" + objects(600))), 1},
        {"brackets and quotes in the texts of a deep value",
         journal(kBareEntry, R"(,"x":)" + arrays(600, R"("]]\"}", {"[": "\\"}, "{\\\\")")), 1},
        {"a deep value and a number at the edge",
         journal(kBareEntry, R"(,"x":1e-400,"y":)" + arrays(600) + R"(,"z":)" + arrays(700)), 1},
        {"bad bytes and a deep field together",
         journal(entryWith("\"title\":\"\xC3(\",\"extra\":" + arrays(600) + "") + "," + kEntry), 2},
        {"too deep and cut off", R"({"x":)" + std::string(600, '['), -1},
        {"too deep, the outer array closed by a brace",
         R"({"x":)" + std::string(600, '[') + std::string(599, ']') + "}}", -1},
        {"brackets inside strings do not count", R"({"x":")" + std::string(600, '[') + R"(\"\\"})",
         0},
        {"too deep and broken before", R"({"x":tru,)" + std::string(600, '['), -1},
        {"too deep and never closed", std::string(600, '['), -1},
        {"broken, and too deep only with a stray string", R"({"x":"a)" + std::string(600, '['), -1},
        {"broken, a closing bracket before the depth", "]]]" + std::string(512, '['), -1},
    };
}

TEST_F(MirrorStreamTest, GivesWhatTheJsonTreeGivesOnAwkwardDocuments) {
    for (const Case& c : awkwardDocuments()) {
        SCOPED_TRACE(c.name);
        const MirrorStreamResult result = expectSameOutcome(c.bytes);
        if (c.entries < 0) {
            EXPECT_TRUE(result.error);
        } else {
            EXPECT_FALSE(result.error) << *result.error;
            EXPECT_EQ(result.content.entries->size(), static_cast<std::size_t>(c.entries));
        }
    }
}

TEST_F(MirrorStreamTest, NamesWhyACopyCannotBeUsed) {
    EXPECT_EQ(readMirrorStream(write("{")).error, "not valid JSON");
    EXPECT_EQ(readMirrorStream(write("[]")).error, "not a JSON object");
    EXPECT_EQ(readMirrorStream(write("x" + std::string(513, '['))).error, "not valid JSON");

    const auto missing = readMirrorStream(m_folder / "absent.json");
    ASSERT_TRUE(missing.error);
    EXPECT_NE(missing.error->find("cannot open"), std::string::npos);
    // A folder opens but cannot be read: not taken for an empty or broken text.
    const auto unreadable = readMirrorStream(m_folder);
    ASSERT_TRUE(unreadable.error);
    EXPECT_NE(unreadable.error->find("cannot read"), std::string::npos);
    EXPECT_TRUE(unreadable.content.entries->empty());
}

// One bad byte costs one character and one field nested too deep costs at most its record; a
// part of a deep value that is not JSON goes unnoticed, as nothing of it is read.
TEST_F(MirrorStreamTest, ReadsEveryRecordAroundBadBytesAndDeepFields) {
    const std::string deepTags = entryWith(R"("id":"deep","tags":)" + arrays(600, R"("a")"));
    const std::string deepExtra = entryWith(R"("id":"kept","extra":)" + arrays(600, "1 2 :"));
    const std::string badTitle = entryWith("\"id\":\"bad\",\"title\":\"Д\xD0\xFF\x80ом\xF0\x9F\"");
    const MirrorStreamResult result = readMirrorStream(
        write(journal(deepTags + "," + badTitle + "," + deepExtra + "," + kEntry,
                      R"(,"projects":[)" + kProject + "],\"customTags\":[\"a\xC3\"]")));
    ASSERT_FALSE(result.error) << *result.error;
    EXPECT_EQ(result.skipped, 1u);
    EXPECT_EQ(result.tooDeep, 2u);
    ASSERT_EQ(result.content.entries->size(), 3u);
    EXPECT_EQ(result.content.entries->at(0)->id, "bad");
    EXPECT_EQ(result.content.entries->at(0)->title, "Д\uFFFD\uFFFD\uFFFDом\uFFFD");
    EXPECT_EQ(result.content.entries->at(1)->id, "kept");
    EXPECT_EQ(result.content.entries->at(2)->id, "e1");
    EXPECT_EQ(result.content.projects->size(), 1u);
    EXPECT_EQ(*result.content.customTags, (std::vector<std::string>{"a\uFFFD"}));
}

// The file is read in pieces of 64 KiB: a sequence cut by the end of a piece, good or bad,
// reads as it would whole.
TEST_F(MirrorStreamTest, ASequenceAcrossTheBufferReadsAsItWouldWhole) {
    constexpr std::size_t kPiece = 64 * 1024;
    const std::string head =
        R"({"entries":[)" + kBareEntry.substr(0, kBareEntry.size() - 1) + R"(,"title":")";
    const std::string mixed = "\xF0\x9F\x98\x80\xF0\x9F\x98\xE2\x82\xD0\x94\xC3";
    for (std::size_t before = 0; before <= mixed.size(); ++before) {
        SCOPED_TRACE(before);
        const std::string title = std::string(kPiece - head.size() - before, 'a') + mixed;
        const MirrorStreamResult result = expectSameOutcome(head + title + "\"}]}");
        ASSERT_EQ(result.content.entries->size(), 1u);
        EXPECT_EQ(result.content.entries->at(0)->title, storage::decodeUtf8Lossily(title));
    }
}

// A journal of a few hundred records written by the mirror itself, long enough to cross the
// reader's buffer many times, with texts that need escaping.
TEST_F(MirrorStreamTest, ReadsBackWhatTheMirrorWrote) {
    auto entries = std::make_shared<EntryList>();
    auto projects = std::make_shared<ProjectList>();
    auto log = std::make_shared<CrashLog>();
    const std::string filler =
        "<p>Строка с «кавычками», \"escapes\" \\ и\tтабом 🙂</p>";
    for (int i = 0; i < 300; ++i) {
        Entry e;
        e.id = "e" + std::to_string(i);
        e.title = "Запись №" + std::to_string(i) + (i % 7 == 0 ? " \x01\x1F" : "");
        std::string content;
        for (int k = 0; k < 1 + i % 40; ++k) {
            content += filler;
        }
        e.content = content;
        if (i % 3 == 0) {
            e.tags = {"работа", "идеи"};
        }
        if (i % 4 == 0) {
            e.projectId = "p" + std::to_string(i % 10);
            e.columnId = "c1";
        }
        e.createdAt = "2026-01-02T10:00:00.000Z";
        e.updatedAt = "2026-01-03T10:00:00.000Z";
        e.pinned = i % 5 == 0;
        e.archived = i % 6 == 0;
        e.deleted = i % 11 == 0;
        if (i % 2 == 0) {
            e.reminder = i % 4 == 0;
        }
        if (i % 9 == 0) {
            e.scheduledDate = "2026-02-0" + std::to_string(1 + i % 9);
        }
        entries->push_back(std::make_shared<const Entry>(std::move(e)));
    }
    for (int i = 0; i < 20; ++i) {
        Project p;
        p.id = "p" + std::to_string(i);
        p.title = "Проект " + std::to_string(i);
        p.description = i % 2 ? "" : "описание";
        p.color = "#06b6d4";
        for (int c = 0; c < i % 5; ++c) {
            p.columns.push_back(Column{"c" + std::to_string(c), "Колонка", "#ef4444", c == 0});
        }
        p.createdAt = "2026-01-01T09:00:00.000Z";
        p.updatedAt = p.createdAt;
        p.archived = i == 3;
        projects->push_back(std::make_shared<const Project>(std::move(p)));
    }
    for (int i = 0; i < 200; ++i) {
        log->push_back(std::make_shared<const CrashLogEntry>(
            CrashLogEntry{"l" + std::to_string(i), "2026-01-01T09:00:00.000Z", "UPDATE_ENTRY",
                          "Обновлена запись: \"" + std::to_string(i) + "\"", "info"}));
    }
    MirrorContent written{entries, projects, log,
                          std::make_shared<const std::vector<std::string>>(
                              std::vector<std::string>{"свой", "ещё один"})};
    fs::path file;
    {
        Mirror mirror(m_folder, [](const std::string& line) { ADD_FAILURE() << line; });
        mirror.write(written, false);
        mirror.flush();
        file = mirror.file();
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    ASSERT_GT(bytes.str().size(), 300u * 1024);

    const MirrorStreamResult result = expectSameOutcome(bytes.str());
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.skipped, 0u);
    expectSameContent(result.content, written);
}

} // namespace
} // namespace quillary::state
