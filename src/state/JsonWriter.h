#pragma once

#include "state/Records.h"

#include <string>
#include <string_view>

// Compact JSON text of records, written straight into a buffer: byte for byte what
// `compact(toJson(record))` gives, without building a JSON value first. Text that is not UTF-8
// is written as that form writes it (each bad sequence as U+FFFD).
namespace quillary::state::json {

void appendString(std::string& out, std::string_view text);
void appendString(std::string& out, const PackedText& text);
inline void appendString(std::string& out, const SmallText& text) {
    appendString(out, text.view());
}
inline void appendString(std::string& out, const std::string& text) {
    appendString(out, std::string_view(text));
}
void append(std::string& out, const Column& column);
void append(std::string& out, const Entry& entry);
void append(std::string& out, const Project& project);
void append(std::string& out, const CrashLogEntry& record);
void append(std::string& out, const std::vector<std::string>& names);

} // namespace quillary::state::json
