// The movement commands of read and selection mode driven through the key
// loop: where each leaves the cursor, that the frame follows, what they
// record for '.', and the two-key 'z' 'z'.
#include "tests/app/KeyLoopFixture.h"

#include <gtest/gtest.h>

namespace ostrel::test
{
namespace
{
using namespace keyloop;
using KeyStrokeMovementTest = KeyLoopFixture;

TEST_F(KeyStrokeMovementTest, FileBeginAndEndMoveTheFrameAndRecordTheCommand)
{
    start(numberedLines(200));
    run("G");
    // Read mode: the character before the final newline.
    EXPECT_EQ(VP(lineStart(199).first + 7, 0), cursor());
    EXPECT_TRUE(window->getBufferFiller()->getFramePositions().isInsideFrame(cursor()));
    EXPECT_LT(VP(0, 0), frameStart());
    EXPECT_EQ(Command::MOVE_TO_FILE_END, KeyStroke::lastCommand.at(id));

    run("g");
    EXPECT_EQ(VP(0, 0), cursor());
    EXPECT_EQ(VP(0, 0), frameStart());
    EXPECT_EQ(Command::MOVE_TO_FILE_BEGIN, KeyStroke::lastCommand.at(id));
}

TEST_F(KeyStrokeMovementTest, LineAndWordMovesFromTheCursor)
{
    // Offsets: "alpha beta,gamma\n" 0..16, "\n" 17, "  delta\n" 18..25.
    start("alpha beta,gamma\n\n  delta\n");
    struct Case
    {
        VP from;
        std::string key;
        VP to;
    };
    const Case cases[] = {
        {{7, 0}, "$", {15, 0}},
        {{7, 0}, "0", {0, 0}},
        {{0, 0}, "0", {0, 0}},
        {{17, 0}, "$", {17, 0}}, // an empty line
        {{17, 0}, "0", {17, 0}}, // an empty line
        {{23, 0}, "0", {18, 0}},
        {{0, 0}, "w", {6, 0}},
        // The nearest character before the cursor in another class.
        {{8, 0}, "b", {5, 0}},
    };
    for (const auto& [from, key, to] : cases)
    {
        SCOPED_TRACE(key + " from " + std::to_string(from.first));
        moveTo(from);
        currentOstrelMode = OSTREL_MODE::READ;
        KeyStroke::lastCommand[id] = Command::NONE;
        const auto move = key == "$"   ? &KeyStroke::moveToLineEnd
                          : key == "0" ? &KeyStroke::moveToLineBegin
                          : key == "w" ? &KeyStroke::moveToNextWord
                                       : &KeyStroke::moveToPreviousWord;
        ((*keyStroke).*move)(window);
        EXPECT_EQ(to, cursor());
        // The caller records the command, not the move itself ('.' repeats
        // through it without recording).
        EXPECT_EQ(Command::NONE, KeyStroke::lastCommand.at(id));
    }
    // Through the key loop the key records its command.
    moveTo({0, 0});
    run("w");
    EXPECT_EQ(VP(6, 0), cursor());
    EXPECT_EQ(Command::MOVE_TO_NEXT_WORD, KeyStroke::lastCommand.at(id));
    run("$");
    EXPECT_EQ(VP(15, 0), cursor());
    EXPECT_EQ(Command::MOVE_TO_LINE_END, KeyStroke::lastCommand.at(id));
}

TEST_F(KeyStrokeMovementTest, BracketJumpsOnlyToThePartnerOfTheBracketUnderTheCursor)
{
    // Offsets: f0 (1 a2 [3 b4 (5 c6 )7 ]8 )9
    start("f(a[b(c)])\n");
    struct Case
    {
        VP from;
        std::string key;
        VP to;
    };
    const Case cases[] = {
        {{1, 0}, ")", {9, 0}}, // nesting respected
        {{9, 0}, "(", {1, 0}},
        {{3, 0}, "]", {8, 0}},
        {{1, 0}, "]", {1, 0}}, // not the partner
        {{1, 0}, "(", {1, 0}}, // the same bracket
        {{2, 0}, ")", {2, 0}}, // not on a bracket
    };
    for (const auto& [from, key, to] : cases)
    {
        SCOPED_TRACE(key + " from " + std::to_string(from.first));
        moveTo(from);
        run(key);
        EXPECT_EQ(to, cursor());
        // Jumps record nothing.
        EXPECT_EQ(Command::NONE, KeyStroke::lastCommand.at(id));
    }
}

TEST_F(KeyStrokeMovementTest, ZzCentresTheCursorLineAndAnyOtherSecondKeyDoesNothing)
{
    start(numberedLines(200));
    const VP target{lineStart(100).first + 3, 0};
    moveTo(target);
    ASSERT_EQ(0u, cursorRow());
    run("zq");
    EXPECT_EQ(target, cursor());
    EXPECT_EQ(0u, cursorRow());
    EXPECT_EQ(utils::datatypes::SecondKeyKind::NONE, keyStroke->secondKey.first);

    run("zz");
    EXPECT_EQ(target, cursor());
    EXPECT_EQ(rows / 2, cursorRow());
    EXPECT_EQ(utils::datatypes::SecondKeyKind::Z_KEY, keyStroke->secondKey.first);
    EXPECT_EQ(Command::NONE, KeyStroke::lastCommand.at(id));

    // In the upper half of a frame that starts the document: nothing scrolls.
    moveTo({2, 0});
    run("zz");
    EXPECT_EQ(VP(0, 0), frameStart());
    EXPECT_EQ(VP(2, 0), cursor());
}

TEST_F(KeyStrokeMovementTest, SelectionModeMovesStretchTheSelection)
{
    start("ab\ncd\n");
    moveTo({1, 0});
    currentOstrelMode = OSTREL_MODE::SELECTION;
    keyStroke->selection = std::make_pair(VP(1, 0), VP(1, 0));
    keyStroke->moveToFileEnd(window);
    // Selection mode: onto the final newline.
    EXPECT_EQ(VP(5, 0), cursor());
    ASSERT_TRUE(keyStroke->selection);
    EXPECT_EQ(VP(1, 0), keyStroke->selection->first);
    EXPECT_EQ(OSTREL_MODE::SELECTION, currentOstrelMode);

    // On a newline '0' stays; on a character it goes to the line start.
    keyStroke->moveToLineBegin(window);
    EXPECT_EQ(VP(5, 0), cursor());
    moveTo({4, 0});
    keyStroke->moveToLineBegin(window);
    EXPECT_EQ(VP(3, 0), cursor());
    // A scan may leave the working mode behind for the loop to end.
    currentOstrelMode = OSTREL_MODE::SELECTION;
    keyStroke->moveToFileBegin(window);
    EXPECT_EQ(VP(0, 0), cursor());
    EXPECT_EQ(OSTREL_MODE::SELECTION, currentOstrelMode);
}
} // namespace
} // namespace ostrel::test
