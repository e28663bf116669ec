// What a search shows of what it found: the entries either spelling of ё chooses, the marks on
// their cards, and the hits the viewer marks and steps through.

#include "EntryFixtures.h"
#include "ui/dialogs/EntryViewer.h"
#include "ui/frame/RootLayout.h"
#include "ui/views/EntriesView.h"
#include "ui/views/EntryGrid.h"
#include "ui/widgets/ContentView.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace quillary::ui {
namespace {

using namespace state::actions;
using test::entry;
using test::ids;

// Matching treats ё and е as one letter and ignores case, in the query and in the text alike.
TEST(EntriesSearchTest, EitherSpellingOfYoChoosesBoth) {
    // "yo" has the word in its title with Ё, "ye" in its content with е; "other" has neither and
    // guards against matching too much.
    const state::EntryList journal = {
        entry({.id = "yo", .title = "Ёлка", .content = ""}),
        entry({.id = "ye", .title = "Праздник", .content = "<p>елка во <b>дворе</b></p>"}),
        entry({.id = "other", .title = "Ель", .content = "<p>эхо</p>"}),
    };
    for (const char* query : {"елка", "ЁЛКА", "Ёлка", "ёлка"}) {
        SCOPED_TRACE(query);
        // The result keeps the order of the journal, so "yo" comes first whichever spelling was
        // asked for.
        EXPECT_EQ(ids(filterEntries(journal, {}, query).unpinned),
                  (std::vector<std::string>{"yo", "ye"}));
    }
    // Only letters are folded, not word forms: both entries have "ёлка" or "елка", and "ёлки" is
    // found in neither.
    EXPECT_TRUE(filterEntries(journal, {}, "ёлки").unpinned.empty());
    EXPECT_EQ(ids(filterEntries(journal, {}, "Эхо").unpinned), std::vector<std::string>{"other"});
}

// The characters each mark of a card covers, in order.
std::vector<QString> marked(const QStringList& lines, const std::vector<EntryCard::Mark>& marks) {
    std::vector<QString> out;
    for (const EntryCard::Mark& mark : marks) {
        // A mark belongs to one laid-out line, and its start and length count characters of that
        // line. The lines and marks passed in must therefore come from the same card and the same
        // part of it.
        out.push_back(lines[mark.line].mid(mark.from, mark.length));
    }
    return out;
}

// Shows the entries view alone, without the root layout, and reads the marks from the laid-out
// cards.
class SearchCardsTest : public ::testing::Test {
protected:
    SearchCardsTest()
        : view(store, [](const state::Entry&) {}) {
        store.dispatch(SetLoading{false});
        // A card's lines depend on the width it gets, so the size is fixed before the view is
        // shown.
        view.resize(1400, 900);
        view.show();
        // EXPECT and not ASSERT, because the fatal form returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    // Gives the layout of the one card the tests put in. They ask again after a dispatch, since a
    // new search or entry changes the layout.
    const EntryCard& onlyCard() {
        EXPECT_EQ(view.grid()->cardCount(), 1);
        return view.grid()->cardLayout(0);
    }

    // The view is built on the store, so the store is declared first and destroyed last.
    state::AppProvider store;
    EntriesView view;
};

// Compares the marked characters as the card shows them, in the text's own spelling and case and
// not the query's.
TEST_F(SearchCardsTest, MarksHitsInTheTitleAndTheExcerpt) {
    std::string filler;
    // Gives 40 words of six characters with the space, 240 in all, which pushes the hit beyond
    // what an excerpt from the text's start would show.
    for (int i = 0; i < 40; ++i) {
        filler += "слово ";
    }
    struct Case {
        const char* name;
        std::string title;
        std::string content;
        std::string query;
        // An empty list means the part must carry no mark at all, as with the title "Журнал" in
        // the search for "ошибка".
        std::vector<QString> titleMarks;
        std::vector<QString> excerptMarks;
        bool moved; // the excerpt starts at the hit
    };
    // In the last case neither paragraph holds the word: "ёл" ends one and "ка" starts the next.
    // Search and excerpt run them together, so the mark covers "ёлка".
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
        // Clears the last case's query first, so the new entry is never searched with it.
        store.dispatch(SetSearch{""});
        store.dispatch(SetEntries{{entry({.id = "e", .title = c.title, .content = c.content})}});
        store.dispatch(SetSearch{c.query});
        const EntryCard& card = onlyCard();
        EXPECT_EQ(marked(card.titleLines(), card.titleMarks()), c.titleMarks);
        EXPECT_EQ(marked(card.excerptLines(), card.excerptMarks()), c.excerptMarks);
        // Stops the case before front() is called on an empty list.
        ASSERT_FALSE(card.excerptLines().isEmpty());
        // The leading ellipsis is the sign that the excerpt was moved; a hit already inside the
        // usual excerpt must leave its start alone.
        EXPECT_EQ(card.excerptLines().front().startsWith(QStringLiteral("…")), c.moved)
            << card.excerptLines().front().toStdString();
        if (c.moved) {
            // Led in from a word a little before the hit, not from the text's start.
            EXPECT_TRUE(card.excerptLines().front().startsWith(QStringLiteral("…слово ")));
        }
        // Position and width are what gets painted, so a mark with the right characters but no
        // extent would still be invisible.
        for (const EntryCard::Mark& mark : card.excerptMarks()) {
            EXPECT_GE(mark.x, 0);
            EXPECT_GT(mark.width, 0);
        }
    }
}

// Marks are worked out anew when the query changes, and they are drawn over the text without
// entering the name read aloud.
TEST_F(SearchCardsTest, MarksFollowTheSearchAndLeaveTheCardsNames) {
    store.dispatch(SetEntries{{entry({.id = "e", .title = "Ёлка", .content = "<p>ёлка</p>"})}});
    EXPECT_TRUE(onlyCard().titleMarks().empty()); // no search, no marks
    // Two letters are marked for "ЕЛ", then all four for the longer query below, so an old mark is
    // replaced and not added to.
    store.dispatch(SetSearch{"ЕЛ"});
    EXPECT_EQ(marked(onlyCard().titleLines(), onlyCard().titleMarks()),
              std::vector<QString>{QStringLiteral("Ёл")});
    store.dispatch(SetSearch{"елка"});
    EXPECT_EQ(marked(onlyCard().titleLines(), onlyCard().titleMarks()),
              std::vector<QString>{QStringLiteral("Ёлка")});
    // repaint() draws at once instead of queueing, so the painting code runs within this test.
    view.grid()->viewport()->repaint(); // painting the marks
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(view.grid());
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->childCount(), 1);
    EXPECT_EQ(list->child(0)->text(QAccessible::Name), QStringLiteral("Ёлка"));
}

