#pragma once

#include "core/Uuid.h"
#include "core/VirtualPosition.h"
#include "search/RegexSearch.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel::printer
{
class PrintingOrchestratorInterface;
}
namespace ostrel::utils::storage
{
class AbstractStorage;
}

namespace ostrel::utils::algorithm
{
// The hits of one pattern in one window.
struct PatternResults
{
    // The hits stepped through: those of the file and those of the edited
    // regions; where both have one, the edited regions' stands.
    SearchHits allResults;
    // Unset when it is allResults.end().
    SearchHits::iterator currentResult = allResults.end();
    // Hits found in edited regions; each is in allResults too.
    SearchHits secondaryResults;
    // Hits of the file's own text, kept apart: when the edited regions'
    // hits are dropped (the document changed), these are what is left,
    // also where a hit of the edited regions stood in for one of them or a
    // step erased one that lay past the end of the document then.
    SearchHits fileResults;

    PatternResults() = default;
    PatternResults(const PatternResults&) = delete;
    PatternResults& operator=(const PatternResults&) = delete;
};

// The hits of every search, shared by all windows and searches, keyed by
// window and by pattern (its bytes), and stepping through them.
//
// Locking: startFrom, addResult, addToSecondaryResults, getNextSearchResult,
// getPrevSearchResult, isSearchCapped, getInitialResults,
// getSecondaryResults, getAllSearchedStrings and the search times take the
// one mutex (the search tasks add and test the cap while the main thread
// steps). Every other operation runs on the main thread while no search
// task runs.
class SearchResultsController
{
public:
    // A search's pattern as the store knows it: its bytes and the kind of
    // search. A text search and a hex search over the same bytes find other
    // hits ("." is any character as text, a dot as hex), so each keeps its
    // own.
    struct PatternKey
    {
        std::string bytes;
        bool hex = false;
        bool operator==(const PatternKey&) const = default;
    };
    struct PatternKeyHasher
    {
        std::size_t operator()(const PatternKey& key) const
        {
            return std::hash<std::string>()(key.bytes) * 2 + (key.hex ? 1 : 0);
        }
    };
    using Hit = std::pair<VirtualPosition, uint64_t>;
    // Only the position of a limit is read.
    using Limit = std::optional<std::pair<VirtualPosition, uint64_t>>;
    using StoragePtr = std::shared_ptr<storage::AbstractStorage>;
    using OrchestratorPtr = std::shared_ptr<printer::PrintingOrchestratorInterface>;

    // `cursor` is where the search starts. Unsets the pattern's current hit.
    SearchResultsController(const PatternKey& pattern, StoragePtr storage, OrchestratorPtr orchestrator,
                            const Uuid& window, VirtualPosition cursor);

    // Steps from here on start at the position (the hits stored are
    // forgotten first, see clearResults): with the current hit unset, the
    // next hit is the first at or after it, or after it when pastHitThere
    // (the hit there was shown already); the previous one the last before.
    void startFrom(VirtualPosition position, bool pastHitThere);

    // Merges the hits in; a position already stored keeps its length.
    void addResult(const PatternKey& pattern, SearchHits&& hits, const Uuid& window);
    static void addToSecondaryResults(const PatternKey& pattern, Hit hit, const Uuid& window);

    void markInitialSearchResult(const PatternKey& pattern, const Uuid& window);
    void markSecondarySearchResult(const PatternKey& pattern, const Uuid& window);
    bool isSearchAlreadyPerformed(const PatternKey& pattern, const Uuid& window) const;
    bool isSecondarySearchAlreadyPerformed(const PatternKey& pattern, const Uuid& window) const;

    // The next / previous acceptable hit; with `early`, only hits that the
    // running searches (limits B and F) have proven to be the true
    // neighbours. Stale hits are skipped, hits past the document's end erased.
    std::optional<Hit> getNextSearchResult(const PatternKey& pattern, const Uuid& window, bool early,
                                           const Limit& backwardLimit, const Limit& forwardLimit);
    std::optional<Hit> getPrevSearchResult(const PatternKey& pattern, const Uuid& window, bool early,
                                           const Limit& backwardLimit, const Limit& forwardLimit);

