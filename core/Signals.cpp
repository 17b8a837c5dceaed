#include "core/Signals.h"

#include <cerrno>
#include <ctime>
#include <initializer_list>

#include <pthread.h>

namespace ostrel::utils::helpers
{
std::atomic<int32_t> sigIntReceived{0};
std::atomic<int32_t> sigBusReceived{0};

namespace
{
sigset_t setOf(std::initializer_list<int> signals)
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : signals)
    {
        sigaddset(&set, signal);
    }
    return set;
}

sigset_t longOperationSignals()
{
    return setOf({SIGBUS, SIGINT});
}

void installFlagHandler(int signal, void (*handler)(int), struct sigaction* previous)
{
    struct sigaction action
    {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // A system call cut short by the signal goes on: the operation sees the
    // flag at its next poll.
    action.sa_flags = SA_RESTART;
    sigaction(signal, &action, previous);
}

// When the last SIGINT came (monotonicNanoseconds); 0: none yet.
std::atomic<int64_t> lastInterrupt{0};
static_assert(std::atomic<int64_t>::is_always_lock_free, "the interrupt record must be lock-free");

void recordInterrupt(int)
{
    lastInterrupt.store(monotonicNanoseconds());
}

// Takes every pending instance of the signals of the set away; they must be
// blocked on the calling thread. A SIGINT taken away is recorded, as come
// now: it came no later.
void dropPending(const sigset_t& set)
{
    const timespec noWait{0, 0};
    for (int taken = sigtimedwait(&set, nullptr, &noWait); taken > 0;
         taken = sigtimedwait(&set, nullptr, &noWait))
    {
        if (taken == SIGINT)
        {
            recordInterrupt(SIGINT);
        }
    }
}

// The state of the outermost guard of the key-loop thread.
int guardDepth = 0;
// Whether the between-commands state of resetInterruptionState holds: set
// by it, cleared by every change of the two signals' handlers or mask made
// here or announced by signalStateChanged. While it holds, a reset has
// nothing to undo: the signals are unblocked, so none is pending, and only
// the SIGINT record's handler is in.
std::atomic<bool> betweenCommands{false};
sigset_t maskBefore;
struct sigaction intActionBefore;
struct sigaction busActionBefore;
} // namespace

int64_t monotonicNanoseconds()
{
    // clock_gettime may be called from a signal handler.
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

void lambdaSigIntHandler(int signal)
{
    sigIntReceived.store(1);
    recordInterrupt(signal);
}

void lambdaSigBusHandler(int)
{
    sigBusReceived.store(1);
}

void blockSignals(bool reset)
{
    betweenCommands.store(false);
    const sigset_t set = longOperationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    if (reset)
    {
        sigIntReceived.store(0);
        sigBusReceived.store(0);
    }
}

void unblockSignals()
{
    // The flag-setting handlers go in before the unblock: a signal that was
    // pending while blocked is delivered the moment it is unblocked and must
    // reach these handlers, not whatever was installed before.
    betweenCommands.store(false);
    std::signal(SIGBUS, lambdaSigBusHandler);
    std::signal(SIGINT, lambdaSigIntHandler);
    const sigset_t set = longOperationSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void recordInterruptsOnly()
{
    betweenCommands.store(false);
    installFlagHandler(SIGINT, recordInterrupt, nullptr);
}

bool interruptedSince(int64_t time)
{
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    return lastInterrupt.load() >= time || sigismember(&pending, SIGINT) == 1;
}

void signalStateChanged()
{
    betweenCommands.store(false);
}

void resetInterruptionState()
{
    if (betweenCommands.load())
    {
        sigIntReceived.store(0);
        sigBusReceived.store(0);
        return;
    }
    const sigset_t set = longOperationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    dropPending(set);
    recordInterruptsOnly();
    sigIntReceived.store(0);
    sigBusReceived.store(0);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    betweenCommands.store(true);
}

LongOperationSignals::LongOperationSignals()
{
    if (guardDepth++ > 0)
    {
        return;
    }
    betweenCommands.store(false);
    const sigset_t set = longOperationSignals();
    pthread_sigmask(SIG_BLOCK, &set, &maskBefore);
    dropPending(set);
    sigIntReceived.store(0);
    sigBusReceived.store(0);
    installFlagHandler(SIGBUS, lambdaSigBusHandler, &busActionBefore);
    installFlagHandler(SIGINT, lambdaSigIntHandler, &intActionBefore);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

LongOperationSignals::~LongOperationSignals()
{
    if (--guardDepth > 0)
    {
        return;
    }
    const sigset_t set = longOperationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    dropPending(set);
    sigaction(SIGINT, &intActionBefore, nullptr);
    sigaction(SIGBUS, &busActionBefore, nullptr);
    sigIntReceived.store(0);
    sigBusReceived.store(0);
    pthread_sigmask(SIG_SETMASK, &maskBefore, nullptr);
}

namespace
{
// What ended the run, once something did: the first record stays.
enum class RunEnd : int
{
    NONE,
    TERMINAL_LOST,
    TERMINATED
};
std::atomic<RunEnd> runEnd{RunEnd::NONE};
static_assert(std::atomic<RunEnd>::is_always_lock_free, "the terminal-loss record must be lock-free");

void record(RunEnd cause)
{
    RunEnd none = RunEnd::NONE;
    runEnd.compare_exchange_strong(none, cause);
}

std::atomic<void (*)()> hangUpListener{nullptr};

void hangUpHandler(int signal)
{
    const int saved = errno;
    record(signal == SIGTERM ? RunEnd::TERMINATED : RunEnd::TERMINAL_LOST);
    if (const auto listener = hangUpListener.load())
    {
        listener();
    }
    errno = saved;
}

sigset_t hangUpSignals()
{
    return setOf({SIGHUP, SIGTERM});
}
} // namespace

void installHangUpHandlers()
{
    const sigset_t set = hangUpSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    struct sigaction action
    {
    };
    action.sa_handler = hangUpHandler;
    // The two never interrupt each other: of two pending together, the
    // lower-numbered one (SIGHUP) is recorded first.
    action.sa_mask = set;
    // No SA_RESTART: the wait for a key it interrupts returns, and the key
    // loop sees the record at once.
    action.sa_flags = 0;
    sigaction(SIGTERM, &action, nullptr);
    struct sigaction previous
    {
    };
    sigaction(SIGHUP, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN)
    {
        sigaction(SIGHUP, &action, nullptr);
    }
}

sigset_t hangUpWaitMask()
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    sigdelset(&mask, SIGHUP);
    sigdelset(&mask, SIGTERM);
    return mask;
}

void holdStops()
{
    const sigset_t set = setOf({SIGTSTP});
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

sigset_t keyWaitMask()
{
    sigset_t mask = hangUpWaitMask();
    sigdelset(&mask, SIGTSTP);
    return mask;
}

void setHangUpListener(void (*listener)())
{
    hangUpListener.store(listener);
}

void recordTerminalLoss()
{
    record(RunEnd::TERMINAL_LOST);
}

bool isTerminalLost()
{
    return runEnd.load() != RunEnd::NONE;
}

bool wasTerminated()
{
    return runEnd.load() == RunEnd::TERMINATED;
}
} // namespace ostrel::utils::helpers
