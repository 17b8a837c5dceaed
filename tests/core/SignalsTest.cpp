#include "core/Signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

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

// A long operation hears ctrl+c only while it runs: one typed before it
// (pending while blocked, as at an idle moment) is dropped on entry, one
// typed during it sets the flag, and on exit the flag, the handler and the
// mask are as before, with nothing left pending for a later operation.
TEST_F(SignalsTest, LongOperationHearsOnlyTheCtrlCTypedWhileItRuns)
{
    std::signal(SIGINT, SIG_IGN);
    for (int operation = 0; operation < 2; ++operation)
    {
        ASSERT_EQ(raise(SIGINT), 0); // before the operation
        ASSERT_TRUE(isPending(SIGINT));
        {
            helpers::LongOperationSignals signals;
            EXPECT_FALSE(isPending(SIGINT));
            EXPECT_FALSE(isBlocked(SIGINT));
            EXPECT_EQ(helpers::sigIntReceived.load(), 0);

            ASSERT_EQ(raise(SIGINT), 0); // during it
            EXPECT_EQ(helpers::sigIntReceived.load(), 1);
            ASSERT_EQ(raise(SIGBUS), 0);
            EXPECT_EQ(helpers::sigBusReceived.load(), 1);
        }
        EXPECT_EQ(helpers::sigIntReceived.load(), 0);
        EXPECT_EQ(helpers::sigBusReceived.load(), 0);
        EXPECT_TRUE(isBlocked(SIGINT));
        EXPECT_TRUE(isBlocked(SIGBUS));
        EXPECT_FALSE(isPending(SIGINT));
        struct sigaction now
        {
        };
        sigaction(SIGINT, nullptr, &now);
        EXPECT_EQ(now.sa_handler, SIG_IGN);
    }
}

// An operation run inside another one (a paste that scans) leaves the
// signals to the outer one: they stay heard until the outermost ends.
TEST_F(SignalsTest, NestedOperationLeavesTheSignalsToTheOuterOne)
{
    std::signal(SIGINT, SIG_IGN);
    {
        helpers::LongOperationSignals outer;
        {
            helpers::LongOperationSignals inner;
        }
        EXPECT_FALSE(isBlocked(SIGINT));
        ASSERT_EQ(raise(SIGINT), 0);
        EXPECT_EQ(helpers::sigIntReceived.load(), 1);
    }
    EXPECT_TRUE(isBlocked(SIGINT));
    EXPECT_EQ(helpers::sigIntReceived.load(), 0);
}

// Every ctrl+c leaves the time it came, whoever takes it: the handler
// outside long operations, a long operation's guard that takes it away
// pending, or none yet (pending while blocked). A paste looks at it.
TEST_F(SignalsTest, EveryCtrlCLeavesTheTimeItCame)
{
    const int64_t before = helpers::monotonicNanoseconds();
    helpers::unblockSignals();
    helpers::recordInterruptsOnly();
    ASSERT_EQ(raise(SIGINT), 0);
    EXPECT_EQ(helpers::sigIntReceived.load(), 0) << "outside long operations ctrl+c stops nothing";
    EXPECT_TRUE(helpers::interruptedSince(before));
    const int64_t after = helpers::monotonicNanoseconds() + 1;
    EXPECT_FALSE(helpers::interruptedSince(after));

    helpers::blockSignals(false);
    ASSERT_EQ(raise(SIGINT), 0);
    EXPECT_TRUE(helpers::interruptedSince(after)) << "pending";
    {
        helpers::LongOperationSignals signals;
        EXPECT_EQ(helpers::sigIntReceived.load(), 0);
    }
    EXPECT_FALSE(isPending(SIGINT));
    EXPECT_TRUE(helpers::interruptedSince(after)) << "taken away by the guard";
}

// SIGTERM, in a child on a terminal of its own: the handler puts back the
// terminal settings remembered earlier, writes the reset text and ends the
// process with status 0.
TEST(TerminationHandlerTest, RestoresTheTerminalAndEndsWithZero)
{
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    termios before{};
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    ASSERT_TRUE((before.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO));

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        ::dup2(slave, STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        helpers::rememberTerminalSettings();
        termios raw = before;
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
        helpers::setTerminalResetText("\x1b[?1049l");
        helpers::installTerminationHandler();
        ::raise(SIGTERM);
        ::_exit(99); // the handler did not end the process
    }
    ::close(output[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    char written[16] = {};
    EXPECT_EQ(::read(output[0], written, sizeof(written)), 8);
    EXPECT_STREQ(written, "\x1b[?1049l");
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag & (ICANON | ECHO), before.c_lflag & (ICANON | ECHO));
    ::close(output[0]);
    ::close(master);
    ::close(slave);
}
