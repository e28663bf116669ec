#include "state/Text.h"

#include "state/Dates.h"
#include "state/Records.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace quillary::state {
namespace {

using namespace std::string_literals;

// ---- stripHtml ----------------------------------------------------------------------------

struct StripCase {
    std::string html;
    std::string text;

    friend void PrintTo(const StripCase& c, std::ostream* os) {
        *os << testing::PrintToString(c.html) << " -> " << testing::PrintToString(c.text);
    }
};

class StripHtmlTest : public testing::TestWithParam<StripCase> {};

TEST_P(StripHtmlTest, GivesTheTextNodesInDocumentOrder) {
    EXPECT_EQ(stripHtml(GetParam().html), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Markup, StripHtmlTest,
    testing::Values(
        StripCase{"", ""}, StripCase{"<br>", ""}, StripCase{"a<br>b", "ab"},
        StripCase{"a &amp; b", "a & b"}, StripCase{"<p>a</p><p>b</p>", "ab"},
        StripCase{"<p>a</p> <p>b</p>", "a b"}, // whitespace nodes are text too
        StripCase{"&lt;p&gt; &#1105;&#x451; &nbsp;", "<p> ёё  "},
        StripCase{"&nbsp;&nbsp;отступ\u00A0 и&#160;два", "  отступ  и два"}, // typed spaces
        StripCase{"5 < 6 & 7 > 3", "5 < 6 & 7 > 3"}, // bare signs are not markup
        StripCase{"<a href=\"x\" title=\"hidden\">link</a>", "link"},
        StripCase{"a<!-- note -->b", "ab"},
        StripCase{"<ul><li>one<ul><li>two</li><li>three</li></ul></li><li>four</li></ul>",
                  "onetwothreefour"},
        StripCase{"<ol><li>a<ol><li>b<ul><li>c</ul></ol><li>d</ol>", "abcd"}, // unclosed items
        StripCase{"<table><tr><td>x</td><td>y</td></tr></table>", "xy"},
        StripCase{"<b>bold <i>both</b> italic</i>", "bold both italic"},
        StripCase{"<svg><![CDATA[x<y]]></svg>", "x<y"}, // CDATA exists in foreign content
        StripCase{"<html><head><title>T</title></head><body>B</body></html>", "TB"},
        StripCase{"<pre>\nfirst\n</pre><pre>\n\nsecond</pre>", "first\n\nsecond"},
        StripCase{"<ul><li>a<p>b<li>c</ul>d", "abcd"}, // items and paragraphs left open
        StripCase{"&amp &ampx; &#65;&#x416; &#128;", "& &x; AЖ \u20AC"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Script and style bodies are character data like any other (inert text: nothing is run); a
// template's content lies outside the document and gives nothing.
INSTANTIATE_TEST_SUITE_P(
    ScriptsStylesAndTemplates, StripHtmlTest,
    testing::Values(
        StripCase{"a<script>alert('x')</script>b", "aalert('x')b"},
        StripCase{"<style>p { color: red }</style>text", "p { color: red }text"},
        StripCase{"<div>x<script>var s = '<p>y</p>';</script>z</div>", "xvar s = '<p>y</p>';z"},
        StripCase{"<svg><script>evil()</script><text>shown</text></svg>", "evil()shown"},
        StripCase{"<template>hidden</template>", ""},
        StripCase{"a<template>t<p>u</p><script>s</script></template>b", "ab"},
        StripCase{"<template><template>deep</template></template>c", "c"},
        StripCase{"<p>x<template>y</template>z</p>", "xz"},
        StripCase{"<noscript>n</noscript><textarea>&lt;t&gt;</textarea>", "n<t>"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Text without markup may skip the parser, but must come out exactly as if it had gone
// through it: a trailing empty element forces the parse and must change nothing.
class StripHtmlPlainTest : public testing::TestWithParam<std::string> {};

TEST_P(StripHtmlPlainTest, MatchesTheParsedResult) {
    const std::string& text = GetParam();
    EXPECT_EQ(stripHtml(text), stripHtml(text + "<i></i>"));
}

INSTANTIATE_TEST_SUITE_P(Inputs, StripHtmlPlainTest,
                         testing::Values("plain words"s, "Привет, мир!\n\tёлка"s, "a\r\nb\rc"s,
                                         "a\0b"s, "a\x01z\x7F"s, "bad \xFF byte"s, "cut \xD0"s,
                                         "\xEF\xBF\xBE nonchar"s, "c1 \xC2\x85"s,
                                         "\xF0\x9F\x98\x80 emoji"s),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST(StripHtml, ReturnsPlainTextUnchanged) {
    const std::string text = "Запись без разметки: 100% готово; \"кавычки\" и 'апострофы'.";
    EXPECT_EQ(stripHtml(text), text);
}

// ---- toLowerText --------------------------------------------------------------------------

TEST(ToLowerText, LowersAllOfUnicodeWithoutLocaleRules) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"Hello, World 42!", "hello, world 42!"},
        {"ЁЖ и Привет", "ёж и привет"},
        {"ASCII first, then ЮНИКОД", "ascii first, then юникод"},
        {"ΟΔΟΣ", "οδος"},               // final sigma in context
        {"İstanbul", "i\u0307stanbul"}, // root locale, not Turkish
        {"ÀÉÎ Ǆ", "àéî ǆ"},
        {"ȺK Ω", "ⱥk ω"}, // lower case longer or shorter than the capital in UTF-8
        {"ПЁС \xFF\xD0", "пёс \uFFFD\uFFFD"}, // invalid UTF-8 becomes the replacement character
    };
    for (const auto& [text, lower] : cases) {
        EXPECT_EQ(toLowerText(text), lower) << "input: " << text;
    }
}

// Every entry keeps its texts for the whole run, so they must not carry spare room, whichever
// way they were made.
TEST(TextResults, AreAllocatedAtTheirExactSize) {
    const std::string words = "Заметка о сборке и релизе, длинная настолько, чтобы не уместиться ";
    for (const std::string& html : std::vector<std::string>{
             words, "<p>" + words + "<b>жирным</b></p>", "<table><td>" + words + "</table>",
             "<p>" + words + "<b>" + words + words + "</p>"}) {
        const std::string text = stripHtml(html);
        EXPECT_EQ(text.capacity(), text.size()) << html;
    }
    for (const std::string& text : std::vector<std::string>{
             words, "ASCII ONLY, LONG ENOUGH TO LEAVE SHORT-STRING STORAGE", "ΣΑΣ " + words,
             "ȺȺȺȺȺȺȺȺȺȺ " + words, "\u212A\u212A\u212A\u212A\u212A\u212A " + words}) {
        const std::string lower = toLowerText(text);
        EXPECT_EQ(lower.capacity(), lower.size()) << text;
    }
}

// ---- russianSortKey -----------------------------------------------------------------------

TEST(RussianSortKey, OrdersAsTheRussianCollation) {
    // Digits first, then Cyrillic with ё beside е, then Latin; case decides only between
    // otherwise equal texts, lower case first.
    const std::vector<std::string> expected = {"1 мая", "2",   "абв",   "Абв",   "абвг",
                                               "еж",    "Еж",  "ёж",    "Ёж",    "ежа",
                                               "ель",   "яма", "apple", "Apple", "zebra"};
    std::vector<std::string> shuffled = expected;
    std::reverse(shuffled.begin(), shuffled.end());
    std::rotate(shuffled.begin(), shuffled.begin() + 5, shuffled.end());
    std::stable_sort(shuffled.begin(), shuffled.end(), [](const auto& a, const auto& b) {
        return russianSortKey(a) < russianSortKey(b);
    });
    EXPECT_EQ(shuffled, expected);
}

TEST(RussianSortKey, KeepsNoTerminatorAndEqualTextsGiveEqualKeys) {
    const std::string key = russianSortKey("ёлка");
    EXPECT_FALSE(key.empty());
    EXPECT_EQ(key.find('\0'), std::string::npos);
    EXPECT_EQ(russianSortKey("ёлка"), key);
}

// Some texts have keys several times their length (capitals with diacritics carry weights at
// every level); their keys must be complete to the last byte.
TEST(RussianSortKey, LongKeysAreCompleteToTheirLastByte) {
    std::string stem;
    for (int i = 0; i < 300; ++i) {
        stem += "Ё";
    }
    // Same letters, so same key lengths: only the accent and case weights far into the key
    // tell these apart.
    EXPECT_LT(russianSortKey("её" + stem), russianSortKey("ёе" + stem));
    EXPECT_LT(russianSortKey("ёЁ" + stem), russianSortKey("Ёё" + stem));
    EXPECT_LT(russianSortKey(stem + "а"), russianSortKey(stem + "б"));
}

// ---- sortEntries --------------------------------------------------------------------------

class SortEntriesTest : public testing::Test {
protected:
    EntryPtr add(std::string id, std::string title, std::vector<std::string> tags = {},
                 std::string createdAt = "2026-01-05T10:00:00.000Z") {
        auto entry = std::make_shared<Entry>();
        entry->id = std::move(id);
        entry->title = std::move(title);
        entry->tags = std::move(tags);
        entry->createdAt = std::move(createdAt);
        entries.push_back(entry);
        return entry;
    }

    std::vector<std::string> sortedIds(std::string_view mode) const {
        std::vector<std::string> ids;
        for (const EntryPtr& entry : sortEntries(entries, mode)) {
            ids.push_back(entry->id);
        }
        return ids;
    }

    EntryList entries;
};

TEST_F(SortEntriesTest, EqualKeysKeepTheInputOrderInEveryMode) {
    for (const char* id : {"1", "2", "3", "4"}) {
        add(id, "Заметка", {"дом"}, "2026-01-05T10:00:00.000Z");
    }
    for (const char* mode : {"newest", "oldest", "az", "za", "tags", "whatever", ""}) {
        EXPECT_EQ(sortedIds(mode), (std::vector<std::string>{"1", "2", "3", "4"}))
            << "mode: " << mode;
    }
}

TEST_F(SortEntriesTest, TitlesFollowTheRussianCollation) {
    add("zebra", "Zebra");
    add("Abv", "Абв");
    add("yolka", "Ёлка");
    add("el", "ель");
    add("yozh", "ёж");
    add("ezh", "еж");
    add("apple", "apple");
    add("abv", "абв");
    add("digit", "2 дня");
    add("empty", "");
    const std::vector<std::string> ascending = {"empty", "digit", "abv", "Abv",   "ezh",
                                                "yozh",  "yolka", "el",  "apple", "zebra"};
    EXPECT_EQ(sortedIds("az"), ascending);
    EXPECT_EQ(sortedIds("za"), std::vector<std::string>(ascending.rbegin(), ascending.rend()));
}

TEST_F(SortEntriesTest, DescendingTitlesKeepEqualTitlesInInputOrder) {
    add("b1", "б");
    add("a1", "а");
    add("b2", "б");
    add("a2", "а");
    EXPECT_EQ(sortedIds("za"), (std::vector<std::string>{"b1", "b2", "a1", "a2"}));
    EXPECT_EQ(sortedIds("az"), (std::vector<std::string>{"a1", "a2", "b1", "b2"}));
}

TEST_F(SortEntriesTest, TagsModeUsesTheFirstTagAndPutsUntaggedFirst) {
    add("work", "a", {"работа", "абв"});
    add("none1", "b");
    add("home", "c", {"Дом"});
    add("none2", "d");
    add("abc", "e", {"абв"});
    EXPECT_EQ(sortedIds("tags"),
              (std::vector<std::string>{"none1", "none2", "abc", "home", "work"}));
}

// A large journal's keys are worked out on two threads when a sort first asks for them: the
// order is the one the keys give, equal keys in input order, and some keys already known (from
// an earlier sort of a few of the records) change nothing.
TEST_F(SortEntriesTest, LargeListsGetTheirKeysOnDemandAndSortAsSmallOnesDo) {
    const std::vector<std::string> words = {"ёж", "Ель", "апрель", "Zebra", "", "2 дня", "еж", "б"};
    for (int i = 0; i < 3000; ++i) {
        add(std::to_string(i), words[(i * 7) % words.size()] + std::to_string(i % 5),
            i % 4 == 0 ? std::vector<std::string>{} : std::vector<std::string>{words[i % 3]});
    }
    EXPECT_FALSE(entries[10]->hasSortKeys());
    sortEntries(EntryList(entries.begin(), entries.begin() + 40), "az"); // a few known early
    for (const char* mode : {"az", "za", "tags"}) {
        const EntryList sorted = sortEntries(entries, mode);
        ASSERT_EQ(sorted.size(), entries.size());
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            const auto key = [&](const EntryPtr& e) {
                return std::string_view(mode) == "tags"
                           ? russianSortKey(e->tags.empty() ? std::string() : e->tags.front())
                           : russianSortKey(e->title);
            };
            const std::string before = key(sorted[i - 1]), after = key(sorted[i]);
            if (std::string_view(mode) == "za") {
                ASSERT_GE(before, after) << mode << " at " << i;
            } else {
                ASSERT_LE(before, after) << mode << " at " << i;
            }
            if (before == after) {
                ASSERT_LT(std::stoi(sorted[i - 1]->id), std::stoi(sorted[i]->id)) << mode;
            }
        }
    }
    EXPECT_TRUE(entries[10]->hasSortKeys());
}

// Times in different spellings compare as instants; an unreadable one is the oldest.
TEST_F(SortEntriesTest, TimeModesCompareInstants) {
    add("utc5", "", {}, "2026-01-05T05:00:00.000Z");
    add("tokyo1", "", {}, "2026-01-05T10:00:00+09:00"); // 01:00 UTC: earlier despite its text
    add("bad", "", {}, "not a time");
    add("day", "", {}, "2026-01-04");
    add("utc5again", "", {}, "2026-01-05T05:00:00Z");
    EXPECT_EQ(sortedIds("newest"),
              (std::vector<std::string>{"utc5", "utc5again", "tokyo1", "day", "bad"}));
    EXPECT_EQ(sortedIds("oldest"),
              (std::vector<std::string>{"bad", "day", "tokyo1", "utc5", "utc5again"}));
}

// A large journal is sorted by its times digit by digit: the order must be the one a plain stable
// sort by instant gives, equal instants in input order and unreadable times the oldest, whether
// the times span milliseconds or centuries.
TEST_F(SortEntriesTest, LargeListsSortByTimeAsAPlainStableSortWould) {
    const std::vector<std::string> times = {"2026-01-05T10:00:00.000Z",
                                            "2026-01-05T10:00:00.001Z",
                                            "1970-01-01T00:00:00.000Z",
                                            "not a time",
                                            "2026-01-05T19:00:00+09:00",
                                            "1899-12-31T23:59:59.999Z",
                                            "2026-01-04",
                                            "9999-12-31T23:59:59.999Z",
                                            "2026-01-05T10:00:00Z"};
    for (int i = 0; i < 3000; ++i) {
        // Mostly close together (a few low digits differ), now and then far apart.
        const std::size_t pick = (static_cast<std::size_t>(i) * 7919) % 61;
        add(std::to_string(i), "", {},
            pick < times.size() ? times[pick]
                                : "2026-03-01T12:00:" + std::to_string(10 + pick % 50) + "." +
                                      std::to_string(100 + (i * 31) % 900) + "Z");
    }
    for (const bool newest : {true, false}) {
        std::vector<std::pair<std::int64_t, int>> reference;
        for (int i = 0; i < 3000; ++i) {
            reference.emplace_back(parseTimestamp(entries[static_cast<std::size_t>(i)]->createdAt)
                                       .value_or(std::numeric_limits<std::int64_t>::min()),
                                   i);
        }
        std::stable_sort(reference.begin(), reference.end(), [&](const auto& a, const auto& b) {
            return newest ? b.first < a.first : a.first < b.first;
        });
        std::vector<std::string> expected;
        for (const auto& [time, index] : reference) {
            expected.push_back(std::to_string(index));
        }
        EXPECT_EQ(sortedIds(newest ? "newest" : "oldest"), expected);
    }
}

// Texts in the program's own form: one of them has the right shape but no such month.
TEST_F(SortEntriesTest, CanonicalTimestampsSortChronologically) {
    add("mid", "", {}, "2026-01-05T10:00:00.000Z");
    add("early", "", {}, "1999-12-31T23:59:59.999Z");
    add("month13", "", {}, "2026-13-01T00:00:00.000Z");
    add("late", "", {}, "2026-01-05T10:00:00.001Z");
    add("mid2", "", {}, "2026-01-05T10:00:00.000Z");
    EXPECT_EQ(sortedIds("newest"),
              (std::vector<std::string>{"late", "mid", "mid2", "early", "month13"}));
    EXPECT_EQ(sortedIds("oldest"),
              (std::vector<std::string>{"month13", "early", "mid", "mid2", "late"}));
}

// Lists already in order, or in the opposite order, with and without equal times.
TEST_F(SortEntriesTest, PresortedListsKeepEqualTimesInInputOrder) {
    struct Case {
        std::vector<int> seconds;
        std::vector<std::string> newest;
        std::vector<std::string> oldest;
    };
    const std::vector<Case> cases = {
        {{1, 2, 3}, {"c", "b", "a"}, {"a", "b", "c"}},
        {{3, 2, 1}, {"a", "b", "c"}, {"c", "b", "a"}},
        {{1, 2, 2, 3}, {"d", "b", "c", "a"}, {"a", "b", "c", "d"}},
        {{3, 2, 2, 1}, {"a", "b", "c", "d"}, {"d", "b", "c", "a"}},
        {{2, 2}, {"a", "b"}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        entries.clear();
        for (std::size_t i = 0; i < c.seconds.size(); ++i) {
            add(std::string(1, static_cast<char>('a' + i)), "", {},
                "2026-01-05T10:00:0" + std::to_string(c.seconds[i]) + ".000Z");
        }
        EXPECT_EQ(sortedIds("newest"), c.newest);
        EXPECT_EQ(sortedIds("oldest"), c.oldest);
    }
}

TEST_F(SortEntriesTest, LeavesTheInputAlone) {
    add("b", "б", {"x"}, "2026-01-06T00:00:00.000Z");
    add("a", "а", {}, "2026-01-05T00:00:00.000Z");
    add("c", "в", {"a"}, "2026-01-04T00:00:00.000Z");
    const EntryList before = entries;
    for (const char* mode : {"newest", "oldest", "az", "za", "tags", "whatever"}) {
        EXPECT_EQ(sortEntries(entries, mode).size(), before.size());
        EXPECT_EQ(entries, before) << "mode: " << mode;
    }
    EXPECT_EQ(sortedIds("whatever"), (std::vector<std::string>{"b", "a", "c"}));
}

TEST_F(SortEntriesTest, EmptyListStaysEmpty) {
    for (const char* mode : {"newest", "oldest", "az", "za", "tags", "whatever"}) {
        EXPECT_TRUE(sortEntries({}, mode).empty()) << "mode: " << mode;
    }
}

} // namespace
} // namespace quillary::state
