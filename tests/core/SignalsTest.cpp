#include "core/SignalHold.h"
#include "core/Signals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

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

// The reset between two commands skips its work when nothing changed since
// the last one, and only then: after any change of the two signals made by
// the module's functions (nothing else changes them), it brings back the
// state a command starts in (both unblocked, ctrl+c only recorded, no flag
// set, nothing pending).
TEST_F(SignalsTest, EveryResetLeavesTheStateACommandStartsIn)
{
    const std::vector<std::pair<const char*, void (*)()>> changes = {
        {"nothing", [] {}},
        {"a blocked stretch", [] { helpers::blockSignals(false); }},
        {"the flag handlers", [] { helpers::unblockSignals(); }},
        {"a long operation", [] { helpers::LongOperationSignals signals; }},
        {"threads started", [] { helpers::restoreSignalMask(helpers::blockKeyLoopSignals()); }},
    };
    helpers::resetInterruptionState();
    for (const auto& [name, change] : changes)
    {
        change();
        ASSERT_EQ(raise(SIGINT), 0);
        helpers::sigBusReceived.store(1);
        helpers::resetInterruptionState();
        EXPECT_FALSE(isBlocked(SIGINT)) << name;
        EXPECT_FALSE(isBlocked(SIGBUS)) << name;
        EXPECT_FALSE(isPending(SIGINT)) << name;
        EXPECT_EQ(helpers::sigIntReceived.load(), 0) << name;
        EXPECT_EQ(helpers::sigBusReceived.load(), 0) << name;
        const int64_t now = helpers::monotonicNanoseconds();
        ASSERT_EQ(raise(SIGINT), 0);
        EXPECT_EQ(helpers::sigIntReceived.load(), 0) << name << ": ctrl+c stops nothing between commands";
        EXPECT_TRUE(helpers::interruptedSince(now)) << name;
    }
}

// The signals that end a run (SIGHUP, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2)
// only ever reach the record, and only while the key wait's mask lets them
// through: the process goes on. Of several pending together the
// lowest-numbered is recorded first and decides, and the record names it.
// SIGPIPE changes nothing. The record lasts for the process: each case
// runs in a child, whose status tells what it saw.
namespace
{
int recordAfter(const std::vector<int>& signals, const std::string& name)
{
    helpers::installSignalHandlers();
    for (const int signal : signals)
    {
        ::raise(signal);
    }
    if (helpers::isTerminalLost())
    {
        return 2; // recorded while blocked
    }
    const sigset_t through = helpers::keyWaitMask();
    sigset_t before;
    pthread_sigmask(SIG_SETMASK, &through, &before);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    if (!helpers::isTerminalLost())
    {
        return 3;
    }
    if (helpers::endingSignalName() != name)
    {
        return 4;
    }
    return helpers::wasTerminated() ? 10 : 11;
}
} // namespace

TEST(HangUpRecordTest, SignalsThatEndARunAreRecordedInTheWaitAndTheFirstDecides)
{
    const std::vector<std::tuple<std::vector<int>, std::string, int>> cases = {
        {{SIGTERM}, "SIGTERM", 10},
        {{SIGQUIT}, "SIGQUIT", 10},
        {{SIGUSR1}, "SIGUSR1", 10},
        {{SIGUSR2, SIGPIPE}, "SIGUSR2", 10},
        {{SIGHUP}, "SIGHUP", 11},
        {{SIGTERM, SIGHUP}, "SIGHUP", 11},
        {{SIGUSR2, SIGQUIT}, "SIGQUIT", 10},
    };
    for (const auto& [signals, name, expected] : cases)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::_exit(recordAfter(signals, name));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << name << ": ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), expected) << signals.size() << " signals, recorded " << name;
    }
}

// While a hold is in scope, the key wait lets neither a signal that ends
// the run nor a stop through; once the last hold ends, it does again.
TEST_F(SignalsTest, AHoldKeepsTheSignalsOfTheKeyWaitBack)
{
    const std::vector<int> held = {SIGHUP, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2, SIGTSTP};
    sigset_t all;
    sigemptyset(&all);
    for (const int signal : held)
    {
        sigaddset(&all, signal);
    }
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    const auto letThrough = [&](int signal) {
        const sigset_t mask = helpers::keyWaitMask();
        return sigismember(&mask, signal) == 0;
    };
    {
        helpers::SignalHold outer;
        {
            helpers::SignalHold inner;
        }
        for (const int signal : held)
        {
            EXPECT_FALSE(letThrough(signal)) << signal;
        }
    }
    for (const int signal : held)
    {
        EXPECT_TRUE(letThrough(signal)) << signal;
    }
}

namespace
{
// In a child process with every handler in (they and the record are the
// process's): 1 when the signals raised, blocked and so waiting, ask for
// the run's end, 0 when they do not, 2 on a fault; with loss, the
// terminal's loss is recorded after them.
int askedAfter(const std::vector<int>& signals, bool loss)
{
    helpers::installSignalHandlers();
    if (helpers::isRunEndAsked())
    {
        return 2;
    }
    for (const int signal : signals)
    {
        ::raise(signal);
    }
    if (loss)
    {
        helpers::recordTerminalLoss();
    }
    else if (helpers::isTerminalLost())
    {
        return 2; // recorded while blocked
    }
    return helpers::isRunEndAsked() ? 1 : 0;
}
} // namespace

TEST(HangUpRecordTest, ASignalThatEndsTheRunAndWaitsAsksForTheEndAsTheRecordDoes)
{
    const std::vector<std::tuple<std::vector<int>, bool, int>> cases = {
        {{SIGTERM}, false, 1}, {{SIGHUP}, false, 1},  {{SIGQUIT}, false, 1},
        {{SIGUSR1}, false, 1}, {{SIGUSR2}, false, 1}, {{SIGTSTP, SIGPIPE, SIGWINCH}, false, 0},
        {{}, true, 1},         {{}, false, 0},
    };
    for (const auto& [signals, loss, expected] : cases)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            ::_exit(askedAfter(signals, loss));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), expected) << signals.size() << " signals, loss " << loss;
    }
}
