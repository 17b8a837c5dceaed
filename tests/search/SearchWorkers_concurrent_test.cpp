#include "search/SearchWorkers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>

namespace ostrel::test
{
using utils::algorithm::SearchWorkers;

// ctrl+c and SIGTERM must reach the key-loop thread, never a worker.
TEST(SearchWorkersTest, WorkersBlockSigintAndSigterm)
{
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, SIGINT);
    sigaddset(&unblocked, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
    for (std::size_t i = 0; i < 2 * SearchWorkers::instance().size(); ++i)
    {
        sigset_t mask;
        SearchWorkers::instance().runAndWait([&]() {
            EXPECT_TRUE(SearchWorkers::onWorker());
            pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        });
        EXPECT_EQ(sigismember(&mask, SIGINT), 1);
        EXPECT_EQ(sigismember(&mask, SIGTERM), 1);
    }
    EXPECT_FALSE(SearchWorkers::onWorker());
}

TEST(SearchWorkersTest, AJobsFailureReachesTheCaller)
{
    EXPECT_THROW(SearchWorkers::instance().runAndWait([]() { throw std::runtime_error("no"); }), std::runtime_error);
    int ran = 0;
    SearchWorkers::instance().runAndWait([&]() { SearchWorkers::instance().runAndWait([&]() { ++ran; }); });
    EXPECT_EQ(ran, 1);
}
} // namespace ostrel::test
