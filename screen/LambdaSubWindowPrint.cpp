// Shared function table: messages in sub windows.

#include "core/Globals.h"
#include "core/Lambda.h"
#include "screen/MessagePause.h"
#include "screen/NCursesWrapper.h"
#include "screen/ScreenBuffer.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowImplInterface.h"
#include "screen/WindowsManager.h"

#include <vector>

namespace ostrel::utils::helpers
{
using ostrel::windows::SubWindowInterface;
using printer::PrintingVisitorInterface;

namespace
{
using SubWindow = std::unique_ptr<SubWindowInterface>;
using Visitor = std::unique_ptr<PrintingVisitorInterface>;

// Only fills the window; the text reaches the terminal with the applyRefresh that each caller
// makes afterwards.
void printText(const SubWindow& window, const std::u32string& text)
{
    std::vector<char32_t> cells(text.begin(), text.end());
    window->print(ScreenBuffer(cells, 1));
}

// The progress area lies over the end of the bar's row: it is drawn again
// after the bar. Without a window or a visitor there is nothing to redraw.
void refreshDependent(SubWindow& dependent, Visitor& visitor)
{
    if (dependent && visitor)
    {
        dependent->refreshBuffer(visitor.get(), std::nullopt);
    }
}

// Waits through the messagePause pointer, so the wait may end early on a key while a
// KeyEndsMessages is in scope. The nanoseconds must stay below one second's worth, as nanosleep
// demands.
void pause(int64_t seconds, int64_t nanoseconds)
{
    struct timespec duration{};
    duration.tv_sec = static_cast<time_t>(seconds);
    duration.tv_nsec = static_cast<long>(nanoseconds);
    ostrel::windows::messagePause(duration);
}

// Prints with the window's cursor hidden meanwhile, then pushes the screen
// out; the pause is the caller's.
void printHidingCursor(const std::u32string& text, SubWindow& window, SubWindow* dependent, Visitor* visitor)
{
    // Remembered so that a cursor that was already off is not switched on by printing a message.
    const bool cursorOn = window->getLibraryWindowHandler()->isCursorEnabled();
    if (cursorOn)
    {
        window->disableCursor();
    }
    printText(window, text);
    // A null dependent means that the visitor may be null too: it is dereferenced only inside this
    // branch.
    if (dependent != nullptr)
    {
        refreshDependent(*dependent, *visitor);
    }
    if (cursorOn)
    {
        window->enableCursor();
    }
    // Has to come before returning, or the caller's pause would run while the terminal still shows
    // the old text.
    NCursesWrapper::applyRefresh();
}

// The window is tested first, so an empty pointer is never used. When this is false the callers
// return at once, dropping the message together with its pause.
bool canPrint(const SubWindow& window) { return window && Lambda::isScreenBigEnough(); }
} // namespace

// Shows the text, blocks for the given seconds, then puts the second text in its place. With
// seconds below 1 there is no wait, and the first text is replaced right after it is drawn.
std::function<void(std::u32string, std::u32string, int64_t, std::unique_ptr<SubWindowInterface>&)>
    Lambda::blinkPrint = [](std::u32string text, std::u32string after, int64_t seconds, SubWindow& window) {
        if (!canPrint(window))
        {
            return;
        }
        ostrel::windows::WindowImplInterface* terminalWindow = window->getLibraryWindowHandler();
        const bool cursorOn = terminalWindow->isCursorEnabled();
        ostrel::windows::WindowImplInterface::Position saved{0, 0};
        if (cursorOn)
        {
            // Read before the first print, because printing can move the cursor. The initial {0,
            // 0} is never applied: the position is put back only if the cursor was on, and then it
            // has been read here.
            saved = terminalWindow->getCursorPosition(true);
            window->disableCursor();
        }
        printText(window, text);
        NCursesWrapper::applyRefresh();
        if (seconds >= 1)
        {
            pause(seconds, 0);
        }
        printText(window, after);
        if (cursorOn)
        {
            // The position is restored while the cursor is still hidden, so it reappears where it
            // stood and not at the end of the printed text.
            terminalWindow->setCursorAtPos(saved, true);
            window->enableCursor();
        }
        NCursesWrapper::applyRefresh();
    };

// The flag in the pair decides whether to wait at all; without it, or with a time below 1, the
// call returns as soon as the text is drawn. The text stays in the window after the pause.
std::function<void(std::u32string, std::pair<int64_t, bool>, std::unique_ptr<SubWindowInterface>&,
                   std::unique_ptr<SubWindowInterface>&, std::unique_ptr<PrintingVisitorInterface>&)>
    Lambda::subWindowPrintMs = [](std::u32string text, std::pair<int64_t, bool> milliseconds, SubWindow& window,
                                  SubWindow& dependent, Visitor& visitor) {
        if (!canPrint(window))
        {
            return;
        }
        printHidingCursor(text, window, &dependent, &visitor);
        if (milliseconds.second && milliseconds.first >= 1)
        {
            // Splits the time for timespec: 1500 ms becomes 1 s and 500 * 1000000 = 500000000 ns.
            // The remainder is at most 999, so the nanoseconds stay below a full second.
            pause(milliseconds.first / 1000, (milliseconds.first % 1000) * 1000000);
        }
    };

// Works as subWindowPrintMs does, but the time is in whole seconds. The cursor is already back on
// when the pause begins, since printHidingCursor restores it before returning.
std::function<void(std::u32string, std::pair<int64_t, bool>, std::unique_ptr<SubWindowInterface>&,
                   std::unique_ptr<SubWindowInterface>&, std::unique_ptr<PrintingVisitorInterface>&)>
    Lambda::subWindowPrint = [](std::u32string text, std::pair<int64_t, bool> seconds, SubWindow& window,
                                SubWindow& dependent, Visitor& visitor) {
        if (!canPrint(window))
        {
            return;
        }
        printHidingCursor(text, window, &dependent, &visitor);
        if (seconds.second && seconds.first >= 1)
        {
            pause(seconds.first, 0);
        }
    };

std::function<void(std::shared_ptr<ostrel::windows::WindowsManager>, std::unique_ptr<PrintingVisitorInterface>&,
                   datatypes::OSTREL_MODE)>
    Lambda::restoreOstrelMode = [](std::shared_ptr<ostrel::windows::WindowsManager> manager, Visitor& visitor,
                                   datatypes::OSTREL_MODE mode) {
        // The mode is set before the refresh, so that anything reading it while the windows are
        // redrawn finds the new one.
        currentOstrelMode = mode;
        manager->refreshAllWindows(visitor, {});
    };

std::function<void(std::u32string, std::unique_ptr<SubWindowInterface>&, std::unique_ptr<SubWindowInterface>&,
                   std::unique_ptr<PrintingVisitorInterface>&)>
    Lambda::subWindowPrintWithoutDelay = [](std::u32string text, SubWindow& window, SubWindow& dependent,
                                            Visitor& visitor) {
        if (!canPrint(window))
        {
            return;
        }
        printText(window, text);
        refreshDependent(dependent, visitor);
        // Switches the cursor on whatever its state was before, unlike printHidingCursor, which
        // only brings back one that was on.
        window->enableCursor();
        NCursesWrapper::applyRefresh();
    };

std::function<void(std::u32string, std::pair<int64_t, bool>, std::unique_ptr<SubWindowInterface>&)>
    Lambda::subWindowPrintWithoutDependent = [](std::u32string text, std::pair<int64_t, bool> seconds,
                                                SubWindow& window) {
        if (!canPrint(window))
        {
            return;
        }
        // With no dependent window, nothing is redrawn over the end of the printed row.
        printHidingCursor(text, window, nullptr, nullptr);
        if (seconds.second && seconds.first >= 1)
        {
            pause(seconds.first, 0);
        }
    };
} // namespace ostrel::utils::helpers
