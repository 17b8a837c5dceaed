/*
 * Keeps the hits of each searched pattern per window and picks the one a step forward or backward
 * should show. Searches feed hits in through addResult() and addToSecondaryResults(); step() then
 * walks the merged map from the cursor or the current hit, dropping or passing over hits the
 * edited document no longer has. While a search is still running, the limits it has reached decide
 * which hits may be offered. The tables are static, so controllers share them. After edits or a
 * save the hits are given new keys, and the walk starts again from the cursor.
 */
#include "search/SearchResultsController.h"

#include "core/Globals.h"
#include "core/Utf8Util.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

#include <iterator>

namespace ostrel::utils::algorithm
{
using datatypes::OSTREL_MODE;

namespace
{
// Time of the wall clock since its epoch, as a plain count, which is the form the stamps are
// stored in.
int64_t nowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}
} // namespace

// Static, so a new controller for the same window and pattern finds the hits and flags that
// earlier ones left.
SearchResultsController::Table SearchResultsController::results;
SearchResultsController::Flags SearchResultsController::initialSearchExecuted;
SearchResultsController::Flags SearchResultsController::secondarySearchExecuted;
// Not recursive: a method that takes it must not call another one that does. The helpers that
// step() uses therefore take no lock themselves.
std::mutex SearchResultsController::lock;
SearchResultsController::Stamps SearchResultsController::lastSearchTimestamps;

// Starts the walk over for this window and pattern but keeps their hits: with the current hit at
// the end, the next step is taken from the cursor.
SearchResultsController::SearchResultsController(const PatternKey& pattern, StoragePtr storage,
                                                 OrchestratorPtr orchestrator, const Uuid& window,
                                                 VirtualPosition cursor)
    : cursor(cursor), orchestrator(std::move(orchestrator)), storage(std::move(storage))
{
    auto& entry = record(pattern, window);
    entry.currentResult = entry.allResults.end();
}

// Leaves the current hit alone. Once a hit is current, steps go from that hit, and the cursor then
// serves only as the place where the searches started.
void SearchResultsController::startFrom(VirtualPosition position, bool pastHitThere)
{
    std::lock_guard<std::mutex> guard(lock);
    cursor = position;
    pastHitAtCursor = pastHitThere;
}

// Creates an empty record for a window or pattern not seen before, so callers need no check for a
// missing one.
PatternResults& SearchResultsController::record(const PatternKey& pattern, const Uuid& window)
{
    return results[window][pattern];
}

void SearchResultsController::addResult(const PatternKey& pattern, SearchHits&& hits, const Uuid& window)
{
    std::lock_guard<std::mutex> guard(lock);
    auto& entry = record(pattern, window);
    // The copy has to come before merge(), which moves the entries out of the source map. A
    // position already present keeps its earlier length.
    for (const auto& hit : hits)
    {
        entry.fileResults.insert(hit);
    }
    // merge() leaves the entries whose key is already present in `hits`.
    entry.allResults.merge(hits);
}

void SearchResultsController::addToSecondaryResults(const PatternKey& pattern, Hit hit, const Uuid& window)
{
    std::lock_guard<std::mutex> guard(lock);
    auto& entry = record(pattern, window);
    // The edited text's hit stands for a file hit at its place: the text
    // there may have changed.
    entry.allResults.insert_or_assign(hit.first, hit.second);
    // Membership here marks the hit as one found in edited text, so step() and
    // normalizeResultsAfterSave() keep it without asking whether the file's characters there were
    // changed.
    entry.secondaryResults.insert(hit);
}

void SearchResultsController::markInitialSearchResult(const PatternKey& pattern, const Uuid& window)
{
    initialSearchExecuted[window][pattern] = true;
}

void SearchResultsController::markSecondarySearchResult(const PatternKey& pattern, const Uuid& window)
{
    secondarySearchExecuted[window][pattern] = true;
}

namespace
{
// Looks up with find() and not with [], so that asking adds no entry. An unknown window or pattern
// counts as not searched.
template <typename Flags, typename Key, typename Id>
bool flagOf(const Flags& flags, const Key& pattern, const Id& window)
{
    const auto w = flags.find(window);
    if (w == flags.end())
    {
        return false;
    }
    const auto p = w->second.find(pattern);
    return p != w->second.end() && p->second;
}
} // namespace

bool SearchResultsController::isSearchAlreadyPerformed(const PatternKey& pattern, const Uuid& window) const
{
    return flagOf(initialSearchExecuted, pattern, window);
}

