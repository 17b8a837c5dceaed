// The read-mode keys that switch to write mode: 'i', 'a', 'A', 'O', 'o'.
#include "app/KeyStroke.h"

#include "actions/ActionHandler.h"
#include "actions/EditLineAboveAction.h"
#include "actions/EditLineBelowAction.h"
#include "actions/EditNextCharacterAction.h"
#include "actions/MoveToLineEndWithEditAction.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/BufferFillerInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/ScreenBuffer.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsManager.h"

#include <memory>
#include <optional>

namespace ostrel::reader
{
using utils::helpers::Lambda;

// Each method here leads from read mode into write mode in the same way: it takes the selection's
// highlight off, works out a target as a document position, hides the cursor, calls
// setModeToWriteMode and puts the cursor on the target. The target is the cursor itself or the
// result of an action run through actionHandler. It is kept as a document position because the
// mode switch redraws every window and restores only the screen cell it found. Opening a line also
// records the copied indentation in openedLineIndentation, which the typing and paste methods
// reset.
void KeyStroke::startWritingAtCursor(const MainWindow& window, SubWindow& bottomBar)
{
    // '.' repeats nothing after 'i'.
    lastCommand[window->getUUID(false)] = Command::NONE;
    unhiglightSelectedText(window);
    // Read before the mode switch redraws the windows; the last setCursor call brings the cursor
    // back to this position.
    const VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
    window->disableCursor();
    setModeToWriteMode(bottomBar);
    refreshInfoWindow(currFrameVisitor);
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, position);
    refreshProgressWindow();
}

void KeyStroke::startWritingAfterCursor(const MainWindow& window, SubWindow& bottomBar)
{
    unhiglightSelectedText(window);
    const VirtualPosition cursor = window->getCursorRealPosition(printingOrchestrator.get());
    const VirtualPosition next =
        actionHandler
            ->handle(std::make_unique<action::EditNextCharacterAction>(action::EditNextCharacterActionInput(
                window->getUUID(false), cursor, window->getStorage(), printingOrchestrator)))
            .getResult();
    window->disableCursor();
    // The cursor must be on the target before the mode switch, because setModeToWriteMode reads
    // the screen cell on entry and puts the cursor back on that cell after its redraw.
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, next);
    setModeToWriteMode(bottomBar);
    refreshInfoWindow(currFrameVisitor);
    // Placed once more from the document position, since the redraws above may have left the
    // cursor by its cell alone.
    window->setCursorFromRealPosition(next, printingOrchestrator, halfFrameUpVisitor, false);
    refreshProgressWindow();
}

// Works like startWritingAfterCursor, except that the action looks for the end of the line,
// starting from the cursor position read first.
void KeyStroke::startWritingAtLineEnd(const MainWindow& window, SubWindow& bottomBar)
{
    const VirtualPosition cursor = window->getCursorRealPosition(printingOrchestrator.get());
    const VirtualPosition end =
        actionHandler
            ->handle(std::make_unique<action::MoveToLineEndWithEditAction>(action::MoveToLineEndWithEditActionInput(
                window->getUUID(false), cursor, window->getStorage(), printingOrchestrator, windowsManager)))
            .getResult();
    unhiglightSelectedText(window);
    window->disableCursor();
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, end);
    setModeToWriteMode(bottomBar);
    refreshInfoWindow(currFrameVisitor);
    window->setCursorFromRealPosition(end, printingOrchestrator, halfFrameUpVisitor, false);
    refreshProgressWindow();
}

void KeyStroke::openLineAndStartWriting(const MainWindow& window, SubWindow& bottomBar, bool above)
{
    unhiglightSelectedText(window);
    const Uuid& id = window->getUUID(false);
    const VirtualPosition cursor = window->getCursorRealPosition(printingOrchestrator.get());
    VirtualPosition at;
    uint64_t length = 0;
    VirtualPosition target;
    // The two actions have results of their own types, so each branch copies the start of the
    // insertion, its length and the cursor's target into the shared variables.
    if (above)
    {
        const auto out = actionHandler->handle(std::make_unique<action::EditLineAboveAction>(
            action::EditLineAboveActionInput(id, cursor, window->getStorage(), printingOrchestrator, this,
                                             windowsManager)));
        at = out.at;
        length = out.length;
        target = out.getResult();
    }
    else
    {
        const auto out = actionHandler->handle(std::make_unique<action::EditLineBelowAction>(
            action::EditLineBelowActionInput(id, cursor, window->getStorage(), printingOrchestrator, this,
                                             windowsManager)));
        at = out.at;
        length = out.length;
        target = out.getResult();
    }
    window->disableCursor();
    setModeToWriteMode(bottomBar);
    // The buffer pointer can be null, in which case there is no bracket highlight to take off.
    if (utils::ScreenBuffer* buffer = window->getBufferFiller()->getScreenBuffer())
    {
        buffer->unhighlightBrackets();
    }
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, target);
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    // The full redraw follows the first placement, so the cursor is set on the target again.
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, target);
    refreshProgressWindow();
    // The copied indentation: the inserted bytes without the final newline.
    if (length > 0)
    {
        // With at.second 40 and length 5 the range runs from 40 to 44: four bytes of indentation,
        // the newline at 44 left out. A length of 1 is a bare newline and gives an empty range; a
        // length of 0 would put the end before the start, hence the check.
        openedLineIndentation.emplace(at, VirtualPosition(at.first, at.second + length - 1));
    }
    else
    {
        // Clears what an earlier opened line may have left, so that its range is not taken for
        // this line's.
        openedLineIndentation.reset();
    }
}
} // namespace ostrel::reader
