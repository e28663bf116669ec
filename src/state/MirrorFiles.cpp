/*
 * Finds and decodes what the local copy leaves on disk: the change log that belongs to a copy, the
 * custom tags, and the mark naming what the database lacks. The path chosen by logOf is meant for
 * one of two readers: readLog keeps every payload, while summariseLog scans in pieces and reads
 * back just the newest lines it needs, whose tags tagsOf then decodes. The functions share no
 * state and work from the path, stream or text given. Unreadable input shows in the result, as an
 * empty optional, a count or a flag; for the mark it widens the claim to everything.
 */
#include "state/MirrorFiles.h"

#include "state/JsonDepth.h"
#include "state/JsonWriter.h"
#include "storage/Utf8.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <nlohmann/json.hpp>

namespace quillary::state::mirrorfiles {

// The names of a JSON array of tag names.
std::optional<std::vector<std::string>> tagNames(const Json& tags) {
    if (!tags.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    // One element that is not a string rejects the whole array, so a partial list is never taken
    // for the full one: ["a",7] gives nothing, while [] gives an empty list.
    for (const auto& tag : tags) {
        if (!tag.is_string()) {
            return std::nullopt;
        }
        names.push_back(tag.get<std::string>());
    }
    return names;
}

// The custom tags are the last member of the copy this program writes: they are found from its
// end without reading the records before them (a journal's copy can be a hundred megabytes).
std::optional<std::vector<std::string>> tagsFromTheEnd(std::ifstream& in) {
    constexpr std::streamoff kTail = 256 * 1024;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A file of 1,000,000 bytes is read from 1,000,000 - 262,144 = 737,856; one shorter than the
    // tail is read from 0.
    const std::streamoff from = std::max<std::streamoff>(0, size - kTail);
    in.seekg(from);
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
    // Rewinds for a caller that goes on to read the whole copy. A short read has set the fail bit,
    // which this seek does not clear, so the test of `in` below still sees it.
    in.seekg(0);
    const std::string key = "\"customTags\":";
    // Quotes inside a JSON string are escaped, so this text cannot match within a tag or a
    // record's content.
    const auto at = tail.rfind(key);
    if (!in || at == std::string::npos) {
        return std::nullopt;
    }
    std::string rest = tail.substr(at + key.size());
    while (!rest.empty() && std::isspace(static_cast<unsigned char>(rest.back()))) {
        rest.pop_back();
    }
    // What is left must end with the root's brace. Without it, ["a","b"]} becomes ["a","b"], which
    // parses alone; had another member followed the tags, the parse would fail and tagNames would
    // refuse the discarded value.
    if (rest.empty() || rest.back() != '}') {
        return std::nullopt;
    }
    rest.pop_back();
    if (!jsonDepthWithin(rest)) {
        return std::nullopt;
    }
    return tagNames(Json::parse(rest, nullptr, false));
}

std::optional<std::string> readWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string bytes;
    in.seekg(0, std::ios::end);
    bytes.resize(static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg())));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Fewer bytes than the measured size count as a failure, never as a shorter file. An empty
    // file gives an empty string, not nullopt.
    if (!in) {
        return std::nullopt;
    }
    return bytes;
}

// What the first line of the log at `path` says of the copy it follows, when it is a log of ours.
std::optional<changelog::CopyIdentity> headerOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // Reaching the end of the file while reading the line means it has no line feed: a header cut
    // short identifies nothing.
    if (!in || !std::getline(in, line) || in.eof()) {
        return std::nullopt;
    }
    const auto payload = changelog::unframe(line);
    return payload ? changelog::parseHeader(*payload) : std::nullopt;
}

// The log that follows the copy in place: the one written for it (under its second name when a
// crash came between the two renames that put a new copy and its log in place), or one that came
// with the copy from another folder. A log written for an earlier copy is not read: the copy
// holds it.
std::optional<std::filesystem::path> logOf(const std::filesystem::path& folder,
                                           const std::filesystem::path& copy) {
    const auto identity = changelog::identify(copy);
    if (!identity) {
        return std::nullopt;
    }
    // The second name is tried first, since the log under the usual name may still belong to the
    // earlier copy. It needs an exact match; equal content is enough only under the usual name.
    if (const auto next = headerOf(folder / kNextLogName); next && *next == *identity) {
        return folder / kNextLogName;
    }
    if (const auto current = headerOf(folder / kLogName);
        current && (*current == *identity || current->sameContent(*identity))) {
        return folder / kLogName;
    }
    return std::nullopt;
}

