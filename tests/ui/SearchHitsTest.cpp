// What a search shows of what it found: the entries either spelling of ё chooses and the marks on
// their cards.

#include "EntryFixtures.h"
#include "ui/views/EntriesView.h"
#include "ui/views/EntryGrid.h"

#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;
using test::entry;
using test::ids;

TEST(EntriesSearchTest, EitherSpellingOfYoChoosesBoth) {
    const state::EntryList journal = {
        entry({.id = "yo", .title = "Ёлка", .content = ""}),
        entry({.id = "ye", .title = "Праздник", .content = "<p>елка во <b>дворе</b></p>"}),
        entry({.id = "other", .title = "Ель", .content = "<p>эхо</p>"}),
    };
    for (const char* query : {"елка", "ЁЛКА", "Ёлка", "ёлка"}) {
        SCOPED_TRACE(query);
        EXPECT_EQ(ids(filterEntries(journal, {}, query).unpinned),
                  (std::vector<std::string>{"yo", "ye"}));
    }
    EXPECT_TRUE(filterEntries(journal, {}, "ёлки").unpinned.empty());
    EXPECT_EQ(ids(filterEntries(journal, {}, "Эхо").unpinned), std::vector<std::string>{"other"});
}

// The characters each mark of a card covers, in order.
std::vector<QString> marked(const QStringList& lines, const std::vector<EntryCard::Mark>& marks) {
    std::vector<QString> out;
    for (const EntryCard::Mark& mark : marks) {
        out.push_back(lines[mark.line].mid(mark.from, mark.length));
    }
    return out;
}

class SearchCardsTest : public ::testing::Test {
protected:
    SearchCardsTest()
        : view(store, [](const state::Entry&) {}) {
        store.dispatch(SetLoading{false});
        view.resize(1400, 900);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    const EntryCard& onlyCard() {
        EXPECT_EQ(view.grid()->cardCount(), 1);
        return view.grid()->cardLayout(0);
    }

    state::AppProvider store;
    EntriesView view;
};

TEST_F(SearchCardsTest, MarksHitsInTheTitleAndTheExcerpt) {
    std::string filler;
    for (int i = 0; i < 40; ++i) {
        filler += "слово ";
    }
    struct Case {
        const char* name;
        std::string title;
        std::string content;
        std::string query;
        std::vector<QString> titleMarks;
        std::vector<QString> excerptMarks;
        bool moved; // the excerpt starts at the hit
    };
    const std::vector<Case> cases = {
        {"ё and е both ways",
         "Ёлка во дворе",
         "<p>Купили елку и две ЁЛКИ</p>",
         "елк",
         {"Ёлк"},
         {"елк", "ЁЛК"},
         false},
        {"Latin in any case",
         "Release notes",
         "<p>Ship the RELEASE</p>",
         "rElEaSe",
         {"Release"},
         {"RELEASE"},
         false},
        {"a hit past the excerpt",
         "Журнал",
         "<p>" + filler + "ошибка сборки</p>",
         "ОШИБКА",
         {},
         {"ошибка"},
         true},
        {"a hit inside the excerpt",
         "Журнал",
         "<p>Короткая ошибка</p>",
         "ошибка",
         {},
         {"ошибка"},
         false},
        {"a hit across paragraphs",
         "Заметка",
         "<p>Наша ёл</p><p>ка</p>",
         "елка",
         {},
         {"ёлка"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store.dispatch(SetSearch{""});
        store.dispatch(SetEntries{{entry({.id = "e", .title = c.title, .content = c.content})}});
        store.dispatch(SetSearch{c.query});
        const EntryCard& card = onlyCard();
        EXPECT_EQ(marked(card.titleLines(), card.titleMarks()), c.titleMarks);
        EXPECT_EQ(marked(card.excerptLines(), card.excerptMarks()), c.excerptMarks);
        ASSERT_FALSE(card.excerptLines().isEmpty());
        EXPECT_EQ(card.excerptLines().front().startsWith(QStringLiteral("…")), c.moved)
            << card.excerptLines().front().toStdString();
        if (c.moved) {
            // Led in from a word a little before the hit, not from the text's start.
            EXPECT_TRUE(card.excerptLines().front().startsWith(QStringLiteral("…слово ")));
        }
        for (const EntryCard::Mark& mark : card.excerptMarks()) {
            EXPECT_GE(mark.x, 0);
            EXPECT_GT(mark.width, 0);
        }
    }
}

TEST_F(SearchCardsTest, MarksFollowTheSearchAndLeaveTheCardsNames) {
    store.dispatch(SetEntries{{entry({.id = "e", .title = "Ёлка", .content = "<p>ёлка</p>"})}});
    EXPECT_TRUE(onlyCard().titleMarks().empty()); // no search, no marks
    store.dispatch(SetSearch{"ЕЛ"});
    EXPECT_EQ(marked(onlyCard().titleLines(), onlyCard().titleMarks()),
              std::vector<QString>{QStringLiteral("Ёл")});
    store.dispatch(SetSearch{"елка"});
    EXPECT_EQ(marked(onlyCard().titleLines(), onlyCard().titleMarks()),
              std::vector<QString>{QStringLiteral("Ёлка")});
    view.grid()->viewport()->repaint(); // painting the marks
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.grid());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 1);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("Ёлка"));
}

} // namespace
} // namespace quillary::ui
