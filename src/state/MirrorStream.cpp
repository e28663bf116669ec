#include "state/MirrorStream.h"

#include "state/Arena.h"
#include "state/JsonDepth.h"
#include "storage/Utf8.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>
#include <rapidjson/reader.h>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

namespace quillary::state {

namespace {

// ---------------------------------------------------------------------------------------------
// The fields of each record, as the JSON form names them. A member of an optional type is an
// optional field (absent or null both mean none); every other one is required.

template <typename R>
using Target = std::variant<std::string R::*, PackedText R::*, SmallText R::*,
                            std::optional<std::string> R::*, bool R::*, std::optional<bool> R::*,
                            std::vector<std::string> R::*, std::vector<Column> R::*>;

template <typename R> struct Field {
    std::string_view name;
    Target<R> target;
};

template <typename R> struct Fields;

template <> struct Fields<Entry> {
    static constexpr Field<Entry> list[] = {
        {"id", &Entry::id},
        {"title", &Entry::title},
        {"content", &Entry::content},
        {"tags", &Entry::tags},
        {"projectId", &Entry::projectId},
        {"columnId", &Entry::columnId},
        {"createdAt", &Entry::createdAt},
        {"updatedAt", &Entry::updatedAt},
        {"pinned", &Entry::pinned},
        {"archived", &Entry::archived},
        {"deleted", &Entry::deleted},
        {"reminder", &Entry::reminder},
        {"scheduledDate", &Entry::scheduledDate},
    };
};

template <> struct Fields<Project> {
    static constexpr Field<Project> list[] = {
        {"id", &Project::id},
        {"title", &Project::title},
        {"description", &Project::description},
        {"color", &Project::color},
        {"columns", &Project::columns},
        {"createdAt", &Project::createdAt},
        {"updatedAt", &Project::updatedAt},
        {"pinned", &Project::pinned},
        {"archived", &Project::archived},
        {"deleted", &Project::deleted},
    };
};

template <> struct Fields<Column> {
    static constexpr Field<Column> list[] = {
        {"id", &Column::id},         {"title", &Column::title}, {"color", &Column::color},
        {"pinned", &Column::pinned}, {"order", &Column::order},
    };
};

template <> struct Fields<CrashLogEntry> {
    static constexpr Field<CrashLogEntry> list[] = {
        {"id", &CrashLogEntry::id},         {"timestamp", &CrashLogEntry::timestamp},
        {"action", &CrashLogEntry::action}, {"details", &CrashLogEntry::details},
        {"level", &CrashLogEntry::level},
    };
};

// One scalar value as the parser hands it over; containers and numbers are `Other` to a field.
struct Value {
    enum class Kind { Text, Flag, Null, Other } kind;
    std::string_view text = {};
    bool flag = false;
};

bool assign(std::string& out, const Value& value) {
    if (value.kind != Value::Kind::Text) {
        return false;
    }
    out.assign(value.text);
    return true;
}
template <typename Text>
requires std::is_same_v<Text, PackedText> || std::is_same_v<Text, SmallText>
bool assign(Text& out, const Value& value) {
    if (value.kind != Value::Kind::Text) {
        return false;
    }
    out = Text(value.text);
    return true;
}
bool assign(std::optional<std::string>& out, const Value& value) {
    if (value.kind == Value::Kind::Null) {
        out.reset();
        return true;
    }
    if (value.kind != Value::Kind::Text) {
        return false;
    }
    out.emplace(value.text);
    return true;
}
bool assign(bool& out, const Value& value) {
    if (value.kind != Value::Kind::Flag) {
        return false;
    }
    out = value.flag;
    return true;
}
bool assign(std::optional<bool>& out, const Value& value) {
    if (value.kind == Value::Kind::Null) {
        out.reset();
        return true;
    }
    if (value.kind != Value::Kind::Flag) {
        return false;
    }
    out = value.flag;
    return true;
}
template <typename T> bool assign(std::vector<T>&, const Value&) {
    return false; // only an array fills a list
}

// A record being read: its fields as they arrive, and for each whether it has been given a
// value of its type. A repeated key overwrites the earlier value and verdict, as in a JSON tree,
// where the last of repeated keys wins.
template <typename R> class Draft final {
public:
    static constexpr auto& kFields = Fields<R>::list;
    static_assert(std::size(kFields) <= 32);

    void begin() {
        m_value = R{};
        m_given = 0;
        m_wrong = 0;
        m_field = -1;
    }

    void select(std::string_view key) {
        m_field = -1;
        for (int i = 0; i < static_cast<int>(std::size(kFields)); ++i) {
            if (kFields[i].name == key) {
                m_field = i;
                return;
            }
        }
    }

    // The selected field's value; an unknown key's value is ignored.
    void put(const Value& value) {
        if (m_field < 0) {
            return;
        }
        const bool ok = std::visit([&](auto member) { return assign(m_value.*member, value); },
                                   kFields[m_field].target);
        mark(m_field, ok);
    }

    // An array opens as the selected field's value: the list it fills, emptied, when the field
    // is a list of `T`; nothing otherwise (the field then has the wrong type).
    template <typename T> std::vector<T>* beginList() {
        if (m_field < 0) {
            return nullptr;
        }
        const auto* member = std::get_if<std::vector<T> R::*>(&kFields[m_field].target);
        if (!member) {
            put(Value{Value::Kind::Other});
            return nullptr;
        }
        std::vector<T>& list = m_value.**member;
        list.clear();
        m_list = m_field;
        mark(m_list, true);
        return &list;
    }
    // An element of the list being filled is not of its type.
    void listWrong() { mark(m_list, false); }

    bool complete() const { return m_wrong == 0 && (m_given & kRequired) == kRequired; }
    R take() { return std::move(m_value); }

private:
    static constexpr std::uint32_t required() {
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < std::size(kFields); ++i) {
            const auto& target = kFields[i].target;
            if (!std::holds_alternative<std::optional<std::string> R::*>(target) &&
                !std::holds_alternative<std::optional<bool> R::*>(target)) {
                mask |= std::uint32_t{1} << i;
            }
        }
        return mask;
    }
    static constexpr std::uint32_t kRequired = required();

