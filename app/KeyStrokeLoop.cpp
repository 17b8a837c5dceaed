// The key loop: set-up, one cycle per key, the routing of keys by editor
// mode, the keys handled by the loop itself, the end-of-cycle reload check
// and the one recovery point of every command: a command cut short by
// ctrl+c or ended by any error leaves the editor in read mode with the
// window, its edits and the keys working, and the cause in the bottom bar.
#include "app/KeyStroke.h"

#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/FileWatch.h"
#include "core/Globals.h"
#include "core/KeyCodes.h"
#include "core/Lambda.h"
#include "core/Signals.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"
#include "input/KeyReader.h"
#include "screen/BufferFillerInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/MessageFit.h"
#include "screen/NCursesBottomBarWindowDecorator.h"
#include "screen/NCursesWrapper.h"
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
constexpr char32_t CTRL_U = 21;
constexpr char32_t CTRL_X = 24;
// How long the watch of the file holds its events back after a change it
// brought was taken in.
constexpr std::chrono::milliseconds WATCHED_CHANGES_PAUSE{100};
// Appends taken in less than this apart make one change, shown once.
constexpr std::chrono::milliseconds APPENDS_SHOWN_AS_ONE{1000};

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

// Whether a save over the storage's name would override a file other than
// the one its document stands on (it asks first then).
bool isChangedOnDisk(utils::storage::AbstractStorage& storage)
{
    const auto written = Lambda::getRegularFileWriteTime(storage.getName());
    return storage.wasConcurrentlyModified() || (written && *written != storage.getLastModificationTimestamp());
}
} // namespace

void KeyStroke::operator()()
{
    MainWindow window = windowsManager->getMainWindow(windowsManager->getActiveMainWindow());
    // The bar stays the same object for the whole run: when another file's
    // window becomes active, the manager gives the bar that window as parent.
    SubWindow& bottomBar = windowsManager->addNCursesBottomBarWindow(window);
    utils::NCursesWrapper::setPasteStallListener(
        [this, &bottomBar](utils::TerminalReadAhead::PasteStall stall) { showPasteStall(stall, bottomBar); });
    struct ForgetListener
    {
        ~ForgetListener() { utils::NCursesWrapper::setPasteStallListener(nullptr); }
    } forgetListener;
    windowsManager->addWindowsNeedingMinimumSize();
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    refresh(window, true, std::nullopt);

    while (runCycle(bottomBar) == CycleEnd::CONTINUE)
    {
    }
}

