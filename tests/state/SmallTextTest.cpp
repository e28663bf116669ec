// A short text kept inline and a long one on the heap behave alike through copies, moves and
// assignments in every direction.

#include "state/SmallText.h"

#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace quillary::state {
namespace {

TEST(SmallTextTest, InlineAndHeldTextsSurviveCopiesMovesAndAssignments) {
    const std::vector<std::string> texts = {
        "", "2026-12-16T03:22:04.000Z", std::string(30, 'x'), std::string(31, 'y'),
        "время записи, которое не уместилось", std::string("a\0b", 3)};
    for (const std::string& first : texts) {
        for (const std::string& second : texts) {
            SmallText a(first);
            EXPECT_EQ(a.view(), first);
            EXPECT_EQ(a.size(), first.size());
            SmallText copy(a);
            SmallText moved(std::move(copy));
            EXPECT_EQ(moved, first);
            EXPECT_TRUE(copy.empty()); // NOLINT: a moved-from text is left empty
            SmallText b(second);
            b = a;
            EXPECT_EQ(b.str(), first);
            b = SmallText(second);
            EXPECT_EQ(b.str(), second);
            b = std::move(a);
            EXPECT_EQ(b.str(), first);
            b = b; // NOLINT: assigning a text to itself keeps it
            EXPECT_EQ(b.str(), first);
            EXPECT_EQ(SmallText(first) < SmallText(second), first < second);
            EXPECT_EQ(SmallText(first) == second, first == second);
        }
    }
    EXPECT_EQ(sizeof(SmallText), sizeof(std::string));
}

} // namespace
} // namespace quillary::state