    void mark(int field, bool ok) {
        const std::uint32_t bit = std::uint32_t{1} << field;
        if (ok) {
            m_given |= bit;
            m_wrong &= ~bit;
        } else {
            m_wrong |= bit;
        }
    }

    R m_value;
    std::uint32_t m_given = 0;
    std::uint32_t m_wrong = 0;
    int m_field = -1;
    int m_list = -1;
};

// ---------------------------------------------------------------------------------------------
// Builds the four lists from the parser's events. Where a value sits is told by a stack of
// frames, one per open array or object; nothing of a value is kept once it has been used.
class MirrorBuilder final {
public:
    // True when the array or object opens deeper than the bound: nothing inside it is read,
    // and the caller skips to its end. Only an element of something nobody reads lies that
    // deep, so the record around it stands or falls by its fields as always.
    bool open(bool object) {
        if (m_stack.size() >= static_cast<std::size_t>(kMaxJsonDepth)) {
            ++m_tooDeep;
            m_stack.push_back(Frame::Skip);
            return true;
        }
        m_stack.push_back(frameFor(object));
        return false;
    }
    void close() {
        ArenaScope arena; // what a record keeps: see scalar()
        const Frame frame = m_stack.back();
        m_stack.pop_back();
        switch (frame) {
        case Frame::Entry:
            finish(m_entry, *m_entries, m_skipped[kEntries]);
            break;
        case Frame::Project:
            finish(m_project, *m_projects, m_skipped[kProjects]);
            break;
        case Frame::LogRecord:
            finish(m_log, *m_crashLog, m_skipped[kCrashLog]);
            break;
        case Frame::Column:
            if (m_column.complete()) {
                m_columns->push_back(m_column.take());
            } else {
                m_project.listWrong();
            }
            break;
        default:
            break;
        }
    }