bool SearchResultsController::isSecondarySearchAlreadyPerformed(const PatternKey& pattern, const Uuid& window) const
{
    return flagOf(secondarySearchExecuted, pattern, window);
}

std::optional<SearchResultsController::Hit> SearchResultsController::getNextSearchResult(
    const PatternKey& pattern, const Uuid& window, bool early, const Limit& backwardLimit, const Limit& forwardLimit)
{
    std::lock_guard<std::mutex> guard(lock);
    return step(pattern, window, early, backwardLimit, forwardLimit, true);
}

std::optional<SearchResultsController::Hit> SearchResultsController::getPrevSearchResult(
    const PatternKey& pattern, const Uuid& window, bool early, const Limit& backwardLimit, const Limit& forwardLimit)
{
    std::lock_guard<std::mutex> guard(lock);
    return step(pattern, window, early, backwardLimit, forwardLimit, false);
}

// Shared body of both directions; the caller holds the lock. It repeats until it has a hit that
// still stands, no candidate is left, or the walk has come round to the first hit it skipped.
std::optional<SearchResultsController::Hit> SearchResultsController::step(const PatternKey& pattern,
                                                                          const Uuid& window, bool early,
                                                                          const Limit& backwardLimit,
                                                                          const Limit& forwardLimit, bool forward)
{
    auto& entry = record(pattern, window);
    auto& all = entry.allResults;
    // Ends the walk when no hit can be shown. With hits at 10, 20 and 30, all in changed text, a
    // walk from 10 skips the three, meets 10 again and returns nothing.
    std::optional<VirtualPosition> firstSkipped;
    while (!all.empty())
    {
        SearchHits::iterator candidate;
        // No current hit yet, so the cursor decides. With the cursor at {40, 0} on a hit already
        // shown, the forward search begins at {40, 1} and does not offer that hit again.
        if (entry.currentResult == all.end())
        {
            // Past a hit at the cursor: no hit has a key between the
            // cursor's byte and the next one.
            const VirtualPosition after = pastHitAtCursor ? VirtualPosition{cursor.first, cursor.second + 1} : cursor;
            candidate = forward ? getFirstPosAfter(pattern, after, early, forwardLimit, window)
                                : getFirstPosBefore(pattern, cursor, early, backwardLimit, window);
        }
        else
        {
            candidate = forward ? getNextPos(pattern, early, backwardLimit, forwardLimit, window)
                                : getPrevPos(pattern, early, backwardLimit, forwardLimit, window);
        }
        if (candidate == all.end())
        {
            return std::nullopt;
        }
        // The document may have become shorter since the search, which leaves hits beyond its end.
        if (candidate->first > orchestrator->getLastValidPosition(window, storage))
        {
            // A single hit is its own neighbour, so the candidate can be the current hit. Erasing
            // it would leave currentResult pointing at a removed entry.
            if (entry.currentResult == candidate)
            {
                entry.currentResult = all.end();
            }
            // Has to precede the erase from the main map, since the key is read through the
            // candidate. The entry in fileResults stays, and a later rebuild from there can bring
            // the hit back.
            entry.secondaryResults.erase(candidate->first);
            all.erase(candidate);
            continue;
        }
        // Set even when the hit is then skipped, because the next round steps on from it.
        entry.currentResult = candidate;
        if (entry.secondaryResults.count(candidate->first) != 0 ||
            !anyStringCharacterModified(window, pattern, candidate->first.first, orchestrator, storage))
        {
            return Hit{candidate->first, candidate->second};
        }
        if (firstSkipped == candidate->first)
        {
            return std::nullopt;
        }
        if (!firstSkipped)
        {
            firstSkipped = candidate->first;
        }
    }
    return std::nullopt;
}

