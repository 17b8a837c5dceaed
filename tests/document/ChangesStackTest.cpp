/*
 * Exercises the undo and redo records kept for each window, and how their positions are rewritten
 * when the document changes under them. A position is a pair of a file offset and an index among
 * the bytes inserted at that offset, and an interval runs from its first position up to, but not
 * including, its second. The ChangePOD tests call a single record directly. The ChangesStack tests
 * see records only as undoChange and redoChange hand them out, so their checks depend on the order
 * of those calls. Every test builds its own stack or records.
 */
#include "document/ChangesStack.h"

#include "core/Exceptions.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using ostrel::printer::ChangesStack;
using ostrel::utils::datatypes::ChangePOD;
using ostrel::utils::datatypes::ChangeType;
using ostrel::utils::datatypes::COLOR;
using ostrel::utils::datatypes::PositionRanges;
using ostrel::utils::datatypes::Uuid;
using ostrel::utils::datatypes::VirtualPosition;
using ostrel::utils::exception::OstrelLogicalException;

namespace
{
const Uuid stackWindow("w1");

// Empties the window's undo stack through undo, newest first, and puts the
// records back with redo so the stacks end as they were.
std::vector<ChangePOD> undoRecords(ChangesStack& stack, const Uuid& id)
{
    std::vector<ChangePOD> records;
    while (auto record = stack.undoChange(id))
    {
        records.push_back(*record);
    }
    // Redoes as many records as were undone instead of draining the redo stack. Records that
    // already waited there before the call must stay: the reload test calls this helper with two
    // of them and redoes them afterwards.
    for (std::size_t i = 0; i < records.size(); ++i)
    {
        stack.redoChange(id);
    }
    return records;
}
} // namespace

TEST(ChangesStackTest, UndoAndRedoOnEmptyOrUnseenWindowGiveNothing)
{
    ChangesStack stack;
    EXPECT_FALSE(stack.undoChange(Uuid("never-seen")).has_value());
    EXPECT_FALSE(stack.redoChange(Uuid("never-seen")).has_value());
    EXPECT_TRUE(stack.isUndoStackEmpty(Uuid("never-seen")));
    EXPECT_TRUE(stack.isRedoStackEmpty(Uuid("never-seen")));

    // Adding a record gives the window something to undo but nothing to redo.
    stack.addChange(ChangeType::REMOVE, stackWindow, {1, 0}, {2, 0}, PositionRanges{{{1, 0}, {2, 0}}});
    EXPECT_FALSE(stack.redoChange(stackWindow).has_value());
    EXPECT_FALSE(stack.isUndoStackEmpty(stackWindow));
    EXPECT_TRUE(stack.isRedoStackEmpty(stackWindow));
}

TEST(ChangesStackTest, UndoThenRedoRestoresBothStacks)
{
    ChangesStack stack;
    stack.addChange(ChangeType::INSERT, stackWindow, {1, 0}, {1, 2}, PositionRanges{{{1, 0}, {1, 2}}});
    ChangePOD::HighlightEntry entry{{{3, 0}, {4, 0}}, {7, {COLOR::RED}}};
    // The last argument decides which part of the record is filled: an entry leaves deletions
    // empty, while the ranges given above leave highlight unset.
    stack.addChange(ChangeType::HIGHLIGHT, stackWindow, {3, 0}, {4, 0}, entry);

    auto undone = stack.undoChange(stackWindow);
    ASSERT_TRUE(undone.has_value());
    EXPECT_EQ(undone->type, ChangeType::HIGHLIGHT);
    EXPECT_TRUE(undone->deletions.empty());
    ASSERT_TRUE(undone->highlight.has_value());
    EXPECT_EQ(*undone->highlight, entry);
    EXPECT_FALSE(stack.isRedoStackEmpty(stackWindow));

    auto redone = stack.redoChange(stackWindow);
    ASSERT_TRUE(redone.has_value());
    EXPECT_EQ(redone->type, ChangeType::HIGHLIGHT);
    EXPECT_TRUE(stack.isRedoStackEmpty(stackWindow));

    // Both records must be back on the undo stack in their old order, with the redone highlight on
    // top of the insertion.
    auto records = undoRecords(stack, stackWindow);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].type, ChangeType::HIGHLIGHT);
    EXPECT_EQ(records[1].type, ChangeType::INSERT);
    EXPECT_FALSE(records[1].highlight.has_value());
}