    void key(std::string_view key) {
        switch (m_stack.back()) {
        case Frame::Root:
            m_member = memberFor(key);
            ++(m_member == Member::Other ? m_foreignMembers : m_ownMembers);
            break;
        case Frame::Entry:
            m_entry.select(key);
            break;
        case Frame::Project:
            m_project.select(key);
            break;
        case Frame::LogRecord:
            m_log.select(key);
            break;
        case Frame::Column:
            m_column.select(key);
            break;
        default:
            break;
        }
    }

    void scalar(const Value& value) {
        // The texts and lists made here are the records' own, kept for as long as the journal
        // is open; the parser's working memory stays outside the arena.
        ArenaScope arena;
        if (m_stack.empty()) {
            m_rootIsObject = false;
            return;
        }
        switch (m_stack.back()) {
        case Frame::Root:
            startMember(false); // a list member that is not an array gives an empty list
            break;
        case Frame::Entries:
            ++m_skipped[kEntries];
            break;
        case Frame::Projects:
            ++m_skipped[kProjects];
            break;
        case Frame::CrashLog:
            ++m_skipped[kCrashLog];
            break;
        case Frame::CustomTags:
            if (value.kind == Value::Kind::Text) {
                m_customTags->emplace_back(value.text);
            }
            break;
        case Frame::Entry:
            m_entry.put(value);
            break;
        case Frame::Project:
            m_project.put(value);
            break;
        case Frame::LogRecord:
            m_log.put(value);
            break;
        case Frame::Column:
            m_column.put(value);
            break;
        case Frame::Tags:
            if (value.kind == Value::Kind::Text) {
                m_tags->emplace_back(value.text);
            } else {
                m_entry.listWrong();
            }
            break;
        case Frame::Columns:
            m_project.listWrong();
            break;
        case Frame::Skip:
            break;
        }
    }

    std::size_t tooDeep() const { return m_tooDeep; }
    bool rootIsObject() const { return m_rootIsObject; }
    // Whether the object is something other than a copy of the state: a member the copy never
    // has, or none of the copy's own.
    bool foreign() const { return m_foreignMembers > 0 || m_ownMembers == 0; }
    std::size_t skipped() const {
        return m_skipped[kEntries] + m_skipped[kProjects] + m_skipped[kCrashLog];
    }
    MirrorContent content() {
        return MirrorContent{std::move(m_entries), std::move(m_projects), std::move(m_crashLog),
                             std::move(m_customTags)};
    }

private:
    enum class Frame : std::uint8_t {
        Root,    // the root object
        Entries, // the arrays of records
        Projects,
        CrashLog,
        CustomTags, // the array of tag names
        Entry,      // one record
        Project,
        LogRecord,
        Tags,    // an entry's tags
        Columns, // a project's columns
        Column,  // one of them
        Skip,    // anything nobody reads
    };
    enum class Member : std::uint8_t { Entries, Projects, CrashLog, CustomTags, Other };
    enum List : std::size_t { kEntries, kProjects, kCrashLog };

    static Member memberFor(std::string_view key) {
        if (key == "entries") {
            return Member::Entries;
        }
        if (key == "projects") {
            return Member::Projects;
        }
        if (key == "crashLog") {
            return Member::CrashLog;
        }
        if (key == "customTags") {
            return Member::CustomTags;
        }
        return Member::Other;
    }

