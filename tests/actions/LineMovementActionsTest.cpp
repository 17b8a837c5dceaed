#include "actions/ActionHandler.h"
#include "actions/AlignToMiddleOfScreenAction.h"
#include "actions/EditNextCharacterAction.h"
#include "actions/MoveToFileBeginAction.h"
#include "actions/MoveToFileEndAction.h"
#include "actions/MoveToLineBeginAction.h"
#include "actions/MoveToLineEndAction.h"
#include "actions/MoveToLineEndWithEditAction.h"
#include "actions/SkipEmptyCharactersAction.h"
#include "core/Exceptions.h"
#include "tests/actions/ActionTestFixture.h"

#include <csignal>

namespace ostrel::test
{
namespace
{
using namespace ostrel::action;

class LineMovementActionsTest : public ActionTest
{
protected:
    VP fileBegin()
    {
        return handler
            ->handle(std::make_unique<MoveToFileBeginAction>(MoveToFileBeginActionInput(main, orchestrator)))
            .getResult();
    }
    VP fileEnd()
    {
        return handler
            ->handle(std::make_unique<MoveToFileEndAction>(MoveToFileEndActionInput(main, orchestrator)))
            .getResult();
    }
    VP lineBegin(VP cursor)
    {
        return handler
            ->handle(std::make_unique<MoveToLineBeginAction>(
                MoveToLineBeginActionInput(window, cursor, storage, orchestrator, manager)))
            .getResult();
    }
    VP lineEnd(VP cursor)
    {
        return handler
            ->handle(std::make_unique<MoveToLineEndAction>(
                MoveToLineEndActionInput(window, cursor, storage, orchestrator, manager)))
            .getResult();
    }
    VP lineEndWithEdit(VP cursor)
    {
        return handler
            ->handle(std::make_unique<MoveToLineEndWithEditAction>(
                MoveToLineEndWithEditActionInput(window, cursor, storage, orchestrator, manager)))
            .getResult();
    }
    VP editNext(VP cursor)
    {
        return handler
            ->handle(std::make_unique<EditNextCharacterAction>(
                EditNextCharacterActionInput(window, cursor, storage, orchestrator)))
            .getResult();
    }
    VP skipEmpty(VP cursor)
    {
        placeCursor(cursor);
        return handler
            ->handle(std::make_unique<SkipEmptyCharactersAction>(
                SkipEmptyCharactersActionInput(main, orchestrator, manager)))
            .getResult();
    }
};

TEST_F(LineMovementActionsTest, FileBeginSkipsDeletedFirstBytes)
{
    open("abcdef\n");
    EXPECT_EQ(fileBegin(), (VP{0, 0}));
    remove({0, 0}, {2, 0});
    EXPECT_EQ(fileBegin(), (VP{2, 0}));
}

struct FileEndCase
{
    const char* text;
    bool hex;
    OSTREL_MODE mode;
    VP expected;
};

TEST_F(LineMovementActionsTest, FileEndByModeAndFinalLf)
{
    const FileEndCase cases[] = {
        {"abc\n", false, OSTREL_MODE::READ, {2, 0}},      // c, not the final LF
        {"abc\n", false, OSTREL_MODE::SELECTION, {3, 0}}, // the LF
        {"abc", false, OSTREL_MODE::READ, {2, 0}},
        {"abc", false, OSTREL_MODE::SELECTION, {3, 0}}, // one past c
        {"abc\n", true, OSTREL_MODE::READ, {3, 0}},     // the LF byte
        {"abc\n", true, OSTREL_MODE::SELECTION, {4, 0}},
    };
    for (const auto& c : cases)
    {
        open(c.text, {.hex = c.hex});
        ModeScope mode(c.mode);
        EXPECT_EQ(fileEnd(), c.expected) << c.text << " hex " << c.hex << " mode " << static_cast<int>(c.mode);
        TearDown();
    }
}

TEST_F(LineMovementActionsTest, LineBegin)
{
    open("abc\n\nde\n");
    EXPECT_EQ(lineBegin({2, 0}), (VP{0, 0}));
    EXPECT_EQ(lineBegin({0, 0}), (VP{0, 0}));
    EXPECT_EQ(lineBegin({4, 0}), (VP{4, 0})); // empty line stays
    EXPECT_EQ(lineBegin({3, 0}), (VP{3, 0})); // on the line's LF
    EXPECT_EQ(lineBegin({6, 0}), (VP{5, 0})); // e
}

TEST_F(LineMovementActionsTest, LineBeginAcrossAnInsertedRunAndDeletion)
{
    open("ab\ncd");
    insert({3, 0}, "XY"); // ab LF X Y c d
    remove({0, 0}, {1, 0});
    EXPECT_EQ(lineBegin({4, 0}), (VP{3, 0})); // from d to X
    EXPECT_EQ(lineBegin({1, 0}), (VP{1, 0})); // first line now starts at b
}

TEST_F(LineMovementActionsTest, LineEndByMode)
{
    open("abc\nxyz");
    EXPECT_EQ(lineEnd({0, 0}), (VP{2, 0}));
    EXPECT_EQ(lineEnd({3, 0}), (VP{3, 0})); // on a LF
    EXPECT_EQ(lineEnd({6, 0}), (VP{6, 0})); // last character stays
    EXPECT_EQ(lineEnd({4, 0}), (VP{6, 0})); // z
    {
        ModeScope mode(OSTREL_MODE::SELECTION);
        EXPECT_EQ(lineEnd({0, 0}), (VP{3, 0}));
        EXPECT_EQ(lineEnd({4, 0}), (VP{7, 0})); // one past z
    }
}

TEST_F(LineMovementActionsTest, LineEndWithEditLandsOnTheLf)
{
    open("abc\nxyz");
    EXPECT_EQ(lineEndWithEdit({0, 0}), (VP{3, 0}));
    EXPECT_EQ(lineEndWithEdit({3, 0}), (VP{3, 0}));
    EXPECT_EQ(lineEndWithEdit({4, 0}), (VP{7, 0}));
}

TEST_F(LineMovementActionsTest, EditNextCharacter)
{
    open("abc\n\xC3\xA9x");
    EXPECT_EQ(editNext({0, 0}), (VP{1, 0}));
    EXPECT_EQ(editNext({3, 0}), (VP{3, 0})); // LF in text mode
    EXPECT_EQ(editNext({4, 0}), (VP{6, 0})); // over a two-byte character
    EXPECT_EQ(editNext({6, 0}), (VP{7, 0})); // one past the last
    TearDown();

    open("abc\n", {.hex = true});
    EXPECT_EQ(editNext({3, 0}), (VP{4, 0})); // a LF byte is stepped over in hex mode
    TearDown();

    open("");
    EXPECT_EQ(editNext({0, 0}), (VP{0, 0}));
}

TEST_F(LineMovementActionsTest, SkipEmptyCharacters)
{
    open("   foo\n \t \nx  ");
    EXPECT_EQ(skipEmpty({0, 0}), (VP{3, 0}));   // f
    EXPECT_EQ(skipEmpty({4, 0}), (VP{4, 0}));   // not blank: stays
    EXPECT_EQ(skipEmpty({7, 0}), (VP{10, 0}));  // blanks ended by a LF
    EXPECT_EQ(skipEmpty({12, 0}), (VP{13, 0})); // blanks to the end: the last blank
}

TEST_F(LineMovementActionsTest, AlignToMiddleScrollsByTheCursorRow)
{
    std::string lines;
    for (int i = 0; i < 200; ++i)
    {
        lines += "line " + std::to_string(1000 + i) + "\n"; // ten bytes a line
    }
    open(lines, {.rows = 40});
    std::unique_ptr<printer::PrintingVisitorInterface> lineUp = std::make_unique<printer::LineUpVisitor>(orchestrator);
    std::unique_ptr<printer::PrintingVisitorInterface> lineDown =
        std::make_unique<printer::LineDownVisitor>(orchestrator);
    auto align = [&]() {
        return handler
            ->handle(std::make_unique<AlignToMiddleOfScreenAction>(
                AlignToMiddleOfScreenActionInput(main, orchestrator, manager, lineUp, lineDown)))
            .getResult();
    };
    const uint64_t rows = main->getWindowDimensions().first;
    const uint64_t half = rows / 2;
    ASSERT_GT(half, 5U);

    // The frame starts at the document's first character: nothing scrolls.
    placeCursor({30, 0});
    EXPECT_EQ(align(), (VP{30, 0}));
    EXPECT_EQ(main->getFramePosition().start, (VP{0, 0}));

    // Row half + 5: five lines down.
    const VP low{(half + 5) * 10, 0};
    placeCursor(low);
    ASSERT_EQ(main->getCursorPosition().first, half + 5);
    EXPECT_EQ(align(), low);
    EXPECT_EQ(main->getFramePosition().start, (VP{50, 0}));

    // On the middle row nothing moves.
    placeCursor({(5 + half) * 10, 0});
    ASSERT_EQ(main->getCursorPosition().first, half);
    align();
    EXPECT_EQ(main->getFramePosition().start, (VP{50, 0}));

    // Row 2 of a frame that starts at line 5: half - 2 lines up, bounded
    // by the document's start.
    placeCursor({70, 0});
    ASSERT_EQ(main->getCursorPosition().first, 2U);
    EXPECT_EQ(align(), (VP{70, 0}));
    EXPECT_EQ(main->getFramePosition().start, (VP{0, 0}));
}

// Ctrl-C during the line scan stops it: the exception reaches the caller.
// One typed before the scan (at an idle moment) does nothing.
TEST_F(LineMovementActionsTest, InterruptedLineScanThrows)
{
    open("abcdef\n");
    {
        SignalWhileReading ctrlC;
        EXPECT_THROW(lineEnd({0, 0}), utils::exception::OstrelInterruptedException);
    }
    std::raise(SIGINT);
    EXPECT_EQ(lineEnd({0, 0}), (VP{5, 0}));
}
} // namespace
} // namespace ostrel::test
