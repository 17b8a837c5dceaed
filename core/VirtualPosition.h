#pragma once

#include <cstdint>
#include <map>
#include <utility>

namespace ostrel::utils::datatypes
{
// A byte of a window's merged document: (file offset, index among the bytes
// inserted before the file byte at that offset). Ordered lexicographically,
// which is the document order.
using VirtualPosition = std::pair<uint64_t, uint64_t>;

// Half-open ranges of positions, start -> end.
using PositionRanges = std::map<VirtualPosition, VirtualPosition>;
} // namespace ostrel::utils::datatypes
