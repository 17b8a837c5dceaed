/*
 * Turns a typed line into a search pattern, runs the search and then keeps reading keys so that
 * the user can step from hit to hit. handleCommand drives it all: it checks the pattern, builds
 * one request and passes it to handleSearchImpl for the first search and again for each step. The
 * hit on show is held by the printing orchestrator under the window's id, so it is cleared on the
 * paths that end a search and set before the windows are redrawn. currentOstrelMode follows the
 * phase, from searching to browsing. addBreakpoint is called from the browsing loop and works on
 * the main window's cursor, not on the hit.
 */
#include "core/KeyCodes.h"
#include "input/SearchReader.h"

#include "actions/ActionHandler.h"
#include "actions/SearchSubstringAction.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Strings.h"
#include "document/InMemoryStorageFactory.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsManager.h"
#include "search/RegexSearch.h"

#include <chrono>
#include <memory>
#include <optional>

namespace ostrel::reader
{
using utils::algorithm::SearchMatch;
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::Strings;
using utils::helpers::Lambda;

namespace
{
using namespace ostrel::utils::keys;

// Typed hex digits as the conversion takes them: upper case, and an even
// number of digits by a leading zero behind the 0X prefix (or in front).
std::u32string normalizeHexText(std::u32string text)
{
    for (char32_t& c : text)
    {
        if (c >= U'a' && c <= U'z')
        {
            c = c - U'a' + U'A';
        }
    }
    if (text.size() % 2 != 0)
    {
        // The search for X relies on the loop above having raised a lower-case x. For example
        // "0x1f3" becomes "0X1F3", five characters, and the zero goes in after the X to give
        // "0X01F3"; "abc" has no X and becomes "0ABC".
        const auto x = text.find(U'X');
        text.insert(x == std::u32string::npos ? 0 : x + 1, 1, U'0');
    }
    return text;
}
} // namespace

SearchReader::VirtualPosition SearchReader::handleCommand(const std::u32string& typed)
{
    // The typed line is done with: the bar's texts from here on are shown
    // from their start, however far the line had scrolled.
    firstVisibleIndex = 0;
    bottomBar->disableCursor();
    if (typed.empty())
    {
        // An empty line leaves the mode and any hit already recorded as they were.
        return cursorPosition;
    }
    // Kept before the mode changes below, both to choose between hex and text and to put the mode
    // back when nothing is found.
    const OSTREL_MODE savedMode = currentOstrelMode;
    const bool hexSearch = savedMode == OSTREL_MODE::HEX_SEARCH;
    const auto mainWindow = bottomBar->getParentWindowHandler();
    const utils::datatypes::Uuid windowId = mainWindow->getUUID(false);
    // Holds windowId by reference, so it must not outlive this call.
    auto clearHit = [this, &windowId] { printingOrchestrator->setSearchedText(windowId, std::nullopt); };

    std::u32string pattern;
    try
    {
        // Hex text is converted to the characters it stands for, and text that the conversion
        // rejects ends in the catch below. Other text has its special characters escaped.
        pattern = hexSearch ? Lambda::convertStrigifiedHexToHex(normalizeHexText(typed))
                            : utils::helpers::Conversion::escapeSpecialCharacters(typed);
    }
    catch (const utils::exception::OstrelInvalidArgumentException&)
    {
        printError(Strings::INVALID_HEX_STRING);
        windowsManager->refreshProgresWindow(currFrameVisitor, windowId, std::nullopt);
        clearHit();
        currentOstrelMode = savedMode;
        return cursorPosition;
    }
    if (pattern.empty())
    {
        clearHit();
        printError(Strings::NOTHING_WAS_FOUND);
        currentOstrelMode = savedMode;
        return cursorPosition;
    }
    // A text pattern that does not compile would match nothing anywhere:
    // that is no answer about the document.
    if (!hexSearch && !utils::algorithm::RegexSearch::isValidRegex(pattern))
    {
        clearHit();
        printError(Strings::INVALID_REGEX);
        currentOstrelMode = savedMode;
        return cursorPosition;
    }

    // The pattern is moved into the request, so every check on it has to come before this point.
    // The request itself lives on through the browsing loop, which changes only its direction.
    action::SearchSubstringActionInput request(
        windowId, std::move(pattern), storageFactory, std::make_shared<utils::storage::InMemoryStorageFactory>(),
        printingOrchestrator, mainWindow->getBufferFiller(), windowsManager, currFrameVisitor, halfFrameUpVisitor,
        bottomBar, currentOstrelMode, direction, startPosition, breakPoints, currentBreakPoint, breakPointsAdded,
        hexSearch);

    currentOstrelMode = direction == utils::Direction::DOWN ? OSTREL_MODE::SEARCHING_DOWN : OSTREL_MODE::SEARCHING_UP;
    SearchMatch match = handleSearchImpl(request);

    // The status is looked at before found, so that a stopped search or a lost file is not
    // reported as "nothing was found". An interrupted or cancelled search returns the position the
    // search handed back, while an unavailable file returns the reader's own cursorPosition.
    switch (match.status)
    {
        case utils::algorithm::SEARCH_INTERRUPTED:
            clearHit();
            printError(Strings::INTERRUPTED);
            return match.position;
        case utils::algorithm::SEARCH_CANCELLED:
            clearHit();
            return match.position;
        case utils::algorithm::SEARCH_FILE_UNAVAILABLE:
            clearHit();
            printError(Strings::FILE_NO_LONGER_AVAILABLE);
            return cursorPosition;
        default:
            break;
    }
    if (!match.found)
    {
        clearHit();
        printError(Strings::NOTHING_WAS_FOUND);
        currentOstrelMode = savedMode;
        return cursorPosition;
    }

    currentOstrelMode = OSTREL_MODE::BROWSE_SEARCH;
    // Recorded before the refresh, so that the redraw already has the new hit to work with.
    printingOrchestrator->setSearchedText(windowId, std::make_pair(match.position, match.length));
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, match.position);
    printWithoutDelay(Strings::BROWSE_SEARCH_MODE, false);
    mainWindow->enableCursor();

