// The quick switcher's matching: which titles answer what was typed, in which order, and where
// the typed letters fell.

#include "state/Fuzzy.h"

#include "state/Text.h"

#include <gtest/gtest.h>

namespace quillary::state {
namespace {

// The score through search's stored form (packed where it can be), checked against the score
// of the title as written: the two ways must agree.
std::optional<int> scoreOf(const FuzzyQuery& query, const std::string& title) {
    const SearchText stored(toLowerText(title));
    const auto viaStored = query.score(stored);
    EXPECT_EQ(viaStored, query.scoreTitle(title)) << title;
    const auto matched = query.match(stored);
    EXPECT_EQ(matched.has_value(), viaStored.has_value()) << title;
    if (matched) {
        EXPECT_EQ(matched->score, *viaStored) << title;
    }
    return viaStored;
}

struct Pair {
    const char* query;
    const char* better;
    const char* worse;
    const char* why;
};

TEST(FuzzyTest, RanksTheBetterTitleFirst) {
    const std::vector<Pair> pairs = {
        {"пр", "проект", "запрос", "a word's start beats its middle"},
        {"fix", "fix api", "affixes", "a word's start beats its middle, in Latin"},
        {"рел", "прелесть", "прибегал", "a run beats scattered letters"},
        {"abc", "xabcxxx", "xaxbxcx", "a run beats scattered letters, in Latin"},
        {"тест", "тест производительности сборки", "атестат", "a run from a word's start wins"},
        {"релиз", "релиз", "релиз ветки", "shorter beats longer"},
        {"кэш", "Кэш-промах", "кэш-промах в профиле", "shorter beats longer, any case"},
        {"ош ре", "ошибка релиза", "ошибка сервера", "spaces typed are left out"},
    };
    for (const auto& pair : pairs) {
        const FuzzyQuery query(pair.query);
        const auto better = scoreOf(query, pair.better);
        const auto worse = scoreOf(query, pair.worse);
        ASSERT_TRUE(better && worse) << pair.why;
        EXPECT_GT(*better, *worse) << pair.why << ": " << pair.better << " / " << pair.worse;
    }
}

TEST(FuzzyTest, FoldsCaseAndYoBothWays) {
    struct Case {
        const char* query;
        const char* title;
    };
    const std::vector<Case> cases = {
        {"ёлка", "елка"},      {"елка", "Ёлка новогодняя"}, {"ЁЖ", "ежевика"},
        {"РЕЛИЗ", "релиз"},    {"релиз", "РЕЛИЗ 2.0"},      {"API", "api ревью"},
        {"Parser", "PARSER"},  {"кафе", "Café и кафе"},     {"é", "Café"},
        {"щЁлк", "ЩЕЛКУНЧИК"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(scoreOf(FuzzyQuery(c.query), c.title)) << c.query << " in " << c.title;
    }
    // Folding changes nothing of the score.
    EXPECT_EQ(scoreOf(FuzzyQuery("ёлка"), "елка"), scoreOf(FuzzyQuery("елка"), "ёлка"));
    EXPECT_EQ(scoreOf(FuzzyQuery("Релиз"), "РЕЛИЗ"), scoreOf(FuzzyQuery("релиз"), "релиз"));
}

TEST(FuzzyTest, FindsNothingWhenLettersAreMissingOrOutOfOrder) {
    struct Case {
        const char* query;
        const char* title;
    };
    const std::vector<Case> cases = {
        {"зилер", "релиз"}, {"лр", "релиз"}, {"релизы", "релиз"}, {"ba", "abc"},
        {"ж", "ёлка"},      {"е", "Café"},   {"x", ""},           {"ёё", "ё"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(scoreOf(FuzzyQuery(c.query), c.title)) << c.query << " in " << c.title;
    }
    EXPECT_TRUE(FuzzyQuery("  ").empty());
}

TEST(FuzzyTest, GivesWhereTheLettersFell) {
    struct Case {
        const char* query;
        const char* title;
        std::vector<int> positions; // in characters
    };
    const std::vector<Case> cases = {
        // The word's start, not the earlier middle of "запрос".
        {"пр", "Запрос проекта", {7, 8}}, {"зп", "Запрос проекта", {0, 7}},
        {"ёлк", "Новая ёлка", {6, 7, 8}}, {"ap", "Café api", {5, 6}},
        {"ре", "ошибка релиза", {7, 8}},  {"ош ре", "ошибка релиза", {0, 1, 7, 8}},
    };
    for (const auto& c : cases) {
        const FuzzyQuery query(c.query);
        const auto viaStored = query.match(SearchText(toLowerText(c.title)));
        const auto viaTitle = query.matchTitle(c.title);
        ASSERT_TRUE(viaStored && viaTitle) << c.query << " in " << c.title;
        EXPECT_EQ(viaStored->positions, c.positions) << c.query << " in " << c.title;
        EXPECT_EQ(viaTitle->positions, c.positions) << c.query << " in " << c.title;
    }
    // A title too long for the table is matched along its first placement.
    const std::string longTitle = std::string(40000, 'a') + "b";
    const auto found = FuzzyQuery("ab").matchTitle(longTitle);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->positions, (std::vector<int>{0, 40000}));
}

TEST(FuzzyTest, BestPossibleBoundsEveryScore) {
    const FuzzyQuery query("тест");
    for (const std::string title : {"тест", "тест тест", "т е с т", "атестат", "Тестовый стенд"}) {
        const auto score = scoreOf(query, title);
        ASSERT_TRUE(score) << title;
        EXPECT_LE(*score, query.bestPossible(SearchText(toLowerText(title)).bytes().size()))
            << title;
    }
}

struct Ranked {
    std::string title;
    std::string updatedAt;
};

std::vector<std::string> ranking(const char* typed, const std::vector<Ranked>& titles,
                                 std::size_t limit = 50) {
    const FuzzyQuery query(typed);
    FuzzyBest best(limit);
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (const auto score = query.scoreTitle(titles[i].title)) {
            if (best.couldTake(*score)) {
                best.offer(*score, titles[i].updatedAt, titles[i].title, i);
            }
        }
    }
    std::vector<std::string> out;
    for (const std::size_t id : best.ranked()) {
        out.push_back(titles[id].title);
    }
    return out;
}

TEST(FuzzyTest, BreaksTiesByTimeThenRussianCollation) {
    const std::string earlier = "2026-01-01T10:00:00.000Z";
    const std::string later = "2026-03-01T10:00:00.000Z";
    // Equal scores: the one updated later first.
    EXPECT_EQ(ranking("арб", {{"арбуз", earlier}, {"Арбат", later}}),
              (std::vector<std::string>{"Арбат", "арбуз"}));
    // Equal scores and times: "ёлка" before "енот" (Russian order reads "ё" as "е"; bytes would
    // put it after), and letter case counts only where the letters are the same.
    EXPECT_EQ(ranking("е", {{"енот", earlier}, {"ёлка", earlier}, {"ель", earlier}}),
              (std::vector<std::string>{"ель", "ёлка", "енот"}));
    EXPECT_EQ(ranking("к", {{"Кот", ""}, {"кит", ""}, {"ком", ""}}),
              (std::vector<std::string>{"кит", "ком", "Кот"}));
    // No time ranks as the oldest.
    EXPECT_EQ(ranking("л", {{"лес", ""}, {"лук", earlier}}),
              (std::vector<std::string>{"лук", "лес"}));
}

TEST(FuzzyTest, KeepsOnlyTheBestFew) {
    std::vector<Ranked> titles;
    for (int i = 0; i < 200; ++i) {
        titles.push_back({"запись " + std::to_string(i), "2026-01-01T10:00:00.000Z"});
    }
    titles.push_back({"зап", ""});
    titles.push_back({"не та", "2026-05-01T10:00:00.000Z"});
    const auto best = ranking("зап", titles, 5);
    ASSERT_EQ(best.size(), 5u);
    EXPECT_EQ(best[0], "зап"); // shortest wins over every newer one
    // Then the shorter titles ("запись 0" … "запись 9"), in collation order.
    EXPECT_EQ(best[1], "запись 0");
    EXPECT_EQ(best[4], "запись 3");
}

} // namespace
} // namespace quillary::state
