/*
 * Turns the difference between two states of the four lists into one checksummed line of text, and
 * turns such lines back into lists. On the way out, appendChange compares each pair of lists
 * through diff and writes the edits as JSON, and frame or seal adds the checksum. On the way back,
 * unframe checks a line and hands its payload to Replay::apply, which edits linked copies of the
 * lists until result collects them. Each edit builds on the state left by the one before, so
 * payloads must be applied in the order they were written. The identity functions tie a log to the
 * copy it follows.
 */
#include "state/ChangeLog.h"

#include "state/JsonDepth.h"
#include "state/JsonWriter.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>
#include <zlib.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace quillary::state::changelog {

namespace {

// Both endings include the closing brace, so whatever writes one of them has finished the object.
constexpr std::string_view kPendingTrue = "\"pending\":true}";
constexpr std::string_view kPendingFalse = "\"pending\":false}";
// Matches only while appendChange writes the tags first and without white space.
constexpr std::string_view kTagsFirst = "{\"customTags\":";
constexpr std::size_t kTailBytes = 64 * 1024;

template <typename Record> using Ptr = std::shared_ptr<const Record>;
template <typename Record> using List = std::vector<Ptr<Record>>;

// The ids are views into the records of the two compared lists, so both lists must outlive the
// edit.
template <typename Record> struct Edit {
    std::vector<std::string_view> removed;
    std::vector<Ptr<Record>> replaced;
    std::vector<std::pair<std::optional<std::string_view>, Ptr<Record>>> inserted;
    bool empty() const { return removed.empty() && replaced.empty() && inserted.empty(); }
};

// The predecessor is taken from the new list. Insertions are replayed in list order, so it already
// stands in its place when this record follows it.
template <typename Record>
void insertAfterPredecessor(Edit<Record>& edit, const List<Record>& now, std::size_t i) {
    edit.inserted.emplace_back(
        i == 0 ? std::nullopt : std::optional<std::string_view>(now[i - 1]->id), now[i]);
}

// What turns `before` into `now`. Unchanged records are shared by pointer, so most changes are
// found by one walk over the pointers; ids are looked up only where the lists stop lining up.
template <typename Record> Edit<Record> diff(const List<Record>& before, const List<Record>& now) {
    Edit<Record> edit;
    if (&before == &now) {
        return edit;
    }
    // New records at the head and nothing else (a new entry, an import).
    if (now.size() > before.size()) {
        // With [C, D] before and [A, B, C, D] now, added is 2 and the old list matches from index
        // 2 on, so only A (at the head) and B (after A) are written. The comparison is by pointer,
        // and an empty old list matches trivially.
        const std::size_t added = now.size() - before.size();
        if (std::equal(before.begin(), before.end(), now.begin() + std::ptrdiff_t(added))) {
            for (std::size_t i = 0; i < added; ++i) {
                insertAfterPredecessor(edit, now, i);
            }
            return edit;
        }
    }
    // Built at the first place where the lists stop lining up, so a change that only replaces
    // records hashes no ids.
    std::optional<std::unordered_set<std::string_view>> inBefore;
    std::optional<std::unordered_set<std::string_view>> inNow;
    std::unordered_set<std::string_view> moved;
    const auto index = [](const List<Record>& list) {
        std::unordered_set<std::string_view> ids;
        ids.reserve(list.size());
        for (const auto& record : list) {
            ids.insert(record->id);
        }
        return ids;
    };
    std::size_t i = 0;
    std::size_t j = 0;
    // i walks the new list and j the old one. From [A, B, C] to [C, A, B], C differs from A and is
    // known to the old list, so it is removed and inserted at the head; A and B then match by
    // pointer, and the old C is skipped as moved.
    while (i < now.size() || j < before.size()) {
        // Has to come before the comparison: a moved record left standing here would keep the
        // records behind it from lining up with the new list.
        if (j < before.size() && !moved.empty() && moved.count(before[j]->id)) {
            ++j; // already placed where it now stands
            continue;
        }
        if (i < now.size() && j < before.size()) {
            if (now[i] == before[j]) {
                ++i;
                ++j;
                continue;
            }
            // The same id under another pointer is a rewritten record; it is written only if its
            // content differs too.
            if (now[i]->id == before[j]->id) {
                if (!(*now[i] == *before[j])) {
                    edit.replaced.push_back(now[i]);
                }
                ++i;
                ++j;
                continue;
            }
        }
        if (!inBefore) {
            inBefore = index(before);
            inNow = index(now);
        }
        // The new list no longer has this record. Only j advances, so now[i] is compared with the
        // next old record.
        if (j < before.size() && !inNow->count(before[j]->id)) {
            edit.removed.push_back(before[j]->id);
            ++j;
            continue;
        }
        if (i < now.size()) {
            // A moved record appears under both removals and insertions, which works because
            // removals are applied first.
            if (inBefore->count(now[i]->id)) {
                // It stood elsewhere: it leaves its old place and comes here.
                edit.removed.push_back(now[i]->id);
                moved.insert(now[i]->id);
            }
            insertAfterPredecessor(edit, now, i);
            ++i;
            continue;
        }
        ++j; // only records already moved are left
    }
    return edit;
}

// One overload per record type, so that appendList can stay a single template.
void appendRecord(std::string& out, const Entry& record) {
    json::append(out, record);
}
void appendRecord(std::string& out, const Project& record) {
    json::append(out, record);
}
void appendRecord(std::string& out, const CrashLogEntry& record) {
    json::append(out, record);
}

// `start` is where the change's opening brace stands in `out`. Returns whether anything was
// written, and leaves `out` as it was otherwise.
template <typename Record>
bool appendList(std::string& out, std::size_t start, std::string_view key,
                const Shared<List<Record>>& before, const Shared<List<Record>>& now) {
    // Lists shared by both states are unchanged, which spares the walk.
    if (before == now) {
        return false;
    }
    const Edit<Record> edit = diff(*before, *now);
    if (edit.empty()) {
        return false;
    }
    // Right after the brace the size is start + 1 and no comma is due; once the tags or another
    // list have been written it is larger.
    out += out.size() > start + 1 ? "," : ""; // after the object's opening brace
    out += '"';
    out += key;
    out += "\":{";
    bool first = true;
    // Starts one member of the edit, with a comma unless it is the first. The members follow the
    // order in which ListEditor::apply carries them out.
    const auto open = [&](std::string_view name) {
        out += first ? "\"" : ",\"";
        first = false;
        out += name;
        out += "\":[";
    };
    if (!edit.removed.empty()) {
        open("del");
        for (std::size_t k = 0; k < edit.removed.size(); ++k) {
            out += k ? "," : "";
            json::appendString(out, edit.removed[k]);
        }
        out += ']';
    }
    if (!edit.replaced.empty()) {
        open("put");
        for (std::size_t k = 0; k < edit.replaced.size(); ++k) {
            out += k ? "," : "";
            appendRecord(out, *edit.replaced[k]);
        }
        out += ']';
    }
    if (!edit.inserted.empty()) {
        open("ins");
        for (std::size_t k = 0; k < edit.inserted.size(); ++k) {
            out += k ? ",[" : "[";
            // An insertion is a pair of predecessor id and record, with null standing for the head
            // of the list.
            const auto& [after, record] = edit.inserted[k];
            if (after) {
                json::appendString(out, *after);
            } else {
                out += "null";
            }
            out += ',';
            appendRecord(out, *record);
            out += ']';
        }
        out += ']';
    }
    out += '}';
    return true;
}

// The unused pointer only selects the overload by record type; ListEditor::parse passes null for
// it.
std::optional<Entry> recordFromJson(const Json& json, const Entry*) {
    return entryFromJson(json);
}
std::optional<Project> recordFromJson(const Json& json, const Project*) {
    return projectFromJson(json);
}
std::optional<CrashLogEntry> recordFromJson(const Json& json, const CrashLogEntry*) {
    return logFromJson(json);
}

// A list being edited: linked in place, so that each step costs what it touches.
template <typename Record> class ListEditor final {
public:
    // Keeps sharing the base list; nothing is copied until the first edit is applied.
    explicit ListEditor(Shared<List<Record>> base)
        : m_base(std::move(base)) {}

    // One list's edit, read and checked whole before anything is applied.
    struct Parsed {
        std::vector<std::string> removed;
        std::vector<Ptr<Record>> replaced;
        std::vector<std::pair<std::optional<std::string>, Ptr<Record>>> inserted;
    };
    // Touches no list, so a malformed edit can be refused before anything has changed. A member
    // with an unknown name is passed over if it is an array and refuses the edit if it is not.
    static std::optional<Parsed> parse(const Json& edit) {
        if (!edit.is_object()) {
            return std::nullopt;
        }
        Parsed parsed;
        const auto record = [](const Json& json) -> Ptr<Record> {
            auto read = recordFromJson(json, static_cast<const Record*>(nullptr));
            // A null pointer marks a record that could not be read, which makes the callers below
            // refuse the whole edit.
            return read ? std::make_shared<const Record>(std::move(*read)) : nullptr;
        };
        for (const auto& [key, value] : edit.items()) {
            if (!value.is_array()) {
                return std::nullopt;
            }
            for (const auto& item : value) {
                if (key == "del") {
                    if (!item.is_string()) {
                        return std::nullopt;
                    }
                    parsed.removed.push_back(item.template get<std::string>());
                } else if (key == "put") {
                    auto read = record(item);
                    if (!read) {
                        return std::nullopt;
                    }
                    parsed.replaced.push_back(std::move(read));
                } else if (key == "ins") {
                    if (!item.is_array() || item.size() != 2 ||
                        !(item[0].is_null() || item[0].is_string())) {
                        return std::nullopt;
                    }
                    auto read = record(item[1]);
                    if (!read) {
                        return std::nullopt;
                    }
                    parsed.inserted.emplace_back(
                        item[0].is_string()
                            ? std::optional<std::string>(item[0].template get<std::string>())
                            : std::nullopt,
                        std::move(read));
                }
            }
        }
        return parsed;
    }

    // The order matters: moved records must leave their old places before they are inserted at the
    // new ones. Ids that are not in the list are ignored by the removal.
    void apply(Parsed edit) {
        link();
        for (const auto& id : edit.removed) {
            remove(id);
        }
        for (auto& record : edit.replaced) {
            const auto found = m_where.find(record->id);
            if (found != m_where.end()) {
                // Only the record is exchanged; the node keeps its index and links, so the place
                // in the list and m_where stay valid.
                m_nodes[found->second].record = std::move(record);
            } else {
                insertAfter(std::nullopt, std::move(record)); // never lost
            }
        }
        for (auto& [after, record] : edit.inserted) {
            insertAfter(after, std::move(record));
        }
    }

    // Without edits the base list itself is returned, still shared. Otherwise the ring is followed
    // from the head until index 0 comes round again, which leaves out the nodes of removed
    // records.
    Shared<List<Record>> result() const {
        if (!m_linked) {
            return m_base;
        }
        auto list = std::make_shared<List<Record>>();
        list->reserve(m_where.size());
        for (std::size_t at = m_nodes[0].next; at != 0; at = m_nodes[at].next) {
            list->push_back(m_nodes[at].record);
        }
        return list;
    }

private:
    // Links are indexes rather than pointers, because m_nodes may move its elements as it grows.
    // Removed nodes keep their slot, so the other indexes never shift.
    struct Node {
        Ptr<Record> record;
        std::size_t previous = 0;
        std::size_t next = 0;
    };

    void link() {
        if (m_linked) {
            return;
        }
        m_linked = true;
        // The head holds no record and links to itself at first, closing the ring, so inserting
        // and removing need no special case at either end.
        m_nodes.resize(1); // the head
        m_nodes.reserve(m_base->size() + 1);
        m_where.reserve(m_base->size());
        for (const auto& record : *m_base) {
            // The head's previous node is the last one, so each record is appended and the base
            // order is kept.
            insertAfterNode(m_nodes[0].previous, record);
        }
    }

    // In an empty list previous and next are both 0: the new node gets index 1 and the head then
    // points to it in both directions. The caller sees to it that the id is not in the list yet.
    void insertAfterNode(std::size_t previous, Ptr<Record> record) {
        const std::size_t at = m_nodes.size();
        const std::size_t next = m_nodes[previous].next;
        // Has to be noted before the record is moved into its node.
        m_where[record->id] = at;
        m_nodes.push_back(Node{std::move(record), previous, next});
        m_nodes[previous].next = at;
        m_nodes[next].previous = at;
    }

    void remove(const std::string& id) {
        const auto found = m_where.find(id);
        if (found == m_where.end()) {
            return;
        }
        Node& node = m_nodes[found->second];
        m_nodes[node.previous].next = node.next;
        m_nodes[node.next].previous = node.previous;
        // The slot stays until the editor goes, but the record is released now.
        node.record.reset();
        m_where.erase(found);
    }

    void insertAfter(const std::optional<std::string>& after, Ptr<Record> record) {
        // This comes before the lookup of `after`, so a record naming itself as predecessor finds
        // nothing and goes to the head, as with an unknown id.
        remove(record->id); // ids stay unique
        std::size_t previous = 0;
        if (after) {
            const auto found = m_where.find(*after);
            previous = found != m_where.end() ? found->second : 0;
        }
        insertAfterNode(previous, std::move(record));
    }

    Shared<List<Record>> m_base;
    bool m_linked = false;
    std::vector<Node> m_nodes;
    std::unordered_map<std::string, std::size_t> m_where;
};

} // namespace

