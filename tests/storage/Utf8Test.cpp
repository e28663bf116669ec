#include "storage/Utf8.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace quillary::storage::test {
namespace {

const std::string r = "\xEF\xBF\xBD";

// Bytes that are not UTF-8 are read as a text reader reads them: each maximal part of a bad
// sequence becomes one U+FFFD, the bytes after it are read afresh.
const std::vector<std::pair<std::string, std::string>> kCases = {
    {"plain ascii", "plain ascii"},
    {"Дом \xE2\x80\x94 \xF0\x9F\x98\x80", "Дом \xE2\x80\x94 \xF0\x9F\x98\x80"},
    {"a\xFF"
     "b",
     "a" + r + "b"},                     // never a lead byte
    {"\x80\xBF", r + r},                 // continuation bytes alone
    {"\xC0\xAF", r + r},                 // overlong lead
    {"\xE0\x80\x80", r + r + r},         // overlong three-byte form
    {"\xED\xA0\x80", r + r + r},         // a surrogate
    {"\xF4\x90\x80\x80", r + r + r + r}, // past U+10FFFF
    {"\xE2\x82"
     "A",
     r + "A"},                                                // cut short, then a letter
    {"\xF0\x9F\x98", r},                                      // cut short by the end
    {"\xF0\x9F\x98\xF0\x9F\x98\x80", r + "\xF0\x9F\x98\x80"}, // a new lead starts afresh
    {"\xC3", r},
    {"\xF4\x8F\xBF\xBF\xED\x9F\xBF", "\xF4\x8F\xBF\xBF\xED\x9F\xBF"}, // the edges themselves
    {"", ""},
};

TEST(Utf8Test, EachBadPartBecomesOneReplacement) {
    for (const auto& [bytes, text] : kCases) {
        EXPECT_EQ(decodeUtf8Lossily(bytes), text) << testing::PrintToString(bytes);
        EXPECT_EQ(repairedUtf8(bytes), text) << testing::PrintToString(bytes);
        EXPECT_EQ(isValidUtf8(bytes), bytes == text) << testing::PrintToString(bytes);
    }
}

// Cut anywhere and decoded piece by piece, holding back what decodableUtf8Length holds back,
// the bytes give what they give whole.
TEST(Utf8Test, PiecesDecodeAsTheWhole) {
    for (const auto& [bytes, text] : kCases) {
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            const std::string_view first = std::string_view(bytes).substr(0, cut);
            const std::size_t now = decodableUtf8Length(first);
            ASSERT_LE(cut - now, 3u);
            const std::string joined =
                decodeUtf8Lossily(first.substr(0, now)) + decodeUtf8Lossily(bytes.substr(now));
            EXPECT_EQ(joined, text) << testing::PrintToString(bytes) << " cut at " << cut;
        }
    }
}

} // namespace
} // namespace quillary::storage::test
