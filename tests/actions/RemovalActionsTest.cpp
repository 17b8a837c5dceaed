/*
 * Runs each removal on small documents and compares the text left, the cursor returned and the
 * undo record with values worked out by hand. Positions are pairs: a byte offset in the unedited
 * file, then an offset into text inserted there. Removed bytes keep their offsets, so a cursor
 * after a removal is still counted in the file as it was. The tests open a document, call run()
 * with a kind and a cursor, and read the result back; one that needs another document calls
 * TearDown() before it opens again. The last group covers the action that takes a search as input,
 * and its stepping over the edited document.
 */
#include "actions/RemoveAllAction.h"
#include "actions/RemoveBetweenWhiteCharactersAction.h"
#include "actions/RemoveCharacterUnderCursorAction.h"
#include "actions/RemoveLineAction.h"
#include "actions/RemoveUntilFileBeginAction.h"
#include "actions/RemoveUntilFileEndAction.h"
#include "actions/RemoveUntilLineEndAction.h"
#include "core/Exceptions.h"
#include "document/InMemoryStorageFactory.h"
#include "tests/actions/ActionTestFixture.h"

#include <csignal>
#include <list>
#include <set>

namespace ostrel::test
{
namespace
{
using namespace ostrel::action;
using utils::datatypes::ChangeType;

// Names an action as data, so that tables and loops can pass it to run(). The comments give the
// keys.
enum class Removal
{
    CHARACTER,      // x
    LINES,          // dd, d followed by a digit
    TO_FILE_BEGIN,  // dg
    TO_FILE_END,    // dG
    TO_LINE_END,    // D
    BETWEEN_BLANKS, // ds
};

// Leaves opening to each test, since the content and the hex flag differ from case to case.
class RemovalActionsTest : public ActionTest
{
protected:
    // Builds a new action on the document open at the time, passes it through the handler and
    // returns the cursor it answers. Only LINES reads lineCount.
    VP run(Removal kind, VP cursor, uint64_t lineCount = 1)
    {
        // There is no default label, so a compiler that checks switches over enums can point out a
        // Removal added without a case.
        switch (kind)
        {
        case Removal::CHARACTER:
            return handler
                ->handle(std::make_unique<RemoveCharacterUnderCursorAction>(
                    RemoveCharacterUnderCursorActionInput(window, cursor, storage, orchestrator, manager)))
                .getResult();
        case Removal::LINES:
            return handler
                ->handle(std::make_unique<RemoveLineAction>(
                    RemoveLineActionInput(window, manager, cursor, lineCount, storage, orchestrator)))
                .getResult();
        case Removal::TO_FILE_BEGIN:
            return handler
                ->handle(std::make_unique<RemoveUntilFileBeginAction>(
                    RemoveUntilFileBeginActionInput(window, manager, cursor, storage, orchestrator)))
                .getResult();
        case Removal::TO_FILE_END:
            return handler
                ->handle(std::make_unique<RemoveUntilFileEndAction>(
                    RemoveUntilFileEndActionInput(window, manager, cursor, storage, orchestrator)))
                .getResult();
        case Removal::TO_LINE_END:
            return handler
                ->handle(std::make_unique<RemoveUntilLineEndAction>(
                    RemoveUntilLineEndActionInput(window, manager, cursor, storage, orchestrator)))
                .getResult();
        case Removal::BETWEEN_BLANKS:
            return handler
                ->handle(std::make_unique<RemoveBetweenWhiteCharactersAction>(
                    RemoveBetweenWhiteCharactersActionInput(window, manager, cursor, storage, orchestrator)))
                .getResult();
        }
        // Reached only by a value outside the enum; every listed kind returns above.
        return {0, 0};
    }
};

// One row of the table: a document, a removal on it and the state expected afterwards.
struct RemovalCase
{
    const char* name;
    Removal kind;
    std::string file;
    uint64_t cursor; // a byte offset of the unedited file
    // Matters to LINES only; the other rows carry 1.
    uint64_t lineCount;
    bool hex;
    std::string expectedText;
    // Counted in the unedited file: taking b out of "abc\n" at 1 leaves the cursor on c, which is
    // still {2, 0}.
    VP expectedCursor;
    // Where the undo record starts; none when nothing may be recorded.
    std::optional<VP> undoFrom;
};

std::vector<RemovalCase> removalCases()
{
    // Lines start at 0, 2 and 4. Three lines asked for from 2 find only two, so bytes 2 to 5 go
    // and the cursor falls back to the newline at 1.
    const std::string abc = "a\nb\nc\n";
    // The undo record starts at the cursor even when the range began before it: dd from 1 in
    // "ab\ncd\n" removes bytes 0 to 2 but records {1, 0}. Only dg differs and records {0, 0}. On
    // an empty line the count has no effect: a count of 3 at 2 in "a\n\nb\n" takes just that
    // newline.
    return {
        {"xMiddleKeepsTheCell", Removal::CHARACTER, "abc\n", 1, 1, false, "ac\n", {2, 0}, VP{1, 0}},
        {"xOnLastCharacterStepsLeft", Removal::CHARACTER, "abc", 2, 1, false, "ab", {1, 0}, VP{2, 0}},
        {"xBeforeNewlineLandsOnIt", Removal::CHARACTER, "ab\n", 1, 1, false, "a\n", {2, 0}, VP{1, 0}},
        {"xRemovesAllBytesOfACharacter", Removal::CHARACTER, "\xC3\xA9!", 0, 1, false, "!", {2, 0}, VP{0, 0}},
        {"xKeepsNewlineInText", Removal::CHARACTER, "a\nb", 1, 1, false, "a\nb", {1, 0}, std::nullopt},
        {"xRemovesNewlineInHex", Removal::CHARACTER, "a\nb", 1, 1, true, "ab", {2, 0}, VP{1, 0}},
        {"ddMiddleLine", Removal::LINES, abc, 2, 1, false, "a\nc\n", {4, 0}, VP{2, 0}},
        {"dddigitStopsAtTheEnd", Removal::LINES, abc, 2, 3, false, "a\n", {1, 0}, VP{2, 0}},
        {"ddFirstLineFromItsStart", Removal::LINES, "ab\ncd\n", 0, 1, false, "cd\n", {3, 0}, VP{0, 0}},
        {"ddFirstLineFromInside", Removal::LINES, "ab\ncd\n", 1, 1, false, "cd\n", {3, 0}, VP{1, 0}},
        {"ddLastLineWithoutNewline", Removal::LINES, "a\nbc", 3, 1, false, "a\n", {1, 0}, VP{3, 0}},
        {"ddEmptyLineRemovesItsNewline", Removal::LINES, "a\n\nb\n", 2, 1, false, "a\nb\n", {3, 0}, VP{2, 0}},
        {"d3EmptyLineRemovesItsNewline", Removal::LINES, "a\n\nb\n", 2, 3, false, "a\nb\n", {3, 0}, VP{2, 0}},
        {"ddEmptyLineInHex", Removal::LINES, "a\n\nb\n", 2, 2, true, "a\nb\n", {3, 0}, VP{2, 0}},
        {"dgOnFirstCharacterKeepsAll",
         Removal::TO_FILE_BEGIN,
         "abc\ndef",
         0,
         1,
         false,
         "abc\ndef",
         {0, 0},
         std::nullopt},
        {"dgKeepsCursorCharacter", Removal::TO_FILE_BEGIN, "abc\ndef", 5, 1, false, "ef", {5, 0}, VP{0, 0}},
        {"dGStepsBackOffTheNewline", Removal::TO_FILE_END, "a\nb\nc", 2, 1, false, "a\n", {0, 0}, VP{2, 0}},
        {"dGMiddleOfLine", Removal::TO_FILE_END, "abc", 1, 1, false, "a", {0, 0}, VP{1, 0}},
        {"DKeepsTheNewline", Removal::TO_LINE_END, "abc\n", 1, 1, false, "a\n", {3, 0}, VP{1, 0}},
        {"DOnNewlineDoesNothing", Removal::TO_LINE_END, "abc\n", 3, 1, false, "abc\n", {3, 0}, std::nullopt},
        {"DOnNewlineDoesNothingInHex", Removal::TO_LINE_END, "abc\n", 3, 1, true, "abc\n", {3, 0}, std::nullopt},
        {"DLastLineToTheEnd", Removal::TO_LINE_END, "x\nabc", 3, 1, false, "x\na", {2, 0}, VP{3, 0}},
        {"dsLastWordLandsOnTheBlank", Removal::BETWEEN_BLANKS, "foo bar", 5, 1, false, "foo ", {3, 0}, VP{5, 0}},
        {"dsOnBlankDoesNothing", Removal::BETWEEN_BLANKS, "foo bar", 3, 1, false, "foo bar", {3, 0}, std::nullopt},
        {"dsBoundedByTabAndNewline", Removal::BETWEEN_BLANKS, "a\tb-c\nd", 3, 1, false, "a\t\nd", {5, 0}, VP{3, 0}},
        {"dsFirstWord", Removal::BETWEEN_BLANKS, "foo bar", 1, 1, false, " bar", {3, 0}, VP{1, 0}},
    };
}

// Each removal on a small unedited file: the text left, the cursor returned
// and the one undo record (or none) with its start.
TEST_F(RemovalActionsTest, RemovesItsRangeAndReturnsTheCursor)
{
    for (const auto& c : removalCases())
    {
        // Puts the row's name into a failure message, as all rows share the same checks.
        SCOPED_TRACE(c.name);
        open(c.file, {.hex = c.hex});
        EXPECT_EQ(run(c.kind, {c.cursor, 0}, c.lineCount), c.expectedCursor);
        EXPECT_EQ(text(), c.expectedText);
        const auto records = takeUndoRecords();
        if (c.undoFrom)
        {
            // ASSERT rather than EXPECT: records[0] below must not be read when there is no
            // record.
            ASSERT_EQ(records.size(), 1U);
            EXPECT_EQ(records[0].type, ChangeType::REMOVE);
            EXPECT_EQ(records[0].from, *c.undoFrom);
        }
        else
        {
            EXPECT_TRUE(records.empty());
        }
        // Ends this row's document so that the next row opens its own. The framework calls
        // TearDown() once more after the test, so it has to bear being called twice.
        TearDown();
    }
}

// Undo puts back exactly what was removed.
TEST_F(RemovalActionsTest, UndoRestoresTheDocumentAndPutsTheCursorOnTheRecordStart)
{
    open("one two\nthree\nfour\n");
    const std::string original = text();
    const std::pair<Removal, VP> removals[] = {
        {Removal::LINES, {9, 0}},       {Removal::CHARACTER, {2, 0}},   {Removal::TO_FILE_BEGIN, {5, 0}},
        {Removal::TO_FILE_END, {9, 0}}, {Removal::TO_LINE_END, {4, 0}}, {Removal::BETWEEN_BLANKS, {10, 0}},
    };
    // Each removal is undone before the next one, so all six start from the same text without
    // opening it again.
    for (const auto& [kind, cursor] : removals)
    {
        run(kind, cursor);
        // Without this a removal that did nothing would pass the comparison after the undo.
        EXPECT_NE(text(), original);
        const VP back = undo();
        EXPECT_EQ(text(), original);
        // dg removes from the start of the file, so its record starts there and not at the cursor.
        EXPECT_EQ(back, kind == Removal::TO_FILE_BEGIN ? VP(0, 0) : cursor);
    }
}

// Typed text counts like the file's own: a line that lives in an inserted
// run and one that crosses into the file, and deletions in between.
TEST_F(RemovalActionsTest, WorksOverInsertedRunsAndDeletions)
{
    open("a\nc\nxyz\n");
    insert({2, 0}, "b\n"); // a b c xyz: b at (2,0), its newline (2,1), c (2,2)
    // The removed line lies wholly in the inserted run. The file's c comes after the run's two
    // bytes, so it is at {2, 2} and the cursor lands there.
    EXPECT_EQ(run(Removal::LINES, {2, 0}), (VP{2, 2}));
    EXPECT_EQ(text(), "a\nc\nxyz\n");

    remove({5, 0}, {6, 0}); // y
    EXPECT_EQ(text(), "a\nc\nxz\n");
    // From z at 6 the word reaches back over the deleted y to x at 4, so both letters go and the
    // cursor lands on the newline at 7.
    EXPECT_EQ(run(Removal::BETWEEN_BLANKS, {6, 0}), (VP{7, 0}));
    EXPECT_EQ(text(), "a\nc\n\n");
}

// Lines and words longer than one piece of the scans.
TEST_F(RemovalActionsTest, RangesSpanSeveralPieces)
{
    const std::string longLine(3000, 'y');
    open("x\n" + longLine + "\nz\n");
    // The line fills bytes 2 to 3001 and its newline is 3002, so z is at 3003. The cursor in the
    // middle makes the scan go far both ways.
    EXPECT_EQ(run(Removal::LINES, {1500, 0}), (VP{2 + 3001, 0}));
    EXPECT_EQ(text(), "x\nz\n");
    TearDown();

    open("x " + longLine + " z");
    // Both blanks around the word stay, which leaves two in a row.
    run(Removal::BETWEEN_BLANKS, {2500, 0});
    EXPECT_EQ(text(), "x  z");
}

// With no character at all every removal answers the cursor and records
// nothing: an empty file, and a document whose every byte is deleted.
TEST_F(RemovalActionsTest, EmptyDocumentsAreLeftAlone)
{
    const Removal kinds[] = {Removal::CHARACTER,   Removal::LINES,       Removal::TO_FILE_BEGIN,
                             Removal::TO_FILE_END, Removal::TO_LINE_END, Removal::BETWEEN_BLANKS};
    open("");
    for (Removal kind : kinds)
    {
        EXPECT_EQ(run(kind, {0, 0}), (VP{0, 0}));
    }
    EXPECT_TRUE(takeUndoRecords().empty());
    TearDown();

    open("ab\n");
    remove({0, 0}, {3, 0});
    // Drops what the setup removal may have recorded, so that the check after the loop sees only
    // the runs.
    takeUndoRecords();
    for (Removal kind : kinds)
    {
        // {3, 0} is the end of the file, behind the last deleted byte.
        EXPECT_EQ(run(kind, {3, 0}), (VP{3, 0}));
    }
    EXPECT_TRUE(takeUndoRecords().empty());
    EXPECT_EQ(text(), "");
}

// Ctrl-C during the scan of a removal: the exception reaches the caller and
// nothing is removed or recorded.
TEST_F(RemovalActionsTest, InterruptedScanChangesNothing)
{
    open("abc def\nghi\n");
    for (Removal kind : {Removal::LINES, Removal::TO_LINE_END, Removal::BETWEEN_BLANKS})
    {
        // Made inside the loop, so each kind meets its own signal.
        SignalWhileReading ctrlC;
        EXPECT_THROW(run(kind, {1, 0}), utils::exception::OstrelInterruptedException);
        EXPECT_EQ(text(), "abc def\nghi\n");
        EXPECT_TRUE(takeUndoRecords().empty());
    }
}

// Holds what the search input needs besides the document; the members outlive the action a test
// makes from them.
class RemoveAllActionTest : public ActionTest
{
protected:
    // Wraps a search for "b" from the start of the document in the input of the removal.
    std::unique_ptr<RemoveAllAction> makeAction()
    {
        SearchSubstringActionInput search(
            window, U"b", factory, std::make_shared<utils::storage::InMemoryStorageFactory>(), orchestrator,
            main->getBufferFiller(), manager, visitor, halfFrameUp, bottomBar, mode, utils::Direction::DOWN, {0, 0},
            breakPoints, currentBreakPoint, breakPointsAdded, false);
        return std::make_unique<RemoveAllAction>(
            RemoveAllActionInput(search, window, manager, {0, 0}, storage, orchestrator, 1));
    }

