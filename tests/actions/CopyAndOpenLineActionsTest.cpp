/*
 * Checks copying a line and opening a new one above or below the cursor, through the handler and
 * on real documents. Copying only reports a range, so its tests also check that the text and the
 * undo records stay as they were. Opening inserts indentation and a newline as one change, and its
 * tests follow that insertion into the text, the undo record and the breakpoints. Each test opens
 * its document first, and the table tests tear it down after every row.
 */
#include "actions/CopyLineAction.h"
#include "actions/EditLineAboveAction.h"
#include "actions/EditLineBelowAction.h"
#include "app/KeyStroke.h"
#include "core/Exceptions.h"
#include "tests/actions/ActionTestFixture.h"

#include <csignal>
#include <tuple>

namespace ostrel::test
{
namespace
{
using namespace ostrel::action;
using reader::KeyStroke;
using utils::datatypes::ChangeType;

class CopyAndOpenLineActionsTest : public ActionTest
{
protected:
    void TearDown() override
    {
        // These containers are static and keyed by window, so entries left here would outlive the
        // test and could be seen by a later one with the same key.
        KeyStroke::breakPoints.erase(window);
        KeyStroke::currentBreakPoint.erase(window);
        KeyStroke::breakPointsAdded.erase(window);
        ActionTest::TearDown();
    }

    CopyLineActionOutput copyLine(VP cursor)
    {
        return handler->handle(
            std::make_unique<CopyLineAction>(CopyLineActionInput(window, cursor, storage, orchestrator, manager)));
    }