void KeyStroke::discardUnsavedEdits()
{
    // The working runs of every file go with the run (a stash stays); the
    // change-store directories they leave empty go when the windows do.
    for (const auto& [path, fileWindow] : windowsManager->getFileWindows())
    {
        try
        {
            printingOrchestrator->removeChangesRelatedToWindow(fileWindow);
        }
        catch (const std::exception&)
        {
            // A run file that cannot be removed stays; the others still go.
        }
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
        textChangedUnderKey = false;
        keyRefused = false;
        cycleStartTime = std::chrono::system_clock::now();
        cycleStartCursorRow = window->getCursorPosition().first;
        if (isMode(OSTREL_MODE::WORKING))
        {
            setModeToReadMode(bottomBar);
        }
        const char32_t key = readKey(window);
        // A ctrl+c pressed while no command ran, or left behind by an
        // earlier command, must not cut this command short.
        utils::helpers::resetInterruptionState();
        if (takeInUnseenChange(window, key))
        {
            return;
        }
        commandStart.position = window->getCursorRealPosition(printingOrchestrator.get());
        end = dispatchKey(key, window, bottomBar);
    });
    if (end == CycleEnd::QUIT)
    {
        return end;
    }
    if (utils::helpers::isTerminalLost())
    {
        endRunAfterTerminalLoss();
        return CycleEnd::QUIT;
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
    catch (const utils::exception::OstrelTerminalLostException&)
    {
        // Nothing to recover on a terminal that is gone: the cycle ends the run.
    }
    catch (const utils::exception::OstrelInterruptedException&)
    {
        recoverFailedCommand(bottomBar, utils::datatypes::Strings::INTERRUPTED);
    }
    catch (const utils::exception::OstrelFileShortenedException& error)
    {
        takeInChangeUnderReads(bottomBar, error);
    }
    catch (const utils::exception::OstrelFileNameGoneException& error)
    {
        takeInChangeUnderReads(bottomBar, error);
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
        // Half a frame down in read, selection and write mode.
        halfFrameDown(window);
        return true;
    case CTRL_K:
        // The shortcuts window in read and write mode.
        showShortcutsWindow(window);
        return true;
    case CTRL_U:
        // Half a frame up in read, selection and write mode.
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
    case PASTE_KEY:
        // A paste the terminal marks is text in write mode and runs no
        // command anywhere else.
        if (isMode(OSTREL_MODE::WRITE))
        {
            typePastedText(window, bottomBar);
        }
        else
        {
            dropPastedText(window, bottomBar);
        }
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

// The read chain: the keys of read mode and selection mode, in the order in
// which they are tested; the first entry that takes the key in the current
// mode runs. An entry with a repeatable command records it for the window
// (so that '.' can run it again) and runs it; any other entry runs its
// handler, which records what it records itself (the prefixes 'd' and 'h'
// after their second key, 'i' that there is nothing to repeat).
void KeyStroke::handleReadChainKey(char32_t key, const MainWindow& window, SubWindow& bottomBar)
{
    using K = KeyStroke;
    using W = const MainWindow&;
    using B = SubWindow&;
    static const ReadChainKey chain[] = {
        {U".", IN_READ | IN_SELECTION, Command::NONE, [](K& k, char32_t, W w, B b) { k.repeatLastCommand(w, b); }},
        {U"9", IN_READ | IN_SELECTION, Command::NONE, [](K& k, char32_t, W w, B) { k.switchWindow(w, true); }},
        {U"8", IN_READ | IN_SELECTION, Command::NONE, [](K& k, char32_t, W w, B) { k.switchWindow(w, false); }},
        {U"()[]{}<>", IN_READ | IN_SELECTION, Command::NONE,
         [](K& k, char32_t c, W w, B) { k.jumpToBracket(c, w); }},
        // Backspace: 8, 127 and the terminal's backspace key.
        {U"\x08\x7F\x107", IN_SELECTION | CHANGES_TEXT, Command::NONE,
         [](K& k, char32_t, W w, B b) { k.removeSelectedText(w, b); }},
        {U"h", IN_SELECTION, Command::NONE, [](K& k, char32_t, W w, B b) { k.highlightSelectedText(w, b); }},
        // ctrl+w
        {U"\x17", IN_READ, Command::REMOVE_WORD_BACKWARD, nullptr},
        {U"u", IN_READ | CHANGES_TEXT, Command::NONE, [](K& k, char32_t, W w, B b) { k.undo(w, b); }},
        // ctrl+r
        {U"\x12", IN_READ | CHANGES_TEXT, Command::NONE, [](K& k, char32_t, W w, B b) { k.redo(w, b); }},
        // ctrl+b, ctrl+p, ctrl+n
        {U"\x02", IN_READ, Command::ADD_BREAKPOINT, nullptr},
        {U"\x10", IN_READ, Command::PREVIOUS_BREAKPOINT, nullptr},
        {U"\x0E", IN_READ, Command::NEXT_BREAKPOINT, nullptr},
        {U"i", IN_READ, Command::NONE, [](K& k, char32_t, W w, B b) { k.startWritingAtCursor(w, b); }},
        {U"O", IN_READ | CHANGES_TEXT, Command::NONE,
         [](K& k, char32_t, W w, B b) { k.openLineAndStartWriting(w, b, true); }},
        {U"o", IN_READ | CHANGES_TEXT, Command::NONE,
         [](K& k, char32_t, W w, B b) { k.openLineAndStartWriting(w, b, false); }},
        {U"$", IN_READ | IN_SELECTION, Command::MOVE_TO_LINE_END, nullptr},
        {U"0", IN_READ | IN_SELECTION, Command::MOVE_TO_LINE_BEGIN, nullptr},
        {U"b", IN_READ | IN_SELECTION, Command::MOVE_TO_PREVIOUS_WORD, nullptr},
        {U"w", IN_READ | IN_SELECTION, Command::MOVE_TO_NEXT_WORD, nullptr},
        {U"v", IN_READ | IN_SELECTION, Command::NONE, [](K& k, char32_t, W w, B b) { k.toggleSelectionMode(w, b); }},
        {U"A", IN_READ, Command::NONE, [](K& k, char32_t, W w, B b) { k.startWritingAtLineEnd(w, b); }},
        {U"a", IN_READ, Command::NONE, [](K& k, char32_t, W w, B b) { k.startWritingAfterCursor(w, b); }},
        {U"D", IN_READ, Command::REMOVE_UNTIL_LINE_END, nullptr},
        {U"G", IN_READ | IN_SELECTION, Command::MOVE_TO_FILE_END, nullptr},
        {U"g", IN_READ | IN_SELECTION, Command::MOVE_TO_FILE_BEGIN, nullptr},
        {U"x", IN_READ, Command::REMOVE_CHARACTER_UNDER_CURSOR, nullptr},
        {U"z", IN_READ | IN_SELECTION, Command::NONE, [](K& k, char32_t, W w, B) { k.alignToMiddleOfScreen(w); }},
        {U"h", IN_READ, Command::NONE, [](K& k, char32_t, W w, B b) { k.highlightPrefix(w, b); }},
        {U"y", IN_SELECTION, Command::NONE, [](K& k, char32_t, W w, B b) { k.copySelection(w, b); }},
        {U"y", IN_READ, Command::COPY_LINE, nullptr},
        {U"x", IN_SELECTION | CHANGES_TEXT, Command::NONE, [](K& k, char32_t, W w, B b) { k.cutSelection(w, b); }},
        {U"p", IN_READ, Command::PASTE, nullptr},
        {U"d", IN_READ, Command::NONE, [](K& k, char32_t, W w, B b) { k.deletionPrefix(w, b); }},
        {U"/", IN_READ | IN_SELECTION, Command::NONE,
         [](K& k, char32_t, W w, B b) { k.openSearchLine(w, b, false, utils::Direction::DOWN); }},
        {U"?", IN_READ | IN_SELECTION, Command::NONE,
         [](K& k, char32_t, W w, B b) { k.openSearchLine(w, b, false, utils::Direction::UP); }},
        {U"\\", IN_READ | IN_SELECTION | IN_HEX_MODE_ONLY, Command::NONE,
         [](K& k, char32_t, W w, B b) { k.openSearchLine(w, b, true, utils::Direction::DOWN); }},
        {U"|", IN_READ | IN_SELECTION | IN_HEX_MODE_ONLY, Command::NONE,
         [](K& k, char32_t, W w, B b) { k.openSearchLine(w, b, true, utils::Direction::UP); }},
        {U":", IN_READ | IN_SELECTION, Command::NONE, [](K& k, char32_t, W w, B b) { k.openCommandLine(w, b); }},
    };

    const uint8_t mode = isMode(OSTREL_MODE::READ) ? IN_READ : isMode(OSTREL_MODE::SELECTION) ? IN_SELECTION : 0;
    for (const ReadChainKey& entry : chain)
    {
        if ((entry.modes & mode) == 0 || entry.keys.find(key) == std::u32string_view::npos ||
            ((entry.modes & IN_HEX_MODE_ONLY) != 0 && !configuration->isHexMode()))
        {
            continue;
        }
        if (entry.handler)
        {
            if ((entry.modes & CHANGES_TEXT) == 0 || !refuseEditOverChangedText(bottomBar))
            {
                entry.handler(*this, key, window, bottomBar);
            }
            return;
        }
        recordCommand(window->getUUID(false), entry.command);
        runRepeatableCommand(entry.command, 0, window, bottomBar);
        return;
    }
    // Anything else does nothing.
}

void KeyStroke::endOfCycleCheck(const MainWindow& cycleWindow, SubWindow& bottomBar)
{
    // The cycle may have shown another file ('9', '8', ':e'): the checks
    // are of the window shown now.
    const MainWindow window = windowsManager->getMainWindow(windowsManager->getActiveMainWindow());
    // A notice never takes the key whose redraw found it: the key has acted
    // by now, and the notice follows.
    if (const auto notice = window->getBufferFiller()->takeNotice())
    {
        const ScreenPosition cursor = window->getCursorPosition();
        showShortMessage(Lambda::mapStringToWideString(*notice), bottomBar);
        window->setCursorPosition(cursor);
        window->enableCursor();
    }
    const auto& storage = window->getStorage();
    const auto reloaded = storage->getLastReloadTimestamp();
    const int64_t cycleStart =
        std::chrono::duration_cast<std::chrono::nanoseconds>(cycleStartTime.time_since_epoch()).count();
    // A window shown again whose name holds another file than the one its
    // edits were made over says so again, however long ago that was seen.
    const bool reloadedInCycle = reloaded != storage->getOpenTimestamp() && cycleStart < int64_t(reloaded.count());
    if (!reloadedInCycle && (window == cycleWindow || !isChangedOnDisk(*storage)))
    {
        return;
    }
    // Bytes appended leave every text copied where it was.
    const bool appended = reloadedInCycle && cycleStart >= int64_t(storage->getLastAlterationTimestamp().count());
    if (!appended)
    {
        unselectTextToCopy();
    }
    // A reload that shortened the document leaves no cursor past its end,
    // whichever command's redraw took the change in.
    ScreenPosition cursor = window->getCursorPosition();
    VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
    const VirtualPosition before = position;
    updateCursorPosIfFileModified(window, cursor, position);
    if (position != before)
    {
        Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, position);
        cursor = window->getCursorPosition();
    }
    // A key refused over the change has said so already.
    if (!continuesShownChange(appended) && !keyRefused)
    {
        showFileModified(bottomBar);
    }
    window->setCursorPosition(cursor);
    window->enableCursor();
}

bool KeyStroke::continuesShownChange(bool appendedOnly)
{
    const auto now = std::chrono::steady_clock::now();
    const bool continued = appendedOnly && now - lastAppendsTakenIn < APPENDS_SHOWN_AS_ONE;
    lastAppendsTakenIn = appendedOnly ? now : std::chrono::steady_clock::time_point{};
    return continued;
}

void KeyStroke::showFileModified(SubWindow& bottomBar)
{
    const auto owner = bottomBar->getParentWindowHandler();
    const auto progress = windowsManager->getProgressBarWindow(owner->getUUID(false));
    if (progress)
    {
        Lambda::subWindowPrint(utils::datatypes::Strings::FILE_CONTENT_CHANGED, {0, false}, bottomBar,
                               windowsManager->getSubWindow(*progress), currFrameVisitor);
    }
}

char32_t KeyStroke::readKeyTakingInChanges(const MainWindow& window, SubWindow& bottomBar)
{
    while (true)
    {
        const auto& storage = window->getStorage();
        const auto seen = storage->getLastReloadTimestamp();
        const auto altered = storage->getLastAlterationTimestamp();
        const char32_t key = readKey(window);
        if (key != WATCH_KEY)
        {
            return key;
        }
        takeInUnseenChange(window, key);
        if (storage->getLastReloadTimestamp() != seen &&
            !continuesShownChange(storage->getLastAlterationTimestamp() == altered))
        {
            const ScreenPosition cursor = window->getCursorPosition();
            showFileModified(bottomBar);
            window->setCursorPosition(cursor);
            window->enableCursor();
        }
    }
}

char32_t KeyStroke::readKey(const MainWindow& window)
{
    // Without a watch of the system the file is looked at every second.
    constexpr int LOOK_PERIOD_MILLISECONDS = 1000;
    const auto& storage = window->getStorage();
    int held = -1;
    try
    {
        held = storage->getOpenDescriptor();
    }
    catch (const std::exception&)
    {
        // Gone from its name: the name's watch sees it come back.
    }
    fileWatch->follow(storage->getName(), held);
    const int watched = fileWatch->getDescriptor();
    const utils::NCursesWrapper::WatchWhileWaiting watch(watched, watched < 0 ? LOOK_PERIOD_MILLISECONDS : -1);
    return keyReader->getNextCharacterFromInputBuffer(window->getLibraryWindowHandler());
}

bool KeyStroke::takeInUnseenChange(const MainWindow& window, char32_t key)
{
    const bool woken = key == WATCH_KEY;
    if (woken && fileWatch->getDescriptor() >= 0)
    {
        if (!fileWatch->takeEvents())
        {
            return true;
        }
        // A file written all the time is looked at a few times a second,
        // not once per write.
        fileWatch->pause(WATCHED_CHANGES_PAUSE);
    }
    // Below the minimum size nothing is drawn, and a resize was typed over
    // no text: the redraw of the resize takes the change in.
    if (key == KEY_RESIZE_CODE || !Lambda::isScreenBigEnough())
    {
        return woken;
    }
    const auto& storage = window->getStorage();
    if (!storage->hasUnseenChange())
    {
        return woken;
    }
    // Every key acts once the change is in, on the screen that shows it;
    // the text it was typed over may have changed meanwhile.
    const auto textChanged = storage->getLastTextChangeTimestamp();
    takeInChangedFile(window);
    textChangedUnderKey = textChangedUnderKey || (!woken && storage->getLastTextChangeTimestamp() != textChanged);
    return woken;
}

bool KeyStroke::refuseEditOverChangedText(SubWindow& bottomBar)
{
    if (!textChangedUnderKey)
    {
        return false;
    }
    const MainWindow window = bottomBar->getParentWindowHandler();
    const ScreenPosition cursor = window->getCursorPosition();
    showShortMessage(utils::datatypes::Strings::KEY_NOT_RUN_FILE_MODIFIED, bottomBar);
    window->setCursorPosition(cursor);
    window->enableCursor();
    keyRefused = true;
    return true;
}

void KeyStroke::takeInChangedFile(const MainWindow& window)
{
    const ScreenPosition cursor = window->getCursorPosition();
    const VirtualPosition taken = window->getCursorRealPosition(printingOrchestrator.get());
    window->disableCursor();
    // The redraw reloads the file; the end of the cycle says that the file
    // was modified.
    redrawCarrying(window, taken, [&](VirtualPosition position) {
        ScreenPosition cell = cursor;
        updateCursorPosIfFileModified(window, cell, position);
        Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, position);
    });
    window->enableCursor();
}