    static void clearSecondaryResults(const PatternKey& pattern, const Uuid& window, OrchestratorPtr orchestrator);
    static void clearResults(const Uuid& window);
    void clearAllSearches(const PatternKey& pattern, const Uuid& window);
    static void normalizeResultsAfterSave(const Uuid& window, OrchestratorPtr orchestrator, StoragePtr storage);
    // Whether any of the pattern's length in bytes, in characters of the
    // file from the offset on, is deleted or has bytes inserted before it.
    static bool anyStringCharacterModified(const Uuid& window, const PatternKey& pattern, uint64_t fileOffset,
                                           OrchestratorPtr orchestrator, StoragePtr storage);

    static std::vector<PatternKey> getAllSearchedStrings(const Uuid& window);
    // More than getCapSize() hits.
    static bool isSearchCapped(const PatternKey& pattern, const Uuid& window);
    static uint64_t getCapSize() { return 5000; }
    // When the pattern was last searched in the window (the search of the
    // edited regions started, or a save re-based its hits): edits and file
    // changes after it make the pattern search again. A pattern never
    // searched counts as searched now: it has no hits to go stale.
    static void resetLastSearchTimestamp(const PatternKey& pattern, const Uuid& window);
    std::chrono::nanoseconds getLastSearchTimestamp(const PatternKey& pattern, const Uuid& window) const;
    // Every pattern of every window counts as searched now.
    static void resetLastSearchTimestamp();
    // Copies, taken under the lock.
    static SearchHits getInitialResults(const PatternKey& pattern, const Uuid& window);
    static SearchHits getSecondaryResults(const PatternKey& pattern, const Uuid& window);

    SearchHits::iterator getBeginPosition(const PatternKey& pattern, const Uuid& window);
    SearchHits::iterator getEndPosition(const PatternKey& pattern, const Uuid& window);
    SearchHits::iterator getCurrPosition(const PatternKey& pattern, const Uuid& window);
    bool isBeginIterator(const PatternKey& pattern, SearchHits::iterator position, const Uuid& window);
    bool isEndIterator(const PatternKey& pattern, SearchHits::iterator position, const Uuid& window);
    bool isCurrPositionNotSet(const PatternKey& pattern, const Uuid& window);
    void updateCurrPosition(const PatternKey& pattern, SearchHits::iterator position, const Uuid& window);
    SearchHits::iterator getFirstPosAfter(const PatternKey& pattern, VirtualPosition position, bool early,
                                          const Limit& forwardLimit, const Uuid& window);
    SearchHits::iterator getFirstPosBefore(const PatternKey& pattern, VirtualPosition position, bool early,
                                           const Limit& backwardLimit, const Uuid& window);
    SearchHits::iterator getNextPos(const PatternKey& pattern, bool early, const Limit& backwardLimit,
                                    const Limit& forwardLimit, const Uuid& window);
    SearchHits::iterator getPrevPos(const PatternKey& pattern, bool early, const Limit& backwardLimit,
                                    const Limit& forwardLimit, const Uuid& window);

private:
    template <typename Value>
    using PerPattern = std::unordered_map<PatternKey, Value, PatternKeyHasher>;
    using Table = std::unordered_map<Uuid, PerPattern<PatternResults>, datatypes::UuidHasher>;
    using Flags = std::unordered_map<Uuid, PerPattern<bool>, datatypes::UuidHasher>;
    using Stamps = std::unordered_map<Uuid, PerPattern<int64_t>, datatypes::UuidHasher>;

    std::optional<Hit> step(const PatternKey& pattern, const Uuid& window, bool early, const Limit& backwardLimit,
                            const Limit& forwardLimit, bool forward);
    static PatternResults& record(const PatternKey& pattern, const Uuid& window);
    static void clearSecondaryResultsImpl(PatternResults& entry, const Uuid& window, OrchestratorPtr orchestrator);

    VirtualPosition cursor;
    bool pastHitAtCursor = false;
    OrchestratorPtr orchestrator;
    StoragePtr storage;

    static Table results;
    static Flags initialSearchExecuted;
    static Flags secondarySearchExecuted;
    static void stampWindow(const Uuid& window, int64_t time);

    static std::mutex lock;
    // Per window and pattern, nanoseconds of the system clock; behind `lock`
    // (the edited-regions task writes them).
    static Stamps lastSearchTimestamps;
};
} // namespace ostrel::utils::algorithm
