// Search through the compact form finds exactly what a search through the UTF-8 text finds.

#include "state/SearchText.h"

#include "state/PackedText.h"
#include "state/Records.h"
#include "state/SearchHits.h"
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
        const std::string text = foldForSearch(joined(pieces, 0, pieces.size()));
        // Typed afresh, or a run of the text's own characters (typed in either case).
        std::string query = i % 2 == 0 ? joined(randomPieces(random, i % 5 == 0, 1 + i % 3), 0, 3)
                                       : joined(pieces, i % 7, i % 7 + 1 + i % 4);
        if (i % 6 == 1) {
            query = toUpperForTest(query);
        }
        const SearchText stored(text);
        compactTexts += stored.compact();
        EXPECT_EQ(SearchQuery(query).foundIn(stored),
                  text.find(foldForSearch(query)) != std::string::npos)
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

// ё and е are one letter to search, in either case and either direction; nothing else is folded.
TEST(SearchTextTest, YoAndYeFindEachOther) {
    struct Case {
        const char* text;
        const char* query;
        bool found;
    };
    const std::vector<Case> cases = {
        {"Ёлка во дворе", "елка", true},
        {"ёлка во дворе", "ЕЛКА", true},
        {"Зелёная елка", "зелёная ёлка", true},
        {"ЕЛКА", "Ёлка", true},
        {"Её ёжик", "ее ежик", true},
        {"Всё готово к Release", "все готово к rELEASE", true},
        {"Café: ёлка", "CAFÉ: ЕЛКА", true},      // kept as UTF-8: é has no packed byte
        {"İzmir, ёжик", "ежик", true},           // lowered by ICU, folded after it
        {"ΟΔΟΣ и ёж", "еж", true},               // the same
        {"\u212Aелвин: Ёж", "kелвин: еж", true}, // the Kelvin sign changes length
        {"ёлка", "ёлки", false},
        {"эхо", "ехо", false}, // э is not е
        {"Ель", "ёлка", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.query);
        const std::string folded = foldForSearch(c.text);
        // The fold never changes a length the marks of a hit rely on.
        EXPECT_EQ(folded.size(), toLowerText(c.text).size());
        const SearchText stored(folded);
        if (const auto lower = packing::packed(toLowerText(c.text))) {
            ASSERT_TRUE(stored.compact());
            EXPECT_EQ(stored.bytes().size(), lower->size());
        }
        EXPECT_EQ(SearchQuery(c.query).foundIn(stored), c.found);
        EXPECT_EQ(!SearchHits(c.query).in(c.text).empty(), c.found);
    }
}

// An entry's search text is packed when its content is, and kept as UTF-8 when a character of
// it has no packed byte: either way both spellings find it.
TEST(SearchTextTest, EntriesFoundWhetherTheirTextIsPackedOrNot) {
    Entry packed;
    packed.title = "Праздник";
    packed.content = "<p>Наряжаем <b>ёлку</b> к празднику</p>";
    Entry unpacked;
    unpacked.title = "Праздник 🎄";
    unpacked.content = "<p>Наряжаем <b>елку</b> 🎄</p>";
    ASSERT_TRUE(packed.content.isPacked());
    ASSERT_TRUE(packed.text().content().compact());
    ASSERT_FALSE(unpacked.text().content().compact());
    for (const char* query : {"ёлку", "ЕЛКУ", "наряжаем елку", "Ёлку"}) {
        SCOPED_TRACE(query);
        EXPECT_TRUE(SearchQuery(query).foundIn(packed.text().content()));
        EXPECT_TRUE(SearchQuery(query).foundIn(unpacked.text().content()));
        EXPECT_FALSE(SearchQuery(query).foundIn(packed.text().title()));
    }
    EXPECT_TRUE(SearchQuery("🎄").foundIn(unpacked.text().title()));
}

// Hits come back as stretches of the text as shown: whole characters, in the text's own case
// and spelling, one after another.
TEST(SearchTextTest, HitsAreStretchesOfTheShownText) {
    struct Case {
        std::string text;
        const char* query;
        std::size_t limit;
        std::vector<std::string> hits;
    };
    const std::vector<Case> cases = {
        {"Ёлка, ёлочка и ЕЛКА", "елк", 10, {"Ёлк", "ЕЛК"}},
        {"ааааа", "аа", 10, {"аа", "аа"}}, // not overlapping
        {"е ё Е Ё", "Ё", 3, {"е", "ё", "Е"}},
        {"5 \u212AB и ёж", "kb", 10, {"\u212AB"}}, // the Kelvin sign: 3 bytes, k: 1
        {"5 \u212AB и ёж", "еж", 10, {"ёж"}},
        {"İzmir", "i", 10, {"İ", "i"}}, // İ lowers to two characters: the hit covers it whole
        {"Release notes", "", 10, {}},
        {"Release notes", "releases", 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.query);
        std::vector<std::string> hits;
        for (const TextSpan& span : SearchHits(c.query).in(c.text, c.limit)) {
            hits.push_back(c.text.substr(span.from, span.length));
        }
        EXPECT_EQ(hits, c.hits);
    }
}

} // namespace
} // namespace quillary::state
