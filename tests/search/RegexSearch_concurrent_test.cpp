#include "search/RegexSearch.h"

#include <gtest/gtest.h>

#include <thread>

namespace ostrel::test
{
using utils::algorithm::RegexSearch;

// The regex engine recurses per matched character; a 1 MiB line under a
// nested repetition must not overflow a worker thread's stack.
TEST(RegexSearchConcurrentTest, PathologicalPatternOnWorkerThreadsDoesNotCrash)
{
    const std::string chunk(1 << 20, 'a');
    std::vector<std::map<uint64_t, uint64_t>> found(3);
    const std::vector<std::u32string> patterns = {U"(a|b)*", U"(((a|b)(c|a)?)|x)*", U"[\\s\\S]*"};
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < patterns.size(); ++i)
    {
        workers.emplace_back([&, i]() { found[i] = RegexSearch::matchChunk(chunk, patterns[i]); });
    }
    for (auto& worker : workers)
    {
        worker.join();
    }
    for (const auto& hits : found)
    {
        ASSERT_FALSE(hits.empty());
        EXPECT_EQ(hits.begin()->first, 0u);
        uint64_t total = 0;
        for (const auto& [offset, length] : hits)
        {
            total += length;
        }
        EXPECT_EQ(total, chunk.size());
    }
}
} // namespace ostrel::test
