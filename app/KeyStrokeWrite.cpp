// Write mode: typing bursts, pastes, backspace, ctrl+w and the way into
// write mode.
#include "app/KeyStroke.h"

#include "actions/ActionHandler.h"
#include "actions/RemoveWordBackwardAction.h"
#include "core/Configuration.h"
#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/KeyCodes.h"
#include "core/Lambda.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/ChangesStack.h"
#include "document/PrintingOrchestratorInterface.h"
#include "input/KeyReader.h"
#include "screen/MainWindowInterface.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowImplInterface.h"
#include "screen/WindowLinesLengthInformationVisitor.h"
#include "screen/WindowsManager.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>

namespace ostrel::reader
{
namespace
{
using utils::datatypes::OSTREL_MODE;
using utils::helpers::Lambda;

using namespace ostrel::utils::keys;
constexpr char32_t NUL_KEY = 0;
// Every key the burst stores before the cursor is hidden.
constexpr uint64_t KEYS_BEFORE_CURSOR_HIDDEN = 33;
// The typed bytes go to the store in batches of the chunk size of the
// bulk reads and writes, within these bounds: a paste of any size takes few
// store calls, and its batch buffer stays small and is kept between bursts.
constexpr uint64_t MIN_TYPED_BATCH = 1024;
constexpr uint64_t MAX_TYPED_BATCH = 64 * 1024;
// A paste's text is waited for this long at a time.
constexpr int PASTE_WAIT_MILLISECONDS = 50;

uint64_t typedBatchLimit()
{
    return std::clamp<uint64_t>(configuration->getMemoryBytesRelaxed(), MIN_TYPED_BATCH, MAX_TYPED_BATCH);
}

bool endsBurst(char32_t key)
{
    return Lambda::isBackspace(key) || key == NO_KEY || key == NUL_KEY || key == ESCAPE || key == PASTE_KEY;
}
} // namespace

KeyStroke::TypingBurst KeyStroke::typingBurst;

void KeyStroke::addNewCharacter(char32_t key, const MainWindow& window, SubWindow& bottomBar)
{
    openedLineIndentation.reset();
    const auto now = std::chrono::steady_clock::now();
    const VirtualPosition start = window->getCursorRealPosition(printingOrchestrator.get());
    if (!typingBurst.started)
    {
        typingBurst.started = true;
        typingBurst.endTime = now;
        typingBurst.endPosition = start;
    }
    ScreenPosition cell = window->getCursorPosition();
    const Uuid& id = window->getUUID(false);

    // A paste the terminal hands over in pieces goes on where the previous
    // piece ended, in the same undo record. Anything that happened in
    // between (another edit, a cursor move, another window) starts afresh:
    // growing a record that is not that insertion would be wrong.
    bool append = false;
    VirtualPosition position = start;
    if (typingBurst.keyCount >= 2 && now - typingBurst.endTime <= CONTINUED_BURST_PAUSE && typingBurst.continuable &&
        typingBurst.window && *typingBurst.window == id && typingBurst.cursorAtEnd == start)
    {
        position = typingBurst.endPosition;
        append = true;
    }
    typingBurst.keyCount = 0;
    typingBurst.continuable = false;
    typingBurst.window = id;
    VirtualPosition batchStart = position;

    changesStack->clearRedoChanges(id);
    windows::WindowImplInterface* terminal = window->getLibraryWindowHandler();
    terminal->setNonBlockingRead();

    const uint64_t batchLimit = typedBatchLimit();
    typedBytes.reserve(batchLimit);
    const auto makeRoom = [&]() {
        if (typedBytes.size() >= batchLimit)
        {
            flushTypedBytes(window, batchStart, append);
            batchStart = position;
            append = true;
        }
    };
    uint64_t handled = 0;
    bool cursorHidden = false;
    while (!endsBurst(key))
    {
        ++handled;
        if (key == KEY_RESIZE_CODE)
        {
            defaultRedrawWindows(window);
            Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, batchStart);
            // Rebuilding the terminal puts it back to blocking reads: the
            // burst would wait for a key instead of ending where none is.
            terminal->setNonBlockingRead();
        }
        else if (key <= 0xFF || key == KEY_ENTER_CODE)
        {
            // The keypad's Enter types a newline; the arrows and the other
            // function keys type nothing.
            makeRoom();
            typedBytes.push_back(static_cast<char>(key == KEY_ENTER_CODE ? LINE_FEED : key & 0xFF));
            ++position.second;
            ++typingBurst.keyCount;
            // The text waiting behind the key (a paste) is taken in one go,
            // a batch at a time, instead of key by key.
            uint64_t taken = 0;
            do
            {
                makeRoom();
                taken = keyReader->readTypedText(typedBytes, batchLimit - typedBytes.size());
                position.second += taken;
                typingBurst.keyCount += taken;
                handled += taken;
            } while (taken > 0);
            if (handled >= KEYS_BEFORE_CURSOR_HIDDEN && !cursorHidden)
            {
                window->disableCursor();
                cursorHidden = true;
            }
        }
        key = keyReader->getNextCharacterFromInputBuffer(terminal);
    }

