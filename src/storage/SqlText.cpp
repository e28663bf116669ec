/*
 * Splits SQL text into words and parameters in a single left-to-right pass, without parsing it.
 * Quoted text and comments are stepped over, so what they contain never reaches the callback. The
 * transaction check runs on the same scan and compares each word with a fixed keyword list, so
 * "SELECT 'commit'" gives false while the END of a CASE expression gives true.
 */
#include "storage/SqlText.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace quillary::storage {

namespace {

// Bytes from 0x80 up count as well, so a name with UTF-8 letters stays one word.
bool isIdentifierChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// Only `word` is upper-cased; `keyword` must already be in capitals.
bool sameWord(std::string_view word, std::string_view keyword) {
    return word.size() == keyword.size() &&
           std::equal(word.begin(), word.end(), keyword.begin(), [](char a, char b) {
               return std::toupper(static_cast<unsigned char>(a)) == b;
           });
}

} // namespace

void scanSql(std::string_view sql, const std::function<void(SqlToken, std::string_view)>& onToken) {
    const std::size_t n = sql.size();
    std::size_t i = 0;
    // Without a closing mark the scan jumps to the end of the text, so the loop still terminates.
    const auto skipPast = [&](std::string_view close, std::size_t from) {
        const std::size_t end = sql.find(close, from);
        i = end == std::string_view::npos ? n : end + close.size();
    };
    const auto take = [&](std::size_t from, auto isPart) {
        std::size_t end = from;
        while (end < n && isPart(sql[end])) {
            ++end;
        }
        return end;
    };
    while (i < n) {
        const char c = sql[i];
        if (c == '\'' || c == '"' || c == '`') {
            // A doubled quote needs no case of its own: 'it''s' is skipped as two literals side by
            // side.
            skipPast(sql.substr(i, 1), i + 1);
        } else if (c == '[') {
            skipPast("]", i + 1);
        } else if (c == '-' && i + 1 < n && sql[i + 1] == '-') {
            skipPast("\n", i + 2);
        } else if (c == '/' && i + 1 < n && sql[i + 1] == '*') {
            skipPast("*/", i + 2);
        } else if (c == '?') {
            const std::size_t end =
                take(i + 1, [](char d) { return std::isdigit(static_cast<unsigned char>(d)); });
            onToken(SqlToken::Parameter, sql.substr(i, end - i));
            i = end;
        } else if ((c == ':' || c == '@' || c == '$' || c == '#') && i + 1 < n &&
                   isIdentifierChar(sql[i + 1])) {
            // Tested before the word branch because '$' is also an identifier character; otherwise
            // "$name" would be reported as a word.
            const std::size_t end = take(i + 1, isIdentifierChar);
            onToken(SqlToken::Parameter, sql.substr(i, end - i));
            i = end;
        } else if (isIdentifierChar(c)) {
            const std::size_t end = take(i, isIdentifierChar);
            onToken(SqlToken::Word, sql.substr(i, end - i));
            i = end;
        } else {
            ++i;
        }
    }
}

bool touchesTransactions(std::string_view sql) {
    static constexpr std::array<std::string_view, 10> kKeywords = {
        "BEGIN",   "COMMIT", "END",    "ROLLBACK", "SAVEPOINT",
        "RELEASE", "VACUUM", "PRAGMA", "ATTACH",   "DETACH"};
    bool found = false;
    scanSql(sql, [&](SqlToken kind, std::string_view text) {
        // The callback cannot stop the scan, so once a keyword is found the remaining words are
        // just not compared.
        if (kind == SqlToken::Word && !found) {
            found = std::any_of(kKeywords.begin(), kKeywords.end(),
                                [&](std::string_view keyword) { return sameWord(text, keyword); });
        }
    });
    return found;
}

} // namespace quillary::storage
