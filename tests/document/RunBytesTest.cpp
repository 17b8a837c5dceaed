#include "document/RunBytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using ostrel::cache::RunBytes;

namespace
{
std::string contentOf(const RunBytes& run)
{
    return std::string(run.data(), run.size());
}

// A text of n bytes that differs from place to place.
std::string textOf(uint64_t n, char first)
{
    std::string text(n, ' ');
    for (uint64_t i = 0; i < n; ++i)
    {
        text[i] = static_cast<char>(first + static_cast<char>(i % 23));
    }
    return text;
}
} // namespace

// Inserts at the end, the start and the middle, in steps that grow a run
// from a few bytes on the heap past the size at which it moves into pages
// of its own and on through several growths there: the bytes are always
// those a string given the same inserts holds.
TEST(RunBytesTest, InsertsKeepEveryByteAcrossEveryGrowth)
{
    struct Step
    {
        const char* where;
        uint64_t length;
    };
    const uint64_t large = RunBytes::LARGE_RUN;
    const Step steps[] = {
        {"end", 5},          {"start", 3},          {"middle", 1},     {"end", large - 20}, // just below the move
        {"middle", 40},      {"start", 7},          {"end", 3 * large}, {"middle", large / 3},
        {"start", large + 1}, {"end", 1},
    };
    RunBytes run;
    std::string expected;
    char first = 'A';
    for (const Step& step : steps)
    {
        const std::string text = textOf(step.length, first++);
        const std::string where = step.where;
        const uint64_t at = where == "end" ? expected.size() : where == "start" ? 0 : expected.size() / 2;
        run.insert(at, text.data(), text.size());
        expected.insert(at, text);
        ASSERT_EQ(expected.size(), run.size()) << where << " " << step.length;
        ASSERT_TRUE(contentOf(run) == expected) << where << " " << step.length;
    }
}

TEST(RunBytesTest, NothingInsertedLeavesTheRunAsItIs)
{
    RunBytes run;
    run.insert(0, "", 0);
    EXPECT_EQ(0u, run.size());
    run.insert(0, "ab", 2);
    run.insert(1, "x", 0);
    EXPECT_EQ("ab", contentOf(run));
}
