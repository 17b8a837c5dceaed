#include "search/ChunkHits.h"

#include <algorithm>
#include <iterator>

namespace ostrel::utils::algorithm
{
ChunkHits::ChunkHits(Keep keep, std::size_t most, uint64_t begin, uint64_t end)
    : keep(keep), most(most), begin(begin), end(end), open(most > 0 && begin < end)
{
}

bool ChunkHits::add(uint64_t offset, uint64_t length)
{
    if (!open)
    {
        return false;
    }
    if (offset >= end)
    {
        open = false;
        return false;
    }
    // The first hit at a position stays (an empty hit, then a longer one
    // at the same place).
    if (offset < begin || (any && offset == lastOffset))
    {
        return true;
    }
    any = true;
    lastOffset = offset;
    if (hits.size() < most)
    {
        hits.emplace_back(offset, length);
        if (keep == Keep::First && hits.size() == most)
        {
            open = false;
        }
        return open;
    }
    // Keep::Last, full: the new hit takes the oldest one's place.
    hits[oldest] = Hit{offset, length};
    oldest = oldest + 1 == hits.size() ? 0 : oldest + 1;
    return true;
}

std::vector<ChunkHits::Hit> ChunkHits::take()
{
    std::rotate(hits.begin(), std::next(hits.begin(), static_cast<std::ptrdiff_t>(oldest)), hits.end());
    oldest = 0;
    return std::move(hits);
}
} // namespace ostrel::utils::algorithm
