/*
 * Moves a stored set of deletion intervals past an insertion and rebuilds the end-to-start map
 * from the result.
 */
#include "core/DeletionsSnapshot.h"

#include "core/Lambda.h"

#include <utility>

namespace ostrel::utils::datatypes
{
DeletionsSnapshot::DeletionsSnapshot(uint64_t total, PositionRanges deletions, PositionRanges reverseDeletions)
    : total(total), deletions(std::move(deletions)), reverseDeletions(std::move(reverseDeletions))
{
}

void DeletionsSnapshot::shift(VirtualPosition at, uint64_t n)
{
    deletions = helpers::Lambda::shiftIntervals(deletions, at, n, std::nullopt);
    // Both keys and values may have moved, so old ends would linger without the clearing.
    reverseDeletions.clear();
    for (const auto& [start, end] : deletions)
    {
        reverseDeletions[end] = start;
    }
}
} // namespace ostrel::utils::datatypes
