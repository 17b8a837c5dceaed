#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace ostrel::utils::algorithm
{
// Plans the file chunks of one search. The search starts at the cursor's
// file offset and goes both ways at once: forward to the end of the file
// and on from offset 0, backward to the beginning and on from the end,
// until the two fronts meet. Chunks are (length, start) pairs of file byte
// offsets, up to Configuration::getMemoryBytesRelaxed() fresh bytes each,
// followed by up to CHUNK_OVERLAP bytes that the next chunk or the other
// front covers as well (never past the end of the file), so a hit across a
// chunk edge or across the point where the fronts meet is found. The first
// backward chunk overlaps by up to a whole chunk. A start offset past the
// file size counts as the file size. Used from one thread.
class SearchZooKeeper
{
public:
    using Interval = std::optional<std::pair<uint64_t, uint64_t>>;

    SearchZooKeeper(uint64_t startOffset, uint64_t fileSize);
    SearchZooKeeper(const SearchZooKeeper&) = default;
    SearchZooKeeper& operator=(const SearchZooKeeper&) = default;
    virtual ~SearchZooKeeper() = default;

    // The next forward chunk (length, start); empty once the fronts met.
    Interval getNextInterval();
    // The next backward chunk (length, start); empty once the fronts met.
    Interval getPrevInterval();
    // Bytes covered so far by both fronts together.
    uint64_t bytesTaken() const;
    bool hasNextIntervalRewinded() const { return forwardWrapped; }
    bool hasPrevIntervalRewinded() const { return backwardWrapped; }

    static constexpr uint64_t CHUNK_OVERLAP = 500;

    // Set when a planner's forward front wraps; cleared by every planner
    // made. Kept for callers that ask whether the current search wrapped.
    static bool nextIntervalAleadyHasRewinded;

protected:
    // The fresh bytes of one chunk, Configuration::getMemoryBytesRelaxed()
    // read again at every call.
    virtual uint64_t getRelaxedSize() const;

private:
    bool isFinished() const;
    uint64_t relaxedChunkSize() const;

    uint64_t fileSize;
    uint64_t minimumSize = 1;
    uint64_t forwardCursor;
    uint64_t backwardCursor;
    bool firstBackwardCall = true;
    bool forwardWrapped = false;
    bool backwardWrapped = false;
};
} // namespace ostrel::utils::algorithm