    for (;;)
    {
        windowsManager->refreshProgresWindow(currFrameVisitor, windowId, std::nullopt);
        mainWindow->enableCursor();
        // browsingKeys, when set, supplies the keys in place of the terminal.
        const char32_t key = browsingKeys ? browsingKeys() : getNextCharacter(bottomBar->getLibraryWindowHandler());
        if (key == CTRL_B)
        {
            addBreakpoint();
            continue;
        }
        if (key == ESCAPE)
        {
            printWithoutDelay(Strings::EMPTY_STRING, true);
            clearHit();
            return match.position;
        }
        if (key == KEY_RESIZE_CODE)
        {
            // The hit's position is handed over, so the handler gets the place being browsed
            // rather than cursorPosition, which may still be older than the first hit.
            terminalDimensionsChangeHandler(std::nullopt, match.position);
            continue;
        }
        if (key != U'n' && key != U'N')
        {
            // Nothing else has a meaning here, no key (-1) included.
            continue;
        }

        // 'n' always steps down and 'N' up, whatever the line's direction.
        const bool down = key == U'n';
        mainWindow->disableCursor();
        currentOstrelMode = down ? OSTREL_MODE::BROWSE_SEARCH_DOWN : OSTREL_MODE::BROWSE_SEARCH_UP;
        request.direction = down ? utils::Direction::DOWN : utils::Direction::UP;
        // Kept apart from match, so that a step without a hit cannot overwrite the position and
        // length of the last one.
        const SearchMatch step = handleSearchImpl(request);
        if (step.found)
        {
            match = step;
        }
        else
        {
            // No hit: the previous one's place is kept, marked as not found.
            match.found = false;
            // The status is taken over even without a hit, because the next test needs it to tell
            // a lost file, which gets a message, from a plain miss.
            match.status = step.status;
        }

        if (match.status == utils::algorithm::SEARCH_FILE_UNAVAILABLE)
        {
            print(Strings::FILE_NO_LONGER_AVAILABLE, true);
            currentOstrelMode = savedMode;
            mainWindow->enableCursor();
            clearHit();
            return cursorPosition;
        }
        if (!match.found)
        {
            currentOstrelMode = savedMode;
            mainWindow->enableCursor();
            clearHit();
            windowsManager->refreshAllWindows(currFrameVisitor, {});
            return cursorPosition;
        }
        // A step ended by ctrl+c or Esc hands back the hit shown before.
        printingOrchestrator->setSearchedText(windowId, std::make_pair(match.position, match.length));
        windowsManager->refreshAllWindows(currFrameVisitor, {});
        printWithoutDelay(down ? Strings::BROWSE_SEARCH_DOWN_MODE : Strings::BROWSE_SEARCH_UP_MODE, true);
        Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, match.position);
        // Read after setCursor, so that the frame is the one left once the cursor is on the hit.
        framePositions = mainWindow->getFramePosition();
        // Updated on each successful step, so a later step that finds nothing returns the last hit
        // reached with n or N.
        cursorPosition = match.position;
        windowsManager->refreshProgresWindow(currFrameVisitor, windowId, std::make_pair(framePositions, cursorPosition));
        mainWindow->enableCursor();
    }
}

