#include "document/ChangesIndex.h"

#include <algorithm>

namespace ostrel::printer
{
namespace
{
constexpr uint64_t MAX = std::numeric_limits<uint64_t>::max();
}

ChangesIndex::ChangesIndex(const std::map<unsigned long, unsigned long>& runTable, const PositionRanges& deletions)
{
    for (const auto& [offset, count] : runTable)
    {
        runs.set(offset, count);
    }
    for (const auto& [start, end] : deletions)
    {
        addDeletion(start, end);
    }
}

uint64_t ChangesIndex::runAt(uint64_t offset) const
{
    return runs.get(offset);
}

uint64_t ChangesIndex::runsBelow(uint64_t offset) const
{
    return runs.sumBelow(offset);
}

uint64_t ChangesIndex::runsBetween(uint64_t a, uint64_t b) const
{
    if (b <= a + 1 || a == MAX)
    {
        return 0;
    }
    return runs.sumBelow(b) - runs.sumAtOrBelow(a);
}

uint64_t ChangesIndex::diffBytes(VirtualPosition from, VirtualPosition to) const
{
    if (from >= to)
    {
        return 0;
    }
    if (from.first == to.first)
    {
        return to.second - from.second;
    }
    // Wrapping arithmetic: the terms may be out of order, the sum is exact.
    return (to.first - from.first) + to.second - from.second + runAt(from.first) +
           runsBetween(from.first, to.first);
}

uint64_t ChangesIndex::deletedWithin(VirtualPosition from, VirtualPosition to) const
{
    // The intervals ending at or before `to` are a prefix of the order, those
    // starting before `from` another one; what lies between the two prefixes
    // is wanted. When the second prefix is the longer one, nothing is.
    const uint64_t endingBy = deletedEndingAtOrBefore(to);
    const uint64_t startingBefore = byStart.sumBelow(from);
    return endingBy > startingBefore ? endingBy - startingBefore : 0;
}

uint64_t ChangesIndex::deletedEndingAtOrBefore(VirtualPosition position) const
{
    return byEnd.sumAtOrBelow(EndKey{position, VirtualPosition{MAX, MAX}});
}

void ChangesIndex::addToRun(uint64_t offset, uint64_t n)
{
    runs.set(offset, runs.get(offset) + n);
}

void ChangesIndex::addDeletion(VirtualPosition start, VirtualPosition end)
{
    const uint64_t bytes = diffBytes(start, end);
    byStart.set(start, bytes);
    byEnd.set(EndKey{end, start}, bytes);
}

void ChangesIndex::eraseDeletion(VirtualPosition start, VirtualPosition end)
{
    byStart.erase(start);
    byEnd.erase(EndKey{end, start});
}
} // namespace ostrel::printer