bool appendChange(std::string& out, const MirrorContent& before, const MirrorContent& now,
                  bool pending) {
    // Written straight into `out` (a change can hold a large record): taken back when empty.
    const std::size_t start = out.size();
    out += '{';
    // Comparing the pointers first spares comparing the texts when both states share the tags.
    if (before.customTags != now.customTags && *before.customTags != *now.customTags) {
        out += "\"customTags\":";
        json::append(out, *now.customTags);
    }
    // At this point true only if the tags were written.
    bool changed = out.size() > start + 1;
    // The call stands left of `||` so that it runs even when something has already changed; the
    // other way round, later lists would be left out.
    changed = appendList<Entry>(out, start, "entries", before.entries, now.entries) || changed;
    changed = appendList<Project>(out, start, "projects", before.projects, now.projects) || changed;
    changed =
        appendList<CrashLogEntry>(out, start, "crashLog", before.crashLog, now.crashLog) || changed;
    // A different `pending` alone is no change; pendingPayload makes the line for that.
    if (!changed) {
        out.resize(start);
        return false;
    }
    out += ',';
    out += pending ? kPendingTrue : kPendingFalse;
    return true;
}

// Gives {"pending":true} or its false twin, which Replay::apply accepts as a change that touches
// no list.
std::string pendingPayload(bool pending) {
    return std::string("{") + std::string(pending ? kPendingTrue : kPendingFalse);
}

