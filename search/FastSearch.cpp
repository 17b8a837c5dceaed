// Driver of the fast search: the steps of getNextMatch and the key-loop
// thread's polling while the chunk jobs run.

#include "search/FastSearch.h"

#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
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
#include "search/SearchWorkers.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace ostrel::utils::algorithm
{
namespace
{
using datatypes::VirtualPosition;
using helpers::sigBusReceived;
using helpers::sigIntReceived;

// How often the progress bar is redrawn at most while the search runs.
constexpr std::chrono::milliseconds PROGRESS_INTERVAL{50};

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

// Hands out the chunks of [start, end) forward: `fresh` new bytes each,
// followed by up to `overlap` bytes that the next chunk reads again.
class TailPlanner
{
public:
    TailPlanner(uint64_t start, uint64_t end, uint64_t fresh, uint64_t overlap)
        : cursor(start), end(end), fresh(std::max<uint64_t>(fresh, 1)), overlap(overlap)
    {
    }

    SearchZooKeeper::Interval next()
    {
        if (cursor >= end)
        {
            return std::nullopt;
        }
        const uint64_t taken = std::min(fresh, end - cursor);
        const uint64_t length = taken + std::min(overlap, end - cursor - taken);
        const uint64_t start = cursor;
        cursor += taken;
        return std::make_pair(length, start);
    }

private:
    uint64_t cursor;
    uint64_t end;
    uint64_t fresh;
    uint64_t overlap;
};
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
      patternBytes(helpers::Conversion::squeezeu32String(this->pattern)), hexSearch(hexSearch),
      resultsKey{patternBytes, hexSearch}, lastHit(cursor), cursor(cursor),
      resultsController(std::make_unique<SearchResultsController>(resultsKey, bufferFiller->getStorage(),
                                                                  this->orchestrator, this->window, cursor)),
      zooKeeper(cursor.first, fileSize), documentReloadSeen(bufferFiller->getStorage()->getLastReloadTimestamp()),
      readersOpened(documentReloadSeen)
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

SearchMatch FastSearch::getNextMatch(std::shared_ptr<ostrel::windows::WindowsManager> windowsManager,
                                     std::unique_ptr<printer::PrintingVisitorInterface>& visitor,
                                     std::unique_ptr<printer::PrintingVisitorInterface>& secondVisitor,
                                     std::unique_ptr<ostrel::windows::SubWindowInterface>& bottomBar,
                                     datatypes::OSTREL_MODE& mode, Direction direction)
{
    auto parent = bottomBar->getParentWindowHandler();
    auto& documentStorage = *parent->getStorage();

    // Failures of these two steps go to the caller as they are.
    reloadChangedStorages(documentStorage);
    restartWhenFileChanged(*parent, documentStorage);

    helpers::unblockSignals();
    stopRequested = false;
    // The windows drawn while the tasks read keep their documents' layout.
    const printer::PrintingOrchestratorInterface::ConcurrentReaders reading;
    Call call{std::move(windowsManager), visitor, secondVisitor, bottomBar, mode, direction};
    try
    {
        prepareMatcher();
        startEditedRegionsSearch(call);
        if (!resultsController->isSearchAlreadyPerformed(resultsKey, window))
        {
            if (auto ended = searchFile(call))
            {
                return *ended;
            }
        }
        if (auto ended = searchGrownTail(call, documentStorage))
        {
            return *ended;
        }
        waitForEditedRegions(call);
        // A text whose search a flag cut short was not looked at through:
        // the search ends with what stopped it, never as complete.
        if (sigBusReceived)
        {
            return stopWithStatus(call, nullptr, SEARCH_FILE_UNAVAILABLE);
        }
        if (sigIntReceived || helpers::isTerminalLost())
        {
            return stopWithStatus(call, nullptr, SEARCH_INTERRUPTED);
        }
        return chooseResult(call);
    }
    catch (...)
    {
        // The failure goes to the caller once every job has ended; this
        // pattern's hits are forgotten, so the next call searches again.
        stopEverything(call, nullptr);
        helpers::blockSignals(true);
        resultsController->clearAllSearches(resultsKey, window);
        startOver = true;
        rethrowAsSearchFailure();
    }
}

void FastSearch::rethrowAsSearchFailure()
{
    try
    {
        throw;
    }
    catch (const exception::OstrelPatternTooCostlyException&)
    {
        throw;
    }
    catch (const exception::OstrelInterruptedException&)
    {
        throw;
    }
    catch (const exception::OstrelTerminalLostException&)
    {
        throw;
    }
    catch (const std::exception& failure)
    {
        // Some text was not looked at: never "Nothing was found".
        throw exception::OstrelRuntimeException(datatypes::Strings::SEARCH_FAILED, utils::errorText(failure));
    }
}

void FastSearch::reloadChangedStorages(storage::AbstractStorage& documentStorage)
{
    // The window's storage compares the file with what it holds (under
    // unsaved edits it keeps the file the document stands on); the
    // search's readers then read the file the window reads, also when a
    // redraw took the change in first.
    documentStorage.reload(orchestrator->isAnyChangesMade(window));
    if (documentStorage.getLastReloadTimestamp() != readersOpened)
    {
        reopenReaders(documentStorage);
    }
}

void FastSearch::reopenReaders(storage::AbstractStorage& documentStorage)
{
    const std::string name = documentStorage.getName();
    readersOpened = documentStorage.getLastReloadTimestamp();
    editedRegionsStorage = openDocumentReader(name);
    for (const auto& reader : readers)
    {
        reader->storage = openDocumentReader(name);
    }
    forwardStorage = readers.empty() ? openDocumentReader(name) : readers[0]->storage;
    backwardStorage = readers.size() < 2 ? openDocumentReader(name) : readers[1]->storage;
}

void FastSearch::restartWhenFileChanged(ostrel::windows::MainWindowInterface& parent,
                                        storage::AbstractStorage& documentStorage)
{
    const bool reloaded = documentStorage.getLastReloadTimestamp() != documentReloadSeen;
    if (reloaded ||
        resultsController->getLastSearchTimestamp(resultsKey, window) < modificationOnSystemClock(documentStorage))
    {
        documentReloadSeen = documentStorage.getLastReloadTimestamp();
        SearchResultsController::clearResults(parent.getUUID(false));
        fileSize = documentStorage.getSize();
        cursor = parent.getCursorRealPosition(orchestrator.get());
        // The cursor may not have been pulled back into a shorter file yet.
        const VirtualPosition last = orchestrator->getLastValidPosition(window, parent.getStorage());
        if (last < cursor)
        {
            cursor = last;
        }
        // The steps go on from the cursor in the document as it is now,
        // past the hit it stands on when that was the hit shown.
        resultsController->startFrom(cursor, cursor == lastHit);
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
}

void FastSearch::startEditedRegionsSearch(Call& call)
{
    auto lastEdit = orchestrator->getLastStorageModificationTimestamp(window);
    if (lastEdit && *lastEdit > resultsController->getLastSearchTimestamp(resultsKey, window))
    {
        removePreviousSecondaryChangesResults();
    }
    if (!resultsController->isSecondarySearchAlreadyPerformed(resultsKey, window))
    {
        resultsController->markSecondarySearchResult(resultsKey, window);
        secondarySearchDone = false;
        launchEditedRegionsTask(call);
    }
}

void FastSearch::launchEditedRegionsTask(Call& call)
{
    auto done = std::make_shared<std::promise<void>>();
    call.editedRegionsTask = done->get_future();
    {
        std::lock_guard<std::mutex> guard(editedRegionsFailureMutex);
        editedRegionsFailure = nullptr;
    }
    SearchWorkers::instance().post(
        [this, done]() {
            try
            {
                searchBetweenNewChanges();
            }
            catch (...)
            {
                std::lock_guard<std::mutex> guard(editedRegionsFailureMutex);
                editedRegionsFailure = std::current_exception();
            }
            done->set_value();
        },
        true);
}

std::optional<SearchMatch> FastSearch::searchFile(Call& call)
{
    backwardDone = false;
    forwardDone = false;
    resultsController->markInitialSearchResult(resultsKey, window);
    auto parent = call.bottomBar->getParentWindowHandler();
    auto& progressBar = call.windowsManager->getProgressSubWindow(parent->getUUID(false));
    helpers::Lambda::subWindowPrint(call.direction == DOWN ? datatypes::Strings::SEARCHING_DOWN
                                                           : datatypes::Strings::SEARCHING_UP,
                                    {0, false}, call.bottomBar, progressBar, call.visitor);

    prepareReaders();
    Pass pass([this](bool forward) { return forward ? zooKeeper.getNextInterval() : zooKeeper.getPrevInterval(); },
              call.forward, call.backward, true, call.direction == DOWN);
    pass.progress = [this]() { return zooKeeper.bytesTaken(); };
    pass.end = fileSize;
    if (sigIntReceived)
    {
        return stopWithStatus(call, &pass, SEARCH_INTERRUPTED);
    }
    pass.start(*this);
    return pollWhileSearching(call, pass, true);
}

std::optional<SearchMatch> FastSearch::searchGrownTail(Call& call, storage::AbstractStorage& documentStorage)
{
    const bool unsavedEdits = orchestrator->isAnyChangesMade(window);
    const auto sizes = documentStorage.reload(unsavedEdits);
    if (!sizes || sizes->first >= sizes->second)
    {
        return std::nullopt;
    }
    // The edited-regions task may still read through its own storage: only
    // the chunk readers open the window's file again.
    prepareReaders();
    const std::string name = documentStorage.getName();
    for (const auto& reader : readers)
    {
        reader->storage = openDocumentReader(name);
    }
    // The appended bytes, from as far before the old end as a hit across it
    // may start; a file that was shorter than that is searched whole.
    const uint64_t oldSize = sizes->first;
    const uint64_t overlap =
        std::max<uint64_t>(patternBytes.empty() ? 0 : patternBytes.size() - 1, SearchZooKeeper::CHUNK_OVERLAP);
    const uint64_t start = oldSize - std::min(oldSize, overlap);
    auto planner = std::make_shared<TailPlanner>(start, sizes->second,
                                                 std::max<uint64_t>(configuration->getMemoryBytesRelaxed(), 1), overlap);
    Pass pass(
        [planner](bool forward) { return forward ? planner->next() : SearchZooKeeper::Interval{}; }, call.forward,
        call.backward, false, true);
    pass.backwardFront.exhausted = true;
    pass.end = sizes->second;
    if (sigIntReceived)
    {
        return stopWithStatus(call, &pass, SEARCH_INTERRUPTED);
    }
    pass.start(*this);
    return pollWhileSearching(call, pass, false);
}

std::optional<SearchMatch> FastSearch::pollWhileSearching(Call& call, Pass& pass, bool allowBrowsing)
{
    auto parent = call.bottomBar->getParentWindowHandler();
    const Uuid& parentId = parent->getUUID(false);
    auto lastProgress = std::chrono::steady_clock::time_point{};
    uint64_t shownProgress = std::numeric_limits<uint64_t>::max();
    for (;;)
    {
        if (sigBusReceived)
        {
            return stopWithStatus(call, &pass, SEARCH_FILE_UNAVAILABLE);
        }
        if (cancelled)
        {
            return stopWithStatus(call, &pass, SEARCH_CANCELLED);
        }
        pass.forwardFirst = call.direction == DOWN;
        if (call.forward.capped && call.backward.capped)
        {
            // Nothing is left to search: no key is waited for.
            pass.waitForChange(std::chrono::milliseconds(KEY_WAIT_MILLISECONDS));
        }
        else
        {
            checkIfEarlyResultAvailable(call.windowsManager, call.visitor, call.secondVisitor, call.bottomBar,
                                        call.mode, call.direction, call.foundEarly, false, allowBrowsing);
        }
        {
            std::lock_guard<std::mutex> guard(pass.mutex);
            if (pass.failure)
            {
                std::rethrow_exception(pass.failure);
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (pass.publishLimits && now - lastProgress >= PROGRESS_INTERVAL &&
            (call.mode == datatypes::OSTREL_MODE::SEARCHING_DOWN || call.mode == datatypes::OSTREL_MODE::SEARCHING_UP))
        {
            const uint64_t taken = pass.bytesTaken();
            if (taken != shownProgress)
            {
                VirtualPosition at{taken, 0};
                call.windowsManager->refreshProgresWindow(
                    call.visitor, parentId, std::make_pair(utils::windows::FramePositions(at, at), at));
                NCursesWrapper::applyRefresh();
                shownProgress = taken;
                lastProgress = now;
            }
        }
        const bool finished = pass.isFinished();
        if (pass.publishLimits)
        {
            std::lock_guard<std::mutex> guard(pass.mutex);
            backwardDone = !pass.backwardFront.isOpen() && pass.backwardFront.inFlight() == 0;
            forwardDone = !pass.forwardFront.isOpen() && pass.forwardFront.inFlight() == 0;
        }
        if (finished)
        {
            return std::nullopt;
        }
        // The terminal's loss stops the search as ctrl+c does.
        if (sigIntReceived || helpers::isTerminalLost())
        {
            return stopWithStatus(call, &pass, SEARCH_INTERRUPTED);
        }
    }
}

void FastSearch::waitForEditedRegions(Call& call)
{
    if (!secondarySearchDone && call.editedRegionsTask.valid())
    {
        call.editedRegionsTask.wait();
    }
    forwardDone = true;
    secondarySearchDone = true;
    backwardDone = true;
    std::exception_ptr failure;
    {
        std::lock_guard<std::mutex> guard(editedRegionsFailureMutex);
        failure = std::exchange(editedRegionsFailure, nullptr);
    }
    if (failure)
    {
        // The pattern too costly on edited text ends the search.
        std::rethrow_exception(failure);
    }
}

// Every hit handed back becomes `cursor`, so that `lastHit != cursor` means
// only "shown during this call and not yet handed back". That holds for a
// hit shown early by an upward search too; otherwise a downward step right
// after it would take it for one not yet handed back and return the same hit
// again.
SearchMatch FastSearch::chooseResult(Call& call)
{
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
    if (call.direction == DOWN)
    {
        if (lastHit != cursor || call.foundEarly)
        {
            return handBackLastHit();
        }
        return take(resultsController->getNextSearchResult(resultsKey, window, false, {}, {}));
    }
    if (call.direction == UP)
    {
        if (call.foundEarly)
        {
            return handBackLastHit();
        }
        return take(resultsController->getPrevSearchResult(resultsKey, window, false, {}, {}));
    }
    return SearchMatch{};
}

void FastSearch::stopEverything(Call& call, Pass* pass)
{
    if (pass != nullptr)
    {
        pass->stopAndWait();
    }
    stopRequested = true;
    if (call.editedRegionsTask.valid())
    {
        call.editedRegionsTask.wait();
    }
    forwardDone = true;
    backwardDone = true;
    secondarySearchDone = true;
}

SearchMatch FastSearch::stopWithStatus(Call& call, Pass* pass, SearchStatus status)
{
    call.bottomBar->getParentWindowHandler()->disableCursor();
    stopEverything(call, pass);
    if (status != SEARCH_CANCELLED)
    {
        helpers::blockSignals(true);
    }
    resultsController->clearAllSearches(resultsKey, window);
    startOver = status == SEARCH_CANCELLED || status == SEARCH_INTERRUPTED;
    if (status == SEARCH_FILE_UNAVAILABLE)
    {
        return SearchMatch{VirtualPosition{0, 0}, 0, false, SEARCH_FILE_UNAVAILABLE};
    }
    return SearchMatch{lastHit, lastHitLength, true, status};
}
} // namespace ostrel::utils::algorithm