TEST(ChangesStackTest, ClearEmptiesOnlyTheNamedStackOfTheNamedWindow)
{
    ChangesStack stack;
    const Uuid other("w2");
    stack.addChange(ChangeType::REMOVE, stackWindow, {1, 0}, {2, 0}, PositionRanges{});
    stack.addChange(ChangeType::REMOVE, stackWindow, {3, 0}, {4, 0}, PositionRanges{});
    stack.addChange(ChangeType::REMOVE, other, {1, 0}, {2, 0}, PositionRanges{});
    // Moves one of the window's two records to the redo stack. Each of its stacks then holds one
    // record, so the emptiness checks below can't pass unless the clear calls worked.
    stack.undoChange(stackWindow);

    stack.clearRedoChanges(stackWindow);
    EXPECT_TRUE(stack.isRedoStackEmpty(stackWindow));
    EXPECT_FALSE(stack.isUndoStackEmpty(stackWindow));
    stack.clearUndoChanges(stackWindow);
    EXPECT_TRUE(stack.isUndoStackEmpty(stackWindow));
    EXPECT_FALSE(stack.isUndoStackEmpty(other));
}

// Bytes inserted at an offset push on only the indexes at that same offset, because offsets of the
// file itself don't change with an edit. So (5, 4) becomes (5, 7), (5, 1) lies before the
// insertion, and (6, 0) stays although it comes later in the document.
TEST(ChangePODTest, UpdatePositionsShiftsOnlyPositionsAtOrAfterTheInsertion)
{
    struct Case
    {
        VirtualPosition position;
        VirtualPosition expected;
    };
    // Insertion of 3 bytes at (5, 2).
    const std::vector<Case> cases = {
        {{5, 2}, {5, 5}}, {{5, 4}, {5, 7}}, {{5, 1}, {5, 1}}, {{6, 0}, {6, 0}}, {{4, 9}, {4, 9}}};
    for (const auto& c : cases)
    {
        // The same position is used for from, to and both ends of the highlight, so each case
        // checks all four places.
        ChangePOD record(ChangeType::REMOVE, c.position, c.position,
                         ChangePOD::HighlightEntry{{c.position, c.position}, {0, {}}});
        record.updatePositions({5, 2}, 3);
        EXPECT_EQ(record.from, c.expected);
        EXPECT_EQ(record.to, c.expected);
        EXPECT_EQ(record.highlight->first.first, c.expected);
        EXPECT_EQ(record.highlight->first.second, c.expected);
    }
}

TEST(ChangePODTest, UpdatePositionsCutsTheInsertedBytesOutOfIntervals)
{
    struct Case
    {
        PositionRanges before;
        VirtualPosition at;
        uint64_t n;
        PositionRanges after;
    };
    // New bytes must not fall into an interval recorded before they existed. In the first case the
    // interval covers indexes 1 to 3. Two bytes inserted at 2 take indexes 2 and 3, and the old
    // ones there become 4 and 5, which leaves 1 up to 2 and 4 up to 6. In the case spanning
    // offsets 3 to 9, the new bytes are (5, 0) and (5, 1), so the second half starts at (5, 2)
    // while the end on offset 9 stays.
    const std::vector<Case> cases = {
        // Insertion inside an interval of inserted bytes splits it around the new ones.
        {{{{5, 1}, {5, 4}}}, {5, 2}, 2, {{{5, 1}, {5, 2}}, {{5, 4}, {5, 6}}}},
        // Insertion at an interval's start moves it on; at its end leaves it.
        {{{{5, 1}, {5, 4}}}, {5, 1}, 2, {{{5, 3}, {5, 6}}}},
        {{{{5, 1}, {5, 4}}}, {5, 4}, 2, {{{5, 1}, {5, 4}}}},
        // An interval spanning the offset without an end on it is split too.
        {{{{3, 0}, {9, 0}}}, {5, 0}, 2, {{{3, 0}, {5, 0}}, {{5, 2}, {9, 0}}}},
        // An interval on another offset is left alone.
        {{{{6, 0}, {7, 0}}}, {5, 0}, 2, {{{6, 0}, {7, 0}}}},
    };
    for (const auto& c : cases)
    {
        ChangePOD record(ChangeType::REMOVE, {0, 0}, {0, 0}, c.before, std::nullopt);
        record.updatePositions(c.at, c.n);
        EXPECT_EQ(record.deletions, c.after);
    }
}

TEST(ChangePODTest, UpdatePositionsThatWouldWrapIsRefusedAndChangesNothing)
{
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    // Shifting from alone would work and give (5, 6), but max - 1 plus 5 wraps round to 3. Since
    // from must still read (5, 1) after the exception, no position may be written before all of
    // them are known to fit.
    ChangePOD record(ChangeType::REMOVE, {5, 1}, {5, max - 1}, std::nullopt);
    EXPECT_THROW(record.updatePositions({5, 0}, 5), OstrelLogicalException);
    EXPECT_EQ(record.from, (VirtualPosition{5, 1}));
    EXPECT_EQ(record.to, (VirtualPosition{5, max - 1}));
}

