// The arrow keys, the half-window scrolls (ctrl+d, ctrl+u), the one
// character moves with their one-line scrolls at the corners, the frame and
// corner predicates, and the frame rewind done before a deletion.
#include "app/KeyStroke.h"

#include "actions/ActionHandler.h"
#include "actions/SkipEmptyCharactersAction.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/BufferFillerInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/ScreenBuffer.h"
#include "screen/WindowLinesLengthInformationVisitor.h"
#include "screen/WindowsManager.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace ostrel::reader
{
namespace
{
using utils::Direction;
using utils::datatypes::OSTREL_MODE;
using utils::helpers::Lambda;

constexpr char32_t KEY_DOWN_CODE = 258;
constexpr char32_t KEY_UP_CODE = 259;
// There is no constant for the right arrow: cursorKey treats a code that matches none of these
// three as a move to the right, so its caller must pass arrow keys and nothing else.
constexpr char32_t KEY_LEFT_CODE = 260;

// The modes in which ctrl+d and ctrl+u act; halfFrameDown and halfFrameUp return in the others
// before they touch the window.
bool isScrollMode()
{
    return currentOstrelMode == OSTREL_MODE::READ || currentOstrelMode == OSTREL_MODE::SELECTION ||
           currentOstrelMode == OSTREL_MODE::WRITE;
}
} // namespace

// Compares the document's last valid position with the end of the shown frame for equality;
// halfFrameDown takes a match to mean that nothing is left to scroll to.
bool KeyStroke::isLastValidPosInFrame() const
{
    const MainWindow window = windowsManager->getMainWindow(windowsManager->getActiveMainWindow());
    const auto& filler = window->getBufferFiller();
    const VirtualPosition last = printingOrchestrator->getLastValidPosition(window->getUUID(false), filler->getStorage());
    return last == filler->getFramePositions().end;
}

// Needs both conditions: the cursor on the last filled row and a frame that reaches the document's
// end. With 10 filled rows that is row 9, even in a taller window. On the last row of a frame with
// more text below the answer is false, so the down arrow can still scroll.
bool KeyStroke::isCursorAtLastLine() const
{
    const MainWindow window = windowsManager->getMainWindow(windowsManager->getActiveMainWindow());
    const utils::ScreenBuffer* buffer = window->getBufferFiller()->getScreenBuffer();
    // A missing buffer counts as no filled rows and is handled like an empty document.
    const uint64_t filled = buffer == nullptr ? 0 : buffer->getFilledRows();
    // An empty document fills no row: its only row is the last one.
    const uint64_t lastRow = filled == 0 ? 0 : filled - 1;
    return window->getCursorPosition().first == lastRow && isLastValidPosInFrame();
}

// Tells moveCursorLeft when a step left needs the line above. Cell {0, 0} counts even at the
// document's start, so a caller has to rule that start out itself. Further along row 0, the column
// equal to the first character's width counts too, unless the frame begins at the document's
// start.
bool KeyStroke::isCursorAtTopLeftCorner() const
{
    const MainWindow window = windowsManager->getMainWindow(windowsManager->getActiveMainWindow());
    const ScreenPosition cursor = window->getCursorPosition();
    if (cursor == ScreenPosition{0, 0})
    {
        return true;
    }
    const auto& filler = window->getBufferFiller();
    if (printingOrchestrator->isCharAtFirstPosition(filler->getFramePositions().start, window->getUUID(false)))
    {
        return false;
    }
    const utils::ScreenBuffer* buffer = filler->getScreenBuffer();
    if (buffer == nullptr || cursor.first != 0)
    {
        return false;
    }
    const std::optional<char32_t> first = buffer->getCharAt({0, 0});
    if (!first)
    {
        return false;
    }
    // The width depends on the character and on the pane's hex mode, so this column can't be a
    // fixed number.
    return cursor.second == Lambda::getCharacterWidth(*first, true, window->isSecondaryHexModeMainWindow());
}

bool KeyStroke::isCursorAtLowerRightCorner() const
{
    const MainWindow window = windowsManager->getMainWindow(windowsManager->getActiveMainWindow());
    const ScreenPosition cursor = window->getCursorPosition();
    const ScreenPosition size = window->getWindowDimensions();
    if (size.first == 0 || size.second == 0)
    {
        // Below the minimum size there is no corner.
        return false;
    }
    // Both indexes start at 0: in a window of 24 rows and 80 columns the corner is {23, 79}.
    return cursor.first == size.first - 1 && cursor.second == size.second - 1;
}

// True when the deletion starts before the frame or exactly on its first position, since equality
// also fails the "less than" test.
bool KeyStroke::shouldFrameBeRewindedBeforeDelete(VirtualPosition start) const
{
    const MainWindow window = windowsManager->getMainWindow(windowsManager->getActiveMainWindow());
    return !(window->getBufferFiller()->getFramePositions().start < start);
}

// Scrolls half a frame up so that text before the deletion's start is on screen, then puts the
// cursor back on that start. When it scrolls it ends with the cursor shown, so a deletion that
// wants it hidden must hide it after this call.
void KeyStroke::rewindFrameIfNeeded(VirtualPosition start, const MainWindow& window)
{
    if (!shouldFrameBeRewindedBeforeDelete(start))
    {
        return;
    }
    window->disableCursor();
    windowsManager->refreshAllWindows(halfFrameUpVisitor, {});
    // Aligned after the scroll and before the cursor is set, so the cursor gets the adjusted
    // position and not the raw start.
    const VirtualPosition aligned =
        Lambda::alignToProperPosition(start, window->getStorage(), printingOrchestrator, window->getUUID(false));
    window->setCursorFromRealPosition(aligned, printingOrchestrator, halfFrameUpVisitor, false);
    window->enableCursor();
}

void KeyStroke::moveCursorLeft(const MainWindow& window)
{
    const VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
    // Must come before the corner test, which also answers true for {0, 0} at the document's start
    // and would cause a scroll there.
    if (printingOrchestrator->isCharAtFirstPosition(position, window->getUUID(false)))
    {
        return;
    }
    if (isCursorAtTopLeftCorner())
    {
        windowsManager->refreshAllWindows(lineUpVisitor, {});
        // The scroll pushed the text one row down. The cursor follows it first, so that the step
        // left crosses into the line that has just appeared.
        window->moveCursor(Direction::DOWN, linesLengthVisitor, std::nullopt);
    }
    window->moveCursor(Direction::LEFT, linesLengthVisitor, std::nullopt);
    refreshProgressWindow();
}

void KeyStroke::moveCursorRight(const MainWindow& window)
{
    if (isCursorAtLowerRightCorner())
    {
        windowsManager->refreshAllWindows(lineDownVisitor, {});
        // The mirror of moveCursorLeft: the text went one row up, the cursor goes with it, and the
        // step right then enters the new bottom line.
        window->moveCursor(Direction::UP, linesLengthVisitor, std::nullopt);
    }
    window->moveCursor(Direction::RIGHT, linesLengthVisitor, std::nullopt);
    refreshProgressWindow();
}

// The shared end of a move. Without a position it settles the cursor where it already stands, as
// the arrow keys need; the half-window scrolls pass a target when a selection is stretched to an
// end of the document.
void KeyStroke::finishCursorMove(const MainWindow& window, std::optional<VirtualPosition> position)
{
    const VirtualPosition target =
        position ? *position : window->getCursorRealPosition(printingOrchestrator.get());
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, target);
    highlightTextIfNeeded(window);
    refreshProgressWindow();
}