// The first hit at or after the position, wrapping to the first of all. With hits at 10, 20 and
// 30, position 20 gives 20 and position 31 gives 10. Early, the forward limit must also have
// reached the hit.
SearchHits::iterator SearchResultsController::getFirstPosAfter(const PatternKey& pattern, VirtualPosition position,
                                                               bool early, const Limit& forwardLimit,
                                                               const Uuid& window)
{
    auto& all = record(pattern, window).allResults;
    const auto atOrAfter = all.lower_bound(position);
    if (!early)
    {
        return atOrAfter != all.end() ? atOrAfter : all.begin();
    }
    // Without a limit the forward search has reported no progress, so nothing can be offered yet.
    if (!forwardLimit)
    {
        return all.end();
    }
    const VirtualPosition F = forwardLimit->first;
    // The forward search has not wrapped: it has read from the position up to F. With position 50
    // and F at 80, a hit at 60 is offered and one at 90 is not.
    if (!(F < position))
    {
        return (atOrAfter != all.end() && atOrAfter->first <= F) ? atOrAfter : all.end();
    }
    // The search has wrapped, so everything from the position to the document's end has been read.
    // Below the position only the part up to F is known: with F at 10, a first hit at 5 is offered
    // and one at 30 is not.
    if (atOrAfter != all.end())
    {
        return atOrAfter;
    }
    return (!all.empty() && all.begin()->first <= F) ? all.begin() : all.end();
}

// The last hit strictly before the position, wrapping to the last of all. With hits at 10, 20 and
// 30, position 20 gives 10 and position 10 gives 30.
SearchHits::iterator SearchResultsController::getFirstPosBefore(const PatternKey& pattern, VirtualPosition position,
                                                                bool early, const Limit& backwardLimit,
                                                                const Uuid& window)
{
    auto& all = record(pattern, window).allResults;
    if (all.empty())
    {
        return all.end();
    }
    const auto atOrAfter = all.lower_bound(position);
    const auto last = std::prev(all.end());
    // Must be known before std::prev is applied, since stepping back from begin() is undefined.
    const bool hasBefore = atOrAfter != all.begin();
    const auto before = hasBefore ? std::prev(atOrAfter) : all.end();
    if (!early)
    {
        return hasBefore ? before : last;
    }
    if (!backwardLimit)
    {
        return all.end();
    }
    const VirtualPosition B = backwardLimit->first;
    const VirtualPosition S = position;
    if (hasBefore && atOrAfter != all.end())
    {
        return (B >= S || before->first > B) ? before : all.end();
    }
    // No hit lies before S, so the step has to wrap to the last one. That needs a backward search
    // that has passed the document's start: with S at 50 and B at 80, a last hit at 90 is offered
    // and one at 70 is not.
    if (!hasBefore)
    {
        if (B < S)
        {
            return all.end();
        }
        return last->first >= B ? last : all.end();
    }
    // Every hit lies before S.
    if (S < B)
    {
        // The backward search has read everything from S down to the start, so the nearest hit
        // below S is final.
        return before;
    }
    return before->first >= B ? before : all.end();
}

namespace
{
// What an early step looks at: S, where the searches started; B and F, how
// far the backward and the forward search have got; h, the current hit; k,
// the candidate, and whether the step wraps round an end of the map to
// reach it. A search has wrapped when it went on past an end of the
// document.
struct EarlyStep
{
    VirtualPosition S;
    VirtualPosition B;
    VirtualPosition F;
    VirtualPosition h;
    VirtualPosition k;
    bool wraps;