    std::unique_ptr<printer::PrintingVisitorInterface> halfFrameUp;
    std::unique_ptr<windows::SubWindowInterface> bottomBar;
    utils::datatypes::OSTREL_MODE mode = utils::datatypes::OSTREL_MODE::READ;
    std::list<VP> breakPoints;
    // Has to stay below breakPoints: members are initialised in the order of their declaration.
    std::list<VP>::iterator currentBreakPoint = breakPoints.end();
    std::set<VP> breakPointsAdded;
};

// The text holds two matches for "b", so the unchanged text is not due to a search without hits.
TEST_F(RemoveAllActionTest, ShowsWorkingAndRemovesNothing)
{
    open("abc\nb\n", {.bars = true});
    EXPECT_TRUE(handler->handle(makeAction()).empty());
    EXPECT_EQ(bottomBarText(10), L"Working...");
    EXPECT_EQ(text(), "abc\nb\n");
    EXPECT_TRUE(takeUndoRecords().empty());
}

// Opened without the bars option, unlike the test above.
TEST_F(RemoveAllActionTest, WithoutBottomBarItThrows)
{
    open("abc\n");
    EXPECT_THROW(handler->handle(makeAction()), std::bad_optional_access);
}

// Walking forward over the merged document: deletions are jumped without
// counting, an inserted run counts byte by byte, a file byte counts one.
TEST_F(RemoveAllActionTest, ShiftedPositionWalksTheMergedDocument)
{
    open("abcdef");
    insert({2, 0}, "XYZ");  // a b X Y Z c d e f
    remove({4, 0}, {5, 0}); // e deleted
    auto action = makeAction();
    // From Y at {2, 1} five steps pass Y, Z, c, d and f, and end at {6, 0}, the end of the file. A
    // walk that stops right before a deletion stays on it: d plus 1 is {4, 0}, the deleted e. The
    // jump comes only with a further step, so d plus 2 passes f as well and gives {6, 0}.
    const std::tuple<VP, uint64_t, VP> cases[] = {
        {{0, 0}, 0, {0, 0}}, {{0, 0}, 2, {2, 0}}, {{2, 0}, 2, {2, 2}}, {{2, 1}, 5, {6, 0}},
        {{2, 0}, 3, {2, 3}}, {{4, 0}, 1, {6, 0}}, {{3, 0}, 1, {4, 0}}, {{3, 0}, 2, {6, 0}},
    };
    for (const auto& [from, n, expected] : cases)
    {
        EXPECT_EQ(action->getShiftedPos(from, n), expected) << from.first << "," << from.second << " + " << n;
    }
}
} // namespace
} // namespace ostrel::test
