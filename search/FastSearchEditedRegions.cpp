// Search of the edited regions: text the user inserted and text that runs
// together across a deletion, read through the orchestrator's merged reads.

#include "search/FastSearch.h"

#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"
#include "search/SearchWorkers.h"

#include <algorithm>

namespace ostrel::utils::algorithm
{
void FastSearch::removePreviousSecondaryChangesResults()
{
    SearchResultsController::clearSecondaryResults(resultsKey, window, orchestrator);
    SearchResultsController::resetLastSearchTimestamp(resultsKey, window);
}

void FastSearch::searchBetweenNewChanges()
{
    using datatypes::PositionRanges;
    using datatypes::VirtualPosition;

    SearchResultsController::resetLastSearchTimestamp(resultsKey, window);

    const PositionRanges edited = helpers::Lambda::mergeIntervals(orchestrator->getChangesPositions(window),
                                                                  orchestrator->getDeletionsPositions(window));
    PositionRanges regions;
    for (const auto& [editStart, end] : edited)
    {
        VirtualPosition start = editStart;
        if (orchestrator->isCharAtPosDeleted(start, window))
        {
            start = orchestrator->getDeletionEnd(window, start);
        }
        regions.emplace(start, end);
    }

    // A hit can span two regions whose gap is shorter than the pattern.
    uint64_t largestGap = 0;
    if (auto it = searchedStringWithoutLastChar.find(patternBytes); it != searchedStringWithoutLastChar.end())
    {
        largestGap = it->second.size();
    }
    regions = helpers::Lambda::mergeInterval(regions, window, orchestrator, largestGap);

    // The pattern as the file chunks use it (already compiled when the
    // task comes from getNextMatch).
    if (!regions.empty())
    {
        prepareMatcher();
    }
    const ChunkMatcher* textMatcher = matcher.get();
    MatchScratch scratch;
    const VirtualPosition documentStart = orchestrator->getFirstValidPosition(window);
    const VirtualPosition documentEnd =
        regions.empty() ? VirtualPosition{} : orchestrator->getFirstInvalidPosition(window, editedRegionsStorage);

    for (const auto& region : regions)
    {
        auto [pos, remaining] = getNextSearchInterval(region, orchestrator, editedRegionsStorage, window);
        while (remaining > 0 && !cancelled)
        {
            if (exitOstrel || stopRequested)
            {
                return;
            }
            const uint64_t want = std::min(remaining, configuration->getMemoryBytesRelaxed());
            auto [piece, after] = orchestrator->getContinousCharactersAsString(pos, want, editedRegionsStorage,
                                                                               window, false, PositionRanges{});
            if (piece.empty())
            {
                break;
            }
            ChunkHits offsets;
            if (hexSearch)
            {
                RegexSearch::matchHexChunk(piece, patternBytes, offsets);
            }
            else if (textMatcher != nullptr)
            {
                // Only the document's own edges are line edges.
                const ChunkMatcher::Edges edges{!(documentStart < pos), !(after < documentEnd)};
                try
                {
                    SearchWorkers::instance().runAndWait(
                        [&]() { matchText(piece, scratch, offsets, &stopRequested, edges); });
                }
                catch (const exception::OstrelInterruptedException&)
                {
                    // The search ends with what interrupted the piece (the
                    // key-loop thread sees it). Any other failure ends the
                    // search (waitForEditedRegions).
                    return;
                }
            }
            const SearchHits hits =
                RegexSearch::placeInBuffer(offsets.take(), pos, orchestrator, editedRegionsStorage, piece, window);
            for (const auto& hit : hits)
            {
                SearchResultsController::addToSecondaryResults(resultsKey, hit, window);
            }
            if (remaining <= piece.size())
            {
                break;
            }
            // The next piece starts up to SEARCH_INTERVAL_MARGIN characters
            // back, so that a hit across the edge is found; it always advances.
            VirtualPosition next = after;
            for (uint64_t i = 0; i < SEARCH_INTERVAL_MARGIN && pos < next; ++i)
            {
                next = orchestrator->getPreviousVirtualPosition(window, editedRegionsStorage, next);
            }
            if (!(pos < next))
            {
                next = orchestrator->getNextVirtualPosition(window, editedRegionsStorage, pos, false);
            }
            remaining = orchestrator->getDiffBytesWithoutDeletions(next, after, window, PositionRanges{}) +
                        (remaining - piece.size());
            pos = next;
        }
    }
    secondarySearchDone = true;
}
} // namespace ostrel::utils::algorithm
