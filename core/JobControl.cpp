#include "core/JobControl.h"

#include "core/Signals.h"

#include <atomic>
#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

namespace ostrel::utils::helpers
{
namespace
{
// The terminal the screen reads and draws on; -1 while there is none.
std::atomic<int> terminalInput{-1};
std::atomic<int> terminalOutput{-1};
// A SIGTSTP came that no stop has taken yet.
std::atomic<bool> stopAsked{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop record must be lock-free");

sigset_t stopSignal()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    return set;
}

void askForStop(int)
{
    stopAsked.store(true);
}

// Drops the keys typed while the process was stopped. They are still in
// the terminal's input queue; flushing the queue is safe inside a signal,
// while reading them through the screen would re-enter the read the main
// thread may be blocked in.
void continued(int)
{
    const int saved = errno;
    JobControl::dropQueuedInput();
    errno = saved;
}

// Puts the stop request in place for SIGTSTP, unless stops were ignored
// when the process started, or it is there already. Put there before the
// screen library starts, it makes the library leave SIGTSTP alone (else it
// puts a handler of its own, which stops the process from inside the
// handler, and ignores the signal around every update of the screen).
void takeOverStops()
{
    struct sigaction current
    {
    };
    if (::sigaction(SIGTSTP, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
        current.sa_handler == SIG_IGN || current.sa_handler == askForStop)
    {
        return;
    }
    struct sigaction request
    {
    };
    request.sa_handler = askForStop;
    sigemptyset(&request.sa_mask);
    // No SA_RESTART: the wait for a key it interrupts returns, and the
    // screen takes the stop at once.
    request.sa_flags = 0;
    ::sigaction(SIGTSTP, &request, nullptr);
}

// Takes every stop asked for so far: those recorded and those still
// pending (SIGTSTP is blocked on the calling thread).
void takeStopsAsked()
{
    const sigset_t set = stopSignal();
    const timespec noWait{0, 0};
    while (::sigtimedwait(&set, nullptr, &noWait) == SIGTSTP)
    {
    }
    stopAsked.store(false);
}

// Whether a signal has ended the run: those that wait (they are blocked
// outside the key wait) are let through to be recorded first.
bool runEnded()
{
    const sigset_t through = hangUpWaitMask();
    sigset_t before;
    ::pthread_sigmask(SIG_SETMASK, &through, &before);
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return isTerminalLost();
}

// Stops the process group, this process included, until it is continued
// (SIGCONT). The group's stop is sent while SIGTSTP is blocked here, so
// that it joins any stop still pending: one stop, let through once with
// the default action.
void stopGroup()
{
    struct sigaction stopAction
    {
    };
    stopAction.sa_handler = SIG_DFL;
    sigemptyset(&stopAction.sa_mask);
    struct sigaction request
    {
    };
    ::sigaction(SIGTSTP, &stopAction, &request);
    ::kill(0, SIGTSTP);
    const sigset_t set = stopSignal();
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    ::sigaction(SIGTSTP, &request, nullptr);
}

// After the process went on: waits until the run holds the terminal's
// foreground again. Continued in the background (bg), it stops again as
// the system stops any program that would change its terminal from there
// (tcdrain is such a change), until it is continued once more. A signal
// that ended the run while it was stopped, or ends it while it waits, is
// let through: then false, at once, and the run ends without ever
// stopping on the terminal. `mask` is the signal mask to wait under.
bool awaitForeground(const sigset_t& mask)
{
    sigset_t waitMask = hangUpWaitMask();
    for (int signal = 1; signal < NSIG; ++signal)
    {
        if (sigismember(&mask, signal) == 0)
        {
            sigdelset(&waitMask, signal);
        }
    }
    for (;;)
    {
        sigset_t before;
        ::pthread_sigmask(SIG_SETMASK, &waitMask, &before);
        const bool ends = isTerminalLost();
        const int drained = ends ? 0 : ::tcdrain(terminalInput.load());
        const int error = errno;
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        if (ends || isTerminalLost())
        {
            return false;
        }
        if (drained == 0 || error != EINTR)
        {
            return true;
        }
    }
}
} // namespace

void JobControl::installHandlers()
{
    const sigset_t set = stopSignal();
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
    takeOverStops();
    struct sigaction action
    {
    };
    action.sa_handler = continued;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(SIGCONT, &action, nullptr);
}

void JobControl::takeTerminal(int input, int output)
{
    terminalInput.store(input);
    terminalOutput.store(output);
    takeOverStops();
}

bool JobControl::isStopAsked()
{
    return stopAsked.load();
}

bool JobControl::stop(const std::function<void()>& leave, const std::function<void()>& resume)
{
    // A resize waits until the screen is back, and nothing done to the
    // terminal meanwhile stops the process on it.
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGWINCH);
    sigaddset(&held, SIGTTOU);
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &held, &before);
    takeStopsAsked();
    bool goesOn = false;
    if (!runEnded())
    {
        leave();
        stopGroup();
        goesOn = awaitForeground(before);
        if (goesOn)
        {
            resume();
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return goesOn;
}

bool JobControl::isInBackground()
{
    const pid_t holder = ::tcgetpgrp(terminalInput.load());
    return holder > 0 && holder != ::getpgrp();
}

void JobControl::releaseTerminalInBackground()
{
    const int input = terminalInput.load();
    const int output = terminalOutput.load();
    if (input < 0 || !isInBackground())
    {
        return;
    }
    const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (nothing < 0)
    {
        return;
    }
    ::dup2(nothing, input);
    if (output >= 0)
    {
        ::dup2(nothing, output);
    }
    ::close(nothing);
}

void JobControl::dropQueuedInput()
{
    // A flush from the background would stop the process (SIGTTOU).
    const int input = terminalInput.load();
    if (input >= 0 && ::tcgetpgrp(input) == ::getpgrp())
    {
        ::tcflush(input, TCIFLUSH);
    }
}

void JobControl::neverStopOnTerminal()
{
    sigset_t output;
    sigemptyset(&output);
    sigaddset(&output, SIGTTOU);
    ::pthread_sigmask(SIG_BLOCK, &output, nullptr);
}
} // namespace ostrel::utils::helpers