    // 'O' when above, else 'o': (at, length, cursor).
    std::tuple<VP, uint64_t, VP> openLine(VP cursor, bool above)
    {
        if (above)
        {
            auto output = handler->handle(std::make_unique<EditLineAboveAction>(
                EditLineAboveActionInput(window, cursor, storage, orchestrator, nullptr, manager)));
            EXPECT_EQ(output.getResult(), output.cursor);
            return {output.at, output.length, output.cursor};
        }
        // Both directions give the same kind of output, which lets one table cover them.
        auto output = handler->handle(std::make_unique<EditLineBelowAction>(
            EditLineBelowActionInput(window, cursor, storage, orchestrator, nullptr, manager)));
        EXPECT_EQ(output.getResult(), output.cursor);
        return {output.at, output.length, output.cursor};
    }
};

TEST_F(CopyAndOpenLineActionsTest, CopyLineFindsTheLineWithItsNewline)
{
    const std::string longLine(2500, 'y');
    // The end is one past the newline, or the end of the file when the last line has none: "ef" at
    // 6 ends at 8. The long line starts at 2, has its newline at 2 + 2500 = 2502 and so ends at
    // 2503; from 1800 both searches have a long way to go.
    const std::tuple<const char*, std::string, uint64_t, VP, VP> cases[] = {
        {"firstLineFromItsStart", "ab\ncd\nef", 0, {0, 0}, {3, 0}},
        {"firstLineFromInside", "ab\ncd\nef", 1, {0, 0}, {3, 0}},
        {"middleLine", "ab\ncd\nef", 4, {3, 0}, {6, 0}},
        {"lastLineWithoutNewline", "ab\ncd\nef", 7, {6, 0}, {8, 0}},
        {"emptyLineIsItsNewline", "a\n\nb", 2, {2, 0}, {3, 0}},
        {"lineLongerThanAPiece", "x\n" + longLine + "\nz", 1800, {2, 0}, {2503, 0}},
    };
    for (const auto& [name, file, cursor, start, end] : cases)
    {
        SCOPED_TRACE(name);
        open(file);
        EXPECT_EQ(copyLine({cursor, 0}).getResult(), std::make_tuple(start, end, true));
        EXPECT_EQ(text(), file);
        EXPECT_TRUE(takeUndoRecords().empty());
        TearDown();
    }
}

TEST_F(CopyAndOpenLineActionsTest, CopyLineOfADocumentWithoutCharactersIsNotOk)
{
    open("");
    EXPECT_FALSE(copyLine({0, 0}).ok);
    TearDown();

    open("ab\n");
    // The file still has its three original bytes, but all are deleted, so this has to count as
    // empty just like "".
    remove({0, 0}, {3, 0});
    EXPECT_FALSE(copyLine({3, 0}).ok);
}

struct OpenLineCase
{
    const char* name;
    std::string file;
    uint64_t cursor;
    bool above;
    std::string expectedText;
    VP at;
    // Bytes inserted, the newline included: two blanks, a tab and the newline make 4.
    uint64_t length;
    // Usually on the inserted newline, at {at, length - 1}. Opening below an empty line is the
    // exception: it inserts at the empty line's own start, as opening above does, and the cursor
    // goes behind the insertion, to {2, 1} instead of {2, 0}.
    VP cursorAfter;
    // Where undo puts the cursor: the cursor, except on an empty line, where
    // the record is the store's plain one (for a first change it starts one
    // character before the insertion).
    VP undoCursor;
};

TEST_F(CopyAndOpenLineActionsTest, OpenLineInsertsTheIndentationOfTheFollowingLine)
{
    // Opening below looks at the line after the cursor's, not at the cursor's own: "    x"
    // followed by "y" gives no indentation, while "x" followed by a tabbed line gives a tab. A
    // following line of blanks alone gives none either.
    const OpenLineCase cases[] = {
        {"aboveCopiesBlanksAndTab", "x\n  \tabc\n", 5, true, "x\n  \t\n  \tabc\n", {2, 0}, 4, {2, 3}, {5, 0}},
        {"aboveFirstLine", "  ab", 3, true, "  \n  ab", {0, 0}, 3, {0, 2}, {3, 0}},
        {"belowTakesTheNextLinesIndentation", "    x\ny\n", 4, false, "    x\n\ny\n", {6, 0}, 1, {6, 0}, {4, 0}},
        {"belowBeforeATabbedLine", "x\n\ty\n", 0, false, "x\n\t\n\ty\n", {2, 0}, 2, {2, 1}, {0, 0}},
        {"belowBeforeABlankLine", "x\n   \nz", 0, false, "x\n\n   \nz", {2, 0}, 1, {2, 0}, {0, 0}},
        {"belowLastLineWithoutNewline", "a\nbc", 3, false, "a\nbc\n", {4, 0}, 1, {4, 0}, {3, 0}},
        {"aboveOnEmptyLine", "a\n\nb", 2, true, "a\n\n\nb", {2, 0}, 1, {2, 0}, {1, 0}},
        {"belowOnEmptyLine", "a\n\nb", 2, false, "a\n\n\nb", {2, 0}, 1, {2, 1}, {1, 0}},
        {"belowInAnEmptyFile", "", 0, false, "\n", {0, 0}, 1, {0, 0}, {0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        open(c.file);
        EXPECT_EQ(openLine({c.cursor, 0}, c.above), std::make_tuple(c.at, c.length, c.cursorAfter));
        EXPECT_EQ(text(), c.expectedText);
        // One undo takes the whole line away again.
        EXPECT_EQ(undo(), c.undoCursor);
        EXPECT_EQ(text(), c.file);
        TearDown();
    }
}

// The insertion record starts at the cursor; it ends on the inserted newline
// in text mode and after it in hex mode.
TEST_F(CopyAndOpenLineActionsTest, OpenLineRecordsOneInsertion)
{
    for (bool hex : {false, true})
    {
        SCOPED_TRACE(hex ? "hex" : "text");
        open("ab\n\tcd\n", {.hex = hex});
        openLine({1, 0}, false);
        const auto records = takeUndoRecords();
        ASSERT_EQ(records.size(), 1U);
        EXPECT_EQ(records[0].type, ChangeType::INSERT);
        EXPECT_EQ(records[0].from, (VP{1, 0}));
        EXPECT_EQ(records[0].to, (VP{3, hex ? 2U : 1U}));
        // In this INSERT record the field holds the inserted range. It is half-open and covers the
        // tab and the newline in both modes, although the record's end differs.
        EXPECT_EQ(records[0].deletions, (utils::datatypes::PositionRanges{{{3, 0}, {3, 2}}}));
        TearDown();
    }
}

TEST_F(CopyAndOpenLineActionsTest, OpenLineShiftsBreakpointsAtTheLineStart)
{
    open("ab\ncd\nef\n");
    KeyStroke::breakPoints[window] = {{0, 0}, {3, 0}, {4, 0}, {6, 0}};
    // The iterator has to come from the list stored under window, so it is set after that list is
    // filled.
    KeyStroke::currentBreakPoint[window] = KeyStroke::breakPoints[window].end();
    openLine({4, 0}, true); // "\n" at (3, 0)
    // Only the breakpoint at the insertion point changes: its byte 'c' now has one inserted byte
    // in front and is {3, 1}. Later ones keep their values, since positions count from original
    // offsets.
    EXPECT_EQ(KeyStroke::breakPoints[window], (std::list<VP>{{0, 0}, {3, 1}, {4, 0}, {6, 0}}));
}

// Ctrl-C while the line start is searched: nothing is inserted.
TEST_F(CopyAndOpenLineActionsTest, InterruptedScanInsertsNothing)
{
    open("abc\ndef\n");
    // It stays in force for all three calls below, and each of them has to throw.
    SignalWhileReading ctrlC;
    for (bool above : {true, false})
    {
        EXPECT_THROW(openLine({1, 0}, above), utils::exception::OstrelInterruptedException);
        EXPECT_EQ(text(), "abc\ndef\n");
        EXPECT_TRUE(takeUndoRecords().empty());
    }
    EXPECT_THROW(copyLine({1, 0}), utils::exception::OstrelInterruptedException);
}
} // namespace
} // namespace ostrel::test