    // A root member's value begins: it replaces whatever an earlier member of the same name
    // gave. Returns the frame an array or object opens.
    Frame startMember(bool array) {
        switch (m_member) {
        case Member::Entries:
            m_entries = std::make_shared<EntryList>();
            m_skipped[kEntries] = 0;
            return array ? Frame::Entries : Frame::Skip;
        case Member::Projects:
            m_projects = std::make_shared<ProjectList>();
            m_skipped[kProjects] = 0;
            return array ? Frame::Projects : Frame::Skip;
        case Member::CrashLog:
            m_crashLog = std::make_shared<CrashLog>();
            m_skipped[kCrashLog] = 0;
            return array ? Frame::CrashLog : Frame::Skip;
        case Member::CustomTags:
            m_customTags = std::make_shared<std::vector<std::string>>();
            return array ? Frame::CustomTags : Frame::Skip;
        case Member::Other:
            break;
        }
        return Frame::Skip;
    }

    template <typename R> Frame startRecord(bool object, Draft<R>& draft, Frame frame, List list) {
        if (!object) {
            ++m_skipped[list];
            return Frame::Skip;
        }
        draft.begin();
        return frame;
    }

    Frame frameFor(bool object) {
        if (m_stack.empty()) {
            m_rootIsObject = object;
            return object ? Frame::Root : Frame::Skip;
        }
        switch (m_stack.back()) {
        case Frame::Root:
            return startMember(!object);
        case Frame::Entries:
            return startRecord(object, m_entry, Frame::Entry, kEntries);
        case Frame::Projects:
            return startRecord(object, m_project, Frame::Project, kProjects);
        case Frame::CrashLog:
            return startRecord(object, m_log, Frame::LogRecord, kCrashLog);
        case Frame::Entry:
            if (!object && (m_tags = m_entry.beginList<std::string>())) {
                return Frame::Tags;
            }
            m_entry.put(Value{Value::Kind::Other});
            return Frame::Skip;
        case Frame::Project:
            if (!object && (m_columns = m_project.beginList<Column>())) {
                return Frame::Columns;
            }
            m_project.put(Value{Value::Kind::Other});
            return Frame::Skip;
        case Frame::LogRecord:
            m_log.put(Value{Value::Kind::Other});
            return Frame::Skip;
        case Frame::Column:
            m_column.put(Value{Value::Kind::Other});
            return Frame::Skip;
        case Frame::Tags:
            m_entry.listWrong();
            return Frame::Skip;
        case Frame::Columns:
            if (object) {
                m_column.begin();
                return Frame::Column;
            }
            m_project.listWrong();
            return Frame::Skip;
        case Frame::CustomTags:
        case Frame::Skip:
            break;
        }
        return Frame::Skip;
    }

    template <typename R>
    static void finish(Draft<R>& draft, std::vector<std::shared_ptr<const R>>& list,
                       std::size_t& skipped) {
        if (draft.complete()) {
            list.push_back(std::make_shared<const R>(draft.take()));
        } else {
            ++skipped;
        }
    }

    std::vector<Frame> m_stack;
    Member m_member = Member::Other;
    bool m_rootIsObject = false;
    std::size_t m_ownMembers = 0;
    std::size_t m_foreignMembers = 0;
    std::size_t m_tooDeep = 0;

    std::shared_ptr<EntryList> m_entries = std::make_shared<EntryList>();
    std::shared_ptr<ProjectList> m_projects = std::make_shared<ProjectList>();
    std::shared_ptr<CrashLog> m_crashLog = std::make_shared<CrashLog>();
    std::shared_ptr<std::vector<std::string>> m_customTags =
        std::make_shared<std::vector<std::string>>();
    std::size_t m_skipped[3] = {};

    Draft<Entry> m_entry;
    Draft<Project> m_project;
    Draft<CrashLogEntry> m_log;
    Draft<Column> m_column;
    std::vector<std::string>* m_tags = nullptr; // the list of m_entry being filled
    std::vector<Column>* m_columns = nullptr;   // the list of m_project being filled
};

// ---------------------------------------------------------------------------------------------
// The file as the parsers read it: through one small buffer, '\0' past the last byte. Unlike
// RapidJSON's own FileReadStream it tells a NUL byte in the file from its end, skips a leading
// byte-order mark as the JSON tree's parser does, and remembers a read error. The bytes are read
// as UTF-8 the way an imported file is: each bad sequence becomes U+FFFD, so that one stray
// byte costs one character rather than the whole copy.
class FileStream final {
public:
    using Ch = char;

