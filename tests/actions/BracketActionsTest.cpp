/*
 * Runs the bracket jump, highlight and remove actions on small documents and checks the positions,
 * text and undo records that result. The fixture's helpers build an action for the document opened
 * last and pass it through the handler, so a test has to call open() before them. The key picks
 * the bracket kind: a jump names the bracket to land on, while highlighting and removing name the
 * opening bracket of the pair around the cursor. The table tests open one document per row and
 * tear it down before the next.
 */
#include "actions/ActionHandler.h"
#include "actions/HighlightBetweenBracketsAction.h"
#include "actions/JumpToBracketAction.h"
#include "actions/RemoveBetweenBracketsAction.h"
#include "core/Exceptions.h"
#include "tests/actions/ActionTestFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test
{
namespace
{
using action::HighlightBetweenBracketsAction;
using action::HighlightBetweenBracketsActionInput;
using action::JumpToBracketAction;
using action::JumpToBracketActionInput;
using action::RemoveBetweenBracketsAction;
using action::RemoveBetweenBracketsActionInput;
using Range = std::pair<VP, VP>;

// The second part of a position counts bytes inserted in front of the original byte at offset.
// After an insertion there, {offset, 0} is the first inserted byte and the original byte comes
// behind the inserted ones.
VP at(uint64_t offset) { return {offset, 0}; }

class BracketActionsTest : public ActionTest
{
protected:
    std::optional<VP> jump(VP cursor, char32_t key)
    {
        return handler->handle(std::make_unique<JumpToBracketAction>(
            JumpToBracketActionInput(window, cursor, storage, orchestrator, manager, key)));
    }

    // The range is half-open: it starts behind the opening bracket and ends on the closing one, so
    // "(abc)" gives 1 to 4.
    std::optional<Range> highlight(VP cursor, char32_t key)
    {
        return handler->handle(std::make_unique<HighlightBetweenBracketsAction>(
            HighlightBetweenBracketsActionInput(window, manager, cursor, key, storage, orchestrator)));
    }

    // Gives the position of the closing bracket, also for an empty pair; nullopt means that no
    // enclosing pair was found.
    std::optional<VP> removeBetween(VP cursor, char32_t key)
    {
        return handler->handle(std::make_unique<RemoveBetweenBracketsAction>(
            RemoveBetweenBracketsActionInput(window, manager, cursor, key, storage, orchestrator)));
    }
};

struct JumpCase
{
    const char* text;
    uint64_t cursor;
    // The bracket to land on, not the one under the cursor: a jump to ')' needs the cursor on a
    // '('.
    char32_t key;
    std::optional<uint64_t> expected;
};

TEST_F(BracketActionsTest, JumpFindsTheMatchOfTheSameKindCountingNesting)
{
    // In "(a(b)c)" from 0, the '(' at 2 opens a nested pair, the ')' at 4 closes it, and so the
    // ')' at 6 is the match.
    const std::vector<JumpCase> cases = {
        {"(a(b)c)", 0, U')', 6},
        {"(a(b)c)", 6, U'(', 0},
        {"(a(b)c)", 2, U')', 4},
        {"(a(b)c)", 0, U']', std::nullopt},
        {"(a(b)c)", 0, U'(', std::nullopt},
        {"(a(b)c)", 6, U')', std::nullopt},
        {"(a(b)c)", 1, U')', std::nullopt},
        {"(ab", 0, U')', std::nullopt},
        {"ab)", 2, U'(', std::nullopt},
        {"( [ )", 0, U')', 4},
        {"{[}]", 1, U']', 3},
        // Quotes are not looked at: the quoted ) closes the (.
        {"(\")\")", 0, U')', 2},
        {"x<<a>>\n<b>", 1, U'>', 5},
        {"{\n{\n}\n}", 6, U'{', 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " cursor " + std::to_string(c.cursor));
        open(c.text);
        const auto found = jump(at(c.cursor), c.key);
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (c.expected)
        {
            EXPECT_EQ(*found, at(*c.expected));
        }
        // The framework calls TearDown again after the test body, so it has to bear being called
        // twice in a row.
        TearDown();
    }
}

// The match lies several pieces away, an inserted pair nests on the way, a
// deleted closing bracket does not count and multi-byte text is skipped.
TEST_F(BracketActionsTest, JumpAcrossPiecesOverInsertionsAndDeletions)
{
    std::string text = "(";
    for (int i = 0; i < 1500; ++i)
    {
        text += i % 100 == 0 ? "\xE2\x82\xAC" : "a";
    }
    // The 1500 characters before this bracket include 15 of three bytes, 1530 bytes in all, which
    // puts it at 1531 and the real match at 1532 + 1500 = 3032. If the deleted bracket counted,
    // the jump from 0 would stop at 1531.
    const uint64_t deletedClose = text.size();
    text += ")";
    text += std::string(1500, 'b');
    const uint64_t close = text.size();
    text += ")tail";
    open(text);
    // Edits do not move the offsets of original bytes, so close stays valid after all four of
    // them.
    remove(at(deletedClose), at(deletedClose + 1));
    insert(at(700), "(\xC3\xA9)");
    insert(at(2500), "(");
    insert({2500, 1}, ")");

    EXPECT_EQ(jump(at(0), U')'), at(close));
    EXPECT_EQ(jump(at(close), U'('), at(0));
    EXPECT_EQ(jump({2500, 0}, U')'), VP(2500, 1));
    // The é takes two bytes, which makes the inserted closing bracket byte 3 of its insertion.
    EXPECT_EQ(jump({700, 0}, U')'), VP(700, 3));
}

struct RangeCase
{
    const char* text;
    uint64_t cursor;
    char32_t key;
    std::optional<std::pair<uint64_t, uint64_t>> expected;
};

TEST_F(BracketActionsTest, HighlightGivesTheInsideOfTheInnermostEnclosingPair)
{
    // In the first row the search goes back from 10, passes the closed pair at 7 and 5, and finds
    // the '(' at 1. The cursor's own byte is not searched for an opening bracket: on the inner '('
    // at 2 of "(x(y))" the outer pair is the answer.
    const std::vector<RangeCase> cases = {
        {"f(a, (b), c)", 10, U'(', std::pair<uint64_t, uint64_t>{2, 11}},
        {"(x(y))", 2, U'(', std::pair<uint64_t, uint64_t>{1, 5}},
        {"(x(y))", 3, U'(', std::pair<uint64_t, uint64_t>{3, 4}},
        {"(abc)", 4, U'(', std::pair<uint64_t, uint64_t>{1, 4}},
        {"(abc)", 0, U'(', std::nullopt},
        {"()", 1, U'(', std::pair<uint64_t, uint64_t>{1, 1}},
        {"abc)", 3, U'(', std::nullopt},
        {"(abc", 2, U'(', std::nullopt},
        {"(a)b", 3, U'(', std::nullopt},
        {"[a(b]c)", 3, U'[', std::pair<uint64_t, uint64_t>{1, 4}},
        {"{a[b}", 3, U'{', std::pair<uint64_t, uint64_t>{1, 4}},
        {"<a>", 1, U'<', std::pair<uint64_t, uint64_t>{1, 2}},
        // Only opening brackets name a pair.
        {"(abc)", 2, U')', std::nullopt},
        {"(abc)", 2, U'x', std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.text) + " cursor " + std::to_string(c.cursor));
        open(c.text);
        const auto range = highlight(at(c.cursor), c.key);
        ASSERT_EQ(range.has_value(), c.expected.has_value());
        if (c.expected)
        {
            EXPECT_EQ(*range, Range(at(c.expected->first), at(c.expected->second)));
        }
        TearDown();
    }
}

TEST_F(BracketActionsTest, FindOpeningBracketSkipsClosedPairsAndReportsNone)
{
    open("(a(b)c");
    HighlightBetweenBracketsAction onC(
        HighlightBetweenBracketsActionInput(window, manager, at(5), U'(', storage, orchestrator));
    // Only the way back is searched, so it does not matter that the '(' at 0 is never closed.
    const auto found = onC.findOpeningBracket(U'(', U')');
    EXPECT_EQ(found.first, at(0));
    EXPECT_EQ(found.second, std::optional<char32_t>(U'('));

    RemoveBetweenBracketsAction onFirst(
        RemoveBetweenBracketsActionInput(window, manager, at(0), U'(', storage, orchestrator));
    const auto none = onFirst.findOpeningBracket(U'(', U')');
    EXPECT_FALSE(none.second.has_value());
    // The position is a filler here, so a caller has to check the second part before using the
    // first.
    EXPECT_EQ(none.first, VP(UINT64_MAX, UINT64_MAX));
}

TEST_F(BracketActionsTest, RemoveKeepsTheBracketsAndUndoReturnsToTheCursor)
{
    open("x(abc)y");
    EXPECT_EQ(removeBetween(at(3), U'('), at(5));
    EXPECT_EQ(text(), "x()y");

    auto record = changes->undoChange(window);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->type, utils::datatypes::ChangeType::REMOVE);
    // The record keeps the cursor, 3, rather than the start of the removed range, 2.
    EXPECT_EQ(record->from, at(3));
    EXPECT_EQ(record->deletions, (utils::datatypes::PositionRanges{{at(2), at(5)}}));
}

TEST_F(BracketActionsTest, RemoveOfAnEmptyPairOrWithoutAPairChangesNothing)
{
    open("a()b");
    EXPECT_EQ(removeBetween(at(2), U'('), at(2));
    EXPECT_TRUE(changes->isUndoStackEmpty(window));
    EXPECT_EQ(removeBetween(at(0), U'('), std::nullopt);
    EXPECT_EQ(text(), "a()b");
    EXPECT_TRUE(changes->isUndoStackEmpty(window));
}

TEST_F(BracketActionsTest, InterruptedScanThrowsAndRemovesNothing)
{
    open("(abc)");
    {
        SignalWhileReading ctrlC;
        EXPECT_THROW(removeBetween(at(2), U'('), utils::exception::OstrelInterruptedException);
    }
    EXPECT_EQ(text(), "(abc)");
    EXPECT_TRUE(changes->isUndoStackEmpty(window));
    // A flag left set could interrupt an action that runs later.
    EXPECT_EQ(utils::helpers::sigIntReceived.load(), 0);
}
} // namespace
} // namespace ostrel::test