    // Bytes stored since the last flush go in before the key that ended the
    // burst is handled, so that a backspace or Esc inside pasted text acts
    // after the text before it.
    if (!typedBytes.empty())
    {
        flushTypedBytes(window, batchStart, append);
    }
    if (Lambda::isBackspace(key))
    {
        // The backspace deletes the character before the typed text's end.
        Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor,
                          Lambda::alignToProperPosition(position, window->getStorage(), printingOrchestrator, id));
        backspaceHandler(window);
    }
    else if (key == ESCAPE)
    {
        setModeToReadMode(bottomBar);
    }
    endTyping(window, cell, position, key == NO_KEY || key == NUL_KEY);
    if (key == PASTE_KEY)
    {
        typePastedText(window, bottomBar);
    }
}

void KeyStroke::endTyping(const MainWindow& window, ScreenPosition cell, VirtualPosition position, bool continuable)
{
    typedBytes.clear();
    window->getLibraryWindowHandler()->setBlockingRead();
    // A change of the file taken in by the redraw carries the end of the
    // text along, so that the next key goes on right after it.
    redrawCarrying(window, position, [&](VirtualPosition end) {
        typingBurst.endPosition = end;
        ScreenPosition at = cell;
        updateCursorPosIfFileModified(window, at, end);
        const VirtualPosition aligned =
            Lambda::alignToProperPosition(end, window->getStorage(), printingOrchestrator, window->getUUID(false));
        Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, aligned);
        // On a terminal below the minimum size the cursor goes there once
        // it is big enough again.
        window->holdCursorPosition(aligned);
    });
    refreshProgressWindow();
    typingBurst.endTime = std::chrono::steady_clock::now();
    typingBurst.continuable = continuable;
    typingBurst.cursorAtEnd = window->getCursorRealPosition(printingOrchestrator.get());
}

void KeyStroke::typePastedText(const MainWindow& window, SubWindow& bottomBar)
{
    openedLineIndentation.reset();
    const ScreenPosition cell = window->getCursorPosition();
    const VirtualPosition start = window->getCursorRealPosition(printingOrchestrator.get());
    const Uuid& id = window->getUUID(false);
    // A paste is an edit of its own: one undo record, continued by no burst.
    typingBurst.started = true;
    typingBurst.keyCount = 0;
    typingBurst.continuable = false;
    typingBurst.window = id;
    changesStack->clearRedoChanges(id);
    window->disableCursor();

    const uint64_t batchLimit = typedBatchLimit();
    typedBytes.reserve(batchLimit);
    VirtualPosition position = start;
    VirtualPosition batchStart = start;
    // Whether a batch went in, and with it the paste's undo record.
    bool stored = false;
    bool interrupted = false;
    try
    {
        for (bool ended = false; !ended && !interrupted;)
        {
            const auto read =
                keyReader->readPastedText(typedBytes, batchLimit - typedBytes.size(), PASTE_WAIT_MILLISECONDS);
            // ctrl+c, typed or a byte of the paste, and the run's end end
            // the paste at any moment of it, its last piece included: none
            // of it stays.
            interrupted = read.interrupted;
            position.second += read.taken;
            ended = read.ended;
            if (!interrupted && !typedBytes.empty() && (ended || typedBytes.size() >= batchLimit))
            {
                flushTypedBytes(window, batchStart, stored);
                batchStart = position;
                stored = true;
            }
        }
    }
    catch (const utils::exception::OstrelInterruptedException&)
    {
        // ctrl+c while a batch went in.
        interrupted = true;
    }
    if (!interrupted)
    {
        endTyping(window, cell, position, false);
        return;
    }
    // The paste is refused whole, and the editor stays as it was before it:
    // in write mode, the cursor on the character where the paste began,
    // behind the batches withdrawn.
    keyReader->dropRestOfPaste();
    typedBytes.clear();
    if (stored)
    {
        withdrawLastInsertion(id);
    }
    endTyping(window, cell, batchStart, false);
    const ScreenPosition cursor = window->getCursorPosition();
    showShortMessage(utils::datatypes::Strings::INTERRUPTED, bottomBar);
    window->setCursorPosition(cursor);
    window->enableCursor();
}