// Up and down scroll one line when the move began on the window's edge row, then take the ordinary
// step. At the document's ends they return early and skip finishCursorMove, while a left arrow at
// the first character still runs it.
void KeyStroke::cursorKey(char32_t key, const MainWindow& window)
{
    if (key == KEY_DOWN_CODE)
    {
        if (isCursorAtLastLine())
        {
            return;
        }
        const uint64_t rows = window->getWindowDimensions().first;
        // The test for 0 keeps the unsigned subtraction from wrapping to a huge row. With 24 rows,
        // the scroll happens when cycleStartCursorRow is 23.
        if (rows != 0 && cycleStartCursorRow == rows - 1)
        {
            // Cell and document position are read before the refresh, because the scroll changes
            // which text lies under the cell.
            ScreenPosition cursor = window->getCursorPosition();
            VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
            window->disableCursor();
            windowsManager->refreshAllWindows(lineDownVisitor, {});
            updateCursorPosIfFileModified(window, cursor, position);
            window->setCursorPosition(cursor);
            // Offsets the scroll: from row 23 the cursor goes to 22, where its old line now is,
            // and the step down below brings it to 23 on the new line.
            window->moveCursor(Direction::UP, linesLengthVisitor, std::nullopt);
        }
        window->moveCursor(Direction::DOWN, linesLengthVisitor, std::nullopt);
    }
    else if (key == KEY_UP_CODE)
    {
        const VirtualPosition frameStart = window->getBufferFiller()->getFramePositions().start;
        if (cycleStartCursorRow == 0)
        {
            // With the document's first character already at the top, there is nothing to scroll
            // in and the key does nothing.
            if (printingOrchestrator->isCharAtFirstPosition(frameStart, window->getUUID(false)))
            {
                return;
            }
            ScreenPosition cursor = window->getCursorPosition();
            VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
            windowsManager->refreshAllWindows(lineUpVisitor, {});
            updateCursorPosIfFileModified(window, cursor, position);
            window->setCursorPosition(cursor);
            // The reverse of the down arrow: row 0 becomes 1 after the scroll, and the step up
            // returns to 0 on the new line.
            window->moveCursor(Direction::DOWN, linesLengthVisitor, std::nullopt);
        }
        window->moveCursor(Direction::UP, linesLengthVisitor, std::nullopt);
    }
    else if (key == KEY_LEFT_CODE)
    {
        moveCursorLeft(window);
    }
    else
    {
        moveCursorRight(window);
    }
    finishCursorMove(window, std::nullopt);
}