    explicit FileStream(std::FILE* file)
        : m_file(file)
        , m_raw(std::make_unique<char[]>(1 + kCarry + kSize + 1)) {
        read();
        if (m_end - m_current >= 3 && std::memcmp(m_current, "\xEF\xBB\xBF", 3) == 0) {
            m_current += 3;
            if (m_current == m_end && !m_eof) {
                read();
            }
        }
    }

    // Called for every byte: kept inline, the refill out of line.
    RAPIDJSON_FORCEINLINE Ch Peek() const { return *m_current; }
    RAPIDJSON_FORCEINLINE Ch Take() {
        const Ch c = *m_current;
        if (m_current + 1 < m_end) [[likely]] {
            ++m_current;
        } else if (!m_eof) {
            read();
        } else {
            m_current = m_end;
        }
        return c;
    }
    // Where the parser is in the text as read (used for nothing but its error offsets).
    std::size_t Tell() const { return m_before + static_cast<std::size_t>(m_current - m_begin); }

    // Never written to.
    Ch* PutBegin() {
        RAPIDJSON_ASSERT(false);
        return nullptr;
    }
    void Put(Ch) { RAPIDJSON_ASSERT(false); }
    void Flush() { RAPIDJSON_ASSERT(false); }
    std::size_t PutEnd(Ch*) {
        RAPIDJSON_ASSERT(false);
        return 0;
    }

    // An array or object opens whose inside is not to be read: moves on to the bracket that
    // closes it, so that the parser sees it empty however deep the inside nests, and its own
    // stack stays within the bound. What is inside is not checked. A NUL byte or the end of the
    // file on the way is left for the parser to stop at. `taken` says whether the parser has
    // taken the opening bracket already (the JSON tree's parser has when it tells of it;
    // RapidJSON tells first and takes it after, so then one byte is left for it to take).
    void skipNested(bool taken) {
        std::size_t depth = taken ? 1 : 0;
        bool inString = false;
        bool escaped = false;
        for (;;) {
            if (m_current == m_end) {
                if (m_eof) {
                    break;
                }
                read();
                continue;
            }
            const char c = *m_current;
            if (c == '\0') {
                break;
            }
            if (inString) {
                if (escaped) {
                    escaped = false;
                } else if (c == '\\') {
                    escaped = true;
                } else if (c == '"') {
                    inString = false;
                }
            } else if (c == '"') {
                inString = true;
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if ((c == ']' || c == '}') && --depth == 0) {
                break;
            }
            ++m_current;
        }
        if (!taken) {
            --m_current; // every piece has a byte of room before it
        }
    }

    // Every byte of the file has been taken.
    bool atEnd() const { return m_eof && m_current == m_end; }
    bool failed() const { return m_failed; }

private:
    static constexpr std::size_t kSize = 64 * 1024;
    static constexpr std::size_t kCarry = 3; // the most of a sequence a piece can end inside

    [[gnu::noinline]] void read() {
        m_before += static_cast<std::size_t>(m_end - m_begin);
        char* const raw = m_raw.get() + 1; // the byte before is room for skipNested
        std::memcpy(raw, m_carry, m_carried);
        const std::size_t count = std::fread(raw + m_carried, 1, kSize, m_file);
        if (count < kSize) {
            m_eof = true;
            m_failed = std::ferror(m_file) != 0;
        }
        // A sequence cut by the end of the piece is carried over to the next one, so that the
        // text decodes as it would whole.
        const std::string_view bytes(raw, m_carried + count);
        const std::size_t ready = m_eof ? bytes.size() : storage::decodableUtf8Length(bytes);
        m_carried = bytes.size() - ready;
        std::memcpy(m_carry, raw + ready, m_carried);
        if (storage::isValidUtf8(bytes.substr(0, ready))) [[likely]] {
            raw[ready] = '\0';
            m_begin = raw;
            m_end = raw + ready;
        } else {
            m_repaired.assign(1, ' ');
            m_repaired += storage::decodeUtf8Lossily(bytes.substr(0, ready));
            m_begin = m_repaired.data() + 1;
            m_end = m_repaired.data() + m_repaired.size();
        }
        m_current = m_begin;
    }

    std::FILE* const m_file;
    const std::unique_ptr<char[]> m_raw;
    std::string m_repaired; // a byte of room, then the piece, when it was not UTF-8
    char m_carry[kCarry] = {};
    std::size_t m_carried = 0;
    const char* m_begin = nullptr; // the piece being read, in m_raw or m_repaired
    const char* m_current = nullptr;
    const char* m_end = nullptr;
    std::size_t m_before = 0; // text before the piece
    bool m_eof = false;
    bool m_failed = false;
};

// The stream as the JSON tree's parser takes its input.
class StreamIterator final {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    StreamIterator() = default;
    explicit StreamIterator(FileStream& in)
        : m_in(&in) {}

