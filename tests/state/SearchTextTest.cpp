// Search through the compact form finds exactly what a search through the UTF-8 text finds.

#include "state/SearchText.h"

#include "state/Text.h"

#include <gtest/gtest.h>
#include <random>

namespace quillary::state {
namespace {

// Characters with a byte of their own, and others that keep a text in UTF-8.
const std::vector<std::string> kCompactable = {"a", "z", " ", "0", "\n", "а", "я", "ё",        "і",
                                               "ґ", "«", "»", "—", "–",  "…", "№", "\xc2\xa0", "→"};
const std::vector<std::string> kOthers = {"é", "Ж", "σ", "😀", "€", "ї́", "ӂ", "\xd0"};

std::vector<std::string> randomPieces(std::mt19937& random, bool others, int length) {
    std::vector<std::string> pieces;
    for (int i = 0; i < length; ++i) {
        const bool other = others && std::uniform_int_distribution<int>(0, 7)(random) == 0;
        const auto& pool = other ? kOthers : kCompactable;
        pieces.push_back(
            pool[std::uniform_int_distribution<std::size_t>(0, pool.size() - 1)(random)]);
    }
    return pieces;
}

std::string joined(const std::vector<std::string>& pieces, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to && i < pieces.size(); ++i) {
        text += pieces[i];
    }
    return text;
}

std::string toUpperForTest(const std::string& text) {
    std::string upper = text;
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

TEST(SearchTextTest, FindsWhatTheUtf8TextHolds) {
    std::mt19937 random(5);
    int compactTexts = 0;
    for (int i = 0; i < 20000; ++i) {
        const auto pieces = randomPieces(random, i % 3 == 0, 12);
        const std::string text = toLowerText(joined(pieces, 0, pieces.size()));
        // Typed afresh, or a run of the text's own characters (typed in either case).
        std::string query = i % 2 == 0 ? joined(randomPieces(random, i % 5 == 0, 1 + i % 3), 0, 3)
                                       : joined(pieces, i % 7, i % 7 + 1 + i % 4);
        if (i % 6 == 1) {
            query = toUpperForTest(query);
        }
        const SearchText stored(text);
        compactTexts += stored.compact();
        EXPECT_EQ(SearchQuery(query).foundIn(stored),
                  text.find(toLowerText(query)) != std::string::npos)
            << "text: " << text << " query: " << query;
    }
    EXPECT_GT(compactTexts, 5000); // the compact form is really taken
}

TEST(SearchTextTest, CyrillicTakesOneBytePerLetterAndQueriesAreLowerCased) {
    const SearchText stored(toLowerText("Журнал «Сборка» — №5"));
    EXPECT_TRUE(stored.compact());
    EXPECT_EQ(stored.bytes().size(), 20u); // a byte per character
    EXPECT_TRUE(SearchQuery("СБОРКА").foundIn(stored));
    EXPECT_TRUE(SearchQuery("» — №").foundIn(stored));
    EXPECT_FALSE(SearchQuery("é").foundIn(stored));
    EXPECT_FALSE(SearchText(toLowerText("Café")).compact());
    EXPECT_TRUE(SearchQuery("CAF").foundIn(SearchText(toLowerText("Café"))));
}

} // namespace
} // namespace quillary::state
