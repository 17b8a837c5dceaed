/*
 * Lets six threads read two cached runs at once and counts every answer that differs from the
 * known text. All writes happen before the threads start, so only concurrent reads are exercised,
 * not reads alongside writes.
 */
#include "document/Cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using ostrel::cache::Cache;
using ostrel::utils::datatypes::Uuid;

// Search tasks read the merged document, and so the cached runs, while the
// key loop only polls keys: several readers of one run must not race.
TEST(CacheConcurrentTest, ReadersOfOneRunSeeTheSameBytes)
{
    const Uuid window("0123456789abcdef0123456789abcdef");
    Cache cache;
    std::string text;
    for (int i = 0; i < 4096; ++i)
        text.push_back(static_cast<char>('a' + i % 26));
    const std::vector<char> bytes(text.begin(), text.end());
    cache.addChanges(window, {100, 0}, bytes, bytes.size());
    cache.addChanges(window, {200, 0}, bytes, 10);

    // Atomic because all readers may increment it; the threads only count, and the one check runs
    // after the joins.
    std::atomic<int> wrong{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 6; ++t)
        readers.emplace_back([&, t] {
            for (uint64_t i = 0; i < 2000; ++i)
            {
                // Stays below 4000, so a slice of 64 bytes ends at 4063 at most, inside the 4096
                // bytes.
                const uint64_t inner = (i * 7 + static_cast<uint64_t>(t)) % 4000;
                std::vector<char> got = cache.getChanges(window, 100, inner, 64);
                if (std::string(got.begin(), got.end()) != text.substr(inner, 64))
                    ++wrong;
                if (!cache.isCharacterInCache(window, 200) || cache.isCharacterInCache(window, 300))
                    ++wrong;
                try
                {
                    // 5 + 6 = 11 exceeds the 10 bytes of this run, so reaching the next line
                    // counts as an error.
                    cache.getChanges(window, 200, 5, 6); // past the run's end
                    ++wrong;
                }
                catch (const std::exception&)
                {
                }
            }
        });
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(cache.getList().getCount(), 2u);
}
