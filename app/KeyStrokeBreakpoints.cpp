/*
 * Keeps a list of marked positions for each window and moves the view between them. Three
 * structures keyed by window id have to agree: the list in order of insertion, the set that
 * rejects duplicates, and an iterator into the list for the current breakpoint, where list.end()
 * means none. Adding fills them, stepping moves the iterator past deleted characters, and edits,
 * saves and truncation bring them up to date together. Code that replaces or clears a list must
 * also reset its iterator, which would otherwise dangle.
 */
#include "app/KeyStroke.h"

#include "core/Lambda.h"
#include "core/Strings.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsManager.h"

#include <algorithm>
#include <iterator>

namespace ostrel::reader
{
using utils::helpers::Lambda;

namespace
{
// True when the window has no iterator yet or when it equals list.end(). The list must be the
// window's own, since iterators of different lists cannot be compared.
bool isNone(const KeyStroke::Uuid& window, const KeyStroke::BreakPointList& list)
{
    const auto current = KeyStroke::currentBreakPoint.find(window);
    return current == KeyStroke::currentBreakPoint.end() || current->second == list.end();
}
} // namespace

// A new window gets an empty list and an iterator at its end, because a default-constructed
// iterator could not be compared with list.end(). An existing current breakpoint is left alone by
// try_emplace.
KeyStroke::BreakPointList& KeyStroke::breakPointsOf(const Uuid& window)
{
    BreakPointList& list = breakPoints[window];
    currentBreakPoint.try_emplace(window, list.end());
    return list;
}

void KeyStroke::addBreakpoint(const MainWindow& window, SubWindow& bottomBar)
{
    const Uuid& id = window->getUUID(false);
    const VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
    // The insertion doubles as the duplicate test: a position already in the set ends the call
    // before the list, the cursor or the message time is touched.
    if (!breakPointsAdded[id].insert(position).second)
    {
        return;
    }
    BreakPointList& list = breakPointsOf(id);
    const bool noCurrent = isNone(id, list);
    list.push_back(position);
    // In an empty list the new element is also begin(). If the current breakpoint was dropped
    // earlier while others remained, stepping restarts from the oldest one instead of the new one.
    if (noCurrent)
    {
        currentBreakPoint[id] = list.begin();
    }
    window->disableCursor();

    // A held ctrl+b would otherwise show the message for every breakpoint.
    if (std::chrono::steady_clock::now() - lastBreakpointAddedTime > REPEATED_MESSAGE_PAUSE)
    {
        const auto progress = windowsManager->getProgressBarWindow(id);
        if (progress)
        {
            Lambda::subWindowPrint(utils::datatypes::Strings::ADDED_BREAKPOINT, {1, true}, bottomBar,
                                   windowsManager->getSubWindow(*progress), currFrameVisitor);
        }
        else
        {
            Lambda::subWindowPrintWithoutDependent(utils::datatypes::Strings::ADDED_BREAKPOINT, {1, true}, bottomBar);
        }
    }
    // Set even when no message was shown, so a steady run of additions stays silent until a gap
    // longer than the pause.
    lastBreakpointAddedTime = std::chrono::steady_clock::now();
    refresh(window, true, position);
}

// Moves the current iterator, wrapping at both ends, to the next breakpoint whose character is not
// deleted. With A, B and C in the list, A current and B deleted, both directions give C. The
// result is empty when there is no current breakpoint or when each one is deleted; in the second
// case the iterator is back where it started.
std::optional<KeyStroke::VirtualPosition> KeyStroke::stepToUsableBreakpoint(const Uuid& id, bool forward)
{
    BreakPointList& list = breakPointsOf(id);
    auto& current = currentBreakPoint[id];
    if (current == list.end())
    {
        return std::nullopt;
    }
    const auto step = [&list, forward](BreakPointList::iterator it) {
        if (forward)
        {
            ++it;
            return it == list.end() ? list.begin() : it;
        }
        return it == list.begin() ? std::prev(list.end()) : std::prev(it);
    };
    // Every element is visited at most once; the start comes last.
    const auto start = current;
    // Stepping comes before the first test so that a repeated key press moves on. A lone
    // breakpoint steps to itself and is still found.
    current = step(current);
    while (true)
    {
        if (!printingOrchestrator->isCharAtPosDeleted(*current, id))
        {
            return *current;
        }
        // Checked after the deletion test, so the starting breakpoint is itself tried before the
        // walk gives up.
        if (current == start)
        {
            return std::nullopt;
        }
        current = step(current);
    }
}

void KeyStroke::nextBreakpoint(const MainWindow& window, SubWindow& bottomBar)
{
    const Uuid& id = window->getUUID(false);
    // Serves as the fallback target: with no breakpoint to go to, the refresh gets the cursor's
    // own position.
    const VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
    window->disableCursor();
    auto target = stepToUsableBreakpoint(id, true);
    if (!target)
    {
        const auto progress = windowsManager->getProgressBarWindow(id);
        if (progress)
        {
            Lambda::subWindowPrint(utils::datatypes::Strings::NO_BREAKPOINTS_SET, {1, true}, bottomBar,
                                   windowsManager->getSubWindow(*progress), currFrameVisitor);
        }
        else
        {
            Lambda::subWindowPrintWithoutDependent(utils::datatypes::Strings::NO_BREAKPOINTS_SET, {1, true}, bottomBar);
        }
        target = position;
    }
    refresh(window, true, target);
}

void KeyStroke::previousBreakpoint(const MainWindow& window, SubWindow& bottomBar)
{
    const Uuid& id = window->getUUID(false);
    const VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
    window->disableCursor();
    auto target = stepToUsableBreakpoint(id, false);
    if (!target)
    {
        Lambda::blinkPrint(utils::datatypes::Strings::NO_BREAKPOINTS_SET, utils::datatypes::Strings::READ_MODE, 1, bottomBar);
        target = position;
    }
    refresh(window, true, target);
}

void KeyStroke::updateBreakPoints(VirtualPosition at, uint64_t n, const Uuid& window)
{
    const auto found = breakPoints.find(window);
    if (found == breakPoints.end())
    {
        return;
    }
    BreakPointList& list = found->second;
    // Held by reference, so that shiftPairs can adjust the stored iterator along with the list.
    auto& current = currentBreakPoint.try_emplace(window, list.end()).first->second;
    Lambda::shiftPairs(list, at, n, current);
    // The guard against duplicates follows the list, so that a breakpoint
    // can be added again exactly where the list does not hold one.
    const auto added = breakPointsAdded.find(window);
    if (added != breakPointsAdded.end())
    {
        // Elements of a std::set are const, so shifted positions need a new set.
        added->second = Lambda::shiftSetPairs(added->second, at, n);
    }
}

// Drops breakpoints on deleted characters and turns the others into plain byte offsets: a position
// that converts to offset 57 is stored as {57, 0}.
void KeyStroke::normalizeAfterSave(std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                   const Uuid& window)
{
    const auto found = breakPoints.find(window);
    if (found == breakPoints.end())
    {
        return;
    }
    BreakPointList normalized;
    for (const auto& position : found->second)
    {
        if (!orchestrator->isCharAtPosDeleted(position, window))
        {
            normalized.emplace_back(orchestrator->convertVirtualPositionToByteOffset(position, window), 0);
        }
    }
    BreakPointList& list = found->second;
    list = std::move(normalized);
    // The old iterator does not survive the assignment to the list. The first remaining breakpoint
    // becomes current, whichever was before; in an empty list begin() equals end(), which means
    // none.
    currentBreakPoint.insert_or_assign(window, list.begin());
    breakPointsAdded[window] = std::set<VirtualPosition>(list.begin(), list.end());
}

// Removes the breakpoints that lie after pos; one exactly at pos stays.
void KeyStroke::cleanBreakPoints(VirtualPosition pos, const Uuid& window)
{
    const auto found = breakPoints.find(window);
    if (found == breakPoints.end())
    {
        return;
    }
    BreakPointList& list = found->second;
    const auto current = currentBreakPoint.find(window);
    const bool hadCurrent = current != currentBreakPoint.end() && current->second != list.end();

    // Splicing keeps the kept elements themselves, so a kept current
    // breakpoint stays the current one.
    BreakPointList kept;
    for (auto it = list.begin(); it != list.end();)
    {
        // Taken before the splice, after which the iterator belongs to kept and incrementing it
        // would walk the wrong list.
        const auto next = std::next(it);
        if (!(pos < *it))
        {
            kept.splice(kept.end(), list, it);
        }
        it = next;
    }
    // Elements are compared by address because the current iterator may belong to either list by
    // now. This has to happen before list.clear() destroys the dropped elements.
    const bool currentKept =
        hadCurrent && std::find_if(kept.begin(), kept.end(), [&current](const VirtualPosition& position) {
                          return &position == &*current->second;
                      }) != kept.end();
    const auto keptCurrent = hadCurrent ? current->second : kept.end();

    // The entries themselves stay: an open input line holds references to
    // the window's list, set and current breakpoint, so only their contents
    // change.
    list.clear();
    list.splice(list.end(), kept);
    // When the current breakpoint was dropped, keptCurrent refers to a destroyed element, so it is
    // used only if currentKept holds.
    currentBreakPoint.insert_or_assign(window, currentKept ? keptCurrent : list.end());
    breakPointsAdded[window] = std::set<VirtualPosition>(list.begin(), list.end());
}
} // namespace ostrel::reader
