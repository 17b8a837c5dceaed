/*
 * Runs a table of range lists through Lambda::mergeInterval and compares the joined ranges with
 * the expected ones. Each case gets a 20-byte document of its own, so the edit of one never
 * reaches the next.
 */
#include "core/Lambda.h"
#include "tests/document/OrchestratorTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel::test
{
namespace
{
using utils::helpers::Lambda;

struct MergeCase
{
    std::string name;
    PositionRanges ranges;
    // The limit is inclusive: from {2, 0} to {10, 0} the gap is 8, joined at 8 and kept apart at
    // 7.
    uint64_t largestGap;
    bool withInsertion; // 3 bytes inserted before file offset 5
    PositionRanges expected;
};

TEST(LambdaMergeIntervalTest, JoinsRangesWhoseMergedGapIsAtMostTheLargestGap)
{
    const std::vector<MergeCase> cases{
        {"empty", {}, 0, false, {}},
        {"single range kept", {{{3, 0}, {4, 0}}}, 0, false, {{{3, 0}, {4, 0}}}},
        {"gap of 8 joined", {{{1, 0}, {2, 0}}, {{10, 0}, {11, 0}}}, 8, false, {{{1, 0}, {11, 0}}}},
        {"gap of 8 kept apart", {{{1, 0}, {2, 0}}, {{10, 0}, {11, 0}}}, 7, false,
         {{{1, 0}, {2, 0}}, {{10, 0}, {11, 0}}}},
        // Inserted bytes between the ranges count in the gap.
        {"inserted bytes widen the gap", {{{1, 0}, {2, 0}}, {{10, 0}, {11, 0}}}, 10, true,
         {{{1, 0}, {2, 0}}, {{10, 0}, {11, 0}}}},
        {"inserted bytes within the limit", {{{1, 0}, {2, 0}}, {{10, 0}, {11, 0}}}, 11, true, {{{1, 0}, {11, 0}}}},
        {"groups close independently",
         {{{1, 0}, {2, 0}}, {{3, 0}, {4, 0}}, {{12, 0}, {13, 0}}, {{14, 0}, {16, 0}}},
         1,
         false,
         {{{1, 0}, {4, 0}}, {{12, 0}, {16, 0}}}},
    };
    for (const auto& c : cases)
    {
        DocumentModel d("0123456789abcdefghij");
        if (c.withInsertion)
        {
            // Offset 5 lies between the two ranges, so their gap grows from 8 to 11. A limit of 10
            // then keeps them apart and 11 joins them.
            d.insert(5, 0, "xyz");
        }
        EXPECT_EQ(Lambda::mergeInterval(c.ranges, d.window, d.orchestrator, c.largestGap), c.expected) << c.name;
    }
}
} // namespace
} // namespace ostrel::test
