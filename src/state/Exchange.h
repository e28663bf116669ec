#pragma once

#include "state/Actions.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// What goes out of the journal as files and what comes in: contents only. Saving the files and
// showing the notifications are the interface's business.
namespace quillary::state {

struct ExportFile {
    std::string fileName; // carries the UTC date
    std::string contentType;
    std::string content;
};

// Entries and projects, every place, indented by two spaces.
ExportFile exportJson(const AppState& state, std::int64_t nowMillis);
// A listing of the entries not in the trash.
ExportFile exportTxt(const AppState& state, std::int64_t nowMillis);
// The whole event log, newest first, one line a record.
ExportFile exportCrashLog(const AppState& state, std::int64_t nowMillis);

struct Notice {
    std::string message;
    std::string type; // "info", "warn" or "error"
};

struct ImportOutcome {
    std::optional<actions::ImportData> action; // to dispatch, when the file is taken
    Notice notice;
};

// Decides about one picked file. `content` is its bytes, or none when it could not be read; it
// is read as UTF-8, invalid sequences replaced (storage::decodeUtf8Lossily).
// A file whose records are not all complete is refused whole, and so is one nesting deeper
// than kMaxJsonDepth (JsonDepth.h), before any document is built.
ImportOutcome importFile(std::string_view fileName, const std::optional<std::string>& content);

// The largest file an import reads. A journal of 100 000 entries of about a kilobyte each
// (the size the benchmarks load) exports to about 140 MB; the bound leaves room for nearly
// twice that while keeping the text and its parsed document within a desktop's memory.
inline constexpr std::uintmax_t kMaxImportBytes = std::uintmax_t{256} << 20;

// The whole import of the file at `path`, short of dispatching: the name is judged first
// (anything but ".json" gets the TXT warning and the file is never opened), then the file must
// be a regular one (no pipe, device or folder is opened for reading or waited on) of at most
// kMaxImportBytes, read without ever holding more than that, then judged by importFile.
// Blocks on the file system only; safe on any thread, and throws nothing.
ImportOutcome readImport(const std::filesystem::path& path) noexcept;

inline constexpr std::string_view kJsonExportDone = "Экспорт JSON выполнен";
inline constexpr std::string_view kTxtExportDone = "Экспорт TXT выполнен";

} // namespace quillary::state
