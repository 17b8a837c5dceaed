// Driver of the fast search and its chunk tasks.

#include "search/FastSearch.h"

#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Signals.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/FileStorage.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/BufferFillerInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesWrapper.h"
#include "screen/PrintingVisitorInterface.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsManager.h"

#include <algorithm>
#include <exception>
#include <iterator>

namespace ostrel::utils::algorithm
{
namespace
{
using datatypes::VirtualPosition;
using helpers::sigBusReceived;
using helpers::sigIntReceived;

// The storage's modification time on the system clock: a file storage keeps
// the file system's clock, whose epoch differs.
std::chrono::nanoseconds modificationOnSystemClock(const storage::AbstractStorage& documentStorage)
{
    auto stamp = documentStorage.getLastModificationTimestamp();
    if (dynamic_cast<const storage::FileStorage*>(&documentStorage) == nullptr)
    {
        return stamp;
    }
    using std::chrono::file_clock;
    auto fileTime = file_clock::time_point(std::chrono::duration_cast<file_clock::duration>(stamp));
    return std::chrono::duration_cast<std::chrono::nanoseconds>(file_clock::to_sys(fileTime).time_since_epoch());
}

template <typename T>
void waitFor(std::future<T>& future)
{
    while (future.valid() && !isFutureReady(future))
    {
    }
}
} // namespace

FastSearch::FastSearch(const datatypes::Uuid& window, std::u32string&& pattern,
                       std::shared_ptr<storage::AbstractStorageFactory> storageFactory,
                       std::shared_ptr<storage::AbstractStorageFactory> secondaryStorageFactory,
                       std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                       const std::unique_ptr<BufferFillerInterface>& bufferFiller, datatypes::VirtualPosition cursor,
                       BreakPoints& breakPoints, BreakPoints::iterator& currentBreakPoint,
                       BreakPointsAdded& breakPointsAdded, bool hexSearch)
    : SearchEngineBase(window, std::move(pattern), std::move(storageFactory), std::move(secondaryStorageFactory),
                       std::move(orchestrator), bufferFiller, breakPoints, currentBreakPoint, breakPointsAdded),
      patternBytes(helpers::Conversion::squeezeu32String(this->pattern)), hexSearch(hexSearch), lastHit(cursor),
      cursor(cursor),
      resultsController(std::make_unique<SearchResultsController>(patternBytes, bufferFiller->getStorage(),
                                                                  this->orchestrator, this->window, cursor)),
      zooKeeper(cursor.first, fileSize)
{
}

FastSearch::~FastSearch() = default;

FastSearch::SearchedLimit FastSearch::getBackwardSearchedLimit() const
{
    std::lock_guard<std::mutex> guard(limitsMutex);
    return backwardSearchedLimit;
}

FastSearch::SearchedLimit FastSearch::getForwardSearchedLimit() const
{
    std::lock_guard<std::mutex> guard(limitsMutex);
    return forwardSearchedLimit;
}

SearchHits FastSearch::capHits(SearchHits hits, uint64_t room, bool keepLowest)
{
    if (hits.size() <= room)
    {
        return hits;
    }
    if (keepLowest)
    {
        hits.erase(std::next(hits.begin(), static_cast<std::ptrdiff_t>(room)), hits.end());
    }
    else
    {
        hits.erase(hits.begin(), std::next(hits.begin(), static_cast<std::ptrdiff_t>(hits.size() - room)));
    }
    return hits;
}

SearchHits FastSearch::searchFileChunk(const std::string& chunk, uint64_t start) const
{
    if (hexSearch)
    {
        return RegexSearch::searchHex(chunk, patternBytes, start, orchestrator, window);
    }
    return RegexSearch::search(chunk, pattern, start, orchestrator, window);
}

// Only the task of one direction touches its count and its seen set; the
// capped flag is also read by the UI thread. Hits already seen in the
// previous chunk of the direction (the overlap) are not counted again, so a
// capped direction keeps exactly the cap's number of distinct hits.
void FastSearch::recordChunkHits(SearchHits hits, std::atomic<uint64_t>& count, std::atomic<bool>& capped,
                                 bool keepLowest, std::set<VirtualPosition>& seen)
{
    const uint64_t cap = SearchResultsController::getCapSize();
    const uint64_t recorded = std::min(count.load(), cap);
    const uint64_t room = cap - recorded;
    SearchHits fresh;
    for (const auto& hit : hits)
    {
        if (!seen.contains(hit.first))
        {
            fresh.insert(hit);
        }
    }
    if (fresh.size() < room)
    {
        count = recorded + fresh.size();
        seen.clear();
        for (const auto& hit : hits)
        {
            seen.insert(hit.first);
        }
        if (!hits.empty())
        {
            resultsController->addResult(patternBytes, std::move(hits), window);
        }
        return;
    }
    SearchHits kept = capHits(std::move(fresh), room, keepLowest);
    count = cap;
    if (!kept.empty())
    {
        resultsController->addResult(patternBytes, std::move(kept), window);
    }
    capped = true;
}

void FastSearch::initialFromCursorSearchAsync(uint64_t start, std::atomic<uint64_t>& count,
                                              std::atomic<bool>& capped)
{
    helpers::unblockSignals();
    recordChunkHits(searchFileChunk(forwardChunk, start), count, capped, true, forwardSeen);
    std::lock_guard<std::mutex> guard(limitsMutex);
    forwardSearchedLimit = std::make_pair(VirtualPosition{start + forwardChunk.size(), 0}, uint64_t{0});
}

void FastSearch::initialToCursorSearchAsync(uint64_t start, std::atomic<uint64_t>& count, std::atomic<bool>& capped)
{
    helpers::unblockSignals();
    SearchHits hits = searchFileChunk(backwardChunk, start);
    // Before the backward front wraps its chunks lie below the cursor, but
    // the first one reaches past it into the forward direction's part, whose
    // hits are the forward direction's to find and count.
    if (start < cursor.first)
    {
        hits.erase(hits.lower_bound(VirtualPosition{cursor.first, 0}), hits.end());
    }
    recordChunkHits(std::move(hits), count, capped, false, backwardSeen);
    std::lock_guard<std::mutex> guard(limitsMutex);
    backwardSearchedLimit = std::make_pair(VirtualPosition{start, 0}, uint64_t{0});
}

SearchMatch FastSearch::getNextMatch(std::shared_ptr<ostrel::windows::WindowsManager> windowsManager,
                                     std::unique_ptr<printer::PrintingVisitorInterface>& visitor,
                                     std::unique_ptr<printer::PrintingVisitorInterface>& secondVisitor,
                                     std::unique_ptr<ostrel::windows::SubWindowInterface>& bottomBar,
                                     datatypes::OSTREL_MODE& mode, Direction direction)
{
    auto parent = bottomBar->getParentWindowHandler();
    const auto& documentStorage = parent->getStorage();
    const Uuid& parentId = parent->getUUID(false);

    // 1-2: reload and file-change checks; failures here go to the caller.
    if (documentStorage->reload())
    {
        forwardStorage->reload();
        backwardStorage->reload();
    }
    if (resultsController->getLastSearchTimestamp() < modificationOnSystemClock(*documentStorage))
    {
        SearchResultsController::clearResults(parentId);
        fileSize = documentStorage->getSize();
        cursor = parent->getCursorRealPosition(orchestrator.get());
        lastHit = cursor;
        lastHitLength = 0;
        zooKeeper = SearchZooKeeper(cursor.first, fileSize);
    }
    if (startOver)
    {
        startOver = false;
        cancelled = false;
        zooKeeper = SearchZooKeeper(cursor.first, fileSize);
    }

    helpers::unblockSignals();

    std::atomic<uint64_t> forwardCount{0};
    std::atomic<uint64_t> backwardCount{0};
    std::atomic<bool> forwardCapped{false};
    std::atomic<bool> backwardCapped{false};
    bool foundEarly = false;
    std::future<void> editedRegionsTask;
    std::future<void> forwardTask;
    std::future<void> backwardTask;
    std::future<void> readTask;

    auto waitForTasks = [&]() {
        waitFor(readTask);
        waitFor(forwardTask);
        waitFor(backwardTask);
        waitFor(editedRegionsTask);
    };
    auto stopWithStatus = [&](SearchStatus status) -> SearchMatch {
        parent->disableCursor();
        waitForTasks();
        if (status != SEARCH_CANCELLED)
        {
            helpers::blockSignals(true);
        }
        resultsController->clearAllSearches(patternBytes, window);
        startOver = status == SEARCH_CANCELLED || status == SEARCH_INTERRUPTED;
        forwardDone = true;
        backwardDone = true;
        secondarySearchDone = true;
        if (status == SEARCH_FILE_UNAVAILABLE)
        {
            return SearchMatch{VirtualPosition{0, 0}, 0, false, SEARCH_FILE_UNAVAILABLE};
        }
        return SearchMatch{lastHit, lastHitLength, true, status};
    };

    try
    {
        // 4-5: edited regions.
        auto lastEdit = orchestrator->getLastStorageModificationTimestamp(window);
        if (lastEdit && *lastEdit > resultsController->getLastSearchTimestamp())
        {
            removePreviousSecondaryChangesResults();
        }
        if (!resultsController->isSecondarySearchAlreadyPerformed(patternBytes, window))
        {
            resultsController->markSecondarySearchResult(patternBytes, window);
            secondarySearchDone = false;
            editedRegionsTask = std::async(std::launch::async, [this]() { searchBetweenNewChanges(); });
        }

        if (!resultsController->isSearchAlreadyPerformed(patternBytes, window))
        {
            // 7: start.
            backwardDone = false;
            forwardDone = false;
            forwardSeen.clear();
            backwardSeen.clear();
            resultsController->markInitialSearchResult(patternBytes, window);
            auto& progressBar = windowsManager->getProgressSubWindow(parentId);
            helpers::Lambda::subWindowPrint(direction == DOWN ? datatypes::Strings::SEARCHING_DOWN : datatypes::Strings::SEARCHING_UP,
                                            {0, false}, bottomBar, progressBar, visitor);

            // 8: first chunks, read on this thread.
            bool forwardValid = false;
            bool backwardValid = false;
            uint64_t forwardStart = 0;
            uint64_t backwardStart = 0;
            if (auto chunk = zooKeeper.getNextInterval())
            {
                forwardValid = true;
                forwardStart = chunk->second;
                forwardChunk.resize(chunk->first);
                forwardStorage->setCursor(forwardStart);
                forwardStorage->readChunkAsString(forwardChunk, chunk->first, false);
                forwardTask = std::async(std::launch::async, [this, forwardStart, &forwardCount, &forwardCapped]() {
                    initialFromCursorSearchAsync(forwardStart, forwardCount, forwardCapped);
                });
            }
            if (auto chunk = zooKeeper.getPrevInterval())
            {
                backwardValid = true;
                backwardStart = chunk->second;
                backwardChunk.resize(chunk->first);
                backwardStorage->setCursor(backwardStart);
                backwardStorage->readChunkAsString(backwardChunk, chunk->first, false);
                backwardTask =
                    std::async(std::launch::async, [this, backwardStart, &backwardCount, &backwardCapped]() {
                        initialToCursorSearchAsync(backwardStart, backwardCount, backwardCapped);
                    });
            }

            auto poll = [&]() {
                checkIfEarlyResultAvailable(windowsManager, visitor, secondVisitor, bottomBar, mode, direction,
                                            foundEarly, backwardCapped && forwardCapped);
            };
            auto showProgress = [&]() {
                if (mode == datatypes::OSTREL_MODE::SEARCHING_DOWN || mode == datatypes::OSTREL_MODE::SEARCHING_UP)
                {
                    VirtualPosition taken{zooKeeper.bytesTaken(), 0};
                    windowsManager->refreshProgresWindow(
                        visitor, parentId, std::make_pair(utils::windows::FramePositions(taken, taken), taken));
                    NCursesWrapper::applyRefresh();
                }
            };
            // Steps one direction: collects the finished task, reads the next
            // chunk on a read task while polling, then starts the next task.
            auto step = [&](bool forward) {
                auto& valid = forward ? forwardValid : backwardValid;
                auto& task = forward ? forwardTask : backwardTask;
                auto& capped = forward ? forwardCapped : backwardCapped;
                if (!valid || capped || !isFutureReady(task))
                {
                    return;
                }
                task.get();
                if (capped)
                {
                    return;
                }
                showProgress();
                auto chunk = forward ? zooKeeper.getNextInterval() : zooKeeper.getPrevInterval();
                if (!chunk)
                {
                    valid = false;
                    return;
                }
                auto& buffer = forward ? forwardChunk : backwardChunk;
                auto& reader = forward ? forwardStorage : backwardStorage;
                const uint64_t start = chunk->second;
                const uint64_t length = chunk->first;
                buffer.resize(length);
                reader->setCursor(start);
                readTask = std::async(std::launch::async,
                                      [&buffer, reader, length]() { reader->readChunkAsString(buffer, length, false); });
                while (!isFutureReady(readTask))
                {
                    poll();
                }
                readTask = std::future<void>();
                if (forward)
                {
                    task = std::async(std::launch::async, [this, start, &forwardCount, &forwardCapped]() {
                        initialFromCursorSearchAsync(start, forwardCount, forwardCapped);
                    });
                }
                else
                {
                    task = std::async(std::launch::async, [this, start, &backwardCount, &backwardCapped]() {
                        initialToCursorSearchAsync(start, backwardCount, backwardCapped);
                    });
                }
            };

            // 9: polling loop.
            if (sigIntReceived)
            {
                return stopWithStatus(SEARCH_INTERRUPTED);
            }
            for (;;)
            {
                if (sigBusReceived)
                {
                    return stopWithStatus(SEARCH_FILE_UNAVAILABLE);
                }
                if (cancelled)
                {
                    return stopWithStatus(SEARCH_CANCELLED);
                }
                // With both directions capped this pass ends the loop: no
                // key is waited for once nothing is left to search.
                if (!(backwardCapped && forwardCapped))
                {
                    poll();
                }
                step(false);
                step(true);
                // A task still running when its direction is done (capped)
                // is collected here so that its outcome is not lost.
                if (!backwardValid || backwardCapped)
                {
                    waitFor(backwardTask);
                    if (backwardTask.valid())
                    {
                        backwardTask.get();
                    }
                    backwardDone = !backwardValid || backwardCapped;
                }
                if (!forwardValid || forwardCapped)
                {
                    waitFor(forwardTask);
                    if (forwardTask.valid())
                    {
                        forwardTask.get();
                    }
                    forwardDone = !forwardValid || forwardCapped;
                }
                if (backwardDone && forwardDone)
                {
                    break;
                }
                if (sigIntReceived)
                {
                    return stopWithStatus(SEARCH_INTERRUPTED);
                }
            }
        }

        // 11: the grown tail.
        if (auto sizes = documentStorage->reload(); sizes && sizes->first < sizes->second)
        {
            forwardStorage->reload();
            const uint64_t oldSize = sizes->first;
            const uint64_t newSize = sizes->second;
            const uint64_t l = patternBytes.size();
            if (l > 0 && oldSize >= l)
            {
                uint64_t start = newSize - oldSize >= l - 1 ? oldSize - (l - 1) : 0;
                uint64_t size = std::min(newSize - start, configuration->getMemoryBytesRelaxed());
                while (size >= l)
                {
                    forwardChunk.resize(size);
                    forwardStorage->setCursor(start);
                    forwardStorage->readChunkAsString(forwardChunk, size, false);
                    initialFromCursorSearchAsync(start, forwardCount, forwardCapped);
                    start += size - (l - 1);
                    size = std::min(newSize - start, configuration->getMemoryBytesRelaxed());
                }
            }
        }

        // 12: the edited regions must be complete before a hit is chosen.
        if (!secondarySearchDone)
        {
            waitFor(editedRegionsTask);
        }
        forwardDone = true;
        secondarySearchDone = true;
        backwardDone = true;

        // 13: the result. Every hit handed back becomes `cursor`, so that
        // `lastHit != cursor` means only "shown during this call and not yet
        // handed back". That holds for a hit shown early by an upward search
        // too; otherwise a downward step right after it would take it for one
        // not yet handed back and return the same hit again.
        auto handBackLastHit = [&]() -> SearchMatch {
            cursor = lastHit;
            return SearchMatch{lastHit, lastHitLength, true, SEARCH_FINISHED};
        };
        auto take = [&](const std::optional<SearchResultsController::Hit>& hit) -> SearchMatch {
            if (!hit)
            {
                return SearchMatch{};
            }
            lastHit = hit->first;
            lastHitLength = hit->second;
            return handBackLastHit();
        };
        if (direction == DOWN)
        {
            if (lastHit != cursor || foundEarly)
            {
                return handBackLastHit();
            }
            return take(resultsController->getNextSearchResult(patternBytes, window, false, {}, {}));
        }
        if (direction == UP)
        {
            if (foundEarly)
            {
                return handBackLastHit();
            }
            return take(resultsController->getPrevSearchResult(patternBytes, window, false, {}, {}));
        }
        return SearchMatch{};
    }
    catch (const std::exception&)
    {
        helpers::blockSignals(true);
        exitOstrel = true;
        waitForTasks();
        throw std::exception();
    }
}
} // namespace ostrel::utils::algorithm
