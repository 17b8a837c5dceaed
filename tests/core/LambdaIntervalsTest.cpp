/*
 * Checks the arithmetic on position ranges: shifting them after an insertion, cutting pieces out,
 * finding the gaps between deletions, merging and testing for overlap. A position is a pair
 * compared by its first part and then by its second, and a shift only changes positions whose
 * first part equals that of the insertion point. Ranges behave as half-open, so one that ends
 * where another starts does not overlap it. The expected values sit mostly on such borders, where
 * a changed comparison shows first.
 */
#include "core/Lambda.h"

#include <gtest/gtest.h>

#include <iterator>
#include <list>
#include <set>

using ostrel::utils::datatypes::PositionRanges;
using ostrel::utils::datatypes::VirtualPosition;
using ostrel::utils::helpers::Lambda;
using Range = std::pair<VirtualPosition, VirtualPosition>;

// The start moves when it is at or after the insertion point, the end only when it is strictly
// after it. Inserting 3 at (5, 4), the end of (5, 1) to (5, 4), leaves the range as it is, while
// inserting at (5, 2) moves the end to (5, 7). An end with another first part, such as (9, 0),
// stays put.
TEST(LambdaIntervalsTest, ShiftIntervalMovesStartAtOrAfterAndEndStrictlyAfter)
{
    struct Case
    {
        Range range;
        VirtualPosition at;
        Range expected;
    };
    const Case cases[] = {
        {{{5, 0}, {9, 0}}, {5, 0}, {{5, 3}, {9, 0}}},
        {{{5, 0}, {9, 0}}, {9, 0}, {{5, 0}, {9, 0}}}, // the end does not grow
        {{{5, 1}, {5, 4}}, {5, 2}, {{5, 1}, {5, 7}}},
        {{{5, 1}, {5, 4}}, {5, 4}, {{5, 1}, {5, 4}}},
        {{{5, 1}, {5, 4}}, {5, 0}, {{5, 4}, {5, 7}}},
        {{{5, 1}, {5, 4}}, {6, 0}, {{5, 1}, {5, 4}}},
        {{{5, 1}, {5, 4}}, {4, 7}, {{5, 1}, {5, 4}}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Lambda::shiftInterval(c.range, c.at, 3), c.expected)
            << c.range.first.first << "," << c.range.first.second << " at " << c.at.first << "," << c.at.second;
    }
}

TEST(LambdaIntervalsTest, ShiftIntervalsKeepsTheKeptStartAndFirstOfCollidingStarts)
{
    const PositionRanges ranges{{{2, 0}, {3, 0}}, {{5, 1}, {5, 2}}, {{5, 4}, {6, 0}}};
    const PositionRanges shifted{{{2, 0}, {3, 0}}, {{5, 3}, {5, 4}}, {{5, 6}, {6, 0}}};
    EXPECT_EQ(Lambda::shiftIntervals(ranges, {5, 0}, 2, std::nullopt), shifted);

    const PositionRanges keptOne{{{2, 0}, {3, 0}}, {{5, 1}, {5, 2}}, {{5, 6}, {6, 0}}};
    // The range that starts at the kept position stays whole: its end remains (5, 2) and does not
    // move to (5, 4).
    EXPECT_EQ(Lambda::shiftIntervals(ranges, {5, 0}, 2, VirtualPosition{5, 1}), keptOne);

    // (5, 1) kept in place while (5, 0) shifts onto it: the first one wins.
    const PositionRanges colliding{{{5, 0}, {5, 1}}, {{5, 1}, {5, 9}}};
    // The first range goes from (5, 0)-(5, 1) to (5, 1)-(5, 2) and takes the start that the kept
    // range also has. One start can hold only one range, so the one ending at (5, 9) is dropped.
    const PositionRanges afterCollision{{{5, 1}, {5, 2}}};
    EXPECT_EQ(Lambda::shiftIntervals(colliding, {5, 0}, 1, VirtualPosition{5, 1}).size(), 1u);
    EXPECT_EQ(Lambda::shiftIntervals(colliding, {5, 0}, 1, VirtualPosition{5, 1}), afterCollision);
    EXPECT_TRUE(Lambda::shiftIntervals({}, {0, 0}, 1, std::nullopt).empty());
}

TEST(LambdaIntervalsTest, ShiftSetPairs)
{
    const std::set<VirtualPosition> positions{{5, 2}};
    EXPECT_EQ(Lambda::shiftSetPairs(positions, {5, 2}, 1), (std::set<VirtualPosition>{{5, 3}}));
    EXPECT_EQ(Lambda::shiftSetPairs(positions, {5, 3}, 1), positions);
    // Positions equal to or after the insertion point move, as long as they share its first part:
    // (5, 0) becomes (5, 4) and (5, 7) becomes (5, 11), while (6, 0) is later but unaffected.
    EXPECT_EQ(Lambda::shiftSetPairs({{1, 0}, {5, 0}, {5, 7}, {6, 0}}, {5, 0}, 4),
              (std::set<VirtualPosition>{{1, 0}, {5, 4}, {5, 11}, {6, 0}}));
}