TEST(ChangePODTest, AfterSaveConvertsEveryPositionAndKeepsTheFirstIntervalPerOffset)
{
    ChangePOD record(ChangeType::REMOVE, {2, 1}, {4, 0},
                     PositionRanges{{{2, 1}, {2, 2}}, {{2, 2}, {3, 0}}, {{3, 1}, {4, 0}}},
                     ChangePOD::HighlightEntry{{{2, 1}, {4, 0}}, {3, {COLOR::BLUE}}});
    // Offset of (o, k): o * 10 + k, except that (2, 2) lands on (2, 1)'s offset.
    record.updatePositionsAfterSave([](VirtualPosition p) {
        return p == VirtualPosition{2, 2} ? uint64_t{21} : p.first * 10 + p.second;
    });
    EXPECT_EQ(record.from, (VirtualPosition{21, 0}));
    EXPECT_EQ(record.to, (VirtualPosition{40, 0}));
    // The ranges are keyed by their start. The first two intervals both start at offset 21 after
    // conversion, so the second, which would be (21, 0) to (30, 0), is dropped. The first is kept
    // even though it is now empty. The third has a start of its own and becomes (31, 0) to (40,
    // 0).
    EXPECT_EQ(record.deletions, (PositionRanges{{{21, 0}, {21, 0}}, {{31, 0}, {40, 0}}}));
    EXPECT_EQ(record.highlight->first.first, (VirtualPosition{21, 0}));
    EXPECT_EQ(record.highlight->first.second, (VirtualPosition{40, 0}));
    // The number stored beside the highlight's colours is not a position, so the conversion must
    // leave it alone.
    EXPECT_EQ(record.highlight->second.first, 3u);
}

TEST(ChangesStackTest, ValidateChangesShiftsTheUndoStackOnly)
{
    ChangesStack stack;
    stack.addChange(ChangeType::INSERT, stackWindow, {5, 2}, {5, 4}, PositionRanges{{{5, 2}, {5, 4}}});
    stack.addChange(ChangeType::INSERT, stackWindow, {5, 4}, {5, 6}, PositionRanges{{{5, 4}, {5, 6}}});
    stack.undoChange(stackWindow); // the second record waits on the redo stack
    stack.validateChanges({5, 0}, 3, stackWindow);

    // Redone after the shift, the record comes back with the start it had when it was undone. Had
    // validateChanges touched the redo stack, this would read (5, 7).
    auto redone = stack.redoChange(stackWindow);
    EXPECT_EQ(redone->from, (VirtualPosition{5, 4}));
    auto records = undoRecords(stack, stackWindow);
    ASSERT_EQ(records.size(), 2u);
    // The record that stayed on the undo stack moved by three in its ends and in its interval
    // alike: 2 to 4 became 5 to 7.
    EXPECT_EQ(records[1].from, (VirtualPosition{5, 5}));
    EXPECT_EQ(records[1].to, (VirtualPosition{5, 7}));
    EXPECT_EQ(records[1].deletions, (PositionRanges{{{5, 5}, {5, 7}}}));
}

TEST(ChangesStackTest, ValidateChangesThatWouldWrapLeavesEveryRecordAsItWas)
{
    const uint64_t max = std::numeric_limits<uint64_t>::max();
    ChangesStack stack;
    stack.addChange(ChangeType::REMOVE, stackWindow, {5, 1}, {5, max - 1}, PositionRanges{});
    // This newer record could be shifted without wrapping, but the older one below it can't.
    // Updating records one by one from the top would leave this one at (5, 6) when the exception
    // comes, so the whole stack has to be checked first.
    stack.addChange(ChangeType::REMOVE, stackWindow, {5, 1}, {5, 2}, PositionRanges{});
    EXPECT_THROW(stack.validateChanges({5, 0}, 5, stackWindow), OstrelLogicalException);
    auto records = undoRecords(stack, stackWindow);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].from, (VirtualPosition{5, 1}));
    EXPECT_EQ(records[1].to, (VirtualPosition{5, max - 1}));
}

