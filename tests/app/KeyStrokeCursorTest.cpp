// Arrow keys, half-window scrolls, the corner predicates and the frame
// rewind before a deletion, driven through the key loop on a
// pseudo-terminal where the row read at the start of a cycle matters.
#include "tests/app/KeyLoopFixture.h"

#include <gtest/gtest.h>

namespace ostrel::test
{
namespace
{
using namespace keyloop;
using KeyStrokeCursorTest = KeyLoopFixture;

TEST_F(KeyStrokeCursorTest, DownArrowScrollsOneLineOnTheLastRowAndMovesWithin)
{
    start(numberedLines(200));
    moveTo({lineStart(rows - 2).first + 3, 0});
    // One row down inside the frame, then one scroll with the cursor kept on
    // the last row, on the same column.
    run(DOWN + DOWN);
    EXPECT_EQ(lineStart(1), frameStart());
    EXPECT_EQ(VP(lineStart(rows).first + 3, 0), cursor());
    EXPECT_EQ(rows - 1, cursorRow());
}

TEST_F(KeyStrokeCursorTest, DownArrowDoesNothingOnTheLastLineOfTheDocument)
{
    start("abc\ndef\nghi\n");
    moveTo({9, 0});
    run(DOWN + DOWN);
    EXPECT_EQ(VP(9, 0), cursor());
    EXPECT_EQ(VP(0, 0), frameStart());
}

TEST_F(KeyStrokeCursorTest, UpArrowScrollsBackOnRowZeroUnlessTheFrameStartsTheDocument)
{
    start(numberedLines(200));
    run(UP);
    EXPECT_EQ(VP(0, 0), cursor());
    EXPECT_EQ(VP(0, 0), frameStart());

    moveTo({lineStart(50).first + 2, 0});
    ASSERT_EQ(0u, cursorRow());
    run(UP + UP);
    EXPECT_EQ(lineStart(48), frameStart());
    EXPECT_LE(lineStart(48), cursor());
    EXPECT_LT(cursor(), lineStart(49));
    EXPECT_EQ(0u, cursorRow());
}

TEST_F(KeyStrokeCursorTest, LeftAndRightMoveByCharacterAndScrollAtTheTopLeftCorner)
{
    start(numberedLines(200));
    // The document's first character: the cursor stays.
    run(LEFT);
    EXPECT_EQ(VP(0, 0), cursor());

    run(RIGHT + RIGHT + LEFT);
    EXPECT_EQ(VP(1, 0), cursor());

    // At (0, 0) of a later frame: one line back first; the cursor stays on
    // its character, now one row lower.
    moveTo(lineStart(50));
    run(LEFT);
    EXPECT_EQ(lineStart(49), frameStart());
    EXPECT_EQ(lineStart(50), cursor());
    EXPECT_EQ(1u, cursorRow());
    // On the second character of that top row: the same scroll, then left.
    moveTo({lineStart(49).first + 1, 0});
    ASSERT_EQ(0u, cursorRow());
    run(LEFT);
    EXPECT_EQ(lineStart(48), frameStart());
    EXPECT_EQ(lineStart(49), cursor());
    EXPECT_EQ(1u, cursorRow());
}

TEST_F(KeyStrokeCursorTest, CornerPredicates)
{
    start(numberedLines(200));
    EXPECT_TRUE(keyStroke->isCursorAtTopLeftCorner());
    EXPECT_FALSE(keyStroke->isCursorAtLowerRightCorner());
    EXPECT_FALSE(keyStroke->isLastValidPosInFrame());
    EXPECT_FALSE(keyStroke->isCursorAtLastLine());

    // The second character of the top row counts only when the frame does
    // not start at the document start.
    moveTo({1, 0});
    EXPECT_FALSE(keyStroke->isCursorAtTopLeftCorner());
    moveTo(lineStart(50));
    moveTo({lineStart(50).first + 1, 0});
    ASSERT_EQ(lineStart(50), frameStart());
    EXPECT_TRUE(keyStroke->isCursorAtTopLeftCorner());
    moveTo({lineStart(50).first + 2, 0});
    EXPECT_FALSE(keyStroke->isCursorAtTopLeftCorner());

    moveTo(lineStart(199));
    EXPECT_TRUE(keyStroke->isLastValidPosInFrame());
    EXPECT_EQ(window->getBufferFiller()->getScreenBuffer()->getFilledRows() - 1, cursorRow());
    EXPECT_TRUE(keyStroke->isCursorAtLastLine());
}

TEST_F(KeyStrokeCursorTest, EmptyDocumentKeysMoveNothing)
{
    start("");
    EXPECT_TRUE(keyStroke->isCursorAtLastLine());
    run(DOWN + UP + LEFT + RIGHT + CTRL_D + CTRL_U);
    EXPECT_EQ(VP(0, 0), cursor());
    EXPECT_EQ(VP(0, 0), frameStart());
}

TEST_F(KeyStrokeCursorTest, HalfFrameDownKeepsTheCharacterWhenShownAndStopsAtTheEnd)
{
    start(numberedLines(200));
    // Cursor in the lower half: the frame moves half a window, the cursor
    // stays on its character.
    const uint64_t row = rows - 2;
    moveTo({lineStart(row).first + 2, 0});
    run(CTRL_D);
    const VP afterOne = frameStart();
    EXPECT_LT(VP(0, 0), afterOne);
    EXPECT_EQ(VP(lineStart(row).first + 2, 0), cursor());
    EXPECT_LT(cursorRow(), row);

    // Cursor in the upper half: it goes to the first character of the new frame.
    moveTo(afterOne);
    run(CTRL_D);
    EXPECT_LT(afterOne, frameStart());
    EXPECT_EQ(frameStart(), cursor());

    // Up again; the document start already shown: ctrl+u does nothing.
    run(CTRL_U + CTRL_U + CTRL_U + CTRL_U + CTRL_U + CTRL_U);
    EXPECT_EQ(VP(0, 0), frameStart());
    moveTo({5, 0});
    run(CTRL_U);
    EXPECT_EQ(VP(5, 0), cursor());

    // The document end shown: ctrl+d does nothing in read mode.
    moveTo(lineStart(199));
    const VP endFrame = frameStart();
    run(CTRL_D);
    EXPECT_EQ(endFrame, frameStart());
    EXPECT_EQ(lineStart(199), cursor());
}

TEST_F(KeyStrokeCursorTest, HalfFrameScrollSkipsBlanksAfterTheNewCursor)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
    {
        text += " \t  x\n";
    }
    start(text);
    run(CTRL_D);
    EXPECT_LT(VP(0, 0), frameStart());
    // The frame's first line begins with blanks: the cursor is on the 'x'.
    EXPECT_EQ(VP(frameStart().first + 4, 0), cursor());
}

TEST_F(KeyStrokeCursorTest, SelectionModeHalfFramesReachTheDocumentEnds)
{
    struct Case
    {
        std::string text;
        VP expected; // after ctrl+d with the end shown
    };
    // A final newline: onto it; none: the position after the last character.
    const Case cases[] = {{"ab\ncd\n", {5, 0}}, {"ab\ncd", {5, 0}}};
    for (const auto& [text, expected] : cases)
    {
        SCOPED_TRACE(text);
        start(text);
        moveTo({1, 0});
        currentOstrelMode = OSTREL_MODE::SELECTION;
        keyStroke->selection = std::make_pair(VP(1, 0), VP(1, 0));
        keyStroke->halfFrameDown(window);
        EXPECT_EQ(expected, cursor());
        EXPECT_EQ(OSTREL_MODE::SELECTION, currentOstrelMode);
        ASSERT_TRUE(keyStroke->selection);
        EXPECT_EQ(VP(1, 0), keyStroke->selection->first);

        keyStroke->halfFrameUp(window);
        EXPECT_EQ(VP(0, 0), cursor());
        TearDown();
        SetUp();
    }
}

TEST_F(KeyStrokeCursorTest, SelectionModeHalfFrameDownInTheUpperHalfMovesTheCursorNotTheFrame)
{
    start(numberedLines(200));
    moveTo({2, 0});
    currentOstrelMode = OSTREL_MODE::SELECTION;
    keyStroke->selection = std::make_pair(VP(2, 0), VP(2, 0));
    keyStroke->halfFrameDown(window);
    EXPECT_EQ(VP(0, 0), frameStart());
    EXPECT_EQ(lineStart(rows / 2), cursor());
    ASSERT_TRUE(keyStroke->selection);
    EXPECT_EQ(VP(2, 0), keyStroke->selection->first);
}

TEST_F(KeyStrokeCursorTest, HalfFramesIgnoredOutsideTheEditingModes)
{
    start(numberedLines(200));
    currentOstrelMode = OSTREL_MODE::COMMAND;
    keyStroke->halfFrameDown(window);
    keyStroke->halfFrameUp(window);
    EXPECT_EQ(VP(0, 0), frameStart());
    EXPECT_EQ(VP(0, 0), cursor());
}

TEST_F(KeyStrokeCursorTest, FrameIsRewoundOnlyForADeletionFromItsStartOrBefore)
{
    start(numberedLines(200));
    moveTo(lineStart(100));
    const VP frame = frameStart();
    ASSERT_EQ(lineStart(100), frame);
    EXPECT_TRUE(keyStroke->shouldFrameBeRewindedBeforeDelete(frame));
    EXPECT_TRUE(keyStroke->shouldFrameBeRewindedBeforeDelete({frame.first - 1, 5}));
    EXPECT_FALSE(keyStroke->shouldFrameBeRewindedBeforeDelete({frame.first, 1}));
    EXPECT_FALSE(keyStroke->shouldFrameBeRewindedBeforeDelete({frame.first + 1, 0}));

    keyStroke->rewindFrameIfNeeded({frame.first + 3, 0}, window);
    EXPECT_EQ(frame, frameStart());

    keyStroke->rewindFrameIfNeeded(frame, window);
    EXPECT_LT(frameStart(), frame);
    EXPECT_EQ(frame, cursor());
}
} // namespace
} // namespace ostrel::test
