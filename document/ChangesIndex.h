#pragma once

#include "core/VirtualPosition.h"

#include <cstdint>
#include <map>
#include <vector>

namespace ostrel::printer
{
// Prefix sums over one window's inserted runs and deletion intervals, so
// that distances and byte offsets cost a few binary searches however many
// runs and intervals lie between two positions. Built from the tables as
// they are; it must be rebuilt whenever they change. Immutable once built,
// so any number of threads may read one index.
//
// Relies on the deletion intervals not overlapping (sorted by start, their
// ends are then sorted too).
class ChangesIndex
{
public:
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using PositionRanges = utils::datatypes::PositionRanges;

    ChangesIndex(const std::map<unsigned long, unsigned long>& runs, const PositionRanges& deletions);

    // N(o): bytes inserted before the file byte at offset o.
    uint64_t runAt(uint64_t offset) const;
    // Sum of N(o) over offsets o < offset.
    uint64_t runsBelow(uint64_t offset) const;
    // Sum of N(o) over offsets strictly between a and b (0 when b <= a + 1).
    uint64_t runsBetween(uint64_t a, uint64_t b) const;
    // Bytes of the merged document from `from` up to `to` (excluded),
    // deletions not subtracted; 0 when from >= to.
    uint64_t diffBytes(VirtualPosition from, VirtualPosition to) const;
    // Deleted bytes of the intervals [s, e) with from <= s and e <= to.
    uint64_t deletedWithin(VirtualPosition from, VirtualPosition to) const;
    // Deleted bytes of the intervals whose end is at or before the position.
    uint64_t deletedEndingAtOrBefore(VirtualPosition position) const;

private:
    std::vector<uint64_t> runOffsets;     // ascending
    std::vector<uint64_t> runCounts;      // N of each offset
    std::vector<uint64_t> runPrefix;      // runPrefix[i]: sum of runCounts[0..i)
    std::vector<VirtualPosition> delStarts; // ascending
    std::vector<VirtualPosition> delEnds;   // ascending (intervals do not overlap)
    std::vector<uint64_t> delPrefix;      // delPrefix[i]: bytes of intervals [0..i)
};
} // namespace ostrel::printer