void KeyStroke::takeInChangeUnderReads(SubWindow& bottomBar, const std::exception& error)
{
    // Typed keys that follow go on in write mode: leaving it would run them
    // as commands.
    if (isMode(OSTREL_MODE::READ) || isMode(OSTREL_MODE::WRITE))
    {
        dropPendingInput();
        try
        {
            const MainWindow window = windowsManager->getMainWindow(windowsManager->getActiveMainWindow());
            window->getLibraryWindowHandler()->setBlockingRead();
            takeInChangedFile(window);
            return;
        }
        catch (const std::exception&)
        {
        }
    }
    recoverFailedCommand(bottomBar, messageOf(error));
}

void KeyStroke::dropPendingInput()
{
    utils::helpers::resetInterruptionState();
    typedBytes.clear();
    typingBurst.continuable = false;
}

KeyStroke::VirtualPosition KeyStroke::redrawCarrying(const MainWindow& window, VirtualPosition position,
                                                     const std::function<void(VirtualPosition)>& place)
{
    // A cut every time the file is looked at is no file that settles: then
    // the cut is the command's failure.
    constexpr int TAKE_INS = 3;
    const Uuid& id = window->getUUID(false);
    // The position as the moves made so far left it, once the redraw met
    // the change; the change itself when it did so every time.
    const auto afterChange = [&](bool held, int tries) {
        const VirtualPosition moved = held ? printingOrchestrator->releasePosition(id) : position;
        if (tries == TAKE_INS)
        {
            throw;
        }
        return moved;
    };
    for (int tries = 1;; ++tries)
    {
        printingOrchestrator->holdPosition(id, position);
        bool held = true;
        try
        {
            windowsManager->refreshAllWindows(currFrameVisitor, {});
            position = printingOrchestrator->releasePosition(id);
            held = false;
            if (place)
            {
                place(position);
            }
            return position;
        }
        catch (const utils::exception::OstrelFileShortenedException&)
        {
            position = afterChange(held, tries);
        }
        catch (const utils::exception::OstrelFileNameGoneException&)
        {
            position = afterChange(held, tries);
        }
        catch (...)
        {
            if (held)
            {
                printingOrchestrator->releasePosition(id);
            }
            throw;
        }
    }
}

