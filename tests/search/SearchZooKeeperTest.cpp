#include "search/SearchZooKeeper.h"

#include "tests/document/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace ostrel::test
{
namespace
{
using utils::algorithm::SearchZooKeeper;

// A planner with the chunk size fixed, so that small files show every rule.
class SizedZooKeeper : public SearchZooKeeper
{
public:
    SizedZooKeeper(uint64_t start, uint64_t size, uint64_t relaxed) : SearchZooKeeper(start, size), relaxed(relaxed) {}

protected:
    uint64_t getRelaxedSize() const override { return relaxed; }

private:
    uint64_t relaxed;
};

// A chunk as the half-open byte range [start, end).
struct Chunk
{
    uint64_t start;
    uint64_t end;
    bool operator==(const Chunk&) const = default;
};

std::optional<Chunk> asChunk(const SearchZooKeeper::Interval& interval)
{
    if (!interval)
    {
        return std::nullopt;
    }
    return Chunk{interval->second, interval->second + interval->first};
}

std::string show(const std::optional<Chunk>& chunk)
{
    return chunk ? "[" + std::to_string(chunk->start) + ", " + std::to_string(chunk->end) + ")" : "empty";
}

std::optional<Chunk> call(SearchZooKeeper& planner, char which)
{
    return asChunk(which == 'n' ? planner.getNextInterval() : planner.getPrevInterval());
}

struct PlanCase
{
    std::string name;
    uint64_t size;
    uint64_t start;
    uint64_t relaxed;
    std::string calls; // 'n' forward, 'p' backward
    std::vector<std::optional<Chunk>> expected;
    uint64_t takenAtEnd;
};

TEST(SearchZooKeeperTest, PlansChunksAsTheTablesSay)
{
    const std::vector<PlanCase> cases{
        // After the wrap the forward chunk overlaps the backward front's bytes
        // by a full overlap as far as the file goes, not only by as many bytes
        // as it has fresh ones.
        {"cursor past the middle", 10, 6, 4, "npnpn",
         {Chunk{6, 10}, Chunk{2, 10}, Chunk{0, 10}, std::nullopt, std::nullopt}, 10},
        // The first backward call wraps at once and reads the end with no overlap.
        {"cursor at start", 10, 0, 4, "npnpn",
         {Chunk{0, 10}, Chunk{6, 10}, Chunk{4, 10}, std::nullopt, std::nullopt}, 10},
        {"cursor at end", 10, 10, 4, "nnnp",
         {Chunk{0, 10}, Chunk{4, 10}, Chunk{8, 10}, std::nullopt}, 10},
        {"cursor past the end counts as the end", 10, 15, 4, "np", {Chunk{0, 10}, Chunk{6, 10}}, 0},
        {"cursor at end, backward first", 10, 10, 4, "ppnp",
         {Chunk{6, 10}, Chunk{2, 10}, Chunk{0, 10}, std::nullopt}, 10},
        {"empty file", 0, 0, 4, "npnp", {std::nullopt, std::nullopt, std::nullopt, std::nullopt}, 0},
        {"empty file, backward first", 0, 0, 4, "pn", {std::nullopt, std::nullopt}, 0},
        {"one byte", 1, 0, 4, "npn", {Chunk{0, 1}, std::nullopt, std::nullopt}, 1},
        // Smaller than a chunk: forward reaches the end, backward covers it all.
        {"small file, cursor in the middle", 100, 40, 1024, "npnp",
         {Chunk{40, 100}, Chunk{0, 100}, std::nullopt, std::nullopt}, 100},
        // Overlaps are capped at 500 bytes except for the first backward chunk.
        {"overlaps", 10000, 5000, 1000, "nnppp",
         {Chunk{5000, 6500}, Chunk{6000, 7500}, Chunk{4000, 6000}, Chunk{3000, 4500}, Chunk{2000, 3500}}, 0},
        {"forward stops at the file end", 2300, 0, 1000, "nnnn",
         {Chunk{0, 1500}, Chunk{1000, 2300}, Chunk{2000, 2300}, std::nullopt}, 2300},
        // After the wrap the forward overlap reaches past the backward front.
        {"forward wrap overlaps the backward front", 5000, 3000, 1000, "pnnnn",
         {Chunk{2000, 4000}, Chunk{3000, 4500}, Chunk{4000, 5000}, Chunk{0, 1500}, Chunk{1000, 2500}}, 5000},
        // A hit that crosses the meeting point after only 6 fresh bytes is
        // still inside the last forward chunk.
        {"fronts meet after a short chunk", 3000, 1030, 1024, "nnpnpn",
         {Chunk{1030, 2554}, Chunk{2054, 3000}, Chunk{6, 2054}, Chunk{0, 506}, std::nullopt, std::nullopt}, 3000},
        // The wrapped forward overlap stops at the end of the file.
        {"wrapped overlap ends at the file end", 10, 9, 4, "nn", {Chunk{9, 10}, Chunk{0, 10}}, 0},
        {"relaxed size of 0 still moves", 3, 1, 0, "nnpnp",
         {Chunk{1, 3}, Chunk{2, 3}, Chunk{0, 2}, std::nullopt, std::nullopt}, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SizedZooKeeper planner(c.start, c.size, c.relaxed);
        for (size_t i = 0; i < c.calls.size(); ++i)
        {
            auto got = call(planner, c.calls[i]);
            EXPECT_EQ(show(got), show(c.expected[i])) << "call " << i << " (" << c.calls[i] << ")";
        }
        if (c.takenAtEnd != 0 || c.size == 0)
        {
            EXPECT_EQ(planner.bytesTaken(), c.takenAtEnd);
        }
    }
}

TEST(SearchZooKeeperTest, ReportsWrapsAndProgress)
{
    SizedZooKeeper planner(6, 10, 4);
    EXPECT_EQ(planner.bytesTaken(), 0u);
    planner.getNextInterval();
    EXPECT_EQ(planner.bytesTaken(), 4u);
    EXPECT_FALSE(planner.hasNextIntervalRewinded());
    planner.getPrevInterval();
    EXPECT_EQ(planner.bytesTaken(), 8u);
    EXPECT_FALSE(planner.hasPrevIntervalRewinded());
    planner.getNextInterval();
    EXPECT_TRUE(planner.hasNextIntervalRewinded());
    EXPECT_TRUE(SearchZooKeeper::nextIntervalAleadyHasRewinded);
    EXPECT_FALSE(planner.hasPrevIntervalRewinded());
    EXPECT_EQ(planner.bytesTaken(), 10u);
}

// Runs a planner to its end with the calls drawn by next(); checks that no
// chunk leaves the file, that every stretch of up to 501 bytes lies inside
// one chunk (so a hit across a chunk edge is found) and that both fronts
// end within a bounded number of calls with the whole file taken.
void checkWholeFileCovered(uint64_t size, uint64_t start, uint64_t relaxed, const std::function<char()>& next)
{
    SCOPED_TRACE("size " + std::to_string(size) + " start " + std::to_string(start) + " relaxed " +
                 std::to_string(relaxed));
    SizedZooKeeper planner(start, size, relaxed);
    std::vector<uint64_t> reach(size, 0); // the farthest chunk end seen from each byte
    bool forwardDone = false;
    bool backwardDone = false;
    const uint64_t callLimit = 2 * (size / std::max<uint64_t>(relaxed, 1)) + 10;
    uint64_t calls = 0;
    while (!(forwardDone && backwardDone))
    {
        ASSERT_LT(calls++, callLimit);
        const char which = forwardDone ? 'p' : backwardDone ? 'n' : next();
        auto chunk = call(planner, which);
        if (!chunk)
        {
            (which == 'n' ? forwardDone : backwardDone) = true;
            continue;
        }
        ASSERT_LT(chunk->start, chunk->end);
        ASSERT_LE(chunk->end, size);
        for (uint64_t x = chunk->start; x < chunk->end; ++x)
        {
            reach[x] = std::max(reach[x], chunk->end);
        }
    }
    EXPECT_EQ(planner.bytesTaken(), size);
    EXPECT_FALSE(planner.getNextInterval());
    EXPECT_FALSE(planner.getPrevInterval());
    for (uint64_t x = 0; x < size; ++x)
    {
        ASSERT_GE(reach[x], std::min(size, x + 501)) << "stretch from " << x << " is split";
    }
}

TEST(SearchZooKeeperTest, EveryCallOrderCoversTheWholeFileWithOverlaps)
{
    std::mt19937 random(7);
    for (uint64_t size : {1ul, 2ul, 10ul, 501ul, 1200ul, 3001ul, 7777ul})
    {
        // Chunks are never smaller than an overlap (settings give at least 1 KiB).
        for (uint64_t relaxed : {501ul, 600ul, 1024ul, 4096ul})
        {
            for (uint64_t start : {0ul, 1ul, size / 2, size - 1, size})
            {
                checkWholeFileCovered(size, start, relaxed, [] { return 'n'; });
                checkWholeFileCovered(size, start, relaxed, [] { return 'p'; });
                bool flip = false;
                checkWholeFileCovered(size, start, relaxed, [&] { return (flip = !flip) ? 'n' : 'p'; });
                checkWholeFileCovered(size, start, relaxed, [&] { return random() % 2 ? 'n' : 'p'; });
            }
        }
    }
}

TEST(SearchZooKeeperTest, HugeFileIsPlannedInRelaxedChunksFromTheCursor)
{
    StorageEnvironment environment; // default settings: 1 MiB chunks
    const uint64_t mib = configuration->getMemoryBytesRelaxed();
    ASSERT_EQ(mib, 1048576u);
    const uint64_t size = 20ull << 30;
    const uint64_t start = 7ull << 30;
    SearchZooKeeper planner(start, size);
    EXPECT_EQ(asChunk(planner.getNextInterval()), (Chunk{start, start + mib + 500}));
    EXPECT_EQ(asChunk(planner.getPrevInterval()), (Chunk{start - mib, start + mib}));
    EXPECT_EQ(asChunk(planner.getPrevInterval()), (Chunk{start - 2 * mib, start - mib + 500}));
    uint64_t forward = 1;
    uint64_t backward = 2;
    bool forwardDone = false;
    bool backwardDone = false;
    uint64_t lastTaken = planner.bytesTaken();
    while (!(forwardDone && backwardDone))
    {
        if (!forwardDone)
        {
            forwardDone = !planner.getNextInterval();
            forward += forwardDone ? 0 : 1;
        }
        if (!backwardDone)
        {
            backwardDone = !planner.getPrevInterval();
            backward += backwardDone ? 0 : 1;
        }
        ASSERT_GE(planner.bytesTaken(), lastTaken);
        lastTaken = planner.bytesTaken();
    }
    EXPECT_EQ(forward + backward, size / mib);
    EXPECT_EQ(planner.bytesTaken(), size);
}

TEST(SearchZooKeeperTest, APlannerMadeMeanwhileDoesNotKeepAnotherFromWrapping)
{
    SizedZooKeeper first(8, 10, 4);
    SizedZooKeeper second(8, 10, 4);
    EXPECT_EQ(show(call(first, 'n')), "[8, 10)");
    EXPECT_EQ(show(call(first, 'n')), "[0, 10)");
    EXPECT_TRUE(SearchZooKeeper::nextIntervalAleadyHasRewinded);
    // The second planner must still wrap to the beginning of its file
    // rather than hand out empty chunks at its end.
    EXPECT_EQ(show(call(second, 'n')), "[8, 10)");
    EXPECT_EQ(show(call(second, 'n')), "[0, 10)");
    EXPECT_TRUE(second.hasNextIntervalRewinded());
}

TEST(SearchZooKeeperTest, CopyAssignmentTakesTheStateAndLeavesTheClassFlag)
{
    SizedZooKeeper old(6, 10, 4);
    old.getNextInterval();
    old.getNextInterval(); // wraps
    ASSERT_TRUE(SearchZooKeeper::nextIntervalAleadyHasRewinded);
    SizedZooKeeper fresh(6, 10, 4); // clears the class flag
    ASSERT_FALSE(SearchZooKeeper::nextIntervalAleadyHasRewinded);
    fresh = old;
    EXPECT_FALSE(SearchZooKeeper::nextIntervalAleadyHasRewinded);
    EXPECT_TRUE(fresh.hasNextIntervalRewinded());
    EXPECT_EQ(fresh.bytesTaken(), old.bytesTaken());
    EXPECT_EQ(show(call(fresh, 'p')), show(call(old, 'p')));
}
} // namespace
} // namespace ostrel::test
