#pragma once

#include "core/DataTypes.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"
#include "search/RegexSearch.h"
#include "search/SearchEngineBase.h"
#include "search/SearchResultsController.h"
#include "search/SearchZooKeeper.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

// True when the future holds its outcome now; never waits.
template <typename T>
bool isFutureReady(const std::future<T>& future)
{
    return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

namespace ostrel::utils::algorithm
{
// The search engine in use. One getNextMatch runs a whole search of the
// window's document for the pattern: the file on disk is searched in chunks
// by a forward task (from the cursor on) and a backward task (towards the
// cursor from before it), each reading through a storage of its own, while a
// third task searches the edited regions through the orchestrator. The UI
// thread plans the chunks, polls keys without blocking and may jump to early
// hits. All hits go to the shared result store; later calls on the same
// engine only step through the stored hits.
//
// Threads: every value a task writes and the UI thread reads (counts, capped
// flags, searched limits, the done flags, cancelled) is an atomic or sits
// behind limitsMutex; a direction's chunk string is resized and refilled only
// while no search task of that direction runs; every started task has ended
// before getNextMatch returns.
class FastSearch : public SearchEngineBase
{
public:
    using SearchedLimit = std::optional<std::pair<datatypes::VirtualPosition, uint64_t>>;

    FastSearch(const datatypes::Uuid& window, std::u32string&& pattern,
               std::shared_ptr<storage::AbstractStorageFactory> storageFactory,
               std::shared_ptr<storage::AbstractStorageFactory> secondaryStorageFactory,
               std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
               const std::unique_ptr<BufferFillerInterface>& bufferFiller, datatypes::VirtualPosition cursor,
               BreakPoints& breakPoints, BreakPoints::iterator& currentBreakPoint,
               BreakPointsAdded& breakPointsAdded, bool hexSearch);
    ~FastSearch() override;

    FastSearch(const FastSearch&) = delete;
    FastSearch& operator=(const FastSearch&) = delete;

    SearchMatch getNextMatch(std::shared_ptr<ostrel::windows::WindowsManager> windowsManager,
                             std::unique_ptr<printer::PrintingVisitorInterface>& visitor,
                             std::unique_ptr<printer::PrintingVisitorInterface>& secondVisitor,
                             std::unique_ptr<ostrel::windows::SubWindowInterface>& bottomBar,
                             datatypes::OSTREL_MODE& mode, Direction direction) override;

protected:
    // The chunk tasks: search forwardChunk (backwardChunk), which starts at
    // file offset start, record at most the room left under the cap (the
    // hits nearest the cursor), then publish the searched limit.
    void initialFromCursorSearchAsync(uint64_t start, std::atomic<uint64_t>& count, std::atomic<bool>& capped);
    void initialToCursorSearchAsync(uint64_t start, std::atomic<uint64_t>& count, std::atomic<bool>& capped);

    // The edited-regions task and the drop of its earlier hits.
    void searchBetweenNewChanges();
    void removePreviousSecondaryChangesResults();

    // One pass of the UI thread while tasks run: early jump, then one key.
    void checkIfEarlyResultAvailable(std::shared_ptr<ostrel::windows::WindowsManager>& windowsManager,
                                     std::unique_ptr<printer::PrintingVisitorInterface>& visitor,
                                     std::unique_ptr<printer::PrintingVisitorInterface>& secondVisitor,
                                     std::unique_ptr<ostrel::windows::SubWindowInterface>& bottomBar,
                                     datatypes::OSTREL_MODE& mode, Direction& direction,
                                     bool& foundEarly, bool bothCapped);

    SearchedLimit getBackwardSearchedLimit() const;
    SearchedLimit getForwardSearchedLimit() const;

    // Keeps at most `room` hits of the map: the lowest positions when
    // keepLowest, else the highest.
    static SearchHits capHits(SearchHits hits, uint64_t room, bool keepLowest);

    std::string patternBytes;
    std::atomic<bool> cancelled{false};
    // The last pass was cut short by Esc or ctrl+c and forgot its hits: the
    // next call searches again from the cursor, over every interval.
    bool startOver = false;
    bool earlyJumpAllowed = true;
    std::atomic<bool> secondarySearchDone{true};
    std::atomic<bool> backwardDone{true};
    std::atomic<bool> forwardDone{true};
    bool hexSearch;
    mutable std::mutex limitsMutex;
    SearchedLimit backwardSearchedLimit;
    SearchedLimit forwardSearchedLimit;
    datatypes::VirtualPosition lastHit;
    uint64_t lastHitLength = 0;
    datatypes::VirtualPosition cursor;
    std::string backwardChunk;
    std::string forwardChunk;
    std::unique_ptr<SearchResultsController> resultsController;
    SearchZooKeeper zooKeeper;

private:
    void recordChunkHits(SearchHits hits, std::atomic<uint64_t>& count, std::atomic<bool>& capped,
                         bool keepLowest, std::set<datatypes::VirtualPosition>& seen);

    // Hits of the previous chunk of each direction: consecutive chunks
    // overlap, and a hit seen twice is counted once against the cap. Each
    // set is used only by its direction's tasks, which run one at a time.
    std::set<datatypes::VirtualPosition> forwardSeen;
    std::set<datatypes::VirtualPosition> backwardSeen;
    SearchHits searchFileChunk(const std::string& chunk, uint64_t start) const;
};
} // namespace ostrel::utils::algorithm
