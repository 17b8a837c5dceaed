// A window's file that shrank on disk (cut in place, as a log copied away
// and truncated): the edits are kept by byte offset, and those past the new
// end would address bytes that no longer exist. Typed text is never dropped
// for that: every inserted run past the end joins the run at the end, in
// its order, and every position of the window past the end moves with the
// bytes it stands on (a position on a file byte that is gone moves to the
// next byte that stays).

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

bool PrintingOrchestrator::keepEditsPastEnd(const Uuid& window, uint64_t size)
{
    const auto runsFound = changesBytesAtPos.find(window);
    const auto deletionsFound = deletionsPositions.find(window);
    const bool runsPast = runsFound != changesBytesAtPos.end() && runsFound->second.upper_bound(size) !=
                                                                      runsFound->second.end();
    // Intervals do not overlap: the last one reaches furthest.
    const bool deletionsPast = deletionsFound != deletionsPositions.end() && !deletionsFound->second.empty() &&
                               std::prev(deletionsFound->second.end())->second.first > size;
    if (!runsPast && !deletionsPast)
    {
        return false;
    }

    {
        // A change of the document like any edit: the search sees it.
        std::lock_guard lock(memoMutex);
        lastStorageModificationTimestamp[window] = now();
    }
    // Where each run past the end lands in the run at the end: (first
    // inner index there, length).
    std::map<uint64_t, std::pair<uint64_t, uint64_t>> landing;
    uint64_t end = 0;
    if (runsFound != changesBytesAtPos.end())
    {
        auto& runs = runsFound->second;
        if (const auto atEnd = runs.find(size); atEnd != runs.end())
        {
            end = atEnd->second;
        }
        for (auto run = runs.upper_bound(size); run != runs.end(); ++run)
        {
            landing.emplace(run->first, std::make_pair(end, run->second));
            end += run->second;
        }
    }
    const auto moved = [&landing, size, end](VP p) -> VP {
        if (p.first <= size)
        {
            return p;
        }
        const auto next = landing.lower_bound(p.first);
        if (next == landing.end())
        {
            return {size, end};
        }
        const auto [first, length] = next->second;
        return {size, next->first == p.first ? first + std::min(p.second, length) : first};
    };

    // The bytes first, piece by piece: a run may be large.
    const uint64_t piece = std::max<uint64_t>(configuration ? configuration->getMemoryBytesRelaxed() : 0, 4096);
    for (const auto& [offset, place] : landing)
    {
        for (uint64_t done = 0; done < place.second;)
        {
            const auto bytes = getNewChanges(window, offset, done, std::min(piece, place.second - done));
            if (bytes.empty())
            {
                throw utils::exception::OstrelLogicalException("Inserted run cut short at", offset);
            }
            storeRunBytes(window, {size, place.first + done}, bytes, bytes.size());
            done += bytes.size();
        }
        dropRunBytes(window, offset);
    }
    if (runsFound != changesBytesAtPos.end() && !landing.empty())
    {
        auto& runs = runsFound->second;
        runs.erase(runs.upper_bound(size), runs.end());
        runs[size] = end;
    }
    markChangesTablesModified(window);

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
    }
    if (auto selection = textHighlight.find(window); selection != textHighlight.end())
    {
        selection->second = {moved(selection->second.first), moved(selection->second.second)};
    }
    if (changesStack)
    {
        changesStack->mapPositions(moved, window);
    }
    return true;
}
} // namespace ostrel::printer