    // With S at 50, B at 20 means that 20 to 50 has been read; B at 80 means that the search
    // passed the start and came down from the end to 80.
    bool backwardWrapped() const { return S < B; }
    bool forwardWrapped() const { return F < S; }
    // Whether a step forward (backward) may offer k.
    bool offersNext() const;
    bool offersPrev() const;
};

// The rules of an early step forward, in order.
bool EarlyStep::offersNext() const
{
    // Each search has gone past an end, so together they have read the whole document and no gap
    // can hide a hit.
    if (backwardWrapped() && forwardWrapped())
    {
        return true;
    }
    // One stretch, B to F around S, has been read. With B at 20 and F at 80, a step from 60 to 75
    // is allowed and one to 90 is not; a wrap would cross the unread ends.
    if (!backwardWrapped() && !forwardWrapped())
    {
        return !wraps && k <= F;
    }
    if (B == S && forwardWrapped())
    {
        return true;
    }
    // The unread gap lies between F and B. With S at 50, F at 60 and B at 80, a step from 55 to 90
    // is refused, as a hit between 60 and 80 may still turn up.
    if (backwardWrapped() && h <= F)
    {
        return !wraps && k < F;
    }
    // The same gap when the forward search has wrapped: with S at 50, F at 10 and B at 30, a step
    // from 5 to 40 would jump over the unread part between 10 and 30.
    if (forwardWrapped() && B < S && h <= F && k >= B)
    {
        return false;
    }
    // Wraps that would cross the gap. With S at 50, F at 10 and B at 30, going from 90 round to 40
    // is refused. With F at 60 and B at 80, going from 90 round to 10 passes, as both ends have
    // been read.
    if ((wraps && k >= F) || (wraps && h <= F) || (wraps && h >= B && k >= B))
    {
        return false;
    }
    return k <= F || k >= B;
}

// The rules of an early step backward, in order.
bool EarlyStep::offersPrev() const
{
    if (backwardWrapped() && forwardWrapped())
    {
        return true;
    }
    // The mirror of the forward rule: the candidate must not lie below B, the lower end of the
    // stretch read so far.
    if (!backwardWrapped() && !forwardWrapped())
    {
        return !wraps && k >= B;
    }
    if (B == S && forwardWrapped())
    {
        return true;
    }
    // Would cross the gap downward. With S at 50, F at 60 and B at 80, a step from 90 to 55 is
    // refused.
    if (h >= B && k <= B)
    {
        return false;
    }
    // With S at 50, F at 60 and B at 80, wrapping from 10 to a last hit at 55 is refused, because
    // the part above 60 is not fully read; wrapping from 10 to 90 is allowed.
    if ((wraps && k <= B) || (wraps && h <= F && k <= F) || (wraps && h >= B && k >= B))
    {
        return false;
    }
    return k <= F || k >= B;
}

// The hit after (forward) or before the current one, wrapping round the
// ends of the map; with the current hit unset, the first (last) hit. Early,
// only a hit that the rules above offer; but while the search still runs the
// other way, the hit the step would wrap to.
SearchHits::iterator neighbourOfCurrent(PatternResults& entry, VirtualPosition cursor, bool early,
                                        const SearchResultsController::Limit& backwardLimit,
                                        const SearchResultsController::Limit& forwardLimit, bool forward)
{
    auto& all = entry.allResults;
    if (all.empty())
    {
        return all.end();
    }
    const auto H = entry.currentResult;
    // First and last are meant in the direction of the step, so for a backward step first is the
    // highest key.
    const auto first = forward ? all.begin() : std::prev(all.end());
    const auto last = forward ? std::prev(all.end()) : all.begin();
    // Also keeps std::next and std::prev off the ends of the map. With hits at 10, 20 and 30,
    // forward from 30 gives 10 and backward from 10 gives 30; a single hit gives itself.
    const bool wraps = H == all.end() || H == last;
    const auto K = wraps ? first : (forward ? std::next(H) : std::prev(H));
    if (!early)
    {
        return K;
    }
    if (currentOstrelMode == (forward ? OSTREL_MODE::SEARCHING_UP : OSTREL_MODE::SEARCHING_DOWN))
    {
        return first;
    }
    // The rules compare a current hit with a different candidate against both limits; where one of
    // these is lacking, nothing is offered.
    if (all.size() < 2 || !backwardLimit || !forwardLimit || H == all.end())
    {
        return all.end();
    }
    const EarlyStep step{cursor, backwardLimit->first, forwardLimit->first, H->first, K->first, wraps};
    return (forward ? step.offersNext() : step.offersPrev()) ? K : all.end();
}
} // namespace

SearchHits::iterator SearchResultsController::getNextPos(const PatternKey& pattern, bool early,
                                                         const Limit& backwardLimit, const Limit& forwardLimit,
                                                         const Uuid& window)
{
    return neighbourOfCurrent(record(pattern, window), cursor, early, backwardLimit, forwardLimit, true);
}

SearchHits::iterator SearchResultsController::getPrevPos(const PatternKey& pattern, bool early,
                                                         const Limit& backwardLimit, const Limit& forwardLimit,
                                                         const Uuid& window)
{
    return neighbourOfCurrent(record(pattern, window), cursor, early, backwardLimit, forwardLimit, false);
}

void SearchResultsController::clearSecondaryResultsImpl(PatternResults& entry, const Uuid& window,
                                                        OrchestratorPtr orchestrator)
{
    // What is left is the file's hits, each at its byte's place in the
    // document as it is now (after the bytes inserted at its offset).
    entry.secondaryResults.clear();
    SearchHits rekeyed;
    // A file hit's byte stands after the bytes inserted at its offset: with 3 of them at offset
    // 40, its key becomes {40, 3}. Hits in changed text are kept here, and step() passes over
    // them.
    for (const auto& [position, length] : entry.fileResults)
    {
        rekeyed.emplace(VirtualPosition{position.first,
                                        orchestrator->getNumberOfChangesBytesAtPos(position.first, window)},
                        length);
    }
    // Copied before the swap, which leaves the old merged map in the local variable.
    entry.fileResults = rekeyed;
    entry.allResults.swap(rekeyed);
    // The old iterator belongs to the map that is about to be destroyed.
    entry.currentResult = entry.allResults.end();
}

