#include "actions/ActionHandler.h"
#include "actions/GotoLineAction.h"
#include "actions/MoveToByteAction.h"
#include "tests/actions/ActionTestFixture.h"

#include <optional>

namespace ostrel::test
{
namespace
{
using namespace ostrel::action;

class JumpActionsTest : public ActionTest
{
protected:
    // (position, found) of ':N'.
    std::pair<VP, bool> gotoLine(uint64_t line)
    {
        const GotoLineActionOutput output = handler->handle(std::make_unique<GotoLineAction>(
            GotoLineActionInput(line, nullptr, window, storage, orchestrator, manager, visitor)));
        return {output.position, output.found};
    }
    VP jump(uint64_t offset)
    {
        return handler
            ->handle(std::make_unique<MoveToByteAction>(MoveToByteActionInput(offset, window, storage, orchestrator)))
            .getResult();
    }
};

TEST_F(JumpActionsTest, GotoLineCountsLfs)
{
    open("a\nb\nc\n");
    EXPECT_EQ(gotoLine(0), std::make_pair(VP{0, 0}, true));
    EXPECT_EQ(gotoLine(1), std::make_pair(VP{0, 0}, true));
    EXPECT_EQ(gotoLine(2), std::make_pair(VP{2, 0}, true));
    EXPECT_EQ(gotoLine(3), std::make_pair(VP{4, 0}, true));
    EXPECT_EQ(gotoLine(4), std::make_pair(VP{6, 0}, true)); // just past the final LF
    EXPECT_FALSE(gotoLine(5).second);
    EXPECT_FALSE(gotoLine(UINT64_MAX).second);
}

TEST_F(JumpActionsTest, GotoLineOnAnEmptyDocument)
{
    open("");
    EXPECT_EQ(gotoLine(0), std::make_pair(VP{0, 0}, true));
    EXPECT_EQ(gotoLine(1), std::make_pair(VP{0, 0}, true));
    EXPECT_FALSE(gotoLine(2).second);
}

// A document that opens with an empty line: its LF ends line 1, so line 2
// is the next line, not the one after.
TEST_F(JumpActionsTest, GotoLineCountsALfAtTheFirstPosition)
{
    open("\nab\ncd\n");
    EXPECT_EQ(gotoLine(2), std::make_pair(VP{1, 0}, true));
    EXPECT_EQ(gotoLine(3), std::make_pair(VP{4, 0}, true));
}

TEST_F(JumpActionsTest, GotoLineSeesTheEditedDocument)
{
    open("ab\ncd\nef\n");
    remove({0, 0}, {3, 0}); // the first line is gone
    insert({6, 0}, "x\ny"); // before e
    EXPECT_EQ(gotoLine(1), std::make_pair(VP{3, 0}, true));
    EXPECT_EQ(gotoLine(2), std::make_pair(VP{6, 0}, true)); // x
    EXPECT_EQ(gotoLine(3), std::make_pair(VP{6, 2}, true)); // y
}

struct ByteCase
{
    uint64_t offset;
    VP text;
    VP hex;
};

TEST_F(JumpActionsTest, JumpToByteInTextAndHexMode)
{
    const ByteCase cases[] = {
        {0, {0, 0}, {0, 0}},
        {1, {0, 0}, {1, 0}}, // the LF after a: a in text mode
        {2, {2, 0}, {2, 0}},
        {99, {4, 0}, {5, 0}}, // past the end: c, or the final LF in hex mode
    };
    for (bool hex : {false, true})
    {
        open("a\nb\nc\n", {.hex = hex});
        for (const auto& c : cases)
        {
            EXPECT_EQ(jump(c.offset), hex ? c.hex : c.text) << c.offset << " hex " << hex;
        }
        TearDown();
    }
}

TEST_F(JumpActionsTest, JumpToTheLfOfAnEmptyLineStaysOnIt)
{
    open("a\n\n");
    EXPECT_EQ(jump(2), (VP{2, 0}));
    TearDown();
    open("\nab");
    EXPECT_EQ(jump(0), (VP{0, 0}));
}

TEST_F(JumpActionsTest, JumpCountsInsertedAndSkipsDeletedBytes)
{
    open("abcdef\xC3\xA9z");
    remove({0, 0}, {2, 0});
    EXPECT_EQ(jump(0), (VP{2, 0}));
    insert({4, 0}, "XY"); // c d X Y e f é z
    EXPECT_EQ(jump(3), (VP{4, 1}));
    EXPECT_EQ(jump(4), (VP{4, 2}));
    EXPECT_EQ(jump(7), (VP{6, 0})); // inside é: its first byte
    EXPECT_EQ(jump(8), (VP{8, 0}));
}
} // namespace
} // namespace ostrel::test
