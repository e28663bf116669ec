/*
 * Runs the drag geometry functions on fixed rectangles and points and compares the results with
 * worked-out ones, without opening a window. The functions that pick a target return an index into
 * the vector of droppables they were given, and the tests turn it back into an id, so the order of
 * that vector is part of the input and settles ties. The keyboard, drop-target and card-place
 * tests share one set of column and card rectangles, so changing one of those moves expected
 * values in several tables. The tables are run row by row, and the shared data is constant, so no
 * test depends on another.
 */
#include "ui/views/projects/DragGeometry.h"

#include <gtest/gtest.h>

namespace quillary::ui::drag {
namespace {

// Builds a rectangle from its centre, since most distances here are between centres. QRectF wants
// the top-left corner, hence the halves taken off: around(100, 100, 10, 10) starts at (95, 95).
QRectF around(qreal cx, qreal cy, qreal w, qreal h) {
    return {cx - w / 2, cy - h / 2, w, h};
}

// A negative index is how the functions under test say "no target"; it becomes a null QString,
// which compares equal to an empty one. An index past the end makes at() throw, so a wrong result
// fails the test instead of reading outside the vector.
QString idAt(const std::vector<Droppable>& droppables, int index) {
    return index < 0 ? QString() : droppables.at(index).id;
}

std::string show(QPointF p) {
    return "(" + std::to_string(p.x()) + ", " + std::to_string(p.y()) + ")";
}

// The limit is exclusive and measured as a straight line: a move of (3, 4) is exactly 5 and does
// not count, while (-4, 4) is about 5.66 and does, though neither axis alone reaches 5.
TEST(DragGeometryTest, ActivationNeedsMoreThanFivePixelsInAStraightLine) {
    struct Case {
        const char* name;
        QPointF pressed;
        QPointF now;
        bool past;
    };
    const Case cases[] = {
        {"no move", {10, 10}, {10, 10}, false},
        {"exactly five along x", {10, 10}, {15, 10}, false},
        {"exactly five on a diagonal", {10, 10}, {13, 14}, false},
        {"just over five", {10, 10}, {10, 4.99}, true},
        {"four each way is over five in a line", {10, 10}, {6, 14}, true},
        {"six backwards", {10, 10}, {4, 10}, true},
    };
    for (const Case& c : cases) {
        // Adds the row's name to failures reported within this pass of the loop; without it they
        // would show only the line of the check.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pastActivation(c.pressed, c.now), c.past);
    }
}

// The winner has the smallest distance between centres, with no upper limit on it, and a later
// entry must be strictly nearer to replace an earlier one.
TEST(DragGeometryTest, ClosestCenterMeasuresBetweenCentresAndKeepsTheFirstOfEquals) {
    struct Case {
        const char* name;
        QRectF dragged;
        std::vector<Droppable> droppables;
        QString expected;
    };
    // The column's centre is (160, 316) and the card's (160, 100), so a card lifted from its own
    // place is 0 from itself and 216 from the column that contains it.
    const QRectF column(16, 16, 288, 600);
    const QRectF card(24, 60, 272, 80);
    // In the corner row the dragged centre is (5, 5): "small" at (25, 25) is about 28 away, "same
    // corner" at (50, 50) about 64. In the diagonal row (3, 3) is about 4.24 away and beats 5,
    // though the sum along the axes, 6, would lose. The tie is given in both orders, so that a
    // preference for left or right cannot pass for registration order.
    const Case cases[] = {
        {"nothing registered", card, {}, QString()},
        {"a card over its own place beats its column",
         card,
         {{"column", column}, {"card", card}},
         "card"},
        {"the nearest wins however far it is",
         around(5000, 5000, 10, 10),
         {{"near", around(100, 100, 10, 10)}, {"far", around(-100, -100, 10, 10)}},
         "near"},
        {"centres count, not top-left corners",
         QRectF(0, 0, 10, 10),
         {{"same corner", QRectF(0, 0, 100, 100)}, {"small", QRectF(20, 20, 10, 10)}},
         "small"},
        {"straight-line distance, not along the axes",
         around(0, 0, 10, 10),
         {{"level", around(5, 0, 10, 10)}, {"diagonal", around(3, 3, 10, 10)}},
         "diagonal"},
        {"a tie goes to the first registered",
         around(150, 100, 10, 10),
         {{"left", around(100, 100, 10, 10)}, {"right", around(200, 100, 10, 10)}},
         "left"},
        {"the same tie registered the other way round",
         around(150, 100, 10, 10),
         {{"right", around(200, 100, 10, 10)}, {"left", around(100, 100, 10, 10)}},
         "right"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idAt(c.droppables, closestCenter(c.dragged, c.droppables)), c.expected);
    }
}

// The measure is the mean of the four distances between matching corners, rounded to four decimals
// before comparing. The nearest target is passed over when it is already the current one, provided
// there is another to take.
TEST(DragGeometryTest, ClosestCornersAveragesCornerDistancesToFourDecimals) {
    struct Case {
        const char* name;
        std::vector<Droppable> droppables;
        // Id of the target the copy is on now; empty when there is none.
        QString currentId;
        QString expected;
    };
    // Against this copy "same centre" has each corner about 26.9 away although the centres
    // coincide, while a twin moved by 10 has a mean of exactly 10. A shift of 10.00004 rounds to
    // 10.0000 and ties with 10; one of 10.0002 stays larger and loses.
    const QRectF copy(0, 0, 100, 20);
    const Case cases[] = {
        {"nothing registered", {}, QString(), QString()},
        {"corners, not centres: a shifted twin beats a differently shaped target on the centre",
         {{"same centre", QRectF(25, -10, 50, 40)}, {"twin", copy.translated(10, 0)}},
         QString(),
         "twin"},
        {"means equal to four decimals tie and the first registered wins",
         {{"later", copy.translated(10.00004, 0)}, {"nearer", copy.translated(0, 10)}},
         QString(),
         "later"},
        {"a difference in the fourth decimal counts",
         {{"later", copy.translated(10.0002, 0)}, {"nearer", copy.translated(0, 10)}},
         QString(),
         "nearer"},
        {"the current target gives way to the next nearest",
         {{"far", copy.translated(0, 50)},
          {"near", copy.translated(0, 10)},
          {"middle", copy.translated(0, 30)}},
         "near",
         "middle"},
        {"a current target that is not the nearest changes nothing",
         {{"near", copy.translated(0, 10)}, {"middle", copy.translated(0, 30)}},
         "middle",
         "near"},
        {"the current target stays when it is the only one",
         {{"only", copy.translated(0, 10)}},
         "only",
         "only"},
        {"the next nearest among equals is the next registered",
         {{"a", copy.translated(0, 10)},
          {"b", copy.translated(0, -10)},
          {"c", copy.translated(10, 0)}},
         "a",
         "b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idAt(c.droppables, closestCorners(copy, c.droppables, c.currentId)), c.expected);
    }
}

// Three columns 12 px apart; the first holds three cards of different heights, the second one
// card, the third none. Columns are registered before cards.
const QRectF kColumnA(16, 16, 288, 600);
const QRectF kColumnB(316, 16, 288, 600);
const QRectF kColumnC(616, 16, 288, 600);
// Cards sit 8 px inside their column and 8 px apart. The bottom edges, 140, 248 and 346, matter as
// well as the tops: the expected positions for moves down within the column are worked out from
// them.
const QRectF kA1(24, 60, 272, 80);
const QRectF kA2(24, 148, 272, 100);
const QRectF kA3(24, 256, 272, 90);
// Same top and size as the first card of column A, so the two are exactly level; the left, right
// and "not below" rows rely on that.
const QRectF kB1(324, 60, 272, 80);

std::vector<Droppable> board() {
    return {{"colA", kColumnA}, {"colB", kColumnB}, {"colC", kColumnC}, {"a1", kA1},
            {"a2", kA2},        {"a3", kA3},        {"b1", kB1}};
}

// A target counts only if its left or top edge lies strictly beyond the copy's in the arrow's
// direction. Among those the nearest by corners is taken, stepping past the current one if there
// is another.
TEST(DragGeometryTest, ArrowKeysMoveTheCopyToTheNearestTargetThatWay) {
    struct Case {
        const char* name;
        QRectF copy;
        Arrow arrow;
        QString currentId;
        // Ids of the cards below the dragged one in its own column. A target listed here is met
        // bottom edge to bottom edge, others top-left to top-left: a2 ends at 248, so an 80 px
        // copy lands at 168 when a2 is listed and at 148 when it is not.
        QStringList laterInColumn;
        std::vector<Droppable> droppables;
        QString expected; // empty: the copy stays
        // Where the copy's top-left corner must land; not looked at when `expected` is empty.
        QPointF topLeft;
    };
    // clang-format off
    const Case cases[] = {
        {"down to a later card of its column: bottom edges meet",
         kA1, Arrow::Down, "a1", {"a2", "a3"}, board(), "a2", {24, 248 - 80}},
        {"up to an earlier card: top-left corners meet",
         kA2, Arrow::Up, "a2", {"a3"}, board(), "a1", {24, 60}},
        {"right to the card beside it in the next column",
         kA1, Arrow::Right, "a1", {"a2", "a3"}, board(), "b1", {324, 60}},
        {"right into an empty column",
         kB1, Arrow::Right, "b1", {}, board(), "colC", {616, 16}},
        {"left onto its own column, whose left edge lies further left",
         kA1, Arrow::Left, "a1", {"a2", "a3"}, board(), "colA", {16, 16}},
        {"left of the first column there is nothing",
         QRectF(16, 16, 272, 80), Arrow::Left, "colA", {}, board(), QString(), {}},
        {"down past the current target to the next nearest",
         kA1.translated(0, 30), Arrow::Down, "a2", {"a2", "a3"}, board(), "a3", {24, 346 - 80}},
        {"the only target that way is kept even when current",
         kB1, Arrow::Right, "colC", {}, board(), "colC", {616, 16}},
        {"a lower card of another column goes top-left to top-left",
         kB1, Arrow::Down, "b1", {}, board(), "a2", {24, 148}},
        {"a target level with the copy is not below it",
         kA1, Arrow::Down, "a1", {}, {{"a1", kA1}, {"b1", kB1}}, QString(), {}},
        {"no targets at all",
         kA1, Arrow::Up, "a1", {}, {}, QString(), {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<KeyboardStep> step =
            keyboardStep(c.copy, c.arrow, c.droppables, c.currentId, c.laterInColumn);
        if (c.expected.isEmpty()) {
            EXPECT_FALSE(step.has_value());
            continue;
        }
        // Must stay an ASSERT: the lines below dereference the optional. It ends the whole test,
        // so later rows are not run after such a failure.
        ASSERT_TRUE(step.has_value());
        EXPECT_EQ(idAt(c.droppables, step->target), c.expected);
        EXPECT_EQ(step->topLeft, c.topLeft) << show(step->topLeft);
    }
}

// The same three columns as the board gathers them (each column, then its cards), `height`
// tall and moved by `scrolled` as a scrolled board shows them.
std::vector<Droppable> gathered(qreal height, QPointF scrolled = {}) {
    auto at = [&](const QRectF& r) { return r.translated(scrolled); };
    // Only the top-left corners of the column constants are used below; their own height of 600
    // gives way to `height`.
    const QRectF tall(0, 0, 288, height);
    // The third value of a card is the position of its column in this same vector: 0 for colA, 4
    // for colB. Adding or moving an entry means correcting these numbers.
    return {{"colA", at(tall.translated(kColumnA.topLeft()))},
            {"a1", at(kA1), 0},
            {"a2", at(kA2), 0},
            {"a3", at(kA3), 0},
            {"colB", at(tall.translated(kColumnB.topLeft()))},
            {"b1", at(kB1), 4},
            {"colC", at(tall.translated(kColumnC.topLeft()))}};
}

// A copy whose centre lies in a column may land only on that column or its cards; elsewhere the
// nearest centre overall decides. In the first row the copy is 416 from the centre of colC, (760,
// 516), and only 300 from b1, yet colC must win.
TEST(DragGeometryTest, DropTargetKeepsToTheColumnUnderTheCopy) {
    struct Case {
        const char* name;
        std::vector<Droppable> droppables;
        QPointF centre; // of a 272 by 80 copy
        QString expected;
        QString closest; // what the nearest centre alone would say
    };
    // With this offset the scrolled row puts the copy's centre at (360, 60). Column C then spans
    // 216 to 504 across and holds it, with its centre 706 away, while b1 is about 366 away.
    const QPointF scrolled(-400, -250);
    const Case cases[] = {
        {"the top of an empty column, though the neighbour's card is nearer",
         gathered(1000),
         {760, 100},
         "colC",
         "b1"},
        {"a card of the column under the copy", gathered(1000), {160, 200}, "a2", "a2"},
        {"below the last card of a tall column, the column itself",
         gathered(1000),
         {160, 700},
         "colA",
         "colA"},
        {"low in a column taller than the window, that column rather than a neighbour's card",
         gathered(3000),
         {460, 850},
         "colB",
         "a3"},
        {"a scrolled board: the column under the copy, not the card of the one beside it",
         gathered(2000, scrolled), QPointF(760, 100) + scrolled + QPointF(0, 210), "colC", "b1"},
        {"in the gap between columns, the nearest centre of all",
         gathered(1000),
         {312, 100},
         "b1",
         "b1"},
        {"above the columns, the nearest centre of all", gathered(1000), {160, 5}, "a1", "a1"},
        {"nothing registered", {}, {0, 0}, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRectF copy = around(c.centre.x(), c.centre.y(), 272, 80);
        EXPECT_EQ(idAt(c.droppables, dropTarget(copy, c.droppables)), c.expected);
        // Checked beside the drop target to show that the rows where the two differ really do need
        // the column rule.
        EXPECT_EQ(idAt(c.droppables, closestCenter(copy, c.droppables)), c.closest);
    }
}

// The count is the index at which the copy would be inserted. The comparison is strict: at 198
// only the centre at 100 is above, giving 1.
TEST(DragGeometryTest, PlaceAmongCountsTheCardsWhoseCentreIsAboveTheCopys) {
    // Centres at 100, 198 and 301.
    const std::vector<QRectF> cards = {kA1, kA2, kA3};
    struct Case {
        const char* name;
        qreal centre;
        std::vector<QRectF> cards;
        int expected;
    };
    const Case cases[] = {
        {"above the first card", 50, cards, 0},
        {"on the first card's upper half", 99, cards, 0},
        {"just past the first card's centre", 101, cards, 1},
        {"level with a centre is not past it", 198, cards, 1},
        {"on the last card's lower half", 320, cards, 3},
        {"far below every card", 5000, cards, 3},
        {"an empty column", 100, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The copy is 40 px high, unlike the cards, so its edges cannot stand in for its centre:
        // at 99 it reaches down to 119, past the first card's centre, and the place is still 0.
        EXPECT_EQ(placeAmong(around(160, c.centre, 272, 40), c.cards), c.expected);
    }
}

// Each axis holds -1, 0 or 1 and changes only when the pointer moves along it, so a purely
// sideways move does not forget that the pointer was going down. Half a pixel is enough to turn
// it.
TEST(DragGeometryTest, HeadingKeepsTheLastDirectionOfEachAxis) {
    struct Case {
        const char* name;
        Heading previous;
        QPointF to;
        Heading expected;
    };
    const QPointF from(100, 100);
    const Case cases[] = {
        {"no move keeps both", {1, -1}, from, {1, -1}},
        {"a sideways move keeps the vertical direction", {0, 1}, {90, 100}, {-1, 1}},
        {"an upward move keeps the horizontal direction", {1, 1}, {100, 99.5}, {1, -1}},
        {"a diagonal move sets both", {-1, -1}, {130, 140}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Heading next = nextHeading(c.previous, from, c.to);
        EXPECT_EQ(next.x, c.expected.x);
        EXPECT_EQ(next.y, c.expected.y);
    }
}

// Each band is a fifth of the area's size, and the step grows evenly from 0 at its inner border to
// 10 at the edge: at y = 550 the pointer is 50 px into a 100 px band, giving 5. An axis scrolls
// only when its heading points at that edge, and a pointer outside the area scrolls nothing.
TEST(DragGeometryTest, AutoScrollGrowsTowardsTheEdgeOnlyWhereThePointerHeads) {
    struct Case {
        const char* name;
        QPointF pointer;
        Heading heading;
        // Current scroll position. The step is cut to what is left before the limit: at 997 of
        // 1000 a full step of 10 becomes 3.
        QPointF value;
        QPointF step;
    };
    // 200 by 500: the bands are 40 px wide at the sides and 100 px high at top and bottom.
    const QRectF area(100, 100, 200, 500);
    // Further than a full step from either limit, so that the rows using it show the band's effect
    // alone.
    const QPointF middle(50, 50);
    const Case cases[] = {
        {"the middle of the area", {200, 350}, {1, 1}, middle, {0, 0}},
        {"the inner border of the bottom band", {200, 500}, {0, 1}, middle, {0, 0}},
        {"halfway into the bottom band", {200, 550}, {0, 1}, middle, {0, 5}},
        {"the bottom edge", {200, 600}, {0, 1}, middle, {0, 10}},
        {"the bottom band while heading up", {200, 600}, {0, -1}, middle, {0, 0}},
        {"the bottom band before any vertical move", {200, 600}, {1, 0}, middle, {0, 0}},
        {"just inside the top band", {200, 190}, {0, -1}, middle, {0, -1}},
        {"the top edge", {200, 100}, {0, -1}, middle, {0, -10}},
        {"halfway into the right band", {280, 350}, {1, 0}, middle, {5, 0}},
        {"the left edge", {100, 350}, {-1, 0}, middle, {-10, 0}},
        {"a corner scrolls both ways", {300, 600}, {1, 1}, middle, {10, 10}},
        {"below the area", {200, 601}, {0, 1}, middle, {0, 0}},
        {"beside the area at the bottom band's height", {301, 580}, {0, 1}, middle, {0, 0}},
        {"three pixels short of the end", {200, 600}, {0, 1}, {50, 997}, {0, 3}},
        {"already at the end", {200, 600}, {0, 1}, {50, 1000}, {0, 0}},
        {"four pixels short of the start", {100, 100}, {-1, -1}, {4, 2}, {-4, -2}},
        {"already at the start", {100, 350}, {-1, 0}, {0, 50}, {0, 0}},
    };
    const QPointF minimum(0, 0);
    const QPointF maximum(1000, 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QPointF step =
            autoScrollStep(area, c.pointer, c.heading, {c.value, minimum, maximum});
        // A tolerance, because fractions of a band need not be exact in floating point.
        EXPECT_NEAR(step.x(), c.step.x(), 1e-9);
        EXPECT_NEAR(step.y(), c.step.y(), 1e-9);
    }
}

// Without height the top and bottom bands have none either, and a depth measured as a share of the
// band would be 0 / 0. The step must come out as plain zero.
TEST(DragGeometryTest, AutoScrollIgnoresAnAreaWithoutHeight) {
    const QRectF flat(100, 100, 200, 0);
    // The pointer lies on the flat area, heads down and has 950 left to scroll, so the missing
    // height is the only reason for not moving.
    const QPointF step = autoScrollStep(flat, {200, 100}, {0, 1}, {{0, 50}, {0, 0}, {0, 1000}});
    EXPECT_EQ(step, QPointF(0, 0));
}

} // namespace
} // namespace quillary::ui::drag
