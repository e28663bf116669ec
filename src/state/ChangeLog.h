#pragma once

#include "state/Mirror.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The change log kept beside the local copy of the state: one line per stored change, holding
// only what that change did to the four lists, so that a change costs what it changed rather
// than a new copy of the whole journal.
//
// A line is eight hexadecimal digits (the CRC-32 of the rest), a space, a compact JSON object
// and a line feed. The first line names the copy the log applies to; every later one is a
// change:
//   {"customTags":[…],"entries":E,"projects":E,"crashLog":E,"pending":true}
// where each list's edit E is {"del":[ids],"put":[records],"ins":[[afterId|null,record],…]}
// and members without news are left out ("customTags" first, "pending" always last, so that
// both are found without parsing the line). An edit is applied in that order: the records
// with the listed ids leave the list, records replace the ones with their ids where they
// stand, and each inserted record goes right after the record with `afterId` (at the head for
// null), in the order given.
namespace quillary::state::changelog {

// Appends the payload (without checksum and line feed) of the change from `before` to `now`;
// false when the lists are the same (nothing is appended then).
bool appendChange(std::string& out, const MirrorContent& before, const MirrorContent& now,
                  bool pending);

// The payload of a line that only says whether the database lacks what the log holds.
std::string pendingPayload(bool pending);

// The line that carries `payload`: checksum, space, payload, line feed.
std::string frame(std::string_view payload);
// Where a line's payload starts; `seal` turns a line whose payload stands there (after
// kPayloadAt bytes of any kind) into a finished one, without copying the payload.
inline constexpr std::size_t kPayloadAt = 9;
void seal(std::string& line);
// The payload of a line (without its line feed) when its checksum holds.
std::optional<std::string_view> unframe(std::string_view line);

// Whether the payload of a change line says that the database lacks what it holds.
bool payloadPending(std::string_view payload);
// Whether the payload of a change line carries the custom tags.
bool payloadHasTags(std::string_view payload);

// What the first line says of the copy the log belongs to: enough to tell a copy written
// later in its place, even one of the same size.
struct CopyIdentity {
    std::uintmax_t size = 0;
    std::uint32_t tail = 0;    // CRC-32 of the copy's last 64 KiB
    std::uint64_t file = 0;    // the file's serial number on its device
    std::int64_t modified = 0; // last modification, in nanoseconds
    bool operator==(const CopyIdentity&) const = default;
    // The same size and end: a copy moved to another folder or disk keeps these only.
    bool sameContent(const CopyIdentity& other) const {
        return size == other.size && tail == other.tail;
    }
};
std::optional<CopyIdentity> identify(const std::filesystem::path& copy);
std::string headerPayload(const CopyIdentity& identity);
std::optional<CopyIdentity> parseHeader(std::string_view payload);

// Applies the change lines of a log, in order, over the lists of the copy they follow.
class Replay final {
public:
    explicit Replay(MirrorContent base);
    ~Replay();
    Replay(const Replay&) = delete;
    Replay& operator=(const Replay&) = delete;

    // False (and nothing applied) when the payload is not a change this program wrote. With
    // `touched`, the entries and projects it removes, replaces or inserts are added to it.
    bool apply(std::string_view payload, Owed* touched = nullptr);
    MirrorContent result();

private:
    struct Lists;
    std::unique_ptr<Lists> m_lists;
};

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);

} // namespace quillary::state::changelog
