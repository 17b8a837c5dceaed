// A window's file that shrank on disk (cut in place, as a log copied away
// and truncated): the edits are kept by byte offset, and those past the new
// end would address bytes that no longer exist. Typed text is never dropped
// for that: every inserted run past the end joins the run at the end, in
// its order, and every position of the window past the end moves with the
// bytes it stands on (a position on a file byte that is gone moves to the
// next byte that stays).
//
// What the move changed is kept until the document changes otherwise. A
// file that reaches the edits again by then (a rewrite in place: cut, then
// written, and looked at in between) gets them back where they were made,
// so that the outcome follows what the file holds, not when it was looked
// at.

#include "core/Configuration.h"
#include "core/Exceptions.h"
#include "core/Globals.h"
#include "document/ChangesStack.h"
#include "document/PrintingOrchestrator.h"
#include "document/PrintingStorageInterface.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace ostrel::printer
{
using utils::exception::OstrelCacheMissException;

using VP = PrintingOrchestrator::VirtualPosition;

void PrintingOrchestrator::storeRunBytes(const Uuid& window, VirtualPosition position,
                                         const std::vector<char>& bytes, uint64_t n)
{
    try
    {
        printingStorage->addToNewChanges(window, position, bytes, n);
    }
    catch (const OstrelCacheMissException&)
    {
        if (!secondaryPrintingStorage)
        {
            throw;
        }
        secondaryPrintingStorage->addToNewChanges(window, position, bytes, n);
    }
}

void PrintingOrchestrator::dropRunBytes(const Uuid& window, uint64_t offset)
{
    try
    {
        printingStorage->removeChanges(window, offset);
    }
    catch (const OstrelCacheMissException&)
    {
        if (!secondaryPrintingStorage)
        {
            throw;
        }
        secondaryPrintingStorage->removeChanges(window, offset);
    }
}

void PrintingOrchestrator::dropRunBytesQuietly(const Uuid& window, uint64_t offset) noexcept
{
    try
    {
        dropRunBytes(window, offset);
    }
    catch (...)
    {
        // No table names the run: its bytes are only left over.
    }
}

void PrintingOrchestrator::copyRunBytes(const Uuid& window, VirtualPosition from, VirtualPosition to, uint64_t n)
{
    // Piece by piece: a run may be large.
    const uint64_t piece = std::max<uint64_t>(configuration ? configuration->getMemoryBytesRelaxed() : 0, 4096);
    for (uint64_t done = 0; done < n;)
    {
        const auto bytes = getNewChanges(window, from.first, from.second + done, std::min(piece, n - done));
        if (bytes.empty())
        {
            throw utils::exception::OstrelLogicalException("Inserted run cut short at", from.first);
        }
        storeRunBytes(window, {to.first, to.second + done}, bytes, bytes.size());
        done += bytes.size();
    }
}

void PrintingOrchestrator::stampDocumentChange(const Uuid& window)
{
    // A change of the document like any edit: the search sees it.
    std::lock_guard lock(memoMutex);
    lastStorageModificationTimestamp[window] = now();
}

bool PrintingOrchestrator::isFileEndMoveUntouched(const Uuid& window, const FileEndMove& move) const
{
    const auto version = tablesVersion.find(window);
    const auto chunks = highlightedTextChunks.find(window);
    const auto selection = textHighlight.find(window);
    const std::optional<HighlightedTextChunks> nowChunks =
        chunks == highlightedTextChunks.end() ? std::nullopt : std::make_optional(chunks->second);
    const std::optional<Range> nowSelection =
        selection == textHighlight.end() ? std::nullopt : std::make_optional(selection->second);
    return version != tablesVersion.end() && version->second == move.movedVersion &&
           nowChunks == move.movedChunks && nowSelection == move.movedSelection;
}

int PrintingOrchestratorInterface::ConcurrentReaders::count = 0;

PrintingOrchestratorInterface::ConcurrentReaders::ConcurrentReaders()
{
    ++count;
}

PrintingOrchestratorInterface::ConcurrentReaders::~ConcurrentReaders()
{
    --count;
}

bool PrintingOrchestratorInterface::ConcurrentReaders::active()
{
    return count > 0;
}

bool PrintingOrchestrator::followFileEnd(const Uuid& window, uint64_t size)
{
    if (ConcurrentReaders::active())
    {
        return false;
    }
    bool changed = false;
    if (auto kept = fileEndMoves.find(window); kept != fileEndMoves.end())
    {
        if (!isFileEndMoveUntouched(window, kept->second))
        {
            // Edited since: the layout the edit was made on stays.
            fileEndMoves.erase(kept);
        }
        else if (size == kept->second.size || (size > kept->second.size && size < kept->second.reach))
        {
            // Cut as before, or grown short of the edits' offsets: the
            // edits stay after the bytes that were there.
            return false;
        }
        else
        {
            undoFileEndMove(window);
            changed = true;
        }
    }
    return moveEditsPastEnd(window, size) || changed;
}

bool PrintingOrchestrator::moveEditsPastEnd(const Uuid& window, uint64_t size)
{
    const auto runsFound = changesBytesAtPos.find(window);
    const auto deletionsFound = deletionsPositions.find(window);
    uint64_t reach = 0;
    if (runsFound != changesBytesAtPos.end() && !runsFound->second.empty())
    {
        reach = std::prev(runsFound->second.end())->first;
    }
    // Intervals do not overlap: the last one reaches furthest.
    if (deletionsFound != deletionsPositions.end() && !deletionsFound->second.empty())
    {
        reach = std::max(reach, std::prev(deletionsFound->second.end())->second.first);
    }
    if (reach <= size)
    {
        return false;
    }

    FileEndMove move;
    move.size = size;
    move.reach = reach;
    if (deletionsFound != deletionsPositions.end())
    {
        move.deletions = deletionsFound->second;
    }
    if (auto chunks = highlightedTextChunks.find(window); chunks != highlightedTextChunks.end())
    {
        move.chunks = chunks->second;
    }
    if (auto selection = textHighlight.find(window); selection != textHighlight.end())
    {
        move.selection = selection->second;
    }
    if (changesStack)
    {
        move.stacks = changesStack->getStacks(window);
    }

    // Where each run past the end lands in the run at the end: (first
    // inner index there, length).
    uint64_t end = 0;
    if (runsFound != changesBytesAtPos.end())
    {
        auto& runs = runsFound->second;
        if (const auto atEnd = runs.find(size); atEnd != runs.end())
        {
            end = atEnd->second;
        }
        move.runAtSize = end;
        for (auto run = runs.upper_bound(size); run != runs.end(); ++run)
        {
            move.landing.emplace(run->first, std::make_pair(end, run->second));
            end += run->second;
        }
    }

    // The bytes first, behind what the run at the end holds: until the
    // tables say otherwise, no read reaches them, so a failure half-way
    // leaves the document as it was.
    try
    {
        for (const auto& [offset, place] : move.landing)
        {
            copyRunBytes(window, {offset, 0}, {size, place.first}, place.second);
        }
    }
    catch (...)
    {
        if (move.runAtSize == 0 && !move.landing.empty())
        {
            dropRunBytesQuietly(window, size);
        }
        throw;
    }
    stampDocumentChange(window);
    if (runsFound != changesBytesAtPos.end() && !move.landing.empty())
    {
        auto& runs = runsFound->second;
        runs.erase(runs.upper_bound(size), runs.end());
        runs[size] = end;
    }
    markChangesTablesModified(window);
    for (const auto& [offset, place] : move.landing)
    {
        dropRunBytesQuietly(window, offset);
    }

    const auto moved = [&move, end](VP p) { return movedPastEnd(move, end, p); };
    if (deletionsFound != deletionsPositions.end())
    {
        // Intervals that touch once the bytes between them are gone join.
        PositionRanges joined;
        for (const auto& [start, stop] : deletionsFound->second)
        {
            const VP from = moved(start);
            const VP to = moved(stop);
            if (!(from < to))
            {
                continue;
            }
            if (!joined.empty() && !(std::prev(joined.end())->second < from))
            {
                std::prev(joined.end())->second = std::max(std::prev(joined.end())->second, to);
                continue;
            }
            joined.emplace(from, to);
        }
        applyDeletions(std::move(joined), window);
    }
    if (auto chunks = highlightedTextChunks.find(window); chunks != highlightedTextChunks.end())
    {
        HighlightedTextChunks kept;
        for (const auto& [range, colors] : chunks->second)
        {
            const Range now{moved(range.first), moved(range.second)};
            if (now.first < now.second)
            {
                kept.emplace(now, colors);
            }
        }
        chunks->second = std::move(kept);
        move.movedChunks = chunks->second;
    }
    if (auto selection = textHighlight.find(window); selection != textHighlight.end())
    {
        selection->second = {moved(selection->second.first), moved(selection->second.second)};
        move.movedSelection = selection->second;
    }
    if (changesStack)
    {
        changesStack->mapPositions(moved, window);
    }
    if (auto held = heldPositions.find(window); held != heldPositions.end())
    {
        held->second = moved(held->second);
    }
    move.movedVersion = tablesVersion[window];
    fileEndMoves[window] = std::move(move);
    return true;
}

PrintingOrchestrator::VirtualPosition PrintingOrchestrator::movedPastEnd(const FileEndMove& move, uint64_t end,
                                                                      VirtualPosition p)
{
    if (p.first <= move.size)
    {
        return p;
    }
    const auto next = move.landing.lower_bound(p.first);
    if (next == move.landing.end())
    {
        return {move.size, end};
    }
    const auto [first, length] = next->second;
    return {move.size, next->first == p.first ? first + std::min(p.second, length) : first};
}

PrintingOrchestrator::VirtualPosition PrintingOrchestrator::movedBack(const FileEndMove& move, VirtualPosition p)
{
    if (p.first != move.size || move.landing.empty() || p.second < move.runAtSize)
    {
        return p;
    }
    for (const auto& [offset, place] : move.landing)
    {
        const auto [first, length] = place;
        if ((p.second > first || first == move.runAtSize) && p.second <= first + length)
        {
            return {offset, p.second - first};
        }
    }
    return p;
}

void PrintingOrchestrator::holdPosition(const Uuid& window, VirtualPosition position)
{
    heldPositions[window] = position;
}

PrintingOrchestrator::VirtualPosition PrintingOrchestrator::releasePosition(const Uuid& window)
{
    auto held = heldPositions.extract(window);
    return held ? held.mapped() : VirtualPosition{0, 0};
}

void PrintingOrchestrator::undoFileEndMove(const Uuid& window)
{
    auto node = fileEndMoves.extract(window);
    const FileEndMove& move = node.mapped();
    // Each run's bytes back at its offset first, where no table names a
    // run yet: a failure half-way leaves the document as the move made it,
    // and the move kept.
    std::vector<uint64_t> copied;
    try
    {
        for (const auto& [offset, place] : move.landing)
        {
            copied.push_back(offset);
            copyRunBytes(window, {move.size, place.first}, {offset, 0}, place.second);
        }
    }
    catch (...)
    {
        for (const uint64_t offset : copied)
        {
            dropRunBytesQuietly(window, offset);
        }
        fileEndMoves.insert(std::move(node));
        throw;
    }
    stampDocumentChange(window);
    if (!move.landing.empty())
    {
        // The run at the end keeps the bytes it had before; those of the
        // runs moved back stay behind them, past its length.
        auto& runs = changesBytesAtPos[window];
        for (const auto& [offset, place] : move.landing)
        {
            runs[offset] = place.second;
        }
        if (move.runAtSize > 0)
        {
            runs[move.size] = move.runAtSize;
        }
        else
        {
            runs.erase(move.size);
            dropRunBytesQuietly(window, move.size);
        }
    }
    markChangesTablesModified(window);
    applyDeletions(move.deletions, window);
    if (move.chunks)
    {
        highlightedTextChunks[window] = *move.chunks;
    }
    else
    {
        highlightedTextChunks.erase(window);
    }
    if (move.selection)
    {
        textHighlight[window] = *move.selection;
    }
    else
    {
        textHighlight.erase(window);
    }
    if (changesStack)
    {
        changesStack->setStacks(window, move.stacks);
    }
    if (auto held = heldPositions.find(window); held != heldPositions.end())
    {
        held->second = movedBack(move, held->second);
    }
}
} // namespace ostrel::printer
