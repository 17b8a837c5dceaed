#pragma once

#include "core/DataTypes.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"
#include "search/ChunkMatcher.h"
#include "search/RegexSearch.h"
#include "search/SearchEngineBase.h"
#include "search/SearchResultsController.h"
#include "search/SearchZooKeeper.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// True when the future holds its outcome now; never waits.
template <typename T>
bool isFutureReady(const std::future<T>& future)
{
    return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

namespace ostrel::windows
{
class MainWindowInterface;
}

namespace ostrel::utils::algorithm
{
// The search engine in use. One getNextMatch runs a whole search of the
// window's document for the pattern: the file on disk is searched in chunks
// by two fronts, one forward from the cursor and one backward towards it,
// on the search workers (SearchWorkers), while a further job searches the
// edited regions through the orchestrator. The key-loop thread waits for
// keys in short blocking reads, shows early hits and the progress, and ends
// the search on Esc, ctrl+c or a failure. All hits go to the shared result
// store; later calls on the same engine only step through the stored hits.
//
// Each worker job reads one chunk through a storage of its own and searches
// it: only a chunk that holds every text the pattern requires is handed to
// the regex engine (ChunkMatcher), the pattern being compiled once per
// engine. The front in the direction the user asked for gets every worker
// it can use; the other front gets the rest. A front's chunks may finish in any
// order, but their hits are recorded in the front's order, so the cap keeps
// the hits nearest the cursor and the searched limits only grow over chunks
// that are all done; the chunks a front had handed out beyond the one that
// capped it go over to the other front.
//
// Threads: the planner, the fronts' bookkeeping and the free readers sit
// behind a pass's mutex; the counts, capped and done flags, cancelled and the
// stop request are atomics; the searched limits sit behind limitsMutex; every
// started job has ended before getNextMatch returns.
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

    // How long the key-loop thread waits for a key at most between two looks
    // at the running search.
    static constexpr int KEY_WAIT_MILLISECONDS = 10;

protected:
    // Hits recorded by one direction during one getNextMatch, against the
    // cap; `seen` holds the hits of its last recorded chunk (consecutive
    // chunks overlap, and a hit seen twice counts once).
    struct Tally
    {
        std::atomic<uint64_t> count{0};
        std::atomic<bool> capped{false};
        std::set<datatypes::VirtualPosition> seen;
    };

    // What one call of getNextMatch works with.
    struct Call
    {
        Call(std::shared_ptr<ostrel::windows::WindowsManager> windowsManager,
             std::unique_ptr<printer::PrintingVisitorInterface>& visitor,
             std::unique_ptr<printer::PrintingVisitorInterface>& secondVisitor,
             std::unique_ptr<ostrel::windows::SubWindowInterface>& bottomBar, datatypes::OSTREL_MODE& mode,
             Direction direction)
            : windowsManager(std::move(windowsManager)), visitor(visitor), secondVisitor(secondVisitor),
              bottomBar(bottomBar), mode(mode), direction(direction)
        {
        }

        std::shared_ptr<ostrel::windows::WindowsManager> windowsManager;
        std::unique_ptr<printer::PrintingVisitorInterface>& visitor;
        std::unique_ptr<printer::PrintingVisitorInterface>& secondVisitor;
        std::unique_ptr<ostrel::windows::SubWindowInterface>& bottomBar;
        datatypes::OSTREL_MODE& mode;
        Direction direction;
        Tally forward;
        Tally backward;
        bool foundEarly = false;
        std::future<void> editedRegionsTask;
    };

    // One chunk's reading place: a storage of its own on the window's file
    // and reusable buffers (the chunk's bytes are never zeroed first).
    struct ChunkReader
    {
        StoragePtr storage;
        // The bytes read: up to SearchZooKeeper::CHUNK_OVERLAP bytes before
        // the chunk (its lead-in), then the chunk.
        std::unique_ptr<char[]> bytes;
        std::size_t capacity = 0;
        std::size_t size = 0;
        std::size_t leadIn = 0;
        MatchScratch scratch;
        // Set when the chunk's hits are no longer wanted (the search stops,
        // or its front was capped by an earlier chunk): its matching ends.
        std::atomic<bool> stop{false};

        // The chunk without its lead-in.
        std::string_view view() const { return {bytes.get() + leadIn, size - leadIn}; }
    };

    class Pass;

    // The steps of getNextMatch, in order.
    void reloadChangedStorages(storage::AbstractStorage& documentStorage);
    void restartWhenFileChanged(ostrel::windows::MainWindowInterface& parent,
                                storage::AbstractStorage& documentStorage);
    void startEditedRegionsSearch(Call& call);
    std::optional<SearchMatch> searchFile(Call& call);
    std::optional<SearchMatch> searchGrownTail(Call& call, storage::AbstractStorage& documentStorage);
    void waitForEditedRegions(Call& call);
    SearchMatch chooseResult(Call& call);

    // Runs the pass's chunk jobs while the key-loop thread polls keys and
    // shows early hits; a result when the search ended early (Esc, ctrl+c,
    // the SIGBUS flag). A job's failure is thrown.
    std::optional<SearchMatch> pollWhileSearching(Call& call, Pass& pass, bool allowBrowsing);
    SearchMatch stopWithStatus(Call& call, Pass* pass, SearchStatus status);
    // Rethrows the exception being handled; a failure other than the
    // pattern too costly, an interruption or the terminal's loss as
    // "Search failed: " and its text.
    [[noreturn]] static void rethrowAsSearchFailure();
    // Stops every job of the call; used on the way out after a failure.
    void stopEverything(Call& call, Pass* pass);

    // The compiled pattern (empty when it does not compile: then nothing is
    // found), made once per engine.
    void prepareMatcher();
    // The readers of the chunk jobs, opened on first use.
    void prepareReaders();
    // After the window took in another file or a change of its file: every
    // reader of the search opens the window's file again.
    void reopenReaders(storage::AbstractStorage& documentStorage);
    // One job of the pass: the next chunk of a front, read and searched,
    // then its hits recorded in the front's order.
    void searchOneChunk(Pass& pass);
    // The chunk's hits as far as its front records them: the first ones
    // (forward) or the last ones below the cursor (backward), as many as
    // the cap and the hits that the chunk before may have recorded already
    // (its overlap) take.
    virtual SearchHits searchChunkBytes(ChunkReader& reader, uint64_t start, const Pass& pass, bool forward) const;
    // Matches text (a chunk or a piece of edited text) with the compiled
    // pattern; on a search worker.
    virtual void matchText(std::string_view text, MatchScratch& scratch, ChunkHits& hits,
                           const std::atomic<bool>* stop, ChunkMatcher::Edges edges) const;
    // Reads the chunk and its lead-in; a short or failed read throws (its
    // bytes are never searched).
    void readChunk(ChunkReader& reader, uint64_t start, uint64_t length) const;

    // Records a chunk's hits for a direction: at most the room left under
    // the cap (the hits nearest the cursor), then the searched limit.
    void initialFromCursorSearchAsync(uint64_t start, uint64_t length, SearchHits hits, Tally& tally,
                                      bool publishLimit);
    void initialToCursorSearchAsync(uint64_t start, SearchHits hits, Tally& tally, bool publishLimit);

    // The edited-regions task and the drop of its earlier hits.
    void searchBetweenNewChanges();
    void removePreviousSecondaryChangesResults();

    // One pass of the UI thread while jobs run: early jump, then one key
    // (waiting up to KEY_WAIT_MILLISECONDS for it). Without browsing only
    // Esc, ctrl+b and a resize are honoured.
    void checkIfEarlyResultAvailable(std::shared_ptr<ostrel::windows::WindowsManager>& windowsManager,
                                     std::unique_ptr<printer::PrintingVisitorInterface>& visitor,
                                     std::unique_ptr<printer::PrintingVisitorInterface>& secondVisitor,
                                     std::unique_ptr<ostrel::windows::SubWindowInterface>& bottomBar,
                                     datatypes::OSTREL_MODE& mode, Direction& direction,
                                     bool& foundEarly, bool bothCapped, bool allowBrowsing = true);

    SearchedLimit getBackwardSearchedLimit() const;
    SearchedLimit getForwardSearchedLimit() const;

    // Keeps at most `room` hits of the map: the lowest positions when
    // keepLowest, else the highest.
    static SearchHits capHits(SearchHits hits, uint64_t room, bool keepLowest);

    std::string patternBytes;
    std::atomic<bool> cancelled{false};
    // Set on the way out after a failure: the edited-regions task stops.
    std::atomic<bool> stopRequested{false};
    // The last pass was cut short by Esc or ctrl+c and forgot its hits: the
    // next call searches again from the cursor, over every interval.
    bool startOver = false;
    bool earlyJumpAllowed = true;
    std::atomic<bool> secondarySearchDone{true};
    // The edited-regions task's failure, kept here (not in its promise) so
    // that the key-loop thread, which reports it, is the one that frees it.
    std::mutex editedRegionsFailureMutex;
    std::exception_ptr editedRegionsFailure;
    std::atomic<bool> backwardDone{true};
    std::atomic<bool> forwardDone{true};
    bool hexSearch;
    // The pattern's key in the result store.
    const SearchResultsController::PatternKey resultsKey;
    mutable std::mutex limitsMutex;
    SearchedLimit backwardSearchedLimit;
    SearchedLimit forwardSearchedLimit;
    datatypes::VirtualPosition lastHit;
    uint64_t lastHitLength = 0;
    datatypes::VirtualPosition cursor;
    std::unique_ptr<SearchResultsController> resultsController;
    SearchZooKeeper zooKeeper;
    // The document's last reload as this engine last saw it: a reload since
    // (by this search or by a redraw before it) starts the search over on
    // the document as it is now.
    std::chrono::nanoseconds documentReloadSeen{0};
    std::vector<std::unique_ptr<ChunkReader>> readers;
    // The window's last reload when the readers were opened.
    std::chrono::nanoseconds readersOpened{0};
    std::unique_ptr<const ChunkMatcher> matcher;
    bool matcherPrepared = false;

private:
    void recordChunkHits(SearchHits hits, Tally& tally, bool keepLowest);
    // Runs the edited-regions task on a search worker.
    void launchEditedRegionsTask(Call& call);
};

// The chunks of one pass over the file, the whole search or a grown tail:
// the planner hands them out, worker jobs search them (each job one chunk),
// and each front records its chunks' hits in its own order. Destroying a
// pass stops it and waits for its jobs.
class FastSearch::Pass
{
public:
    // The next chunk (length, start) of a front; empty once it has none.
    using Plan = std::function<SearchZooKeeper::Interval(bool forward)>;

    struct Finished
    {
        uint64_t start = 0;
        uint64_t length = 0;
        SearchHits hits;
    };

    struct Front
    {
        Front(bool forward, Tally& tally) : forward(forward), tally(tally) {}
        // A chunk handed out and not recorded yet.
        struct Outstanding
        {
            uint64_t start = 0;
            uint64_t length = 0;
            ChunkReader* reader = nullptr;
        };
        const bool forward;
        Tally& tally;
        uint64_t handedOut = 0;
        uint64_t recorded = 0;
        // Chunks handed out and not recorded yet, by their place in the
        // front's order.
        std::map<uint64_t, Outstanding> outstanding;
        // Chunks searched but not recorded yet (an earlier one still runs).
        std::map<uint64_t, Finished> finished;
        // Chunks the other front had handed out beyond the chunk that
        // capped it: its planner counts them as covered, so this front
        // takes them (from the back) once its own planner has none.
        std::vector<std::pair<uint64_t, uint64_t>> returned;
        bool exhausted = false;
        bool isOpen() const { return !tally.capped && (!exhausted || !returned.empty()); }
        bool canTake() const { return isOpen() && handedOut - recorded < MAX_AHEAD; }
        std::size_t inFlight() const { return outstanding.size() - finished.size(); }
    };
    // publishLimits: the chunks move the searched limits (not for a tail).
    Pass(Plan plan, Tally& forward, Tally& backward, bool publishLimits, bool forwardFirst);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    // Posts one job per free reader (as far as there is work for them).
    void start(FastSearch& search);
    void postJobs(FastSearch& search);
    // The front the next job takes: the one in the asked direction while
    // it can take one, else the other. Null when neither can take one.
    Front* pickFront();
    // The next chunk of the front (length, start); empty when it has none.
    SearchZooKeeper::Interval nextChunk(Front& front);
    // Records the front's finished chunks in order, as far as they are all
    // done; a chunk that caps the front hands the chunks after it over to
    // the other front.
    void recordInOrder(FastSearch& search, Front& front);
    // Both fronts closed and no job left.
    bool isFinished();
    // Waits until a job ended or the time passed.
    void waitForChange(std::chrono::milliseconds time);
    void stopAndWait();
    // With the mutex held: no job takes a chunk any more, and every chunk
    // being searched stops.
    void stopJobs();
    // With the mutex held: the front's chunks being searched stop (their
    // hits are not wanted).
    static void dropChunksInFlight(Front& front);
    uint64_t bytesTaken();

    // How many chunks a front may run ahead of its last recorded one.
    static constexpr uint64_t MAX_AHEAD = 16;

    std::mutex mutex;
    std::condition_variable changed;
    Plan plan;
    Front forwardFront;
    Front backwardFront;
    const bool publishLimits;
    std::atomic<bool> forwardFirst;
    // The file's size as the pass searches it: a chunk that reaches it
    // ends the file.
    uint64_t end = 0;
    // How far a chunk reaches into the next one of its front: the hits
    // there may be recorded twice.
    uint64_t overlap = SearchZooKeeper::CHUNK_OVERLAP;
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::size_t jobs = 0;
    std::size_t readerCount = 0;
    std::vector<ChunkReader*> freeReaders;
    // Bytes the planner handed out so far (for the progress display).
    std::function<uint64_t()> progress;
};
} // namespace ostrel::utils::algorithm
