#pragma once

#include "core/VirtualPosition.h"

#include <cstdint>

namespace ostrel::utils::datatypes
{
// A copy of one window's deletion state, kept with cut text.
struct DeletionsSnapshot
{
    uint64_t total = 0;
    PositionRanges deletions;        // start -> end
    PositionRanges reverseDeletions; // end -> start

    DeletionsSnapshot() = default;
    DeletionsSnapshot(uint64_t total, PositionRanges deletions, PositionRanges reverseDeletions);
    DeletionsSnapshot(const DeletionsSnapshot& other) = default;
    DeletionsSnapshot& operator=(const DeletionsSnapshot& other) = default;

    // Adjusts the intervals after n bytes were inserted at `at`.
    void shift(VirtualPosition at, uint64_t n);
};
} // namespace ostrel::utils::datatypes
