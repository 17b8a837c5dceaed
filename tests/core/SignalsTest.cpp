#include "core/Signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>

namespace helpers = ostrel::utils::helpers;

namespace
{
// Keeps the test process's handlers and signal mask as they were.
class SignalsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pthread_sigmask(SIG_SETMASK, nullptr, &savedMask);
        sigaction(SIGINT, nullptr, &savedInt);
        sigaction(SIGBUS, nullptr, &savedBus);
        helpers::blockSignals(true);
    }
    void TearDown() override
    {
        helpers::blockSignals(true);
        sigaction(SIGINT, &savedInt, nullptr);
        sigaction(SIGBUS, &savedBus, nullptr);
        pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    }

    static bool isPending(int signal)
    {
        sigset_t pending;
        sigemptyset(&pending);
        sigpending(&pending);
        return sigismember(&pending, signal) == 1;
    }

    static bool isBlocked(int signal)
    {
        sigset_t mask;
        pthread_sigmask(SIG_SETMASK, nullptr, &mask);
        return sigismember(&mask, signal) == 1;
    }

    sigset_t savedMask{};
    struct sigaction savedInt{};
    struct sigaction savedBus{};
};
} // namespace

TEST_F(SignalsTest, BlockWithResetLeavesFlagsClear)
{
    EXPECT_EQ(helpers::sigIntReceived.load(), 0);
    EXPECT_EQ(helpers::sigBusReceived.load(), 0);
    EXPECT_TRUE(isBlocked(SIGINT));
    EXPECT_TRUE(isBlocked(SIGBUS));
}

TEST_F(SignalsTest, PendingSigIntReachesTheFlagOnUnblock)
{
    // Whatever handler is in force before the unblock (here: ignore) must not
    // get the pending signal; the flag-setting one has to receive it.
    std::signal(SIGINT, SIG_IGN);
    ASSERT_EQ(raise(SIGINT), 0);
    EXPECT_TRUE(isPending(SIGINT));
    EXPECT_EQ(helpers::sigIntReceived.load(), 0);

    helpers::unblockSignals();
    EXPECT_FALSE(isBlocked(SIGINT));
    EXPECT_FALSE(isPending(SIGINT));
    EXPECT_EQ(helpers::sigIntReceived.load(), 1);
    EXPECT_EQ(helpers::sigBusReceived.load(), 0);

    // The flag stays set until the operation blocks with reset.
    helpers::blockSignals(false);
    EXPECT_EQ(helpers::sigIntReceived.load(), 1);
    helpers::blockSignals(true);
    EXPECT_EQ(helpers::sigIntReceived.load(), 0);
}

TEST_F(SignalsTest, SigBusWhileUnblockedSetsItsFlag)
{
    helpers::unblockSignals();
    ASSERT_EQ(raise(SIGBUS), 0);
    EXPECT_EQ(helpers::sigBusReceived.load(), 1);
    EXPECT_EQ(helpers::sigIntReceived.load(), 0);
    helpers::blockSignals(true);
    EXPECT_EQ(helpers::sigBusReceived.load(), 0);
}
