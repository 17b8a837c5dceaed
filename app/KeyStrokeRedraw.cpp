// The redraw operations that every key handler uses, the return to read
// mode, and the cursor pull-back after a reload shortened the document.
#include "app/KeyStroke.h"

#include "core/Configuration.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/ChangesStack.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesWrapper.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowLinesLengthInformationVisitor.h"
#include "screen/WindowsManager.h"

#include <chrono>
#include <cstdint>
#include <optional>

namespace ostrel::reader
{
using utils::datatypes::OSTREL_MODE;
using utils::helpers::Lambda;

// Redraws the windows, places the cursor on the target if there is one, corrects the cell, and
// then redraws once more around the corrected cursor. With enableCursor false this method does not
// show the cursor itself, so the caller decides about that.
void KeyStroke::refresh(const MainWindow& window, bool enableCursor, std::optional<VirtualPosition> target)
{
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    // Both conditions are needed: without a target the frame is not rewound, even when the cursor
    // stands on the first row.
    if (isCursorAtFirstLine() && target)
    {
        // On the first row the frame moves half a frame up, so that the
        // cursor is not glued to the top edge.
        const VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
        // The position was read before this shift, because afterwards the same screen cell shows
        // other text. Setting it back keeps the cursor on its character.
        windowsManager->refreshAllWindows(halfFrameUpVisitor, {});
        Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, position);
    }
    if (target)
    {
        // Set after the first-row correction, so the target wins over the position restored there.
        Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, *target);
    }
    window->moveCursor(utils::Direction::NONE, linesLengthVisitor, std::nullopt);
    if (enableCursor)
    {
        window->enableCursor();
    }
    // Read again instead of reusing the target, since the move with Direction::NONE may have put
    // the cursor on another cell.
    const VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, position);
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    utils::NCursesWrapper::applyRefresh();
}

// Ends the selection, drops unused indentation, switches the mode and redraws, in that order. The
// window is taken from the bottom bar's parent. The selection commands rely on this method to
// clear the selection too, so a caller that still needs the range must copy it first.
void KeyStroke::setModeToReadMode(SubWindow& bottomBar)
{
    printingOrchestrator->unhighlightSelection(bottomBar->getParentWindowHandler()->getUUID(false));
    selection.reset();

    const MainWindow window = bottomBar->getParentWindowHandler();
    const Uuid& id = window->getUUID(false);
    if (openedLineIndentation)
    {
        // The line that 'O' or 'o' opened received no character: its copied
        // indentation goes again and an empty line stays.
        VirtualPosition position =
            printingOrchestrator->removeCharacters(id, window->getStorage(), openedLineIndentation->first,
                                                   openedLineIndentation->second, false, std::nullopt, std::nullopt);
        // The removal can leave a position on which the cursor may not stand, so it is aligned
        // before the cursor is set.
        position = Lambda::alignToProperPosition(position, window->getStorage(), printingOrchestrator, id);
        window->setCursorFromRealPosition(position, printingOrchestrator, halfFrameUpVisitor, false);
        // Without the reset, the next return to read mode would remove the same range again, from
        // text that has changed since.
        openedLineIndentation.reset();
    }

    // Both the cell and the document position are kept from before the redraw. The callback
    // compares them with what it is given: an unchanged position gets its exact old cell back, a
    // changed one gets a newly computed cell.
    const ScreenPosition cell = window->getCursorPosition();
    const VirtualPosition taken = window->getCursorRealPosition(printingOrchestrator.get());
    window->disableCursor();
    // Switched before the redraw because updateCursorPosIfFileModified looks at the mode. In write
    // mode it lets the cursor stand right after the last character; in read mode it pulls it back.
    currentOstrelMode = OSTREL_MODE::READ;
    redrawCarrying(window, taken, [&](VirtualPosition position) {
        ScreenPosition cursor = cell;
        if (position != taken)
        {
            window->setCursorFromRealPosition(position, printingOrchestrator, halfFrameUpVisitor, false);
            cursor = window->getCursorPosition();
        }
        // Both arguments are changed in place when the document became shorter, so the cell set on
        // the next line is already the corrected one.
        updateCursorPosIfFileModified(window, cursor, position);
        window->setCursorPosition(cursor);
        window->moveCursor(utils::Direction::NONE, linesLengthVisitor, std::nullopt);
        Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor,
                          window->getCursorRealPosition(printingOrchestrator.get()));
    });
    window->enableCursor();
}