// Chooses between three results: at the document's end a selection stretches and other modes do
// nothing; a selection whose cursor is in the upper half moves the cursor within the frame;
// otherwise the frame itself scrolls.
void KeyStroke::halfFrameDown(const MainWindow& window)
{
    if (!isScrollMode())
    {
        return;
    }
    const bool selecting = currentOstrelMode == OSTREL_MODE::SELECTION;
    const Uuid& id = window->getUUID(false);
    if (isLastValidPosInFrame())
    {
        if (!selecting)
        {
            return;
        }
        // The document's end is shown: the selection stretches over the
        // last character (or onto a final newline).
        VirtualPosition target = printingOrchestrator->getLastValidPosition(id, window->getStorage());
        const auto atLast =
            Lambda::isCharAtPos(target, Lambda::isNewLineChar, id, window->getStorage(), printingOrchestrator);
        // A missing answer counts as "no newline". For a document ending in "abc" the target moves
        // past the c; for one ending in a newline it stays on that newline.
        if (!atLast || !atLast->first)
        {
            target = printingOrchestrator->getNextVirtualPosition(id, window->getStorage(), target, false);
        }
        finishCursorMove(window, target);
        return;
    }
    ScreenPosition cursor = window->getCursorPosition();
    VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
    const uint64_t rows = window->getWindowDimensions().first;
    // With 24 rows, a cursor on rows 0 to 11 moves and one on row 12 or below scrolls, so the new
    // row is at most 11 + 12 = 23 and stays inside the window.
    if (selecting && cursor.first < rows / 2)
    {
        windowsManager->refreshAllWindows(currFrameVisitor, {});
        updateCursorPosIfFileModified(window, cursor, position);
        // Row and height are read again, since the refresh and the update before it may have
        // changed them.
        const uint64_t row = window->getCursorPosition().first;
        const uint64_t half = window->getWindowDimensions().first / 2;
        window->setCursorPosition({row + half, 0});
    }
    else
    {
        windowsManager->refreshAllWindows(halfFrameDownVisitor, {});
        updateCursorPosIfFileModified(window, cursor, position);
        // The cursor returns to its old character if that is still shown. If it scrolled out of
        // the frame, the cell is left as it is and skipBlanksAfterScroll goes on from there.
        if (window->getBufferFiller()->getFramePositions().isInsideFrame(position))
        {
            window->setCursorFromRealPosition(position, printingOrchestrator, halfFrameUpVisitor, false);
        }
    }
    skipBlanksAfterScroll(window);
}

// The counterpart of halfFrameDown: at the document's start a selection stretches to the first
// valid position and other modes do nothing.
void KeyStroke::halfFrameUp(const MainWindow& window)
{
    if (!isScrollMode())
    {
        return;
    }
    const bool selecting = currentOstrelMode == OSTREL_MODE::SELECTION;
    const Uuid& id = window->getUUID(false);
    if (printingOrchestrator->isCharAtFirstPosition(window->getBufferFiller()->getFramePositions().start, id))
    {
        if (selecting)
        {
            finishCursorMove(window, printingOrchestrator->getFirstValidPosition(id));
        }
        return;
    }
    ScreenPosition cursor = window->getCursorPosition();
    VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
    const uint64_t rows = window->getWindowDimensions().first;
    // Strictly greater: with 24 rows, row 12 scrolls the frame, while row 20 moves the cursor to
    // row 8.
    if (selecting && cursor.first > rows / 2)
    {
        windowsManager->refreshAllWindows(currFrameVisitor, {});
        updateCursorPosIfFileModified(window, cursor, position);
        const uint64_t row = window->getCursorPosition().first;
        const uint64_t half = window->getWindowDimensions().first / 2;
        // A reload may have moved the cursor up: never above row 0.
        window->setCursorPosition({row > half ? row - half : 0, 0});
    }
    else
    {
        windowsManager->refreshAllWindows(halfFrameUpVisitor, {});
        updateCursorPosIfFileModified(window, cursor, position);
        if (window->getBufferFiller()->getFramePositions().isInsideFrame(position))
        {
            window->setCursorFromRealPosition(position, printingOrchestrator, halfFrameUpVisitor, false);
        }
    }
    skipBlanksAfterScroll(window);
}

// Both half-window scrolls end here. The action's input carries the window but no position, so the
// caller must have set the cursor first.
void KeyStroke::skipBlanksAfterScroll(const MainWindow& window)
{
    VirtualPosition target;
    {
        action::SkipEmptyCharactersActionInput input(window, printingOrchestrator, windowsManager);
        target = actionHandler
                     ->handle(std::make_unique<action::SkipEmptyCharactersAction>(std::move(input)))
                     .getResult();
    }
    window->setCursorFromRealPosition(target, printingOrchestrator, currFrameVisitor, false);
    // Read back from the window instead of reusing the target, so the final placement follows
    // where the cursor really landed.
    const VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, position);
    window->enableCursor();
    highlightTextIfNeeded(window);
    refreshProgressWindow();
}
} // namespace ostrel::reader
