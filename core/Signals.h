#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <csignal>

namespace ostrel::utils::helpers
{
// Set to 1 by the handlers that unblockSignals and LongOperationSignals put
// in, cleared by blockSignals(true), LongOperationSignals and
// resetInterruptionState. Written from signal handlers and read by the key
// loop and search tasks.
extern std::atomic<int32_t> sigIntReceived;
extern std::atomic<int32_t> sigBusReceived;
static_assert(std::atomic<int32_t>::is_always_lock_free, "signal flags must be lock-free");

// Blocks SIGBUS and SIGINT on the calling thread; with reset, clears both
// flags afterwards.
void blockSignals(bool reset);
// Installs the flag-setting handlers, then unblocks SIGBUS and SIGINT on the
// calling thread. Flags are left as they are.
void unblockSignals();
// The state between two commands of the key loop: a SIGINT is only
// recorded again (recordInterruptsOnly), a SIGINT still pending from a
// blocked stretch is dropped (and recorded), both flags are clear, and
// SIGBUS and SIGINT are unblocked on the calling thread. A ctrl+c pressed
// while no long operation ran then cuts nothing short later.
// Done in full only after a change of the two signals' handlers or mask
// since the last one; every such change is made by this file.
void resetInterruptionState();

// Outside long operations ctrl+c stops nothing: SIGINT only records when
// it came (interruptedSince), for a paste that came in meanwhile. Installs
// that handler.
void recordInterruptsOnly();
// The monotonic clock in nanoseconds, the one SIGINTs are recorded on.
int64_t monotonicNanoseconds();
// A SIGINT came at or after the time (monotonicNanoseconds), whichever
// handler of this file took it, or one was taken away pending, or one waits
// blocked on the calling thread now.
bool interruptedSince(int64_t time);

// Lets ctrl+c (SIGINT) and SIGBUS reach a long operation (a scan, a search,
// a save, a paste) that runs on the key-loop thread, and only while it runs.
//
// On entry a ctrl+c typed before the operation is dropped: the two signals
// are blocked, whatever is pending of them is taken away, both flags are
// cleared, the flag-setting handlers go in and the signals are unblocked.
// On exit, whichever way the operation ends, the signals are blocked again,
// what arrived meanwhile is taken away, the handlers that were in force
// before come back (outside long operations ctrl+c is only recorded), the
// flags are cleared and the thread's signal mask is as it was before. So
// nothing of a ctrl+c outlives the operation it was meant for, but the
// record of when it came.
//
// Guards nest: an operation that runs another one inside (a paste that
// scans) keeps its signals until the outermost guard ends. Meant for the
// key-loop thread only; the dispositions it changes are the process's.
class LongOperationSignals
{
public:
    LongOperationSignals();
    ~LongOperationSignals();
    LongOperationSignals(const LongOperationSignals&) = delete;
    LongOperationSignals& operator=(const LongOperationSignals&) = delete;
};

// Every handler of the process, installed once at start, before anything
// else runs (and before the screen starts: the screen library then leaves
// the stop signal to the editor):
// - SIGINT only records when it came (recordInterruptsOnly); long
//   operations take it through their guard (LongOperationSignals);
// - the signals that end a run, SIGHUP, SIGTERM, SIGQUIT, SIGUSR1 and
//   SIGUSR2, only record it (installHangUpHandlers);
// - a stop (SIGTSTP) only asks for one, and SIGCONT drops the keys typed
//   while the editor was stopped (JobControl);
// - SIGPIPE is ignored: a write to a pipe that nobody reads fails instead;
// - SIGBUS, SIGINT and SIGSEGV are unblocked on the calling thread.
void installSignalHandlers();

// The run ends in an orderly way, outside any signal handler, when its
// terminal goes away and when it is asked to end: SIGHUP, SIGTERM (what a
// shutdown, a bare kill, and a shell whose terminal closed send), SIGQUIT,
// SIGUSR1 and SIGUSR2 only record it here, and so does the terminal layer
// when the terminal's input has ended (read gives end of file or an
// error). The key loop looks at the record whenever it waits for a key,
// and stashes unsaved edits before the run ends. A signal other than
// SIGHUP is taken as a hang-up whose terminal may still be there:
// wasTerminated tells the two apart, endingSignal names it.
//
// installHangUpHandlers installs the recording handlers and blocks these
// signals on the calling thread (and on the threads it starts later): they
// get through only while the key loop waits for a key (hangUpWaitMask), so
// none can arrive between a look at the record and the wait. A SIGHUP that
// the process was told to ignore when it started (nohup) stays ignored.
// Once a run is to end, a run in the background lets go of its terminal
// (JobControl::releaseTerminalInBackground) from the handler.
void installHangUpHandlers();
// The calling thread's signal mask with the signals that end a run let
// through.
sigset_t hangUpWaitMask();
// A stop (SIGTSTP: another program's) is taken only at the wait for a key,
// never in the middle of an update of the screen: it is blocked on every
// thread, and keyWaitMask is the calling thread's mask with the signals
// that end a run and SIGTSTP let through, the mask to wait for terminal
// input under. While a SignalHold is in scope, it lets none of them
// through.
sigset_t keyWaitMask();
void recordTerminalLoss();
bool isTerminalLost();
// The run is to end: its end is recorded (isTerminalLost), or a signal that
// ends it waits, blocked, to be let through (a SignalHold keeps it back).
// Work that holds the signals back looks here to learn of one in time.
bool isRunEndAsked();
// Whether a signal other than SIGHUP, not the terminal, ended the run: the
// first of them to be recorded decides.
bool wasTerminated();
// The name of the signal that ended the run ("SIGTERM"), or empty when
// none did.
std::string endingSignalName();

// The calling thread blocks every signal that is meant for the key-loop
// thread (SIGINT, SIGTSTP and the signals that end a run); threads that it
// starts meanwhile inherit that. The mask it had is given back, to be set
// again with restoreSignalMask once they are started.
sigset_t blockKeyLoopSignals();
void restoreSignalMask(const sigset_t& mask);
} // namespace ostrel::utils::helpers
