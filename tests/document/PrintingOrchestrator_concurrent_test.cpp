#include "tests/document/OrchestratorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ostrel::test
{
namespace
{
// Search tasks read one window's document through the orchestrator at the
// same time, each with a storage of its own, while the prefix sums and the
// memo of the last valid position are filled on first use.
TEST(PrintingOrchestratorConcurrentTest, ConcurrentReadersSeeTheSameDocument)
{
    StorageEnvironment environment;
    std::string file;
    for (int i = 0; i < 2000; ++i)
    {
        file += static_cast<char>('a' + i % 26);
    }
    DocumentModel d(file);
    for (uint64_t offset = 10; offset < 2000; offset += 37)
    {
        d.insert(offset, 0, "<>");
    }
    for (uint64_t offset = 15; offset < 2000; offset += 101)
    {
        d.remove({offset, 0}, {offset + 3, 0});
    }
    const std::string expected = d.text();

    std::atomic<int> mismatches{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
    {
        readers.emplace_back([&]() {
            auto storage = memoryStorage(file);
            for (int round = 0; round < 5; ++round)
            {
                std::string text;
                auto p = d.orchestrator->getFirstValidPosition(d.window);
                for (;;)
                {
                    auto [bytes, next] =
                        d.orchestrator->getContinousCharacters(p, 97, storage, d.window, false, {});
                    if (bytes.empty())
                    {
                        break;
                    }
                    text.append(bytes.begin(), bytes.end());
                    p = next;
                }
                if (text != expected ||
                    d.orchestrator->convertVirtualPositionToByteOffset(p, d.window) != expected.size())
                {
                    ++mismatches;
                }
            }
        });
    }
    for (auto& reader : readers)
    {
        reader.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}
} // namespace
} // namespace ostrel::test
