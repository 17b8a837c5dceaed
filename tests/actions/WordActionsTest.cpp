#include "actions/ActionHandler.h"
#include "actions/MoveToNextWordAction.h"
#include "actions/MoveToPreviousWordAction.h"
#include "actions/RemoveWordBackwardAction.h"
#include "actions/RemoveWordForwardAction.h"
#include "core/Exceptions.h"
#include "tests/actions/ActionTestFixture.h"

#include <csignal>

namespace ostrel::test
{
namespace
{
using namespace ostrel::action;

class WordActionsTest : public ActionTest
{
protected:
    VP nextWord(VP cursor)
    {
        return handler
            ->handle(std::make_unique<MoveToNextWordAction>(
                MoveToNextWordActionInput(window, cursor, storage, orchestrator, manager)))
            .getResult();
    }
    VP previousWord(VP cursor)
    {
        placeCursor(cursor);
        return handler
            ->handle(
                std::make_unique<MoveToPreviousWordAction>(MoveToPreviousWordActionInput(main, orchestrator, manager)))
            .getResult();
    }
    VP removeForward(VP cursor)
    {
        return handler
            ->handle(std::make_unique<RemoveWordForwardAction>(
                RemoveWordForwardActionInput(window, manager, cursor, storage, orchestrator)))
            .getResult();
    }
    VP removeBackward(VP cursor)
    {
        return handler
            ->handle(std::make_unique<RemoveWordBackwardAction>(
                RemoveWordBackwardActionInput(window, manager, cursor, storage, orchestrator)))
            .getResult();
    }
};

struct MoveCase
{
    const char* text;
    uint64_t from;
    OSTREL_MODE mode;
    VP expected;
};

TEST_F(WordActionsTest, NextWord)
{
    const MoveCase cases[] = {
        {"foo bar\n", 0, OSTREL_MODE::READ, {4, 0}},
        {"foo bar\n", 4, OSTREL_MODE::READ, {6, 0}},      // the end rule: r
        {"foo bar\n", 4, OSTREL_MODE::SELECTION, {7, 0}}, // the LF
        {"foo bar\n", 3, OSTREL_MODE::READ, {4, 0}},      // from the blank
        {"foo.bar", 0, OSTREL_MODE::READ, {3, 0}},
        {"foo.bar", 3, OSTREL_MODE::READ, {4, 0}},
        {"foo\nbar", 0, OSTREL_MODE::READ, {4, 0}},
        {"foo   ", 3, OSTREL_MODE::READ, {6, 0}},       // one past the last blank
        {"foo", 2, OSTREL_MODE::READ, {1, 0}},          // on the last character: one back
        {"foo", 2, OSTREL_MODE::SELECTION, {2, 0}},     // ... stays in selection mode
        {"\xC3\xA9xy z", 0, OSTREL_MODE::READ, {2, 0}}, // multi-byte: next one-byte non-blank
    };
    for (const auto& c : cases)
    {
        open(c.text);
        ModeScope mode(c.mode);
        EXPECT_EQ(nextWord({c.from, 0}), c.expected) << c.text << " from " << c.from;
        TearDown();
    }
}

TEST_F(WordActionsTest, PreviousWord)
{
    open("foo bar\nfoo.bar\n\n");
    EXPECT_EQ(previousWord({6, 0}), (VP{3, 0}));   // r: the blank
    EXPECT_EQ(previousWord({3, 0}), (VP{2, 0}));   // blank: the second o
    EXPECT_EQ(previousWord({2, 0}), (VP{0, 0}));   // no separator before: F
    EXPECT_EQ(previousWord({11, 0}), (VP{10, 0})); // full stop: the second o
    EXPECT_EQ(previousWord({7, 0}), (VP{6, 0}));   // the LF ending foo bar: r
    EXPECT_EQ(previousWord({16, 0}), (VP{14, 0})); // LF of an empty line: r on an earlier line
}

struct RemoveCase
{
    const char* text;
    uint64_t from;
    const char* after;
    VP expected;
};

TEST_F(WordActionsTest, RemoveWordForward)
{
    const RemoveCase cases[] = {
        {"foo bar\n", 0, "bar\n", {4, 0}},
        {"foo bar\n", 3, "foobar\n", {4, 0}},
        {"foo bar\n", 5, "foo b\n", {7, 0}},
        {"(( foo", 0, "foo", {3, 0}},
        {"(\n", 0, "\n", {1, 0}},
        {"foo\nbar", 3, "foo\nbar", {3, 0}}, // a LF is never removed
    };
    for (const auto& c : cases)
    {
        open(c.text);
        EXPECT_EQ(removeForward({c.from, 0}), c.expected) << c.text << " from " << c.from;
        EXPECT_EQ(text(), c.after) << c.text << " from " << c.from;
        EXPECT_EQ(takeUndoRecords().size(), std::string(c.text) == c.after ? 0U : 1U) << c.text;
        TearDown();
    }
}

TEST_F(WordActionsTest, RemoveWordForwardNoOps)
{
    open("a\nb", {.hex = true});
    EXPECT_EQ(removeForward({1, 0}), (VP{1, 0})); // a LF in hex mode too
    EXPECT_EQ(text(), "a\nb");
    TearDown();
    open("");
    EXPECT_EQ(removeForward({0, 0}), (VP{0, 0}));
    EXPECT_EQ(takeUndoRecords().size(), 0U);
}

// Removals leave positions as they are: the cursor keeps its character.
TEST_F(WordActionsTest, RemoveWordBackward)
{
    const RemoveCase cases[] = {
        {"foo bar\n", 7, "foo \n", {7, 0}},
        {"foo   \n", 6, "foo\n", {6, 0}},
        {"foo\nbar", 4, "foobar", {4, 0}}, // joins the lines
        {"a ((x", 4, "ax", {4, 0}},
        {"foo bar", 0, "foo bar", {0, 0}}, // at the first character
    };
    for (const auto& c : cases)
    {
        open(c.text);
        EXPECT_EQ(removeBackward({c.from, 0}), c.expected) << c.text << " from " << c.from;
        EXPECT_EQ(text(), c.after) << c.text << " from " << c.from;
        EXPECT_EQ(takeUndoRecords().size(), std::string(c.text) == c.after ? 0U : 1U) << c.text;
        TearDown();
    }
}

// Appending in write mode: the cursor stands past the last character and
// ends past what is left.
TEST_F(WordActionsTest, RemoveWordBackwardPastTheEndInWriteMode)
{
    open("foo\nbar");
    ModeScope mode(OSTREL_MODE::WRITE);
    const VP landing = removeBackward({7, 0});
    EXPECT_EQ(text(), "foo\n");
    EXPECT_EQ(landing, (VP{7, 0}));
    EXPECT_GT(landing, orchestrator->getLastValidPosition(window, storage));
}

// Ctrl-C during the scan stops it before anything is removed.
TEST_F(WordActionsTest, InterruptedRemovalLeavesTheDocument)
{
    open("foo bar baz\n");
    SignalWhileReading ctrlC;
    EXPECT_THROW(removeForward({0, 0}), utils::exception::OstrelInterruptedException);
    EXPECT_THROW(removeBackward({10, 0}), utils::exception::OstrelInterruptedException);
    EXPECT_EQ(text(), "foo bar baz\n");
    EXPECT_EQ(takeUndoRecords().size(), 0U);
}
} // namespace
} // namespace ostrel::test
