#include "core/Signals.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace ostrel::utils::helpers
{
std::atomic<int32_t> sigIntReceived{0};
std::atomic<int32_t> sigBusReceived{0};

namespace
{
sigset_t longOperationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGBUS);
    sigaddset(&set, SIGINT);
    return set;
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
sigset_t maskBefore;
struct sigaction intActionBefore;
struct sigaction busActionBefore;

// What the SIGTERM handler restores. The reset text is written before its
// length is published, so the handler never reads a half-copied text.
termios terminalSettings;
std::atomic<bool> terminalSettingsKnown{false};
constexpr std::size_t RESET_TEXT_CAPACITY = 256;
char resetText[RESET_TEXT_CAPACITY];
std::atomic<std::size_t> resetTextLength{0};

// The named file of a save in progress, which SIGTERM removes; published
// the same way as the reset text.
constexpr std::size_t REMOVAL_PATH_CAPACITY = PATH_MAX + 1;
char removalPath[REMOVAL_PATH_CAPACITY];
std::atomic<bool> removalPathSet{false};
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
    std::signal(SIGBUS, lambdaSigBusHandler);
    std::signal(SIGINT, lambdaSigIntHandler);
    const sigset_t set = longOperationSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void recordInterruptsOnly()
{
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
    const sigset_t set = longOperationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    dropPending(set);
    recordInterruptsOnly();
    sigIntReceived.store(0);
    sigBusReceived.store(0);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

LongOperationSignals::LongOperationSignals()
{
    if (guardDepth++ > 0)
    {
        return;
    }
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

void rememberTerminalSettings()
{
    if (::tcgetattr(STDIN_FILENO, &terminalSettings) == 0)
    {
        terminalSettingsKnown.store(true);
    }
}

void setTerminalResetText(const std::string& text)
{
    // Unpublished first: a signal arriving meanwhile writes nothing rather
    // than a mix of the old and the new text.
    resetTextLength.store(0);
    const std::size_t length = std::min(text.size(), RESET_TEXT_CAPACITY);
    std::memcpy(resetText, text.data(), length);
    resetTextLength.store(length);
}

void setFileToRemoveAtTermination(const std::string& path)
{
    removalPathSet.store(false);
    if (path.empty() || path.size() >= REMOVAL_PATH_CAPACITY)
    {
        return;
    }
    std::memcpy(removalPath, path.c_str(), path.size() + 1);
    removalPathSet.store(true);
}

void clearFileToRemoveAtTermination()
{
    removalPathSet.store(false);
}

namespace
{
void terminationHandler(int)
{
    // Only async-signal-safe calls: the interrupted thread may hold any
    // lock of the screen library or the allocator.
    if (removalPathSet.load())
    {
        ::unlink(removalPath);
    }
    if (terminalSettingsKnown.load())
    {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &terminalSettings);
    }
    const std::size_t length = resetTextLength.load();
    std::size_t written = 0;
    while (written < length)
    {
        const ssize_t n = ::write(STDOUT_FILENO, resetText + written, length - written);
        if (n <= 0)
        {
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    std::_Exit(0);
}
} // namespace

void installTerminationHandler()
{
    struct sigaction action
    {
    };
    action.sa_handler = terminationHandler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGTERM, &action, nullptr);
}
namespace
{
std::atomic<bool> terminalLost{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the terminal-loss record must be lock-free");

void hangUpHandler(int)
{
    terminalLost.store(true);
}
} // namespace

void installHangUpHandler()
{
    struct sigaction previous
    {
    };
    sigaction(SIGHUP, nullptr, &previous);
    if (previous.sa_handler == SIG_IGN)
    {
        return;
    }
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    struct sigaction action
    {
    };
    action.sa_handler = hangUpHandler;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: the wait for a key it interrupts returns, and the key
    // loop sees the record at once.
    action.sa_flags = 0;
    sigaction(SIGHUP, &action, nullptr);
}

sigset_t hangUpWaitMask()
{
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    sigdelset(&mask, SIGHUP);
    return mask;
}

void recordTerminalLoss()
{
    terminalLost.store(true);
}

bool isTerminalLost()
{
    return terminalLost.load();
}
} // namespace ostrel::utils::helpers
