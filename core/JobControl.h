#pragma once

#include <functional>

namespace ostrel::utils::helpers
{
// Stopping and going on as a shell expects of a full-screen program.
//
// ctrl+z (which the screen reads as a key: the terminal driver's suspend
// character is turned off) and a stop that another program sends (SIGTSTP)
// stop the editor's whole process group, as the shell's own ctrl+z would:
// a shell that started the editor (sh -c '...', as many tools start an
// editor) stops with it, and the interactive shell above gets the terminal
// back. 'fg' continues the group, and the editor draws its screen again.
//
// A stop is never taken inside a signal handler: SIGTSTP is blocked on
// every thread but while the key loop waits for a key (keyWaitMask), and
// its handler only asks for a stop. The screen then takes it (stop), as it
// does for ctrl+z. However ctrl+z and stops coincide, every one that came
// before the process stops is taken by that one stop: one 'fg' brings the
// editor back.
//
// The handlers and the terminal's descriptors are process-wide; stop runs
// on the key-loop thread only.
class JobControl
{
public:
    // Installs the handlers of SIGTSTP (asks for a stop, unless stops were
    // ignored when the process started) and SIGCONT (drops the keys typed
    // while the process was stopped, when it holds the terminal's
    // foreground), and blocks SIGTSTP on the calling thread and on the
    // threads it starts later. Part of installSignalHandlers.
    static void installHandlers();
    // The descriptors of the terminal the screen reads keys from and draws
    // on, once it started on them (-1, -1 once it ended for good). A screen
    // library that put a stop handler of its own at its start loses it
    // again: stops are taken here.
    static void takeTerminal(int input, int output);

    // Whether a stop was asked for (SIGTSTP) and not taken yet.
    static bool isStopAsked();
    // Stops the process group once for every stop asked for up to now
    // (ctrl+z, and SIGTSTP recorded or still pending). leave is called
    // first (the screen gives the terminal back to the shell). Once the
    // group is continued and the run holds the terminal's foreground again
    // (continued in the background, it waits stopped until it does, as the
    // system stops any program that changes its terminal from there),
    // resume is called (the screen is drawn again). A resize waits until
    // then. Whether the run goes on: false, without a stop and without
    // leave, when a signal ended the run before, and false without resume
    // when one ended it meanwhile (the key loop then ends it, never drawing
    // on a terminal that another program holds).
    static bool stop(const std::function<void()>& leave, const std::function<void()>& resume);

    // Whether another program holds the terminal's foreground (the run was
    // sent to the background): a change of the terminal would then stop the
    // process (SIGTTOU), and what it drew would land on that program's
    // screen. A terminal that is gone, or not the run's own, has no
    // foreground to hold.
    static bool isInBackground();
    // A run that is to end while in the background never touches the
    // terminal again: from here on the screen's descriptors read and write
    // /dev/null, so neither a change of modes nor a drawing reaches it, and
    // nothing stops the process on it. Safe in a signal handler.
    static void releaseTerminalInBackground();
    // From here on, writing to the terminal or changing its modes never
    // stops the calling thread (SIGTTOU is blocked): for the end of a run
    // that the terminal, or a signal, ended, whose report and restored
    // terminal must not wait for a foreground that may never come.
    static void neverStopOnTerminal();
    // Drops what is still queued on the terminal's input (keys typed, the
    // rest of a paste), so that none of it reaches the program that reads
    // the terminal next (the shell, at the end of the run), but only while
    // the run holds the terminal's foreground: in the background the queue
    // is another program's. Safe in a signal handler.
    static void dropQueuedInput();
};
} // namespace ostrel::utils::helpers
