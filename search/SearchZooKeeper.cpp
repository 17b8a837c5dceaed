#include "search/SearchZooKeeper.h"

#include "core/Configuration.h"
#include "core/Globals.h"

#include <algorithm>

namespace ostrel::utils::algorithm
{
bool SearchZooKeeper::nextIntervalAleadyHasRewinded = false;

SearchZooKeeper::SearchZooKeeper(uint64_t startOffset, uint64_t fileSize)
    : fileSize(fileSize), forwardCursor(std::min(startOffset, fileSize)),
      backwardCursor(std::min(startOffset, fileSize))
{
    nextIntervalAleadyHasRewinded = false;
}

uint64_t SearchZooKeeper::getRelaxedSize() const
{
    return configuration->getMemoryBytesRelaxed();
}

uint64_t SearchZooKeeper::relaxedChunkSize() const
{
    // A chunk of no fresh bytes would never move a front.
    return std::max<uint64_t>(getRelaxedSize(), 1);
}

bool SearchZooKeeper::isFinished() const
{
    // Once a front has wrapped, the forward one is never past the backward one.
    return (forwardWrapped || backwardWrapped) && backwardCursor - forwardCursor < minimumSize;
}

SearchZooKeeper::Interval SearchZooKeeper::getNextInterval()
{
    const uint64_t relaxed = relaxedChunkSize();
    if (isFinished())
    {
        return std::nullopt;
    }
    // Each planner wraps its forward front once; the class-wide flag only
    // reports it, so that planners never hold each other back.
    if (!forwardWrapped && fileSize - forwardCursor < minimumSize)
    {
        forwardWrapped = true;
        nextIntervalAleadyHasRewinded = true;
        forwardCursor = 0;
        if (backwardCursor < minimumSize)
        {
            return std::nullopt;
        }
    }
    // Before a wrap the forward front runs to the end of the file; after one
    // it runs up to the backward front.
    const uint64_t fresh = (forwardWrapped || backwardWrapped) ? std::min(backwardCursor - forwardCursor, relaxed)
                                                               : std::min(fileSize - forwardCursor, relaxed);
    // The overlap is read again by the next chunk or was read by the backward
    // front, so a hit across either edge lies whole in one chunk. It is a full
    // CHUNK_OVERLAP wherever the file allows, also where the fronts meet
    // (however few fresh bytes the last chunk has), and never passes the end
    // of the file.
    const uint64_t overlap = std::min(fileSize - forwardCursor - fresh, CHUNK_OVERLAP);
    const uint64_t start = forwardCursor;
    forwardCursor += fresh;
    return std::make_pair(fresh + overlap, start);
}

SearchZooKeeper::Interval SearchZooKeeper::getPrevInterval()
{
    const uint64_t relaxed = relaxedChunkSize();
    const uint64_t overlapLimit = firstBackwardCall ? relaxed : CHUNK_OVERLAP;
    if (isFinished())
    {
        return std::nullopt;
    }
    if (!backwardWrapped && backwardCursor < minimumSize)
    {
        backwardWrapped = true;
        backwardCursor = fileSize;
        if (fileSize - forwardCursor < minimumSize)
        {
            return std::nullopt;
        }
    }
    const uint64_t fresh = (forwardWrapped || backwardWrapped) ? std::min(backwardCursor - forwardCursor, relaxed)
                                                               : std::min(backwardCursor, relaxed);
    const uint64_t after = fileSize - backwardCursor;
    firstBackwardCall = false;
    backwardCursor -= fresh;
    return std::make_pair(fresh + std::min(after, overlapLimit), backwardCursor);
}

uint64_t SearchZooKeeper::bytesTaken() const
{
    const uint64_t taken = (forwardWrapped || backwardWrapped) ? fileSize + forwardCursor - backwardCursor
                                                               : forwardCursor - backwardCursor;
    return fileSize - taken < minimumSize ? fileSize : taken;
}
} // namespace ostrel::utils::algorithm