// Passing an earlier result as `crc` continues that checksum; empty input returns it unchanged.
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
    // zlib takes lengths as unsigned int: long texts go in parts.
    constexpr std::size_t kPart = std::size_t{1} << 30;
    while (!bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), kPart);
        crc = static_cast<std::uint32_t>(
            ::crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(n)));
        bytes.remove_prefix(n);
    }
    return crc;
}

// The line must hold at least kPayloadAt bytes, or substr throws.
void seal(std::string& line) {
    // Eight digits, the space and the terminating zero fill the ten bytes exactly.
    char sum[10];
    std::snprintf(sum, sizeof sum, "%08x ",
                  static_cast<unsigned>(crc32(std::string_view(line).substr(kPayloadAt))));
    // Nine bytes replace nine, so the payload stays where it is.
    line.replace(0, kPayloadAt, sum, kPayloadAt);
    line += '\n';
}

std::string frame(std::string_view payload) {
    std::string line(kPayloadAt, ' ');
    line += payload;
    seal(line);
    return line;
}

// The result is a view into `line` and is valid only as long as that text is.
std::optional<std::string_view> unframe(std::string_view line) {
    // Nine bytes of prefix and at least two of payload, the length of an empty object.
    if (line.size() < 11 || line[8] != ' ') {
        return std::nullopt;
    }
    std::uint32_t sum = 0;
    for (int k = 0; k < 8; ++k) {
        const char c = line[static_cast<std::size_t>(k)];
        // Only lower-case digits count, as seal writes them.
        const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        // Eight digits of four bits fill the 32-bit sum exactly.
        sum = sum << 4 | static_cast<std::uint32_t>(digit);
    }
    const std::string_view payload = line.substr(9);
    if (crc32(payload) != sum) {
        return std::nullopt;
    }
    return payload;
}