LogLines readLog(const std::filesystem::path& path) {
    LogLines lines;
    auto bytes = readWhole(path);
    if (!bytes || bytes->find('\n') == std::string::npos) {
        return lines;
    }
    // Moved before any view is taken, because the payloads must point into the string the result
    // owns.
    lines.bytes = std::move(*bytes);
    std::string_view rest(lines.bytes);
    // The header is dropped unchecked here; headerOf is what judges it. From "H\nA\nB\nC" the
    // lines A and B are examined and C is left out.
    rest.remove_prefix(rest.find('\n') + 1);
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        if (end == std::string_view::npos) {
            break; // cut short by a crash
        }
        if (const auto payload = changelog::unframe(rest.substr(0, end))) {
            lines.payloads.push_back(*payload);
        } else {
            ++lines.broken;
        }
        rest.remove_prefix(end + 1);
    }
    return lines;
}

LogSummary summariseLog(const std::filesystem::path& path) {
    LogSummary summary;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return summary;
    }
    struct Range {
        std::uint64_t start = 0;
        std::uint64_t end = 0; // at the line feed
    };
    std::optional<Range> last;
    std::optional<Range> tags;
    constexpr std::string_view kTagsAt = "{\"customTags\":";
    constexpr std::size_t kHead = changelog::kPayloadAt + kTagsAt.size();
    std::vector<char> buffer(64 * 1024);
    std::string head;      // the first bytes of the line being read
    std::uint32_t crc = 0; // of the payload read so far
    std::uint64_t offset = 0;
    std::uint64_t lineStart = 0;
    bool header = true;
    // Whether the finished line's checksum matches its payload. It needs eight lowercase hex
    // digits, a space and at least one payload byte, and must run before `head` and `crc` are
    // reset for the next line.
    const auto holds = [&head, &crc] {
        if (head.size() <= changelog::kPayloadAt || head[8] != ' ') {
            return false;
        }
        std::uint32_t sum = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            const char c = head[k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                     : -1;
            if (digit < 0) {
                return false;
            }
            // Each digit shifts the sum by four bits: "0000001f" ends as 1 << 4 | 15 = 31.
            sum = sum << 4 | static_cast<std::uint32_t>(digit);
        }
        return sum == crc;
    };
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto n = static_cast<std::size_t>(in.gcount());
        if (n == 0) {
            break;
        }
        std::size_t i = 0;
        while (i < n) {
            const char* feed =
                static_cast<const char*>(std::memchr(buffer.data() + i, '\n', n - i));
            const std::size_t upto = feed ? static_cast<std::size_t>(feed - buffer.data()) : n;
            // The bytes of this piece past the checksum and its space count into the line's sum.
            const std::size_t headBefore = head.size();
            if (head.size() < kHead) {
                head.append(buffer.data() + i, std::min(upto - i, kHead - head.size()));
            }
            // A line may straddle pieces, so only prefix bytes not yet seen are skipped: if 5 came
            // in the last piece, kPayloadAt - 5 remain. The minimum keeps the length passed to
            // crc32 from wrapping below zero when the piece ends inside the prefix.
            const std::size_t skip = headBefore >= changelog::kPayloadAt
                                         ? 0
                                         : std::min(upto - i, changelog::kPayloadAt - headBefore);
            if (!header) {
                crc = changelog::crc32(std::string_view(buffer.data() + i + skip, upto - i - skip),
                                       crc);
            }
            // The line goes on in the next piece, so `head`, `crc` and `lineStart` are kept. If
            // the file ends here instead, the unfinished line never becomes `last`, in keeping
            // with readLog.
            if (!feed) {
                break;
            }
            // Positions count from the start of the file: a feed at index 100 of the second piece
            // lies at 65,536 + 100 = 65,636, and the next line starts at 65,637.
            const std::uint64_t end = offset + upto;
            if (!header) {
                last = Range{lineStart, end};
                summary.damaged = summary.damaged || !holds();
                // Recognises the tags only as the payload's first member, so whatever writes the
                // change lines must put them there. A later match replaces an earlier one, which
                // leaves the newest.
                if (head.size() == kHead &&
                    std::string_view(head).substr(changelog::kPayloadAt) == kTagsAt) {
                    tags = last;
                }
            }
            header = false;
            lineStart = end + 1;
            head.clear();
            crc = 0;
            i = upto + 1;
        }
        offset += n;
    }
    // Reads one line back through a stream of its own, as `in` has run to its end. The payload is
    // copied out because `bytes` dies with the call.
    const auto payloadAt = [&path](const Range& range) -> std::optional<std::string> {
        std::ifstream line(path, std::ios::binary);
        std::string bytes(static_cast<std::size_t>(range.end - range.start), '\0');
        line.seekg(static_cast<std::streamoff>(range.start));
        line.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        const auto payload = line ? changelog::unframe(bytes) : std::nullopt;
        return payload ? std::optional<std::string>(*payload) : std::nullopt;
    };
    // Damage found by the scan leaves `any` and `pending` false and `tags` unset, so a caller has
    // to look at `damaged` before trusting those.
    if (last && !summary.damaged) {
        summary.any = true;
        const auto newest = payloadAt(*last);
        summary.damaged = !newest;
        summary.pending = newest && changelog::payloadPending(*newest);
    }
    if (tags && !summary.damaged) {
        summary.tags = payloadAt(*tags);
        summary.damaged = !summary.tags;
    }
    return summary;
}