void KeyStroke::unselectTextToCopy()
{
    printingOrchestrator->setLineToCopy(std::nullopt, std::nullopt);
    printingOrchestrator->setTextToCopy(std::nullopt, std::nullopt);
    printingOrchestrator->setTextToCut(std::nullopt, std::nullopt);
    printingOrchestrator->setTextToCopyPositionsToSkip(std::nullopt);
}

void KeyStroke::showPasteStall(utils::TerminalReadAhead::PasteStall stall, SubWindow& bottomBar)
{
    using PasteStall = utils::TerminalReadAhead::PasteStall;
    const MainWindow window = bottomBar->getParentWindowHandler();
    const ScreenPosition cursor = window->getCursorPosition();
    switch (stall)
    {
    case PasteStall::STALLED:
        showShortMessage(utils::datatypes::Strings::PASTE_NOT_ENDED, bottomBar);
        break;
    case PasteStall::DROPPED:
        showShortMessage(utils::datatypes::Strings::INTERRUPTED, bottomBar);
        break;
    case PasteStall::ENDED:
        bottomBar->refreshBuffer(currFrameVisitor.get(), std::nullopt);
        windowsManager->refreshProgresWindow(currFrameVisitor, window->getUUID(false), std::nullopt);
        break;
    }
    // The cursor stays where it was: in the window, or on an input line.
    if (window->getLibraryWindowHandler()->isCursorEnabled())
    {
        window->setCursorPosition(cursor);
        window->enableCursor();
    }
    utils::NCursesWrapper::applyRefresh();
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
    dropPendingInput();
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
        // A message longer than the bar keeps its end, the reason.
        showShortMessage(utils::MessageFit::fit(message, windows::NCursesBottomBarWindowDecorator::textColumns()),
                         bottomBar);
        window->setCursorPosition(cursor);
        window->enableCursor();
    });
}
} // namespace ostrel::reader
