#pragma once

#include "state/Actions.h"

#include <cstdint>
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

// Decides about one picked file. `content` is its text, or none when it could not be read.
// A file whose records are not all complete is refused whole.
ImportOutcome importFile(std::string_view fileName, const std::optional<std::string>& content);

inline constexpr std::string_view kJsonExportDone = "Экспорт JSON выполнен";
inline constexpr std::string_view kTxtExportDone = "Экспорт TXT выполнен";

} // namespace quillary::state