TEST(ChangesStackTest, AppendInsertLengthensTheTopRecordAndShiftsTheOlderOnes)
{
    ChangesStack stack;
    stack.addChange(ChangeType::REMOVE, stackWindow, {7, 3}, {7, 4}, PositionRanges{{{7, 3}, {7, 4}}});
    stack.addChange(ChangeType::REMOVE, stackWindow, {7, 1}, {7, 2}, PositionRanges{});
    stack.addChange(ChangeType::INSERT, stackWindow, {7, 0}, {7, 3}, PositionRanges{{{7, 0}, {7, 3}}});

    // The two bytes go in at the end of the top insertion, (7, 3), and its end moves to (7, 5).
    // Older records count as lying under that insertion: the one starting at (7, 3) is at the
    // insertion point and shifts by two, while the one at (7, 1) lies before it and stays.
    stack.appendInsert(2, stackWindow);

    auto records = undoRecords(stack, stackWindow);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].from, (VirtualPosition{7, 0}));
    EXPECT_EQ(records[0].to, (VirtualPosition{7, 5}));
    EXPECT_EQ(records[0].deletions, (PositionRanges{{{7, 0}, {7, 5}}}));
    EXPECT_EQ(records[1].from, (VirtualPosition{7, 1}));
    EXPECT_EQ(records[2].from, (VirtualPosition{7, 5}));
    EXPECT_EQ(records[2].to, (VirtualPosition{7, 6}));
    EXPECT_EQ(records[2].deletions, (PositionRanges{{{7, 5}, {7, 6}}}));
}

TEST(ChangesStackTest, AppendInsertWithoutAnInsertionOnTopIsAnErrorAndChangesNothing)
{
    ChangesStack stack;
    // A window without records has nothing to lengthen, and the refused call must not leave a
    // record behind.
    EXPECT_THROW(stack.appendInsert(1, stackWindow), OstrelLogicalException);
    EXPECT_TRUE(stack.isUndoStackEmpty(stackWindow));

    // The INSERT type alone is not enough. The record must also carry an interval to lengthen, and
    // this one has none.
    stack.addChange(ChangeType::INSERT, stackWindow, {1, 0}, {1, 1}, PositionRanges{});
    EXPECT_THROW(stack.appendInsert(1, stackWindow), OstrelLogicalException);

    // Only the top record counts: the insertion now beneath the highlight is not searched for.
    stack.addChange(ChangeType::HIGHLIGHT, stackWindow, {1, 0}, {1, 1},
                    ChangePOD::HighlightEntry{{{1, 0}, {1, 1}}, {0, {}}});
    EXPECT_THROW(stack.appendInsert(1, stackWindow), OstrelLogicalException);

    auto records = undoRecords(stack, stackWindow);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].to, (VirtualPosition{1, 1}));
    EXPECT_EQ(records[1].to, (VirtualPosition{1, 1}));
}

TEST(ChangesStackTest, AfterReloadKeepsOnlyRecordsAtOrBeforeThePosition)
{
    ChangesStack stack;
    stack.addChange(ChangeType::REMOVE, stackWindow, {40, 0}, {100, 0}, PositionRanges{});
    stack.addChange(ChangeType::REMOVE, stackWindow, {50, 0}, {100, 1}, PositionRanges{});
    stack.addChange(ChangeType::REMOVE, stackWindow, {10, 0}, {20, 0}, PositionRanges{});
    stack.addChange(ChangeType::REMOVE, stackWindow, {101, 0}, {102, 0}, PositionRanges{});
    stack.addChange(ChangeType::REMOVE, stackWindow, {30, 0}, {31, 0}, PositionRanges{});
    stack.undoChange(stackWindow);
    stack.undoChange(stackWindow);
    stack.undoChange(stackWindow); // redo stack, top first: (10,0), (101,0), (30,0)

    // A record survives only if both its ends are at or before (100, 0), with offsets compared
    // first and indexes second. The one ending exactly there is kept, while (100, 1) is one index
    // too far even though that record starts at 50.
    stack.updatePositionsAfterFileReload(nullptr, {100, 0}, stackWindow);

    auto undoList = undoRecords(stack, stackWindow);
    ASSERT_EQ(undoList.size(), 1u);
    EXPECT_EQ(undoList[0].from, (VirtualPosition{40, 0}));
    // Filtering must not disturb the order of the redo stack: with (101, 0) taken out of the
    // middle, (10, 0) still comes before (30, 0).
    auto first = stack.redoChange(stackWindow);
    auto second = stack.redoChange(stackWindow);
    EXPECT_FALSE(stack.redoChange(stackWindow).has_value());
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->from, (VirtualPosition{10, 0}));
    EXPECT_EQ(second->from, (VirtualPosition{30, 0}));
}

TEST(ChangesStackTest, AfterSaveWithoutADocumentModelIsRefusedAndKeepsTheRecords)
{
    ChangesStack stack;
    stack.addChange(ChangeType::REMOVE, stackWindow, {4, 1}, {5, 0}, PositionRanges{});
    // New offsets can't be worked out without the model, so the call throws and leaves the record
    // with its position from before the save.
    EXPECT_THROW(stack.updatePositionsAfterSave(nullptr, stackWindow), OstrelLogicalException);
    auto records = undoRecords(stack, stackWindow);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].from, (VirtualPosition{4, 1}));
}