// Takes the request by value, so the caller can use its own again for the next step. It switches
// both cursors off and does not switch them on itself; the browsing loop does that for the main
// window.
SearchMatch SearchReader::handleSearchImpl(action::SearchSubstringActionInput input)
{
    const auto mainWindow = bottomBar->getParentWindowHandler();
    mainWindow->disableCursor();
    bottomBar->disableCursor();
    windowsManager->refreshInfoWindow(currFrameVisitor, mainWindow->getUUID(false), std::nullopt);
    return actionHandler->handle(std::make_unique<action::SearchSubstringAction>(input));
}

void SearchReader::addBreakpoint()
{
    const auto mainWindow = bottomBar->getParentWindowHandler();
    const VirtualPosition position = mainWindow->getCursorRealPosition(printingOrchestrator.get());
    // insert reports false for a position already in the set. A duplicate then leaves the list,
    // the message and the message time untouched.
    if (!breakPointsAdded.insert(position).second)
    {
        return;
    }
    breakPoints.push_back(position);
    // At the end means that no breakpoint is current, so the first in the list becomes it. The
    // test comes after push_back, so breakPoints has to be a container whose iterators, end()
    // included, survive an insertion at the back.
    if (currentBreakPoint == breakPoints.end())
    {
        currentBreakPoint = breakPoints.begin();
    }
    mainWindow->disableCursor();

    // Just over one second must have passed since the last addition. A breakpoint added 0.4
    // seconds after another is stored without a message but still renews the time, so a quick run
    // of additions stays silent until there is a longer pause.
    if (std::chrono::steady_clock::now() - lastBreakpointMessageTime > std::chrono::nanoseconds(1'000'999'999))
    {
        Lambda::blinkPrint(Strings::ADDED_BREAKPOINT,
                           currentOstrelMode == OSTREL_MODE::BROWSE_SEARCH_DOWN ? Strings::BROWSE_SEARCH_DOWN_MODE
                                                                               : Strings::BROWSE_SEARCH_UP_MODE,
                           1, bottomBar);
    }
    // Renewed only when a breakpoint was added, after the message.
    lastBreakpointMessageTime = std::chrono::steady_clock::now();

    // Puts the cursor back on the position read at the start, whatever the message did to it.
    mainWindow->setCursorFromRealPosition(position, printingOrchestrator, halfFrameUpVisitor, false);
    mainWindow->enableCursor();
}
} // namespace ostrel::reader
