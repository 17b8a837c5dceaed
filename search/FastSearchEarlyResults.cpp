// What the UI thread does while the search tasks run: jump to the first
// hit found so far and honour the keys of a running search.

#include "search/FastSearch.h"

#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesWrapper.h"
#include "screen/PrintingVisitorInterface.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowImplInterface.h"
#include "screen/WindowsManager.h"

#include <curses.h>

namespace ostrel::utils::algorithm
{
namespace
{
// Each call is one turn of the loop that runs while the search tasks work: it may jump to a first
// hit, then waits for one key and acts on it. The jump comes before the read because the length of
// the wait depends on whether a hit is already shown. What one turn leaves for the next lies in
// the caller's mode, direction and foundEarly, and in members such as earlyJumpAllowed and
// lastHit.
constexpr int KEY_CTRL_B = 2;
constexpr int KEY_ESC = 27;
constexpr int KEY_PREVIOUS_HIT = 'N';
constexpr int KEY_NEXT_HIT = 'n';
} // namespace

// foundEarly is only ever set here, never cleared, so the caller has to start it as false.
// allowBrowsing gates the jump and the hit keys, but not Esc, the breakpoint key or a resize.
void FastSearch::checkIfEarlyResultAvailable(std::shared_ptr<ostrel::windows::WindowsManager>& windowsManager,
                                             std::unique_ptr<printer::PrintingVisitorInterface>& visitor,
                                             std::unique_ptr<printer::PrintingVisitorInterface>& secondVisitor,
                                             std::unique_ptr<ostrel::windows::SubWindowInterface>& bottomBar,
                                             datatypes::OSTREL_MODE& mode, Direction& direction, bool& foundEarly,
                                             bool bothCapped, bool allowBrowsing)
{
    using datatypes::OSTREL_MODE;
    using datatypes::Strings;
    using helpers::Lambda;

    auto parent = bottomBar->getParentWindowHandler();
    const Uuid& parentId = parent->getUUID(false);
    std::set<Uuid> skipProgress;
    // The progress bar's window is left out of the full refreshes and drawn by showProgressAt
    // instead, which passes it the position to show. Without such a window the set stays empty and
    // nothing is skipped.
    if (auto progress = windowsManager->getProgressBarWindow(parentId))
    {
        skipProgress.insert(*progress);
    }
    auto progressBar = [&]() -> std::unique_ptr<ostrel::windows::SubWindowInterface>& {
        return windowsManager->getProgressSubWindow(parentId);
    };
    // The hit is set as the searched text before the redraw, and the cursor is put on it both
    // before and after.
    auto show = [&](const SearchResultsController::Hit& hit) {
        Lambda::setCursor(windowsManager, orchestrator, visitor, secondVisitor, hit.first);
        orchestrator->setSearchedText(window, hit);
        windowsManager->refreshAllWindows(visitor, skipProgress);
        Lambda::setCursor(windowsManager, orchestrator, visitor, secondVisitor, hit.first);
    };
    auto showProgressAt = [&](VirtualPosition position) {
        windowsManager->refreshProgresWindow(visitor, parentId, std::make_pair(parent->getFramePosition(), position));
    };

    // The early jump, once the edited regions have been searched.
    if (allowBrowsing && earlyJumpAllowed && secondarySearchDone)
    {
        // A lookup that finds nothing changes no state, so earlyJumpAllowed stays set and the next
        // call tries again with the limits reached by then.
        auto hit = direction == DOWN
                       ? resultsController->getNextSearchResult(resultsKey, window, true,
                                                                getBackwardSearchedLimit(), getForwardSearchedLimit())
                       : resultsController->getPrevSearchResult(resultsKey, window, true,
                                                                getBackwardSearchedLimit(), getForwardSearchedLimit());
        if (hit)
        {
            // Leaving the searching modes is also what makes Esc take effect in the switch below.
            mode = direction == DOWN ? OSTREL_MODE::BROWSE_SEARCH_DOWN : OSTREL_MODE::BROWSE_SEARCH_UP;
            show(*hit);
            Lambda::subWindowPrint(direction == DOWN ? Strings::BROWSE_SEARCH_DOWN_MODE : Strings::BROWSE_SEARCH_UP_MODE,
                                   {0, false}, bottomBar, progressBar(), visitor);
            // The bottom bar was printed after show placed the cursor, so the cursor is put back
            // on the hit.
            Lambda::setCursor(windowsManager, orchestrator, visitor, secondVisitor, hit->first);
            showProgressAt(hit->first);
            parent->enableCursor();
            lastHit = hit->first;
            lastHitLength = hit->second;
            // One jump per search direction: the flag stays off until stepTo runs out of hits and
            // sets it again.
            earlyJumpAllowed = false;
            foundEarly = true;
        }
    }

    // One key, waited for a short while (so that the thread sleeps between
    // its looks at the search), or for as long as it takes when nothing more
    // is searched and a hit is shown.
    if (!(foundEarly && bothCapped))
    {
        // The timeout is set unless a hit is shown and both directions are capped. In that case
        // the blocking read restored at the end of the previous call stays in force.
        wtimeout(stdscr, KEY_WAIT_MILLISECONDS);
    }
    const int key = windowsManager->getMainWindow(parentId)->getLibraryWindowHandler()->getCharacter();

    auto stepTo = [&](bool next) {
        parent->getStorage()->reload(orchestrator->isAnyChangesMade(window));
        auto hit = next ? resultsController->getNextSearchResult(resultsKey, window, true,
                                                                 getBackwardSearchedLimit(), getForwardSearchedLimit())
                        : resultsController->getPrevSearchResult(resultsKey, window, true,
                                                                 getBackwardSearchedLimit(), getForwardSearchedLimit());
        if (!hit)
        {
            // No hit that way yet, so the display returns to searching and the jump is armed
            // again. For example, N without an earlier hit gives SEARCHING_UP and direction UP,
            // and a later call then jumps through getPrevSearchResult.
            mode = next ? OSTREL_MODE::SEARCHING_DOWN : OSTREL_MODE::SEARCHING_UP;
            orchestrator->setSearchedText(window, std::nullopt);
            windowsManager->refreshAllWindows(visitor, skipProgress);
            parent->disableCursor();
            earlyJumpAllowed = true;
            direction = next ? DOWN : UP;
        }
        else
        {
            mode = next ? OSTREL_MODE::BROWSE_SEARCH_DOWN : OSTREL_MODE::BROWSE_SEARCH_UP;
            show(*hit);
            showProgressAt(hit->first);
            parent->enableCursor();
            lastHit = hit->first;
            lastHitLength = hit->second;
            earlyJumpAllowed = false;
        }
        NCursesWrapper::applyRefresh();
    };
    switch (key)
    {
    case KEY_CTRL_B:
        addBreakpoint(bottomBar, secondVisitor, windowsManager);
        break;
    case KEY_ESC:
        // Esc acts only while a hit is being browsed; in SEARCHING_DOWN or SEARCHING_UP it is read
        // and dropped here.
        if (mode != OSTREL_MODE::SEARCHING_DOWN && mode != OSTREL_MODE::SEARCHING_UP)
        {
            bottomBar->disableCursor();
            Lambda::subWindowPrint(Strings::EMPTY_STRING, {0, false}, bottomBar, progressBar(), visitor);
            orchestrator->setSearchedText(window, std::nullopt);
            // The piece loop of searchBetweenNewChanges tests this flag too and takes no further
            // piece once it is set.
            cancelled = true;
        }
        break;
    case KEY_PREVIOUS_HIT:
    case KEY_NEXT_HIT:
        if (allowBrowsing)
        {
            stepTo(key == KEY_NEXT_HIT);
        }
        break;
    case KEY_RESIZE:
        // The windows are rebuilt before anything is drawn, then the cursor and the progress
        // position return to the last hit shown.
        windowsManager->recreateWindows();
        windowsManager->refreshAllWindows(visitor, skipProgress);
        Lambda::setCursor(windowsManager, orchestrator, visitor, secondVisitor, lastHit);
        showProgressAt(lastHit);
        parent->enableCursor();
        NCursesWrapper::applyRefresh();
        break;
    default:
        break;
    }

    // Reads wait again.
    wtimeout(stdscr, -1);
}
} // namespace ostrel::utils::algorithm