    char operator*() const { return m_in->Peek(); }
    StreamIterator& operator++() {
        m_in->Take();
        return *this;
    }
    bool operator==(const StreamIterator& other) const { return atEnd() == other.atEnd(); }

private:
    bool atEnd() const { return !m_in || m_in->atEnd(); }

    FileStream* m_in = nullptr;
};

// How a parse ended.
enum class Parse {
    Done,
    Invalid,
    ReadFailed,
    // RapidJSON cannot say whether a number at the edge of the double range is valid the way
    // the JSON tree's parser does (which takes any number short of an overflow to infinity):
    // the file is read again with that parser's own event interface.
    NeedsExactNumbers,
};

class RapidHandler final : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RapidHandler> {
public:
    RapidHandler(MirrorBuilder& builder, FileStream& in)
        : m_builder(builder)
        , m_in(in) {}

    bool Null() { return scalar(Value{Value::Kind::Null}); }
    bool Bool(bool flag) { return scalar(Value{Value::Kind::Flag, {}, flag}); }
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        double number = 0;
        if (std::from_chars(text, text + length, number).ec != std::errc()) {
            m_exactNumbers = true;
            return false;
        }
        return scalar(Value{Value::Kind::Other});
    }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        const std::string_view value(text, length);
        return valid(value) && scalar(Value{Value::Kind::Text, value});
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        const std::string_view key(text, length);
        if (!valid(key)) {
            return false;
        }
        m_builder.key(key);
        return true;
    }
    bool StartObject() { return open(true); }
    bool EndObject(rapidjson::SizeType) {
        m_builder.close();
        return true;
    }
    bool StartArray() { return open(false); }
    bool EndArray(rapidjson::SizeType) {
        m_builder.close();
        return true;
    }

    bool exactNumbers() const { return m_exactNumbers; }

private:
    bool open(bool object) {
        if (m_builder.open(object)) {
            m_in.skipNested(false);
        }
        return true;
    }
    bool scalar(const Value& value) {
        m_builder.scalar(value);
        return true;
    }
    // RapidJSON turns an escaped low surrogate without its high half ("\udc00") into the bytes
    // of that surrogate, where the JSON tree's parser rejects it. Such bytes cannot come from
    // the file itself (the stream replaces them there), so finding them means the text is not
    // valid JSON.
    static bool valid(std::string_view text) {
        const char* p = text.data();
        const char* const end = p + text.size();
        while ((p = static_cast<const char*>(std::memchr(p, '\xED', end - p)))) {
            if (++p < end && static_cast<unsigned char>(*p) >= 0xA0) {
                return false;
            }
        }
        return true;
    }