// The viewer opened by the root layout while the entries view searches.
class SearchViewerTest : public ::testing::Test {
protected:
    // The window is activated as well as shown, since these tests send their keys to the focused
    // widget.
    SearchViewerTest()
        : root(store) {
        store.dispatch(SetLoading{false});
        root.resize(1400, 1000);
        root.show();
        root.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&root));
    }
    // Opens an entry under a given query and view. Both are dispatched before the entry is
    // selected, as they decide whether the viewer gets any hits.
    void open(const std::string& title, const std::string& content, const std::string& query,
              const std::string& view = "entries") {
        store.dispatch(SetEntries{{entry({.id = "e", .title = title, .content = content})}});
        store.dispatch(SetView{view});
        store.dispatch(SetSearch{query});
        root.onSelectEntry(*store.state().entries->front());
        ASSERT_NE(root.viewer(), nullptr);
    }
    // Looked up on each call, so no pointer is kept across a second open().
    ContentView* content() { return root.viewer()->content(); }
    // The document's text under each mark.
    std::vector<QString> marks() {
        std::vector<QString> out;
        // Extra selections lie over the document and are not part of it; their cursors give the
        // text they cover.
        for (const QTextEdit::ExtraSelection& mark : content()->extraSelections()) {
            out.push_back(mark.cursor.selectedText());
        }
        return out;
    }
    // Whether the current hit lies wholly inside the content's viewport.
    bool currentHitInView() {
        // Needs a current hit: with -1 the cast would give a huge index and at() would throw.
        const TextHit hit =
            root.viewer()->contentHits().at(static_cast<std::size_t>(root.viewer()->currentHit()));
        QTextCursor cursor(content()->document());
        cursor.setPosition(hit.from);
        // The rectangle is that of a caret placed at the hit's first character, in viewport
        // coordinates, and has to lie wholly within the viewport.
        return content()->viewport()->rect().contains(content()->cursorRect(cursor));
    }
    void press(QKeyCombination key) {
        // Goes to whichever widget has the focus, so the shortcut has to work from where the
        // viewer puts the keyboard.
        QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
    }

    state::AppProvider store;
    RootLayout root;
};