TEST(LambdaIntervalsTest, ShiftPairsKeepsTheIteratorIndex)
{
    std::list<VirtualPosition> breakpoints{{1, 0}, {5, 2}, {5, 4}};
    auto current = std::next(breakpoints.begin());
    // The list changes in place and the iterator must still denote the same index. It stands on
    // (5, 2), before the insertion point, so only (5, 4) moves.
    Lambda::shiftPairs(breakpoints, {5, 3}, 2, current);
    EXPECT_EQ(breakpoints, (std::list<VirtualPosition>{{1, 0}, {5, 2}, {5, 6}}));
    // Must be fatal, because the iterator is dereferenced below and that is undefined for the end.
    ASSERT_NE(current, breakpoints.end());
    EXPECT_EQ(std::distance(breakpoints.begin(), current), 1);
    EXPECT_EQ(*current, VirtualPosition(5, 2));

    // The shifted value is seen through the iterator; the end stays the end.
    auto last = std::prev(breakpoints.end());
    // The list carries over from the first call, so the last element goes from (5, 6) to (5, 7).
    Lambda::shiftPairs(breakpoints, {5, 0}, 1, last);
    EXPECT_EQ(*last, VirtualPosition(5, 7));
    auto end = breakpoints.end();
    Lambda::shiftPairs(breakpoints, {1, 0}, 1, end);
    EXPECT_EQ(end, breakpoints.end());
    EXPECT_EQ(breakpoints.front(), VirtualPosition(1, 1));
}

TEST(LambdaIntervalsTest, Disjoin)
{
    const PositionRanges ranges{{{1, 0}, {9, 0}}};
    EXPECT_EQ(Lambda::disjoin(ranges, {3, 0}, {5, 0}), (PositionRanges{{{1, 0}, {3, 0}}, {{5, 0}, {9, 0}}}));
    // A cut that covers the whole range removes it. A cut that touches just one edge, as two lines
    // further down, leaves a single piece and no empty one.
    EXPECT_TRUE(Lambda::disjoin(ranges, {1, 0}, {9, 0}).empty());
    // The cut starts before the range, so it is ignored as a whole; the overlapping part is not
    // trimmed off.
    EXPECT_EQ(Lambda::disjoin(ranges, {0, 0}, {5, 0}), ranges); // the range does not hold the cut
    EXPECT_EQ(Lambda::disjoin(ranges, {1, 0}, {4, 0}), (PositionRanges{{{4, 0}, {9, 0}}}));
    EXPECT_EQ(Lambda::disjoin(ranges, {4, 0}, {9, 0}), (PositionRanges{{{1, 0}, {4, 0}}}));

    // Only the range holding the cut changes.
    const PositionRanges several{{{1, 0}, {2, 0}}, {{4, 0}, {4, 6}}, {{7, 0}, {8, 0}}};
    EXPECT_EQ(Lambda::disjoin(several, {4, 2}, {4, 3}),
              (PositionRanges{{{1, 0}, {2, 0}}, {{4, 0}, {4, 2}}, {{4, 3}, {4, 6}}, {{7, 0}, {8, 0}}}));
}

TEST(LambdaIntervalsTest, DisjoinDeletionsGivesTheGaps)
{
    // The walk starts at (1, 0), gives the gap up to the deletion at (3, 0), continues from its
    // end at (4, 0) and closes with the gap up to (6, 0).
    EXPECT_EQ(Lambda::disjoinDeletions({{{3, 0}, {4, 0}}}, {1, 0}, {6, 0}),
              (PositionRanges{{{1, 0}, {3, 0}}, {{4, 0}, {6, 0}}}));
    EXPECT_EQ(Lambda::disjoinDeletions({}, {1, 0}, {6, 0}), (PositionRanges{{{1, 0}, {6, 0}}}));
    // A deletion that ends at `to` leaves no final gap.
    EXPECT_EQ(Lambda::disjoinDeletions({{{3, 0}, {6, 0}}}, {1, 0}, {6, 0}), (PositionRanges{{{1, 0}, {3, 0}}}));
    // A deletion that starts at the current position leaves an empty gap.
    EXPECT_EQ(Lambda::disjoinDeletions({{{1, 0}, {2, 0}}, {{2, 0}, {3, 0}}}, {1, 0}, {6, 0}),
              (PositionRanges{{{1, 0}, {1, 0}}, {{2, 0}, {2, 0}}, {{3, 0}, {6, 0}}}));
    // Deletions within inserted runs.
    EXPECT_EQ(Lambda::disjoinDeletions({{{2, 1}, {2, 3}}}, {2, 0}, {2, 5}),
              (PositionRanges{{{2, 0}, {2, 1}}, {{2, 3}, {2, 5}}}));
}