void KeyStroke::dropPastedText(const MainWindow& window, SubWindow& bottomBar)
{
    // The next key read drops the paste as it comes, up to its end marker,
    // and tells when it stops coming or ctrl+c cuts it (showPasteStall).
    const ScreenPosition cursor = window->getCursorPosition();
    showShortMessage(utils::datatypes::Strings::PASTE_ONLY_IN_WRITE_MODE, bottomBar);
    window->setCursorPosition(cursor);
    window->enableCursor();
}

void KeyStroke::flushTypedBytes(const MainWindow& window, VirtualPosition at, bool append)
{
    const uint64_t n = typedBytes.size();
    const Uuid& id = window->getUUID(false);
    try
    {
        printingOrchestrator->addChanges(id, window->getStorage(), at, typedBytes, n, append, std::nullopt,
                                         std::nullopt);
    }
    catch (...)
    {
        // Text that cannot be stored (a full change store) ends the burst,
        // and the failure leaves the editor in read mode, where the keys of
        // the burst still on their way would run as commands: they are
        // dropped.
        keyReader->dropRestOfBurst(std::chrono::ceil<std::chrono::milliseconds>(CONTINUED_BURST_PAUSE));
        throw;
    }
    if (breakPoints.contains(id))
    {
        BreakPointList& list = breakPointsOf(id);
        Lambda::shiftPairs(list, at, n, currentBreakPoint.at(id));
    }
    typedBytes.clear();
}

void KeyStroke::backspaceHandler(const MainWindow& window)
{
    // An edit of its own: a burst after it starts a new record.
    typingBurst.continuable = false;
    const Uuid& id = window->getUUID(false);
    const VirtualPosition cursor = window->getCursorRealPosition(printingOrchestrator.get());
    if (printingOrchestrator->isCharAtFirstPosition(cursor, id))
    {
        return;
    }
    if (isCursorAtTopLeftCorner())
    {
        // The frame moves half a window up first, so that the row above
        // the cursor is on screen.
        window->disableCursor();
        const VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
        windowsManager->refreshAllWindows(halfFrameUpVisitor, {});
        window->setCursorFromRealPosition(position, printingOrchestrator, halfFrameUpVisitor, false);
    }
    const auto lines = window->accept(linesLengthVisitor)->getInformation();
    const uint64_t aboveLength = std::get<0>(lines).first;
    window->moveCursor(utils::Direction::LEFT, linesLengthVisitor, aboveLength);

    const auto& storage = window->getStorage();
    const VirtualPosition from = window->getCursorRealPosition(printingOrchestrator.get());
    const VirtualPosition to = printingOrchestrator->getNextVirtualPosition(id, storage, from, true);
    const VirtualPosition after =
        printingOrchestrator->removeCharacters(id, storage, from, to, true, std::nullopt, std::nullopt);
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, after);
    refreshProgressWindow();
}

void KeyStroke::removeWordBeforeCursor(const MainWindow& window)
{
    typingBurst.continuable = false;
    const Uuid& id = window->getUUID(false);
    const VirtualPosition cursor = window->getCursorRealPosition(printingOrchestrator.get());
    window->disableCursor();
    commandStart.removes = true;
    const VirtualPosition result =
        actionHandler
            ->handle(std::make_unique<action::RemoveWordBackwardAction>(action::RemoveWordBackwardActionInput(
                id, windowsManager, cursor, window->getStorage(), printingOrchestrator)))
            .getResult();
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, result);
    window->disableCursor();
    windowsManager->refreshAllWindows(isCursorAtFirstLine() ? halfFrameUpVisitor : currFrameVisitor, {});
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, result);
    window->enableCursor();
    refreshProgressWindow();
    window->getLibraryWindowHandler()->setBlockingRead();
}

void KeyStroke::setModeToWriteMode(SubWindow& bottomBar)
{
    const MainWindow window = bottomBar->getParentWindowHandler();
    const ScreenPosition cell = window->getCursorPosition();
    window->disableCursor();
    currentOstrelMode = OSTREL_MODE::WRITE;
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    window->setCursorPosition(cell);
    window->moveCursor(utils::Direction::NONE, linesLengthVisitor, std::nullopt);
    windowsManager->refreshProgresWindow(currFrameVisitor, window->getUUID(false), std::nullopt);
    window->enableCursor();
}
} // namespace ostrel::reader