void KeyStroke::defaultRedrawWindows(const MainWindow& window)
{
    // Read before the windows are recreated and passed to refresh as the target, which puts the
    // cursor back on the same text even if the new windows have another size.
    const VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
    windowsManager->recreateWindows();
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    // In selection mode the call marks the range again; in read and write mode it clears the mark
    // and the stored selection. Other modes skip it.
    if (currentOstrelMode == OSTREL_MODE::READ || currentOstrelMode == OSTREL_MODE::SELECTION ||
        currentOstrelMode == OSTREL_MODE::WRITE)
    {
        highlightTextIfNeeded(window);
    }
    utils::NCursesWrapper::applyRefresh();
    refresh(window, false, position);
}

// Works on the active main window, whichever window the caller holds, and ends with the cursor
// shown. Code that wants the cursor hidden must disable it after this call.
void KeyStroke::refreshProgressWindow()
{
    const MainWindow window = windowsManager->getMainWindow(windowsManager->getActiveMainWindow());
    windowsManager->refreshProgresWindow(currFrameVisitor, window->getUUID(false), std::nullopt);
    window->enableCursor();
}

// Goes on to the progress window, and so also shows the cursor, which refreshShortcutsWindow does
// not do.
void KeyStroke::refreshInfoWindow(Visitor& visitor)
{
    const MainWindow window = windowsManager->getMainWindow(windowsManager->getActiveMainWindow());
    windowsManager->refreshInfoWindow(visitor, window->getUUID(false), std::nullopt);
    refreshProgressWindow();
}

void KeyStroke::refreshShortcutsWindow(Visitor& visitor)
{
    const MainWindow window = windowsManager->getMainWindow(windowsManager->getActiveMainWindow());
    windowsManager->refreshShortcutsWindow(visitor, window->getUUID(false), std::nullopt);
}

// Rows count from 0. In hex mode two windows show the document, and it is enough that the cursor
// of one of them is on row 0.
bool KeyStroke::isCursorAtFirstLine() const
{
    const MainWindow window = windowsManager->getMainWindow(windowsManager->getActiveMainWindow());
    if (configuration->isHexMode())
    {
        if (window->getCursorPosition().first == 0)
        {
            return true;
        }
        const MainWindow text = windowsManager->getMainWindow(windowsManager->getSecondaryActiveMainWindowForHexMode());
        return text->getCursorPosition().first == 0;
    }
    return window->getCursorPosition().first == 0;
}

// Pulls the cursor back to the last valid position if a reload in this cycle cut the text before
// it. Otherwise cursor and position stay as passed. The position must be the document position
// that belongs to the cell.
void KeyStroke::updateCursorPosIfFileModified(const MainWindow& window, ScreenPosition& cursor,
                                              VirtualPosition& position)
{
    const Uuid& id = window->getUUID(false);
    const auto& storage = window->getStorage();
    const VirtualPosition last = printingOrchestrator->getLastValidPosition(id, storage);
    const int64_t cycleStart =
        std::chrono::duration_cast<std::chrono::nanoseconds>(cycleStartTime.time_since_epoch()).count();
    // A reload no later than the cycle start was handled before. With a cycle start of 100 ns, a
    // reload at 100 returns here, while one at 250 goes on to the checks below.
    if (cycleStart >= static_cast<int64_t>(storage->getLastReloadTimestamp().count()))
    {
        return;
    }
    // A cursor on the last valid position or before it still stands on existing text.
    if (!(last < position))
    {
        return;
    }
    // In write mode the cursor may stand right after the last character,
    // where typing goes on.
    if (currentOstrelMode == OSTREL_MODE::WRITE &&
        !(Lambda::alignToProperPosition(position, storage, printingOrchestrator, id) < position))
    {
        return;
    }
    // Applies only when even the start of the selection lies past the new end. If just its end
    // does, the selection and the mode are kept here.
    if (currentOstrelMode == OSTREL_MODE::SELECTION && selection && last < selection->first)
    {
        printingOrchestrator->unhighlightSelection(id);
        selection.reset();
        currentOstrelMode = OSTREL_MODE::READ;
    }
    window->setCursorFromRealPosition(last, printingOrchestrator, halfFrameUpVisitor, false);
    // The caller's copies are updated along with the window; otherwise it would set the old cell
    // again and undo the pull-back.
    position = last;
    cursor = window->getCursorPosition();
    // Records that end where the document ends now (edits kept past the old
    // end are there) stay.
    changesStack->updatePositionsAfterFileReload(printingOrchestrator,
                                                 printingOrchestrator->getFirstInvalidPosition(id, storage), id);
}
} // namespace ostrel::reader
