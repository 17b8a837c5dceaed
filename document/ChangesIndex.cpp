#include "document/ChangesIndex.h"

#include <algorithm>

namespace ostrel::printer
{
ChangesIndex::ChangesIndex(const std::map<unsigned long, unsigned long>& runs, const PositionRanges& deletions)
{
    runOffsets.reserve(runs.size());
    runCounts.reserve(runs.size());
    runPrefix.reserve(runs.size() + 1);
    runPrefix.push_back(0);
    for (const auto& [offset, count] : runs)
    {
        runOffsets.push_back(offset);
        runCounts.push_back(count);
        runPrefix.push_back(runPrefix.back() + count);
    }
    delStarts.reserve(deletions.size());
    delEnds.reserve(deletions.size());
    delPrefix.reserve(deletions.size() + 1);
    delPrefix.push_back(0);
    for (const auto& [start, end] : deletions)
    {
        delStarts.push_back(start);
        delEnds.push_back(end);
        delPrefix.push_back(delPrefix.back() + diffBytes(start, end));
    }
}

uint64_t ChangesIndex::runAt(uint64_t offset) const
{
    auto it = std::lower_bound(runOffsets.begin(), runOffsets.end(), offset);
    if (it == runOffsets.end() || *it != offset)
    {
        return 0;
    }
    return runCounts[static_cast<std::size_t>(it - runOffsets.begin())];
}

uint64_t ChangesIndex::runsBelow(uint64_t offset) const
{
    auto i = std::lower_bound(runOffsets.begin(), runOffsets.end(), offset) - runOffsets.begin();
    return runPrefix[static_cast<std::size_t>(i)];
}

uint64_t ChangesIndex::runsBetween(uint64_t a, uint64_t b) const
{
    if (b <= a)
    {
        return 0;
    }
    auto first = std::upper_bound(runOffsets.begin(), runOffsets.end(), a) - runOffsets.begin();
    auto last = std::lower_bound(runOffsets.begin(), runOffsets.end(), b) - runOffsets.begin();
    if (last <= first)
    {
        return 0;
    }
    return runPrefix[static_cast<std::size_t>(last)] - runPrefix[static_cast<std::size_t>(first)];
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
    auto first = std::lower_bound(delStarts.begin(), delStarts.end(), from) - delStarts.begin();
    auto last = std::upper_bound(delEnds.begin(), delEnds.end(), to) - delEnds.begin();
    if (last <= first)
    {
        return 0;
    }
    return delPrefix[static_cast<std::size_t>(last)] - delPrefix[static_cast<std::size_t>(first)];
}

uint64_t ChangesIndex::deletedEndingAtOrBefore(VirtualPosition position) const
{
    auto last = std::upper_bound(delEnds.begin(), delEnds.end(), position) - delEnds.begin();
    return delPrefix[static_cast<std::size_t>(last)];
}
} // namespace ostrel::printer