    MirrorBuilder& m_builder;
    FileStream& m_in;
    bool m_exactNumbers = false;
};

Parse parseFast(std::FILE* file, MirrorBuilder& builder) {
    FileStream in(file);
    RapidHandler handler(builder, in);
    rapidjson::Reader reader;
    // The stream hands over UTF-8 only, so the parser need not check it again.
    constexpr unsigned kFlags =
        rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;
    const bool parsed = !reader.Parse<kFlags>(in, handler).IsError();
    if (in.failed()) {
        return Parse::ReadFailed;
    }
    if (parsed) {
        return Parse::Done;
    }
    if (handler.exactNumbers() ||
        reader.GetParseErrorCode() == rapidjson::kParseErrorNumberTooBig) {
        return Parse::NeedsExactNumbers;
    }
    return Parse::Invalid;
}

class ExactHandler final : public nlohmann::json_sax<Json> {
public:
    ExactHandler(MirrorBuilder& builder, FileStream& in)
        : m_builder(builder)
        , m_in(in) {}

    bool null() override { return scalar(Value{Value::Kind::Null}); }
    bool boolean(bool flag) override { return scalar(Value{Value::Kind::Flag, {}, flag}); }
    bool number_integer(number_integer_t) override { return scalar(Value{Value::Kind::Other}); }
    bool number_unsigned(number_unsigned_t) override { return scalar(Value{Value::Kind::Other}); }
    bool number_float(number_float_t, const string_t&) override {
        return scalar(Value{Value::Kind::Other});
    }
    bool string(string_t& text) override { return scalar(Value{Value::Kind::Text, text}); }
    bool binary(binary_t&) override { return scalar(Value{Value::Kind::Other}); }
    bool start_object(std::size_t) override { return open(true); }
    bool key(string_t& key) override {
        m_builder.key(key);
        return true;
    }
    bool end_object() override {
        m_builder.close();
        return true;
    }
    bool start_array(std::size_t) override { return open(false); }
    bool end_array() override {
        m_builder.close();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool open(bool object) {
        if (m_builder.open(object)) {
            m_in.skipNested(true);
        }
        return true;
    }
    bool scalar(const Value& value) {
        m_builder.scalar(value);
        return true;
    }

    MirrorBuilder& m_builder;
    FileStream& m_in;
};

Parse parseExact(std::FILE* file, MirrorBuilder& builder) {
    std::rewind(file);
    FileStream in(file);
    ExactHandler handler(builder, in);
    bool parsed = false;
    try {
        parsed = Json::sax_parse(StreamIterator(in), StreamIterator(), &handler);
    } catch (const std::exception&) {
        parsed = false;
    }
    if (in.failed()) {
        return Parse::ReadFailed;
    }
    return parsed ? Parse::Done : Parse::Invalid;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

MirrorStreamResult readMirrorStream(const std::filesystem::path& path) {
    MirrorStreamResult result;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.string().c_str(), "rb"));
    if (!file) {
        result.error = "cannot open " + path.string();
        return result;
    }
    auto builder = std::make_unique<MirrorBuilder>();
    Parse parse = parseFast(file.get(), *builder);
    if (parse == Parse::NeedsExactNumbers) {
        builder = std::make_unique<MirrorBuilder>();
        parse = parseExact(file.get(), *builder);
    }
    switch (parse) {
    case Parse::ReadFailed:
        result.error = "cannot read " + path.string();
        return result;
    case Parse::Invalid:
        result.error = "not valid JSON";
        return result;
    case Parse::Done:
    case Parse::NeedsExactNumbers: // never left after the exact reading
        break;
    }
    if (!builder->rootIsObject()) {
        result.error = "not a JSON object";
        return result;
    }
    result.foreign = builder->foreign();
    result.skipped = builder->skipped();
    result.tooDeep = builder->tooDeep();
    result.content = builder->content();
    return result;
}

} // namespace quillary::state
