/*
 * Wraps the orchestrator and the Lambda scans for one window, so that callers pass only positions
 * and predicates. Single steps go straight to the orchestrator with the window and storage filled
 * in. The two scans turn an empty search result into a position, and neither fallback moves
 * against the direction of its scan.
 */
#include "actions/MovementScans.h"

#include "core/Configuration.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"

namespace ostrel::action::movement
{
using utils::helpers::Lambda;

// window is kept as a reference, so the Uuid given here must outlive the view.
DocumentView::DocumentView(const Uuid& windowId, std::shared_ptr<utils::storage::AbstractStorage> storage,
                           std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                           std::shared_ptr<windows::WindowsManager> windowsManager)
    : window(windowId), storage(std::move(storage)), orchestrator(std::move(orchestrator)),
      windowsManager(std::move(windowsManager))
{
}

VirtualPosition DocumentView::first() const { return orchestrator->getFirstValidPosition(window); }

VirtualPosition DocumentView::last() const { return orchestrator->getLastValidPosition(window, storage); }

VirtualPosition DocumentView::next(VirtualPosition position) const
{
    return orchestrator->getNextVirtualPosition(window, storage, position, false);
}

VirtualPosition DocumentView::previous(VirtualPosition position) const
{
    return orchestrator->getPreviousVirtualPosition(window, storage, position);
}

bool DocumentView::isAt(VirtualPosition position, const Predicate& predicate) const
{
    // An empty answer makes this false for whatever predicate is given, so !isAt() also holds
    // where there is no character at all.
    const auto answer = Lambda::isCharAtPos(position, predicate, window, storage, orchestrator);
    return answer.has_value() && answer->first;
}

VirtualPosition DocumentView::pastEnd(VirtualPosition start) const
{
    const VirtualPosition lastPosition = last();
    // An empty document (or one with every byte deleted) has no character
    // to step past; neither has a start that already lies beyond the last.
    if (start > lastPosition || !isAt(lastPosition, [](char32_t) { return true; }))
    {
        return start;
    }
    // In "ab" the last character is at offset 1, so a scan from 0 that finds nothing ends at 2.
    const VirtualPosition end = next(lastPosition);
    // Keeps the answer from lying before start, so callers can compare the two to see whether the
    // scan moved.
    return end < start ? start : end;
}

VirtualPosition DocumentView::firstFrom(VirtualPosition start, const Predicate& predicate, bool skipFirst,
                                        bool restartTimer) const
{
    const auto found =
        Lambda::findNext(start, predicate, orchestrator, window, storage, windowsManager, skipFirst, restartTimer);
    return found ? found->first : pastEnd(start);
}

VirtualPosition DocumentView::nearestBefore(VirtualPosition start, const Predicate& predicate, bool restartTimer) const
{
    const auto found =
        Lambda::findPrevious(start, predicate, orchestrator, window, storage, windowsManager, restartTimer);
    if (found)
    {
        return found->first;
    }
    const VirtualPosition firstPosition = first();
    // At the document's first character start itself comes back, and the cursor does not move.
    return start <= firstPosition ? start : firstPosition;
}

bool DocumentView::hexMode() { return configuration->isHexMode(); }
} // namespace ostrel::action::movement
