#include "search/SearchWorkers.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

namespace ostrel::test
{
using utils::algorithm::SearchWorkers;

// ctrl+c, a stop and the signals that end a run must reach the key-loop
// thread, whose wait for a key they end, never a worker.
TEST(SearchWorkersTest, WorkersBlockTheSignalsOfTheKeyLoop)
{
    const std::vector<int> signals = {SIGINT, SIGTSTP, SIGHUP, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2};
    sigset_t unblocked;
    sigemptyset(&unblocked);
    for (const int signal : signals)
    {
        sigaddset(&unblocked, signal);
    }
    pthread_sigmask(SIG_UNBLOCK, &unblocked, nullptr);
    for (std::size_t i = 0; i < 2 * SearchWorkers::instance().size(); ++i)
    {
        sigset_t mask;
        SearchWorkers::instance().runAndWait([&]() {
            EXPECT_TRUE(SearchWorkers::onWorker());
            pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        });
        for (const int signal : signals)
        {
            EXPECT_EQ(sigismember(&mask, signal), 1) << signal;
        }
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