// The first deletion starts before (1, 0), so no gap precedes it and the walk goes on from its
// end, (2, 0). The gap up to (4, 0) follows, and the second deletion ends past (6, 0), which
// leaves no final gap.
TEST(LambdaIntervalsTest, DisjoinDeletionsNeverGivesABackwardsGap)
{
    // Deletions that reach outside [from, to) are not what callers pass;
    // still, no gap may run backwards.
    const auto gaps = Lambda::disjoinDeletions({{{0, 0}, {2, 0}}, {{4, 0}, {9, 0}}}, {1, 0}, {6, 0});
    for (const auto& [start, end] : gaps)
    {
        EXPECT_FALSE(end < start) << start.first << " -> " << end.first;
    }
    EXPECT_EQ(gaps, (PositionRanges{{{2, 0}, {4, 0}}}));
}

TEST(LambdaIntervalsTest, MergeIntervals)
{
    // Ranges that merely touch, here at (3, 0), are joined; the next check leaves a space between
    // them and both survive.
    EXPECT_EQ(Lambda::mergeIntervals({{{1, 0}, {3, 0}}}, {{{3, 0}, {5, 0}}}), (PositionRanges{{{1, 0}, {5, 0}}}));
    EXPECT_EQ(Lambda::mergeIntervals({{{1, 0}, {3, 0}}}, {{{4, 0}, {5, 0}}}),
              (PositionRanges{{{1, 0}, {3, 0}}, {{4, 0}, {5, 0}}}));
    // One range of B bridging several of A, and a shorter range on a shared start.
    EXPECT_EQ(Lambda::mergeIntervals({{{1, 0}, {2, 0}}, {{3, 0}, {4, 0}}, {{6, 0}, {8, 0}}, {{9, 0}, {9, 5}}},
                                     {{{1, 5}, {3, 2}}, {{6, 0}, {7, 0}}, {{8, 0}, {8, 1}}}),
              (PositionRanges{{{1, 0}, {4, 0}}, {{6, 0}, {8, 1}}, {{9, 0}, {9, 5}}}));
    // A range of B inside one of A, and an empty B.
    EXPECT_EQ(Lambda::mergeIntervals({{{1, 0}, {9, 0}}}, {{{2, 0}, {3, 0}}}), (PositionRanges{{{1, 0}, {9, 0}}}));
    // With nothing to merge in, the first argument comes back untouched, even though its own two
    // ranges overlap. Callers cannot use an empty second argument to tidy up a set.
    const PositionRanges unmerged{{{1, 0}, {5, 0}}, {{2, 0}, {3, 0}}};
    EXPECT_EQ(Lambda::mergeIntervals(unmerged, {}), unmerged);
    EXPECT_EQ(Lambda::mergeIntervals({}, {{{2, 0}, {3, 0}}}), (PositionRanges{{{2, 0}, {3, 0}}}));
}

// The test is not symmetric. A range of the second argument counts if it holds the start of the
// first, or if the end of the first lies strictly inside it. A range wholly inside the first holds
// neither and does not count, so swapping the roles can change the answer.
TEST(LambdaIntervalsTest, IntervalsOverlap)
{
    const Range range{{2, 0}, {4, 0}};
    EXPECT_TRUE(Lambda::intervalsOverlap(range, {{{3, 0}, {6, 0}}}));  // holds the end
    EXPECT_TRUE(Lambda::intervalsOverlap(range, {{{0, 0}, {3, 0}}}));  // holds the start
    EXPECT_TRUE(Lambda::intervalsOverlap(range, {{{1, 0}, {7, 0}}}));  // holds both
    EXPECT_TRUE(Lambda::intervalsOverlap(range, {{{2, 0}, {2, 1}}}));  // same start
    EXPECT_FALSE(Lambda::intervalsOverlap(range, {{{2, 5}, {3, 0}}})); // wholly inside
    EXPECT_FALSE(Lambda::intervalsOverlap(range, {{{3, 0}, {4, 0}}})); // inside, ending at the end
    EXPECT_FALSE(Lambda::intervalsOverlap(range, {{{4, 0}, {6, 0}}}));
    EXPECT_FALSE(Lambda::intervalsOverlap(range, {{{0, 0}, {2, 0}}}));
    EXPECT_FALSE(Lambda::intervalsOverlap(range, {}));
    // The first range ends too early and the second is wholly inside; only the third, which holds
    // the end (4, 0), makes this true, so the search must not stop at the first miss.
    EXPECT_TRUE(Lambda::intervalsOverlap(range, {{{0, 0}, {1, 0}}, {{2, 5}, {3, 0}}, {{3, 5}, {5, 0}}}));
}