// The hits lie far apart in a long text, so stepping has to scroll as well as count.
TEST_F(SearchViewerTest, MarksEveryHitAndStepsThroughThemWithF3) {
    std::string html;
    for (int i = 0; i < 120; ++i) {
        html += "<p>Строка " + std::to_string(i) + " о сборке.</p>";
        if (i == 10) {
            html += "<p>Поставили Ёлку.</p>";
        } else if (i == 60) {
            html += "<p>Про <b>елку</b> и ЁЛКУ.</p>";
        }
    }
    open("Ёлку нарядили", html, "ёлку");
    EntryViewer* viewer = root.viewer();
    // In document order and in the text's own case. The hit in the title is not among them.
    EXPECT_EQ(marks(), (std::vector<QString>{"Ёлку", "елку", "ЁЛКУ"}));
    // The title marks its own hit and is still read as the title.
    EXPECT_EQ(viewer->titleLabel()->textFormat(), Qt::RichText);
    // The label holds markup for its mark, so the plain title has to be set as its name
    // separately.
    EXPECT_EQ(viewer->titleLabel()->accessibleName(), QStringLiteral("Ёлку нарядили"));

    // The first hit is current and scrolled to on opening, before any key is pressed.
    ASSERT_EQ(viewer->currentHit(), 0);
    EXPECT_TRUE(currentHitInView());
    // Starting from hit 0, F3 leads to 1, 2 and round to 0; Shift+F3 then goes round the other way
    // to 2 and back to 1.
    const std::vector<std::pair<QKeyCombination, int>> steps = {{Qt::Key_F3, 1},
                                                                {Qt::Key_F3, 2},
                                                                {Qt::Key_F3, 0}, // round the end
                                                                {Qt::SHIFT | Qt::Key_F3, 2},
                                                                {Qt::SHIFT | Qt::Key_F3, 1}};
    for (const auto& [key, expected] : steps) {
        press(key);
        EXPECT_EQ(viewer->currentHit(), expected);
        EXPECT_TRUE(currentHitInView()) << expected;
    }
    // The content itself is untouched: the marks lie over it.
    EXPECT_EQ(store.state().entries->front()->content, html);
    EXPECT_FALSE(content()->document()->toPlainText().isEmpty());
}

TEST_F(SearchViewerTest, AHitMayRunFromOneParagraphIntoTheNext) {
    // Search reads the text nodes run together: "ёлка водворе".
    open("Заметка", "<p>Наша ёл</p><p>ка во<br>дворе</p>", "ЕЛКА ВОД");
    // One hit, not one for each paragraph it touches.
    ASSERT_EQ(root.viewer()->contentHits().size(), 1u);
    const TextHit hit = root.viewer()->contentHits().front();
    QTextCursor cursor(content()->document());
    cursor.setPosition(hit.from);
    // The length counts document positions, breaks included. The query has 8 characters, but the
    // hit also spans a paragraph break and a line break, so it takes 10.
    cursor.setPosition(hit.from + hit.length, QTextCursor::KeepAnchor);
    // selectedText() gives the two breaks as separator characters; with them removed the text
    // reads as the search saw it.
    EXPECT_EQ(cursor.selectedText().remove(QChar::ParagraphSeparator).remove(QChar::LineSeparator),
              QStringLiteral("ёлка вод"));
}

// Two ways to have no hits: an empty query in the entries view, and a query while another view is
// shown, even though the entry contains the word.
TEST_F(SearchViewerTest, MarksNothingWithoutASearchOfTheEntriesView) {
    for (const auto& [query, view] : {std::pair{"", "entries"}, std::pair{"ёлка", "calendar"}}) {
        SCOPED_TRACE(view);
        open("Ёлка", "<p>Ёлка</p>", query, view);
        EXPECT_TRUE(content()->extraSelections().isEmpty());
        // -1 stands for no current hit, as 0 would already name the first.
        EXPECT_EQ(root.viewer()->currentHit(), -1);
        // The label's text is the bare title here, with no markup added for a mark.
        EXPECT_EQ(root.viewer()->titleLabel()->text(), QStringLiteral("Ёлка"));
        press(Qt::Key_F3); // nothing to step to
        EXPECT_EQ(root.viewer()->currentHit(), -1);
    }
}

} // namespace
} // namespace quillary::ui
