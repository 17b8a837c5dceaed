#include "core/Lambda.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

using ostrel::utils::helpers::Lambda;

// Search tasks decode their chunks at the same time: every task must get
// the same result as a lone call, with no shared decoder state.
TEST(LambdaPathsConcurrentTest, CharToWcharOnSeveralThreads)
{
    std::string chunk;
    for (int i = 0; i < 2000; ++i)
    {
        chunk += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\x80\xC3";
    }
    const auto expected = Lambda::charToWchar(chunk);
    ASSERT_EQ(expected.first.size(), 2000u * 6);

    std::vector<std::future<bool>> tasks;
    for (int t = 0; t < 4; ++t)
    {
        tasks.push_back(std::async(std::launch::async, [&] {
            for (int round = 0; round < 20; ++round)
            {
                if (Lambda::charToWchar(chunk) != expected)
                {
                    return false;
                }
            }
            return true;
        }));
    }
    for (auto& task : tasks)
    {
        EXPECT_TRUE(task.get());
    }
}