void SearchResultsController::clearSecondaryResults(const PatternKey& pattern, const Uuid& window,
                                                    OrchestratorPtr orchestrator)
{
    // Lets the edited text be searched again, now that its hits are dropped.
    secondarySearchExecuted[window][pattern] = false;
    clearSecondaryResultsImpl(record(pattern, window), window, std::move(orchestrator));
}

// Empties the records but keeps the patterns, so getAllSearchedStrings() still lists them. Call it
// without the lock, which stampWindow() takes itself.
void SearchResultsController::clearResults(const Uuid& window)
{
    const auto found = results.find(window);
    if (found == results.end())
    {
        return;
    }
    for (auto& [pattern, entry] : found->second)
    {
        entry.allResults.clear();
        entry.secondaryResults.clear();
        entry.fileResults.clear();
        entry.currentResult = entry.allResults.end();
    }
    initialSearchExecuted.erase(window);
    secondarySearchExecuted.erase(window);
    // The window's patterns hold nothing now: their old times must not
    // make them clear the window again when they are next searched.
    stampWindow(window, nowNanoseconds());
}

// Removes the record itself, so unlike after clearResults() the pattern is no longer listed for
// the window.
void SearchResultsController::clearAllSearches(const PatternKey& pattern, const Uuid& window)
{
    results[window].erase(pattern);
    initialSearchExecuted[window][pattern] = false;
    secondarySearchExecuted[window][pattern] = false;
}

// Carries the hits over to the saved file, so the initial search need not run again. The
// orchestrator and the storage must still answer for the old positions, since the checks and the
// conversion both depend on them.
void SearchResultsController::normalizeResultsAfterSave(const Uuid& window, OrchestratorPtr orchestrator,
                                                        StoragePtr storage)
{
    const auto found = results.find(window);
    if (found != results.end())
    {
        for (auto& [pattern, entry] : found->second)
        {
            SearchHits saved;
            for (const auto& [position, length] : entry.allResults)
            {
                if (position > orchestrator->getLastValidPosition(window, storage))
                {
                    continue;
                }
                // A file hit whose characters were deleted or changed is not in the saved text.
                // Hits from edited text were found in that text and are kept.
                if (entry.secondaryResults.count(position) == 0 &&
                    anyStringCharacterModified(window, pattern, position.first, orchestrator, storage))
                {
                    continue;
                }
                // Inserted text is now part of the file, so the key is a plain byte offset with 0
                // as its second part.
                saved.emplace(VirtualPosition{orchestrator->convertVirtualPositionToByteOffset(position, window), 0},
                              length);
            }
            // Only this flag is reset; the one for the initial search stays set, because the kept
            // hits still answer for the file.
            secondarySearchExecuted[window][pattern] = false;
            // Every hit kept is one of the saved file's own text.
            entry.secondaryResults.clear();
            entry.fileResults = saved;
            entry.allResults.swap(saved);
            entry.currentResult = entry.allResults.end();
        }
    }
    // The hits now match the saved document, so they count as fresh from this moment.
    stampWindow(window, nowNanoseconds());
}

// Reads the file's own characters from the offset on and stops at the first that is deleted or
// changed. Hits found in edited text must not be judged by it, which is why callers check
// secondaryResults first.
bool SearchResultsController::anyStringCharacterModified(const Uuid& window, const PatternKey& pattern,
                                                         uint64_t fileOffset, OrchestratorPtr orchestrator,
                                                         StoragePtr storage)
{
    uint64_t offset = fileOffset;
    for (std::size_t i = 0; i < pattern.bytes.size(); ++i)
    {
        if (orchestrator->isCharAtPosDeleted(VirtualPosition{offset, 0}, window) ||
            orchestrator->isCharAtPosWithChanges(offset, window))
        {
            return true;
        }
        // Moves on by the character's width in UTF-8, so that the next test falls on a first byte:
        // after a two-byte character at 40 comes 42.
        offset += Utf8Util::getCharacterBytesTakenLight(storage->getCharacterAtPos(offset), true);
    }
    return false;
}

