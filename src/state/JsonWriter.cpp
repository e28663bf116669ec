/*
 * Turns records into JSON text by appending to a string the caller owns; what that string already
 * holds is kept, so several records can be joined with separators in between. Each record overload
 * writes its own braces and hands its members to appendField, which places the comma, writes the
 * key and picks a writer by the member's type. Text ends up in appendString, which checks the
 * encoding and then copies unescaped stretches whole. The sequence of calls in a record is the key
 * order of the output, so moving one changes the bytes.
 */
#include "state/JsonWriter.h"

#include "storage/Utf8.h"

#include <array>
#include <nlohmann/json.hpp>

namespace quillary::state::json {

namespace {

// What each byte becomes inside a string: 0 for itself, 'u' for a \u00XX escape, or the letter
// of its short escape.
constexpr std::array<char, 256> kEscapes = [] {
    std::array<char, 256> table{};
    // The whole control range gets the long escape first; the assignments below then replace those
    // that have a short one, so they must come after this loop. Bytes from 0x80 up stay 0, which
    // lets multi-byte UTF-8 through unchanged.
    for (int c = 0; c < 0x20; ++c) {
        table[static_cast<std::size_t>(c)] = 'u';
    }
    table['\b'] = 'b';
    table['\t'] = 't';
    table['\n'] = 'n';
    table['\f'] = 'f';
    table['\r'] = 'r';
    table['"'] = '"';
    table['\\'] = '\\';
    return table;
}();

// The key is copied without escaping, so it must hold nothing that JSON would need escaped.
void appendKey(std::string& out, std::string_view key) {
    out += '"';
    out += key;
    out += "\":";
}

void appendBool(std::string& out, bool value) {
    out += value ? "true" : "false";
}

// Only the field right after an opening brace passes `first`; the others bring their own leading
// comma. That is why each record starts with a field that is never optional.
template <typename T>
void appendField(std::string& out, std::string_view key, const T& value, bool first = false) {
    if (!first) {
        out += ',';
    }
    appendKey(out, key);
    if constexpr (std::is_same_v<T, bool>) {
        appendBool(out, value);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        append(out, value);
    } else {
        appendString(out, value);
    }
}

// Optional fields are left out when absent.
template <typename T>
void appendOptional(std::string& out, std::string_view key, const std::optional<T>& value) {
    if (value) {
        appendField(out, key, *value);
    }
}

// A string known to be UTF-8.
void appendValidString(std::string& out, std::string_view text) {
    out += '"';
    // `run` marks the start of the bytes not yet copied. For a"b, the quote makes the loop append
    // a, then \", and move `run` to b, which the append after the loop adds.
    const char* run = text.data();
    const char* const end = text.data() + text.size();
    for (const char* p = run; p < end; ++p) {
        // Where char is signed, a byte of 0x80 or more would be a negative index without this
        // cast.
        const char escape = kEscapes[static_cast<unsigned char>(*p)];
        if (escape == 0) {
            continue;
        }
        out.append(run, static_cast<std::size_t>(p - run));
        run = p + 1;
        out += '\\';
        if (escape != 'u') {
            out += escape;
            continue;
        }
        static constexpr char kHex[] = "0123456789abcdef";
        const auto c = static_cast<unsigned char>(*p);
        out += "u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    out.append(run, static_cast<std::size_t>(end - run));
    out += '"';
}

} // namespace

void appendString(std::string& out, std::string_view text) {
    // Checked before anything is appended, so the fallback writes the whole string, quotes
    // included.
    if (!storage::isValidUtf8(text)) {
        // Rare: the general writer knows how each bad sequence is replaced.
        out += compact(Json(std::string(text)));
        return;
    }
    appendValidString(out, text);
}

void appendString(std::string& out, const PackedText& text) {
    if (!text.isPacked()) {
        appendString(out, text.bytes());
        return;
    }
    // Packed text is UTF-8 once unpacked.
    appendValidString(out, packing::unpackedInScratch(text.bytes()));
}

void append(std::string& out, const std::vector<std::string>& names) {
    out += '[';
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        appendString(out, names[i]);
    }
    out += ']';
}

void append(std::string& out, const Column& column) {
    out += '{';
    appendField(out, "id", column.id, true);
    appendField(out, "title", column.title);
    appendField(out, "color", column.color);
    appendField(out, "pinned", column.pinned);
    appendOptional(out, "order", column.order);
    out += '}';
}

void append(std::string& out, const Entry& entry) {
    out += '{';
    appendField(out, "id", entry.id, true);
    appendField(out, "title", entry.title);
    appendField(out, "content", entry.content);
    appendField(out, "tags", entry.tags);
    appendOptional(out, "projectId", entry.projectId);
    appendOptional(out, "columnId", entry.columnId);
    appendField(out, "createdAt", entry.createdAt);
    appendField(out, "updatedAt", entry.updatedAt);
    appendField(out, "pinned", entry.pinned);
    appendField(out, "archived", entry.archived);
    appendField(out, "deleted", entry.deleted);
    appendOptional(out, "reminder", entry.reminder);
    appendOptional(out, "scheduledDate", entry.scheduledDate);
    out += '}';
}

void append(std::string& out, const Project& project) {
    out += '{';
    appendField(out, "id", project.id, true);
    appendField(out, "title", project.title);
    appendField(out, "description", project.description);
    appendField(out, "color", project.color);
    // The list of columns has no branch in appendField, so its comma and key are written by hand.
    // Without columns it is still written, as an empty array.
    out += ",\"columns\":[";
    for (std::size_t i = 0; i < project.columns.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        append(out, project.columns[i]);
    }
    out += ']';
    appendField(out, "createdAt", project.createdAt);
    appendField(out, "updatedAt", project.updatedAt);
    appendField(out, "pinned", project.pinned);
    appendField(out, "archived", project.archived);
    appendField(out, "deleted", project.deleted);
    out += '}';
}

void append(std::string& out, const CrashLogEntry& record) {
    out += '{';
    appendField(out, "id", record.id, true);
    appendField(out, "timestamp", record.timestamp);
    appendField(out, "action", record.action);
    appendField(out, "details", record.details);
    appendField(out, "level", record.level);
    out += '}';
}

} // namespace quillary::state::json