std::optional<std::vector<std::string>> tagsOf(std::string_view payload) {
    if (!jsonDepthWithin(payload)) {
        return std::nullopt;
    }
    const Json change = Json::parse(payload, nullptr, false);
    // The check for the key must come first: on a const JSON object, operator[] with a missing key
    // is undefined.
    if (!change.is_object() || !change.contains("customTags")) {
        return std::nullopt;
    }
    return tagNames(change["customTags"]);
}

std::string markText(const std::shared_ptr<const Owed>& owed) {
    // Empty text is not an object, so owedFromMark reads it back as everything owed.
    if (!owed) {
        return {};
    }
    std::string out = owed->everything ? "{\"everything\":true," : "{";
    const auto ids = [&out](const char* key, const std::unordered_set<std::string>& set) {
        out += '"';
        out += key;
        out += "\":[";
        bool first = true;
        for (const auto& id : set) {
            out += first ? "" : ",";
            first = false;
            json::appendString(out, id);
        }
        out += ']';
    };
    // Both lists are written even when empty, since owedFromMark takes a missing one to mean
    // everything. One entry "a" gives {"entries":["a"],"projects":[]}.
    ids("entries", owed->entries);
    out += ',';
    ids("projects", owed->projects);
    out += '}';
    return out;
}

Owed owedFromMark(const std::string& text) {
    Owed owed;
    const Json json =
        jsonDepthWithin(text) ? Json::parse(storage::repairedUtf8(text), nullptr, false) : Json();
    // Text that is too deep, empty or not an object cannot name its records, so the widest claim
    // is made instead of none.
    if (!json.is_object()) {
        owed.everything = true;
        return owed;
    }
    owed.everything = json.value("everything", false) == true;
    const auto ids = [&json, &owed](const char* key, std::unordered_set<std::string>& set) {
        const auto found = json.find(key);
        if (found == json.end() || !found->is_array()) {
            owed.everything = true;
            return;
        }
        // An id that is not a string sets `everything` but does not stop the loop: ["a",7] still
        // lists "a", which keeps the ids of records that may have left the copy.
        for (const auto& id : *found) {
            if (id.is_string()) {
                set.insert(id.get<std::string>());
            } else {
                owed.everything = true;
            }
        }
    };
    ids("entries", owed.entries);
    ids("projects", owed.projects);
    return owed;
}

} // namespace quillary::state::mirrorfiles
