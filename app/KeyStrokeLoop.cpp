// The key loop: set-up, one cycle per key, the routing of keys by editor
// mode, the keys handled by the loop itself, the end-of-cycle reload check
// and the one recovery point of every command: a command cut short by
// ctrl+c or ended by any error leaves the editor in read mode with the
// window, its edits and the keys working, and the cause in the bottom bar.
#include "app/KeyStroke.h"

#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/KeyCodes.h"
#include "core/Lambda.h"
#include "core/Signals.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"
#include "input/KeyReader.h"
#include "screen/MainWindowInterface.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowImplInterface.h"
#include "screen/WindowLinesLengthInformationVisitor.h"
#include "screen/WindowsManager.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace ostrel::reader
{
namespace
{
using utils::datatypes::OSTREL_MODE;
using utils::helpers::Lambda;

// Key values of the loop's routing.
using namespace ostrel::utils::keys;
constexpr char32_t CTRL_D = 4;
constexpr char32_t CTRL_K = 11;
constexpr char32_t CTRL_N = 14;
constexpr char32_t CTRL_P = 16;
constexpr char32_t CTRL_R = 18;
constexpr char32_t CTRL_U = 21;
constexpr char32_t CTRL_X = 24;

bool isMode(OSTREL_MODE mode)
{
    return currentOstrelMode == mode;
}

// The bottom-bar text of an error that ended a command: its own words, or
// that the cause is unknown when it has none worth showing.
std::u32string messageOf(const std::exception& error)
{
    const std::u32string text =
        utils::helpers::Conversion::removeWhiteCharactersOnBothEnds(Lambda::mapStringToWideString(utils::errorText(error)));
    if (text.empty() || text == U"std::exception")
    {
        return utils::datatypes::Strings::UNKNOWN_PROBLEM;
    }
    return text;
}
} // namespace

void KeyStroke::operator()()
{
    MainWindow window = windowsManager->getMainWindow(windowsManager->getActiveMainWindow());
    // The bar stays the same object for the whole run: when another file's
    // window becomes active, the manager gives the bar that window as parent.
    SubWindow& bottomBar = windowsManager->addNCursesBottomBarWindow(window);
    if (Lambda::isScreenBigEnough())
    {
        windowsManager->addNCursesExitWindow(window);
        windowsManager->addNCursesShortcutsWindow(window);
    }
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    refresh(window, true, std::nullopt);

    while (runCycle(bottomBar) == CycleEnd::CONTINUE)
    {
    }
}

KeyStroke::CycleEnd KeyStroke::runCycle(SubWindow& bottomBar)
{
    MainWindow window;
    CycleEnd end = CycleEnd::CONTINUE;
    commandStart = {};
    runRecoverably(bottomBar, [&]() {
        // The previous cycle may have switched files.
        window = windowsManager->getMainWindow(windowsManager->getActiveMainWindow());
        commandStart.window = window;
        cycleStartTime = std::chrono::system_clock::now();
        cycleStartCursorRow = window->getCursorPosition().first;
        if (isMode(OSTREL_MODE::WORKING))
        {
            setModeToReadMode(bottomBar);
        }
        const char32_t key = keyReader->getNextCharacterFromInputBuffer(window->getLibraryWindowHandler());
        // A ctrl+c pressed while no command ran, or left behind by an
        // earlier command, must not cut this command short.
        utils::helpers::resetInterruptionState();
        commandStart.position = window->getCursorRealPosition(printingOrchestrator.get());
        end = dispatchKey(key, window, bottomBar);
    });
    if (end == CycleEnd::QUIT)
    {
        return end;
    }
    if (window)
    {
        runRecoverably(bottomBar, [&]() { endOfCycleCheck(window, bottomBar); });
    }
    return CycleEnd::CONTINUE;
}

void KeyStroke::runRecoverably(SubWindow& bottomBar, const std::function<void()>& command)
{
    try
    {
        command();
    }
    catch (const utils::exception::OstrelInterruptedException&)
    {
        recoverFailedCommand(bottomBar, utils::datatypes::Strings::INTERRUPTED);
    }
    catch (const std::exception& error)
    {
        recoverFailedCommand(bottomBar, messageOf(error));
    }
    catch (...)
    {
        recoverFailedCommand(bottomBar, utils::datatypes::Strings::UNKNOWN_PROBLEM);
    }
}

KeyStroke::CycleEnd KeyStroke::dispatchKey(char32_t key, const MainWindow& window, SubWindow& bottomBar)
{
    CycleEnd end = CycleEnd::CONTINUE;
    if (handleKeysOfEveryMode(key, window, bottomBar, end))
    {
        return end;
    }
    if (isMode(OSTREL_MODE::WRITE))
    {
        handleWriteModeKey(key, window, bottomBar);
    }
    else
    {
        handleReadChainKey(key, window, bottomBar);
    }
    return CycleEnd::CONTINUE;
}

bool KeyStroke::handleKeysOfEveryMode(char32_t key, const MainWindow& window, SubWindow& bottomBar, CycleEnd& end)
{
    switch (key)
    {
    case NO_KEY:
        // A command may have left the window reading without waiting.
        window->getLibraryWindowHandler()->setBlockingRead();
        highlightTextIfNeeded(window);
        return true;
    case CTRL_D:
        // Half a frame down in modes 15, 16 and 26 (cursor keys and scrolling).
        halfFrameDown(window);
        return true;
    case CTRL_K:
        // The shortcuts window in modes 15 and 26.
        showShortcutsWindow(window);
        return true;
    case CTRL_U:
        // Half a frame up in modes 15, 16 and 26 (cursor keys and scrolling).
        halfFrameUp(window);
        return true;
    case CTRL_X:
        if (isMode(OSTREL_MODE::READ))
        {
            end = handleExitKey(window);
        }
        return true;
    case ESCAPE:
        window->moveCursor(utils::Direction::NONE, linesLengthVisitor, std::nullopt);
        setModeToReadMode(bottomBar);
        return true;
    case KEY_DOWN_CODE:
    case KEY_UP_CODE:
        // Line down and up in every mode, scrolling at the frame's edge
        // (cursor keys); they compare the row in cycleStartCursorRow.
    case KEY_LEFT_CODE:
    case KEY_RIGHT_CODE:
        // Character left and right in every mode (cursor keys).
        cursorKey(key, window);
        return true;
    case KEY_RESIZE_CODE:
        defaultRedrawWindows(window);
        return true;
    default:
        return false;
    }
}

void KeyStroke::handleWriteModeKey(char32_t key, const MainWindow& window, SubWindow& bottomBar)
{
    if (Lambda::isBackspace(key))
    {
        // Typing: backspace, then blocking reads again (write mode).
        backspaceHandler(window);
        window->getLibraryWindowHandler()->setBlockingRead();
        return;
    }
    switch (key)
    {
    case CTRL_B:
        addBreakpoint(window, bottomBar);
        window->getLibraryWindowHandler()->setBlockingRead();
        return;
    case CTRL_N:
        nextBreakpoint(window, bottomBar);
        window->getLibraryWindowHandler()->setBlockingRead();
        return;
    case CTRL_P:
        previousBreakpoint(window, bottomBar);
        window->getLibraryWindowHandler()->setBlockingRead();
        return;
    case CTRL_W:
        // The word before the cursor removed (write mode).
        removeWordBeforeCursor(window);
        return;
    default:
        // Every other key is typed (write mode).
        addNewCharacter(key, window, bottomBar);
        return;
    }
}

void KeyStroke::handleReadChainKey(char32_t key, const MainWindow& window, SubWindow& bottomBar)
{
    const bool read = isMode(OSTREL_MODE::READ);
    const bool selection = isMode(OSTREL_MODE::SELECTION);
    if (!read && !selection)
    {
        return;
    }
    const Uuid& id = window->getUUID(false);

    // 1. '.': the window's last repeatable command again.
    if (key == U'.')
    {
        repeatLastCommand(window, bottomBar);
        return;
    }
    // 2, 3. '9' and '8': the next and the previous file's window.
    if (key == U'9' || key == U'8')
    {
        switchWindow(window, key == U'9');
        return;
    }
    // 4. A bracket: jump to its partner (movement commands).
    if (Lambda::isBracket(key))
    {
        jumpToBracket(key, window);
        return;
    }
    // 5, 6. Selection mode: backspace deletes, 'h' colours the selection.
    if (selection && (Lambda::isBackspace(key) || key == U'h'))
    {
        if (key == U'h')
        {
            highlightSelectedText(window, bottomBar);
        }
        else
        {
            removeSelectedText(window, bottomBar);
        }
        return;
    }
    // 7, 8, 9. Read mode: ctrl+w removes the word before the cursor; 'u'
    // undoes, ctrl+r redoes.
    if (read && (key == CTRL_W || key == U'u' || key == CTRL_R))
    {
        if (key == U'u')
        {
            undo(window, bottomBar);
            return;
        }
        if (key == CTRL_R)
        {
            redo(window, bottomBar);
            return;
        }
        lastCommand[id] = Command::REMOVE_WORD_BACKWARD;
        removeWordBackward(window);
        return;
    }
    // 10, 11, 12. Read mode: the breakpoints, repeatable commands.
    if (read && (key == CTRL_B || key == CTRL_P || key == CTRL_N))
    {
        const Command command = key == CTRL_B   ? Command::ADD_BREAKPOINT
                                : key == CTRL_P ? Command::PREVIOUS_BREAKPOINT
                                                : Command::NEXT_BREAKPOINT;
        lastCommand[id] = command;
        printingOrchestrator->unhighlightSelection(id);
        if (command == Command::ADD_BREAKPOINT)
        {
            addBreakpoint(window, bottomBar);
        }
        else if (command == Command::PREVIOUS_BREAKPOINT)
        {
            previousBreakpoint(window, bottomBar);
        }
        else
        {
            nextBreakpoint(window, bottomBar);
        }
        return;
    }
    // 13, 14, 15. Read mode: 'i', 'O' and 'o' start writing.
    if (read && (key == U'i' || key == U'O' || key == U'o'))
    {
        if (key == U'i')
        {
            startWritingAtCursor(window, bottomBar);
        }
        else
        {
            openLineAndStartWriting(window, bottomBar, key == U'O');
        }
        return;
    }
    // 16. '$', '0', 'b', 'w': line end, line start, previous and next word.
    if (key == U'$' || key == U'0' || key == U'b' || key == U'w')
    {
        lastCommand[id] = key == U'$'   ? Command::MOVE_TO_LINE_END
                          : key == U'0' ? Command::MOVE_TO_LINE_BEGIN
                          : key == U'b' ? Command::MOVE_TO_PREVIOUS_WORD
                                        : Command::MOVE_TO_NEXT_WORD;
        if (key == U'$')
        {
            moveToLineEnd(window);
        }
        else if (key == U'0')
        {
            moveToLineBegin(window);
        }
        else if (key == U'b')
        {
            moveToPreviousWord(window);
        }
        else
        {
            moveToNextWord(window);
        }
        return;
    }
    // 17. 'v': in selection mode back to read mode; in read mode a selection starts.
    if (key == U'v')
    {
        toggleSelectionMode(window, bottomBar);
        return;
    }
    // 18, 19. Read mode: 'A' and 'a' start writing.
    if (read && (key == U'A' || key == U'a'))
    {
        if (key == U'A')
        {
            startWritingAtLineEnd(window, bottomBar);
        }
        else
        {
            startWritingAfterCursor(window, bottomBar);
        }
        return;
    }
    // 20. Read mode: 'D' removes to the line end.
    if (read && (key == U'A' || key == U'a' || key == U'D'))
    {
        lastCommand[id] = Command::REMOVE_UNTIL_LINE_END;
        removeUntilLineEnd(window);
        return;
    }
    // 21. 'G' and 'g': file end and file start.
    if (key == U'G' || key == U'g')
    {
        if (key == U'G')
        {
            lastCommand[id] = Command::MOVE_TO_FILE_END;
            moveToFileEnd(window);
        }
        else
        {
            lastCommand[id] = Command::MOVE_TO_FILE_BEGIN;
            moveToFileBegin(window);
        }
        return;
    }
    // 22. Read mode: 'x' removes the character under the cursor.
    if (read && key == U'x')
    {
        lastCommand[id] = Command::REMOVE_CHARACTER_UNDER_CURSOR;
        removeCharacterUnderCursor(window);
        return;
    }
    // 23. 'z' 'z': the cursor line centred.
    if (key == U'z')
    {
        alignToMiddleOfScreen(window);
        return;
    }
    // 24. Read mode: 'h' with a second key colours the line or a bracket range.
    if (read && key == U'h')
    {
        highlightPrefix(window, bottomBar);
        return;
    }
    // 25. 'y': in selection mode the selection is copied; in read mode 'y' 'y' copies the line.
    if (key == U'y')
    {
        if (selection)
        {
            copySelection(window, bottomBar);
            return;
        }
        lastCommand[id] = Command::COPY_LINE;
        copyLine(window, bottomBar);
        return;
    }
    // 26. Selection mode: 'x' cuts the selection.
    if (selection && key == U'x')
    {
        cutSelection(window, bottomBar);
        return;
    }
    // 27. Read mode: 'p' pastes.
    // 28. Read mode: 'd' with a second key, the deletion commands.
    if (read && (key == U'p' || key == U'd'))
    {
        if (key == U'p')
        {
            lastCommand[id] = Command::PASTE;
            paste(window, bottomBar);
            return;
        }
        deletionPrefix(window);
        return;
    }
    // 29. '/' and '?': the text search line, down and up.
    if (key == U'/' || key == U'?')
    {
        openSearchLine(window, bottomBar, false, key == U'/' ? utils::Direction::DOWN : utils::Direction::UP);
        return;
    }
    // 30. Backslash and vertical bar, in hex mode only: the hex search line.
    if ((key == U'\\' || key == U'|') && isHexMode)
    {
        openSearchLine(window, bottomBar, true, key == U'\\' ? utils::Direction::DOWN : utils::Direction::UP);
        return;
    }
    // 31. ':': the command line.
    if (key == U':')
    {
        openCommandLine(window, bottomBar);
        return;
    }
    // Anything else does nothing.
}

void KeyStroke::endOfCycleCheck(const MainWindow& window, SubWindow& bottomBar)
{
    const auto& storage = window->getStorage();
    const auto reloaded = storage->getLastReloadTimestamp();
    if (reloaded == storage->getOpenTimestamp())
    {
        return;
    }
    const int64_t cycleStart =
        std::chrono::duration_cast<std::chrono::nanoseconds>(cycleStartTime.time_since_epoch()).count();
    if (cycleStart >= static_cast<int64_t>(reloaded.count()))
    {
        // Reloaded before this cycle; that cycle reported it.
        return;
    }
    unselectTextToCopy();
    const auto cursor = window->getCursorPosition();
    const auto owner = bottomBar->getParentWindowHandler();
    const auto progress = windowsManager->getProgressBarWindow(owner->getUUID(false));
    if (progress)
    {
        Lambda::subWindowPrint(utils::datatypes::Strings::FILE_CONTENT_CHANGED, {0, false}, bottomBar,
                               windowsManager->getSubWindow(*progress), currFrameVisitor);
    }
    window->setCursorPosition(cursor);
    window->enableCursor();
}

void KeyStroke::unselectTextToCopy()
{
    printingOrchestrator->setLineToCopy(std::nullopt, std::nullopt);
    printingOrchestrator->setTextToCopy(std::nullopt, std::nullopt);
    printingOrchestrator->setTextToCut(std::nullopt, std::nullopt);
    printingOrchestrator->setTextToCopyPositionsToSkip(std::nullopt);
}

void KeyStroke::recoverFailedCommand(SubWindow& bottomBar, const std::u32string& message)
{
    // Every step on its own: a step that fails again (every redraw fails
    // while the file cannot be read) must not keep the others from running.
    const auto attempt = [](const auto& step) {
        try
        {
            step();
        }
        catch (...)
        {
        }
    };
    // Left behind by a typing burst or a long operation cut short.
    utils::helpers::resetInterruptionState();
    typedBytes.clear();
    typingBurst.continuable = false;
    MainWindow window;
    attempt([&]() { window = windowsManager->getMainWindow(windowsManager->getActiveMainWindow()); });
    if (!window)
    {
        currentOstrelMode = OSTREL_MODE::READ;
        return;
    }
    attempt([&]() { window->getLibraryWindowHandler()->setBlockingRead(); });
    // An input line may have been open.
    attempt([&]() { bottomBar->disableCursor(); });
    attempt([&]() { setModeToReadMode(bottomBar); });
    currentOstrelMode = OSTREL_MODE::READ;
    // The cursor back where the command started; after an interrupted
    // removal, on the position after it. Not when the command has made
    // another file's window active.
    if (commandStart.position && window == commandStart.window)
    {
        attempt([&]() {
            VirtualPosition target = *commandStart.position;
            if (commandStart.removes)
            {
                target =
                    printingOrchestrator->getNextVirtualPosition(window->getUUID(false), window->getStorage(), target,
                                                                 false);
            }
            Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, target);
        });
    }
    attempt([&]() { refreshProgressWindow(); });
    attempt([&]() {
        const auto cursor = window->getCursorPosition();
        showShortMessage(message, bottomBar);
        window->setCursorPosition(cursor);
        window->enableCursor();
    });
}
} // namespace ostrel::reader
