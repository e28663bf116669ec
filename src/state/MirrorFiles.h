#pragma once

#include "state/ChangeLog.h"
#include "state/Mirror.h"
#include "storage/JsonFwd.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading the files of the local copy: its change log (whole, or summed up for a start that needs
// only the custom tags), the custom tags at the copy's end, and the mark's list of what the
// database lacks.
namespace quillary::state::mirrorfiles {

inline constexpr const char* kLogName = "quillary-state.changes";
inline constexpr const char* kNextLogName = "quillary-state.changes.next";

// The names of a JSON array of tag names.
std::optional<std::vector<std::string>> tagNames(const storage::Json& tags);

// The custom tags are the last member of the copy this program writes: they are found from its
// end without reading the records before them (a journal's copy can be a hundred megabytes).
std::optional<std::vector<std::string>> tagsFromTheEnd(std::ifstream& in);

// The lines of a change log after its first, read whole; `payloads` point into `bytes`. A line
// whose checksum does not hold is counted and passed over: each line carries whole records, so
// the ones after it still apply. Only a last line without its line feed is a write cut short by
// a crash, and no damage.
struct LogLines {
    std::string bytes;
    std::vector<std::string_view> payloads;
    std::size_t broken = 0; // whole lines that do not hold
};

std::optional<std::string> readWhole(const std::filesystem::path& path);

// The log that follows the copy in place: the one written for it (under its second name when a
// crash came between the two renames that put a new copy and its log in place), or one that came
// with the copy from another folder. A log written for an earlier copy is not read: the copy
// holds it.
std::optional<std::filesystem::path> logOf(const std::filesystem::path& folder,
                                           const std::filesystem::path& copy);

LogLines readLog(const std::filesystem::path& path);

// What a start that needs only the custom tags wants of the log: whether its newest line says
// the database lacks something, the newest line that carries the tags, and whether every line
// holds.
struct LogSummary {
    bool any = false;                // lines after the header
    bool pending = false;            // what the newest says
    bool damaged = false;            // a line does not hold: the whole log is read instead
    std::optional<std::string> tags; // the payload of the newest line with the tags
};

LogSummary summariseLog(const std::filesystem::path& path);

// The custom tags a change line carries.
std::optional<std::vector<std::string>> tagsOf(std::string_view payload);

// The mark's text: which records the database lacks. An empty mark (written by earlier versions
// of the program) says only that something is owed.
std::string markText(const std::shared_ptr<const Owed>& owed);
Owed owedFromMark(const std::string& text);

} // namespace quillary::state::mirrorfiles
