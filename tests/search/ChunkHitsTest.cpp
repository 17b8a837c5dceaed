#include "search/ChunkHits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel::test
{
namespace
{
using utils::algorithm::ChunkHits;
using KeptHits = std::vector<ChunkHits::Hit>;
} // namespace

// Hits come in order of position, an empty one and a longer one at the same
// place included; the collection keeps the first at a position, those in
// [begin, end), and of those the first or the last `most`. Once it can keep
// no later hit it says so, and the matching ends there.
TEST(ChunkHitsTest, KeepsTheHitsItsFrontRecords)
{
    struct Case
    {
        std::string name;
        ChunkHits hits;
        KeptHits expected;
        // How many hits it took before it wanted no more (all: 9).
        std::size_t taken;
    };
    std::vector<Case> cases;
    cases.push_back({"all", ChunkHits(), {{0, 0}, {1, 2}, {3, 1}, {4, 0}, {5, 1}, {6, 1}, {7, 3}}, 9});
    cases.push_back({"first 3", ChunkHits(ChunkHits::Keep::First, 3), {{0, 0}, {1, 2}, {3, 1}}, 4});
    cases.push_back({"last 3", ChunkHits(ChunkHits::Keep::Last, 3), {{5, 1}, {6, 1}, {7, 3}}, 9});
    cases.push_back({"last 2 from 3", ChunkHits(ChunkHits::Keep::Last, 2, 3), {{6, 1}, {7, 3}}, 9});
    cases.push_back({"first 2 from 3", ChunkHits(ChunkHits::Keep::First, 2, 3), {{3, 1}, {4, 0}}, 5});
    cases.push_back({"last 4 below 6", ChunkHits(ChunkHits::Keep::Last, 4, 0, 6), {{1, 2}, {3, 1}, {4, 0}, {5, 1}}, 8});
    cases.push_back({"first 9 below 4", ChunkHits(ChunkHits::Keep::First, 9, 0, 4), {{0, 0}, {1, 2}, {3, 1}}, 5});
    cases.push_back({"none", ChunkHits(ChunkHits::Keep::First, 0), {}, 1});
    const KeptHits found = {{0, 0}, {0, 4}, {1, 2}, {3, 1}, {4, 0}, {4, 2}, {5, 1}, {6, 1}, {7, 3}};
    for (auto& c : cases)
    {
        std::size_t taken = 0;
        for (const auto& [offset, length] : found)
        {
            ++taken;
            if (!c.hits.add(offset, length))
            {
                break;
            }
        }
        EXPECT_EQ(taken, c.taken) << c.name;
        EXPECT_EQ(c.hits.wantsMore(), c.taken == found.size()) << c.name;
        EXPECT_EQ(c.hits.take(), c.expected) << c.name;
    }
}

// The last hits of a long run, kept in a ring, come out in order.
TEST(ChunkHitsTest, TheLastHitsOfALongRunComeOutInOrder)
{
    ChunkHits hits(ChunkHits::Keep::Last, 4);
    for (uint64_t offset = 0; offset < 1003; ++offset)
    {
        EXPECT_TRUE(hits.add(offset, 1));
    }
    EXPECT_EQ(hits.size(), 4u);
    EXPECT_EQ(hits.take(), (KeptHits{{999, 1}, {1000, 1}, {1001, 1}, {1002, 1}}));
}
} // namespace ostrel::test
