// The chunk jobs of the fast search: planning, reading, matching and the
// recording of each front's hits in its own order.

#include "search/FastSearch.h"

#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/Signals.h"
#include "document/AbstractStorage.h"
#include "document/AbstractStorageFactory.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/BufferFillerInterface.h"
#include "search/RegexSearch.h"
#include "search/SearchWorkers.h"

#include <algorithm>
#include <iterator>
#include <regex>
#include <string_view>

namespace ostrel::utils::algorithm
{
using datatypes::VirtualPosition;

namespace
{
// A chunk is read in pieces of this size, the stop request looked at
// between them.
constexpr uint64_t READ_PIECE = uint64_t{256} << 10;
} // namespace

FastSearch::Pass::Pass(Plan plan, Tally& forward, Tally& backward, bool publishLimits, bool forwardFirst)
    : plan(std::move(plan)), forwardFront(true, forward), backwardFront(false, backward),
      publishLimits(publishLimits), forwardFirst(forwardFirst)
{
}

FastSearch::Pass::~Pass()
{
    stopAndWait();
}

void FastSearch::Pass::start(FastSearch& search)
{
    std::lock_guard<std::mutex> guard(mutex);
    for (auto& reader : search.readers)
    {
        freeReaders.push_back(reader.get());
    }
    readerCount = freeReaders.size();
    postJobs(search);
}

void FastSearch::Pass::postJobs(FastSearch& search)
{
    while (!stop && jobs < readerCount && (forwardFront.canTake() || backwardFront.canTake()))
    {
        ++jobs;
        SearchWorkers::instance().post([&search, this]() { search.searchOneChunk(*this); }, false);
    }
}

FastSearch::Pass::Front* FastSearch::Pass::pickFront()
{
    // Every worker goes to the asked direction, whose next hit the user
    // waits for; the other front takes the workers that direction cannot
    // use (it met the other front, reached its cap, or has run MAX_AHEAD
    // chunks ahead of a slow one). Each front records its hits in its own
    // order, so the split changes when a hit is known, not which.
    Front& primary = forwardFirst ? forwardFront : backwardFront;
    Front& secondary = forwardFirst ? backwardFront : forwardFront;
    if (primary.canTake())
    {
        return &primary;
    }
    return secondary.canTake() ? &secondary : nullptr;
}

SearchZooKeeper::Interval FastSearch::Pass::nextChunk(Front& front)
{
    if (!front.exhausted)
    {
        if (auto chunk = plan(front.forward))
        {
            return chunk;
        }
        front.exhausted = true;
    }
    if (front.returned.empty())
    {
        return std::nullopt;
    }
    const auto [start, length] = front.returned.back();
    front.returned.pop_back();
    return std::make_pair(length, start);
}

void FastSearch::Pass::recordInOrder(FastSearch& search, Front& front)
{
    Front& other = front.forward ? backwardFront : forwardFront;
    for (auto next = front.finished.find(front.recorded); next != front.finished.end();
         next = front.finished.find(front.recorded))
    {
        Finished done = std::move(next->second);
        front.finished.erase(next);
        front.outstanding.erase(front.recorded);
        ++front.recorded;
        if (front.forward)
        {
            search.initialFromCursorSearchAsync(done.start, done.length, std::move(done.hits), front.tally,
                                                publishLimits);
        }
        else
        {
            search.initialToCursorSearchAsync(done.start, std::move(done.hits), front.tally, publishLimits);
        }
        if (front.tally.capped)
        {
            // The rest of this front is not recorded: its chunks being
            // searched stop. In a search of the whole file what it covers
            // goes to the other front, which would have gone on up to this
            // chunk.
            dropChunksInFlight(front);
            for (const auto& [sequence, chunk] : front.outstanding)
            {
                if (publishLimits && !other.tally.capped)
                {
                    other.returned.emplace_back(chunk.start, chunk.length);
                }
            }
            front.outstanding.clear();
            front.finished.clear();
            return;
        }
    }
}

bool FastSearch::Pass::isFinished()
{
    std::lock_guard<std::mutex> guard(mutex);
    return jobs == 0 && !forwardFront.isOpen() && !backwardFront.isOpen();
}

void FastSearch::Pass::waitForChange(std::chrono::milliseconds time)
{
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait_for(lock, time);
}

void FastSearch::Pass::stopAndWait()
{
    std::unique_lock<std::mutex> lock(mutex);
    stopJobs();
    changed.wait(lock, [this] { return jobs == 0; });
}

void FastSearch::Pass::stopJobs()
{
    stop = true;
    dropChunksInFlight(forwardFront);
    dropChunksInFlight(backwardFront);
}

void FastSearch::Pass::dropChunksInFlight(Front& front)
{
    for (const auto& [sequence, chunk] : front.outstanding)
    {
        // A finished chunk's reader may be searching another chunk now.
        if (!front.finished.contains(sequence))
        {
            chunk.reader->stop = true;
        }
    }
}

uint64_t FastSearch::Pass::bytesTaken()
{
    std::lock_guard<std::mutex> guard(mutex);
    return progress ? progress() : 0;
}

void FastSearch::prepareReaders()
{
    if (readers.empty())
    {
        const std::string name = bufferFiller->getStorage()->getName();
        // One worker stays free for the urgent jobs (the edited regions,
        // the key-loop thread's own matching when it redraws colours).
        const std::size_t count = std::max<std::size_t>(2, SearchWorkers::instance().size() - 1);
        for (std::size_t i = 0; i < count; ++i)
        {
            auto reader = std::make_unique<ChunkReader>();
            reader->storage = i == 0   ? forwardStorage
                              : i == 1 ? backwardStorage
                                       : openDocumentReader(name);
            readers.push_back(std::move(reader));
        }
    }
}

void FastSearch::prepareMatcher()
{
    if (!matcherPrepared && !hexSearch)
    {
        const bool hexMode = isHexMode;
        try
        {
            SearchWorkers::instance().runAndWait(
                [this, hexMode]() { matcher = std::make_unique<const ChunkMatcher>(pattern, hexMode); });
        }
        catch (const std::regex_error&)
        {
            // A pattern that does not compile finds nothing.
            matcher.reset();
        }
        matcherPrepared = true;
    }
}

void FastSearch::matchText(std::string_view text, MatchScratch& scratch, ChunkHits& hits,
                           const std::atomic<bool>* stop, ChunkMatcher::Edges edges) const
{
    matcher->match(text, scratch, hits, stop, edges);
}

void FastSearch::searchOneChunk(Pass& pass)
{
    Pass::Front* front = nullptr;
    uint64_t sequence = 0;
    uint64_t start = 0;
    uint64_t length = 0;
    ChunkReader* reader = nullptr;
    {
        std::unique_lock<std::mutex> lock(pass.mutex);
        std::optional<std::pair<uint64_t, uint64_t>> chunk;
        while (!pass.stop && !pass.freeReaders.empty() && (front = pass.pickFront()) != nullptr &&
               !(chunk = pass.nextChunk(*front)))
        {
        }
        if (!chunk)
        {
            // Told under the lock: once the jobs are counted out the pass
            // may be gone.
            --pass.jobs;
            pass.changed.notify_all();
            return;
        }
        length = chunk->first;
        start = chunk->second;
        sequence = front->handedOut++;
        reader = pass.freeReaders.back();
        pass.freeReaders.pop_back();
        reader->stop = false;
        front->outstanding.emplace(sequence, Pass::Front::Outstanding{start, length, reader});
    }

    SearchHits hits;
    std::exception_ptr failure;
    bool interrupted = false;
    try
    {
        if (hexSearch || matcher)
        {
            readChunk(*reader, start, length);
            hits = searchChunkBytes(*reader, start, pass, front->forward);
        }
    }
    catch (const exception::OstrelInterruptedException&)
    {
        // Either the chunk's hits are no longer wanted (it is dropped, or
        // the pass stops), or a signal flag or the terminal's loss stopped
        // it. The chunk is not recorded: a chunk that was not searched
        // through never counts as searched.
        interrupted = true;
    }
    catch (...)
    {
        failure = std::current_exception();
    }

    {
        std::lock_guard<std::mutex> guard(pass.mutex);
        pass.freeReaders.push_back(reader);
        if (failure)
        {
            if (!pass.failure)
            {
                pass.failure = failure;
            }
            pass.stopJobs();
        }
        else if (interrupted)
        {
            // The search ends with what stopped the chunk (the key-loop
            // thread sees the flag); a dropped chunk changes nothing.
            if (!reader->stop)
            {
                pass.stopJobs();
            }
        }
        else if (front->outstanding.contains(sequence))
        {
            front->finished.emplace(sequence, Pass::Finished{start, length, std::move(hits)});
            pass.recordInOrder(*this, *front);
        }
        --pass.jobs;
        pass.postJobs(*this);
        pass.changed.notify_all();
    }
}

void FastSearch::readChunk(ChunkReader& reader, uint64_t start, uint64_t length) const
{
    const uint64_t leadIn = std::min(start, SearchZooKeeper::CHUNK_OVERLAP);
    const uint64_t total = leadIn + length;
    if (reader.capacity < total)
    {
        reader.bytes.reset(new char[total]);
        reader.capacity = total;
    }
    reader.leadIn = leadIn;
    // In pieces, looking at the stop request between them.
    reader.size = 0;
    while (reader.size < total)
    {
        if (reader.stop || helpers::sigIntReceived != 0 || helpers::sigBusReceived != 0 || helpers::isTerminalLost())
        {
            throw exception::OstrelInterruptedException("");
        }
        const uint64_t piece = std::min<uint64_t>(total - reader.size, READ_PIECE);
        const uint64_t got = reader.storage->readAt(reader.bytes.get() + reader.size, start - leadIn + reader.size, piece);
        reader.size += got;
        if (got < piece)
        {
            break;
        }
    }
    if (reader.size >= total)
    {
        return;
    }
    reader.size = std::max<std::size_t>(reader.size, leadIn);
    // Bytes that were not read are never searched: the search fails. The
    // file read is the window's own (a name that is gone was reported by
    // the read), so it is that file that became shorter.
    throw exception::OstrelRuntimeException("File :", reader.storage->getName(), "became shorter during the search");
}

SearchHits FastSearch::searchChunkBytes(ChunkReader& reader, uint64_t start, const Pass& pass, bool forward) const
{
    // The hits the front records of the chunk: the chunk's own (those that
    // begin in it), the first or the last ones, as many as the cap takes
    // besides those that the front's chunk before holds too (they lie in
    // the overlap). A backward chunk below the cursor reaches past it into
    // the forward direction's part, whose hits are not the backward
    // direction's.
    auto wanted = [&](uint64_t from) {
        const std::size_t most = SearchResultsController::getCapSize() + pass.overlap;
        if (forward)
        {
            return ChunkHits(ChunkHits::Keep::First, most, start - from);
        }
        const uint64_t end = start < cursor.first ? cursor.first - from : ChunkHits::NO_END;
        return ChunkHits(ChunkHits::Keep::Last, most, start - from, end);
    };
    if (hexSearch)
    {
        ChunkHits hits = wanted(start);
        RegexSearch::matchHexChunk(reader.view(), patternBytes, hits);
        return RegexSearch::placeInFile(hits.take(), start, *orchestrator, window);
    }
    // The text is matched from the start of its lead-in, so that a hit
    // that begins before the chunk and reaches into it is taken whole
    // there (and left to the chunk before, which holds it): the chunk's own
    // hits are those that begin in it. A lead-in that begins inside a
    // character leaves that character to the chunk before too.
    std::string_view bytes(reader.bytes.get(), reader.size);
    uint64_t from = start - reader.leadIn;
    if (from > 0)
    {
        std::size_t skipped = 0;
        while (skipped < 3 && skipped < reader.leadIn &&
               (static_cast<unsigned char>(bytes[skipped]) & 0xC0) == 0x80)
        {
            ++skipped;
        }
        bytes.remove_prefix(skipped);
        from += skipped;
    }
    ChunkHits hits = wanted(from);
    // Only the file's own edges are line edges.
    const ChunkMatcher::Edges edges{from == 0, from + bytes.size() >= pass.end};
    matchText(bytes, reader.scratch, hits, &reader.stop, edges);
    return RegexSearch::placeInFile(hits.take(), from, *orchestrator, window);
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

// Hits already seen in the direction's previous chunk (the overlap) are not
// counted again, so a capped direction keeps exactly the cap's number of
// distinct hits.
void FastSearch::recordChunkHits(SearchHits hits, Tally& tally, bool keepLowest)
{
    const uint64_t cap = SearchResultsController::getCapSize();
    const uint64_t recorded = std::min(tally.count.load(), cap);
    const uint64_t room = cap - recorded;
    SearchHits fresh;
    for (const auto& hit : hits)
    {
        if (!tally.seen.contains(hit.first))
        {
            fresh.insert(hit);
        }
    }
    if (fresh.size() < room)
    {
        tally.count = recorded + fresh.size();
        tally.seen.clear();
        for (const auto& hit : hits)
        {
            tally.seen.insert(hit.first);
        }
        if (!hits.empty())
        {
            resultsController->addResult(resultsKey, std::move(hits), window);
        }
        return;
    }
    SearchHits kept = capHits(std::move(fresh), room, keepLowest);
    tally.count = cap;
    if (!kept.empty())
    {
        resultsController->addResult(resultsKey, std::move(kept), window);
    }
    tally.capped = true;
}

void FastSearch::initialFromCursorSearchAsync(uint64_t start, uint64_t length, SearchHits hits, Tally& tally,
                                              bool publishLimit)
{
    recordChunkHits(std::move(hits), tally, true);
    if (publishLimit)
    {
        std::lock_guard<std::mutex> guard(limitsMutex);
        forwardSearchedLimit = std::make_pair(VirtualPosition{start + length, 0}, uint64_t{0});
    }
}

void FastSearch::initialToCursorSearchAsync(uint64_t start, SearchHits hits, Tally& tally, bool publishLimit)
{
    recordChunkHits(std::move(hits), tally, false);
    if (publishLimit)
    {
        std::lock_guard<std::mutex> guard(limitsMutex);
        backwardSearchedLimit = std::make_pair(VirtualPosition{start, 0}, uint64_t{0});
    }
}
} // namespace ostrel::utils::algorithm