std::vector<SearchResultsController::PatternKey> SearchResultsController::getAllSearchedStrings(const Uuid& window)
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<PatternKey> patterns;
    const auto found = results.find(window);
    if (found != results.end())
    {
        for (const auto& [pattern, entry] : found->second)
        {
            patterns.push_back(pattern);
        }
    }
    return patterns;
}

bool SearchResultsController::isSearchCapped(const PatternKey& pattern, const Uuid& window)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = results.find(window);
    // Exactly getCapSize() hits do not count as capped; one more does. A window without any record
    // is not capped.
    return found != results.end() && found->second[pattern].allResults.size() > getCapSize();
}

void SearchResultsController::resetLastSearchTimestamp(const PatternKey& pattern, const Uuid& window)
{
    std::lock_guard<std::mutex> guard(lock);
    lastSearchTimestamps[window][pattern] = nowNanoseconds();
}

std::chrono::nanoseconds SearchResultsController::getLastSearchTimestamp(const PatternKey& pattern,
                                                                         const Uuid& window) const
{
    std::lock_guard<std::mutex> guard(lock);
    const auto w = lastSearchTimestamps.find(window);
    if (w != lastSearchTimestamps.end())
    {
        if (const auto p = w->second.find(pattern); p != w->second.end())
        {
            return std::chrono::nanoseconds(p->second);
        }
    }
    // A pattern never searched has no hits that a change could have made
    // stale.
    return std::chrono::nanoseconds(nowNanoseconds());
}

// Moves the existing stamps to one common time; patterns that have none do not get one.
void SearchResultsController::resetLastSearchTimestamp()
{
    std::lock_guard<std::mutex> guard(lock);
    const int64_t now = nowNanoseconds();
    for (auto& [window, patterns] : lastSearchTimestamps)
    {
        for (auto& [pattern, time] : patterns)
        {
            time = now;
        }
    }
}

// Takes the lock itself, so callers must not hold it. It goes by the patterns in results, and so
// also stamps those that had no time before.
void SearchResultsController::stampWindow(const Uuid& window, int64_t time)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = results.find(window);
    if (found == results.end())
    {
        return;
    }
    auto& stamps = lastSearchTimestamps[window];
    for (const auto& [pattern, entry] : found->second)
    {
        stamps[pattern] = time;
    }
}

// Returns the merged map, hits from edited text included. It is a copy made under the lock, so the
// caller can go through it while searches add more.
SearchHits SearchResultsController::getInitialResults(const PatternKey& pattern, const Uuid& window)
{
    std::lock_guard<std::mutex> guard(lock);
    return record(pattern, window).allResults;
}

SearchHits SearchResultsController::getSecondaryResults(const PatternKey& pattern, const Uuid& window)
{
    std::lock_guard<std::mutex> guard(lock);
    return record(pattern, window).secondaryResults;
}

// Points into the live map, not into a copy. The iterator is good until its entry is erased or the
// map is cleared or rebuilt.
SearchHits::iterator SearchResultsController::getBeginPosition(const PatternKey& pattern, const Uuid& window)
{
    return record(pattern, window).allResults.begin();
}

SearchHits::iterator SearchResultsController::getEndPosition(const PatternKey& pattern, const Uuid& window)
{
    return record(pattern, window).allResults.end();
}

SearchHits::iterator SearchResultsController::getCurrPosition(const PatternKey& pattern, const Uuid& window)
{
    return record(pattern, window).currentResult;
}

// The iterator must come from the same pattern and window, since comparing iterators of different
// maps is undefined; this holds for isEndIterator() as well.
bool SearchResultsController::isBeginIterator(const PatternKey& pattern, SearchHits::iterator position,
                                              const Uuid& window)
{
    return position == getBeginPosition(pattern, window);
}

bool SearchResultsController::isEndIterator(const PatternKey& pattern, SearchHits::iterator position,
                                            const Uuid& window)
{
    return position == getEndPosition(pattern, window);
}

// True after construction, a clear or a save, until a step or updateCurrPosition() sets a hit.
bool SearchResultsController::isCurrPositionNotSet(const PatternKey& pattern, const Uuid& window)
{
    auto& entry = record(pattern, window);
    return entry.currentResult == entry.allResults.end();
}

// The position must belong to this record's allResults, its end included, because the next step
// compares it with that map's end and moves on from it.
void SearchResultsController::updateCurrPosition(const PatternKey& pattern, SearchHits::iterator position,
                                                 const Uuid& window)
{
    record(pattern, window).currentResult = position;
}
} // namespace ostrel::utils::algorithm
