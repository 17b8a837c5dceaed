#include "core/Signals.h"

#include "core/JobControl.h"
#include "core/SignalHold.h"

#include <cerrno>
#include <cstring>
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
// here (nothing else changes them). While it holds, a reset has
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

namespace
{
// The handlers that let a long operation hear the two signals.
void lambdaSigIntHandler(int signal)
{
    sigIntReceived.store(1);
    recordInterrupt(signal);
}

void lambdaSigBusHandler(int)
{
    sigBusReceived.store(1);
}
} // namespace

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
// What ended the run, once something did: the number of the signal, or
// TERMINAL_LOST when the terminal's input ended. The first record stays.
constexpr int NOT_ENDED = 0;
constexpr int TERMINAL_LOST = -1;
std::atomic<int> runEnd{NOT_ENDED};
static_assert(std::atomic<int>::is_always_lock_free, "the run-end record must be lock-free");

void record(int cause)
{
    int none = NOT_ENDED;
    runEnd.compare_exchange_strong(none, cause);
}

void runEndHandler(int signal)
{
    const int saved = errno;
    record(signal);
    JobControl::releaseTerminalInBackground();
    errno = saved;
}

sigset_t runEndSignals()
{
    return setOf({SIGHUP, SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2});
}

// The calling thread's mask with the signals of the set let through,
// unless a SignalHold keeps them back.
sigset_t maskLettingThrough(const sigset_t& through)
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    if (SignalHold::isHolding())
    {
        return mask;
    }
    for (int signal = 1; signal < NSIG; ++signal)
    {
        if (sigismember(&through, signal) == 1)
        {
            sigdelset(&mask, signal);
        }
    }
    return mask;
}
} // namespace

void installSignalHandlers()
{
    recordInterruptsOnly();
    installHangUpHandlers();
    JobControl::installHandlers();
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t set = setOf({SIGBUS, SIGINT, SIGSEGV});
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void installHangUpHandlers()
{
    const sigset_t set = runEndSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    struct sigaction action
    {
    };
    action.sa_handler = runEndHandler;
    // None interrupts another: of several pending together, the
    // lowest-numbered one (SIGHUP) is recorded first.
    action.sa_mask = set;
    // No SA_RESTART: the wait for a key it interrupts returns, and the key
    // loop sees the record at once.
    action.sa_flags = 0;
    for (const int signal : {SIGTERM, SIGQUIT, SIGUSR1, SIGUSR2})
    {
        sigaction(signal, &action, nullptr);
    }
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
    return maskLettingThrough(runEndSignals());
}

sigset_t keyWaitMask()
{
    sigset_t through = runEndSignals();
    sigaddset(&through, SIGTSTP);
    return maskLettingThrough(through);
}

void recordTerminalLoss()
{
    record(TERMINAL_LOST);
}

bool isTerminalLost()
{
    return runEnd.load() != NOT_ENDED;
}

bool isRunEndAsked()
{
    if (isTerminalLost())
    {
        return true;
    }
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    const sigset_t ending = runEndSignals();
    for (int signal = 1; signal < NSIG; ++signal)
    {
        if (sigismember(&ending, signal) == 1 && sigismember(&pending, signal) == 1)
        {
            return true;
        }
    }
    return false;
}

bool wasTerminated()
{
    const int cause = runEnd.load();
    return cause > 0 && cause != SIGHUP;
}

std::string endingSignalName()
{
    const int cause = runEnd.load();
    const char* name = cause > 0 ? ::sigabbrev_np(cause) : nullptr;
    return name != nullptr ? std::string("SIG") + name : std::string();
}

sigset_t blockKeyLoopSignals()
{
    sigset_t set = runEndSignals();
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTSTP);
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &set, &before);
    return before;
}

void restoreSignalMask(const sigset_t& mask)
{
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
}
} // namespace ostrel::utils::helpers