bool payloadPending(std::string_view payload) {
    return payload.ends_with(kPendingTrue);
}

bool payloadHasTags(std::string_view payload) {
    return payload.starts_with(kTagsFirst);
}

// Gives nothing when the file cannot be examined or its end cannot be read.
std::optional<CopyIdentity> identify(const std::filesystem::path& copy) {
    CopyIdentity identity;
#ifndef _WIN32
    struct stat info {};
    if (::stat(copy.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // Only this branch fills in the serial number; on Windows it stays 0.
    identity.size = static_cast<std::uintmax_t>(info.st_size);
    identity.file = static_cast<std::uint64_t>(info.st_ino);
    identity.modified =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
#else
    std::error_code ec;
    identity.size = std::filesystem::file_size(copy, ec);
    if (ec) {
        return std::nullopt;
    }
    identity.modified = std::filesystem::last_write_time(copy, ec).time_since_epoch().count();
#endif
    std::ifstream in(copy, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // A copy of 100,000 bytes is read from 34,464 on, one of up to 64 KiB from its start.
    const std::uintmax_t from = identity.size > kTailBytes ? identity.size - kTailBytes : 0;
    std::string tail(static_cast<std::size_t>(identity.size - from), '\0');
    in.seekg(static_cast<std::streamoff>(from));
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    // A short read also ends here, for instance when the file shrank after its size was taken.
    if (!in) {
        return std::nullopt;
    }
    identity.tail = crc32(tail);
    return identity;
}

// The member names must match those parseHeader looks for.
std::string headerPayload(const CopyIdentity& identity) {
    return "{\"changesOf\":{\"size\":" + std::to_string(identity.size) +
           ",\"tail\":" + std::to_string(identity.tail) +
           ",\"file\":" + std::to_string(identity.file) +
           ",\"modified\":" + std::to_string(identity.modified) + "}}";
}

std::optional<CopyIdentity> parseHeader(std::string_view payload) {
    // With exceptions turned off, broken JSON yields a discarded value, which is no object and so
    // is refused below.
    const Json json = Json::parse(payload, nullptr, false);
    if (!json.is_object() || !json.contains("changesOf")) {
        return std::nullopt;
    }
    const Json& of = json["changesOf"];
    // Presence is tested before type, because reading a missing member of a constant object is
    // undefined. Only the modification time may be negative.
    if (!of.is_object() || !of.contains("size") || !of.contains("tail") || !of.contains("file") ||
        !of.contains("modified") || !of["size"].is_number_unsigned() ||
        !of["tail"].is_number_unsigned() || !of["file"].is_number_unsigned() ||
        !of["modified"].is_number_integer()) {
        return std::nullopt;
    }
    CopyIdentity identity;
    identity.size = of["size"].get<std::uintmax_t>();
    identity.tail = of["tail"].get<std::uint32_t>();
    identity.file = of["file"].get<std::uint64_t>();
    identity.modified = of["modified"].get<std::int64_t>();
    return identity;
}

// The tags need no editor, since a change carries them whole.
struct Replay::Lists {
    ListEditor<Entry> entries;
    ListEditor<Project> projects;
    ListEditor<CrashLogEntry> crashLog;
    Shared<std::vector<std::string>> customTags;
};

Replay::Replay(MirrorContent base)
    : m_lists(std::make_unique<Lists>(
          Lists{ListEditor<Entry>(base.entries), ListEditor<Project>(base.projects),
                ListEditor<CrashLogEntry>(base.crashLog), base.customTags})) {
}

// Defined here, where Lists is complete, as unique_ptr needs the full type to delete it.
Replay::~Replay() = default;

namespace {

// A record that moved is listed twice in the edit but enters the set once.
template <typename Parsed>
void noteTouched(const Parsed& edit, std::unordered_set<std::string>& ids) {
    ids.insert(edit.removed.begin(), edit.removed.end());
    for (const auto& record : edit.replaced) {
        ids.insert(record->id);
    }
    for (const auto& inserted : edit.inserted) {
        ids.insert(inserted.second->id);
    }
}

} // namespace

bool Replay::apply(std::string_view payload, Owed* touched) {
    if (!jsonDepthWithin(payload)) {
        return false;
    }
    const Json change = Json::parse(payload, nullptr, false);
    // The value of `pending` is not read here; its presence tells a change from other objects,
    // such as the header.
    if (!change.is_object() || !change.contains("pending")) {
        return false;
    }
    const auto tags = change.find("customTags");
    if (tags != change.end()) {
        if (!tags->is_array() ||
            !std::all_of(tags->begin(), tags->end(), [](const Json& t) { return t.is_string(); })) {
            return false;
        }
    }
    // Every list's edit is read before any is applied: a change is applied whole or not at all.
    const auto parse = [&change](const char* key, auto* editor) {
        using Editor = std::remove_pointer_t<decltype(editor)>;
        // The editor pointer serves only to name the type. A missing list gives an empty edit,
        // whereas a malformed one gives none and refuses the change.
        const auto found = change.find(key);
        return found == change.end()
                   ? std::optional<typename Editor::Parsed>(typename Editor::Parsed{})
                   : Editor::parse(*found);
    };
    auto entries = parse("entries", &m_lists->entries);
    auto projects = parse("projects", &m_lists->projects);
    auto crashLog = parse("crashLog", &m_lists->crashLog);
    if (!entries || !projects || !crashLog) {
        return false;
    }
    // Has to happen before the edits are applied, which moves their records away.
    if (touched) {
        noteTouched(*entries, touched->entries);
        noteTouched(*projects, touched->projects);
    }
    if (tags != change.end()) {
        m_lists->customTags =
            std::make_shared<const std::vector<std::string>>(tags->get<std::vector<std::string>>());
    }
    // Skipping absent lists keeps them unlinked, so result can hand back the base list itself.
    if (change.contains("entries")) {
        m_lists->entries.apply(std::move(*entries));
    }
    if (change.contains("projects")) {
        m_lists->projects.apply(std::move(*projects));
    }
    if (change.contains("crashLog")) {
        m_lists->crashLog.apply(std::move(*crashLog));
    }
    return true;
}

// Leaves the editors as they are, so more changes can be applied afterwards.
MirrorContent Replay::result() {
    return MirrorContent{m_lists->entries.result(), m_lists->projects.result(),
                         m_lists->crashLog.result(), m_lists->customTags};
}

} // namespace quillary::state::changelog
