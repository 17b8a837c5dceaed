/*
 * Checks how a snapshot of deleted intervals follows an insertion. The intervals are kept twice,
 * start to end and end to start, and shift must move both maps alike while the total stays the
 * same. A position is a file offset and an index within it; only positions at the insertion's own
 * offset move.
 */
#include "core/DeletionsSnapshot.h"

#include <gtest/gtest.h>

using ostrel::utils::datatypes::DeletionsSnapshot;
using ostrel::utils::datatypes::PositionRanges;
using ostrel::utils::datatypes::VirtualPosition;

namespace
{
// Derives the reverse map so both agree from the outset. The ends must differ, or a later interval
// would overwrite an earlier one in it.
DeletionsSnapshot snapshotOf(const PositionRanges& deletions, uint64_t total)
{
    PositionRanges reverse;
    for (const auto& [start, end] : deletions)
    {
        reverse[end] = start;
    }
    return DeletionsSnapshot(total, deletions, reverse);
}
} // namespace

TEST(DeletionsSnapshotTest, ShiftMovesStartsAtOrAfterAndEndsStrictlyAfterTheInsertion)
{
    struct Case
    {
        VirtualPosition at;
        VirtualPosition start;
        VirtualPosition end;
    };
    const Case cases[] = {
        {{4, 1}, {4, 3}, {4, 5}}, // insertion at the start moves the whole interval
        {{4, 3}, {4, 1}, {4, 3}}, // insertion at the end: nothing grows
        {{4, 2}, {4, 1}, {4, 5}}, // insertion inside: only the end moves
        {{4, 0}, {4, 3}, {4, 5}},
        {{5, 0}, {4, 1}, {4, 3}}, // another file offset: untouched
        {{3, 9}, {4, 1}, {4, 3}},
    };
    for (const auto& c : cases)
    {
        // The shift changes the snapshot in place, so every case starts from a fresh one.
        DeletionsSnapshot snapshot = snapshotOf({{{4, 1}, {4, 3}}}, 2);
        snapshot.shift(c.at, 2);
        const PositionRanges expected{{c.start, c.end}};
        const PositionRanges expectedReverse{{c.end, c.start}};
        EXPECT_EQ(snapshot.deletions, expected) << c.at.first << "," << c.at.second;
        EXPECT_EQ(snapshot.reverseDeletions, expectedReverse) << c.at.first << "," << c.at.second;
        EXPECT_EQ(snapshot.total, 2u);
    }
}

TEST(DeletionsSnapshotTest, ShiftRebuildsReverseMapForSeveralIntervals)
{
    // A stale reverse entry must not survive the shift.
    DeletionsSnapshot snapshot = snapshotOf({{{1, 0}, {2, 0}}, {{7, 0}, {7, 4}}, {{7, 6}, {9, 0}}}, 9);
    // The second interval holds the insertion, so only its end moves, 4 to 7. The third starts
    // after it and moves from 6 to 9, but its end lies at offset 9 and stays.
    snapshot.shift({7, 2}, 3);
    const PositionRanges expected{{{1, 0}, {2, 0}}, {{7, 0}, {7, 7}}, {{7, 9}, {9, 0}}};
    const PositionRanges expectedReverse{{{2, 0}, {1, 0}}, {{7, 7}, {7, 0}}, {{9, 0}, {7, 9}}};
    EXPECT_EQ(snapshot.deletions, expected);
    EXPECT_EQ(snapshot.reverseDeletions, expectedReverse);
    EXPECT_EQ(snapshot.total, 9u);
}
