#pragma once

#include <functional>
#include <string_view>

namespace quillary::storage {

enum class SqlToken { Word, Parameter };

// Calls `onToken` for every word and every parameter ("?", "?7", ":name", "@name", "$name") of
// an SQL text, skipping string literals, quoted names and comments.
void scanSql(std::string_view sql, const std::function<void(SqlToken, std::string_view)>& onToken);

// True when the text holds a keyword that begins, ends or reshapes a transaction, or that SQLite
// refuses inside one. A false alarm (a column named "end", say) is harmless to the caller.
bool touchesTransactions(std::string_view sql);

} // namespace quillary::storage
