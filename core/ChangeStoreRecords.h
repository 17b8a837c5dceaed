#pragma once

#include "core/DataTypes.h"
#include "core/VirtualPosition.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel::utils::datatypes
{
// The text that begins every file of the change store: the records written
// by a stash and the run files in the text layout.
inline const std::string CHANGE_STORE_MARKER = "0xB0D5\n";

// Order number and colours of one coloured range or highlighted string.
using OrderedColors = std::pair<uint64_t, ColorSet>;
// Coloured ranges of a window: (start, end) -> order and colours; equal
// ranges are all kept, in the order in which they were added.
using ColoredRanges = std::multimap<std::pair<VirtualPosition, VirtualPosition>, OrderedColors>;
// Highlighted strings of a window, as character units.
using HighlightedStrings = std::unordered_multimap<std::u32string, OrderedColors>;

// What a change record holds: one run of inserted bytes.
struct DeserializedChangeArchive
{
    std::string marker;
    uint64_t fileOffset = 0;
    std::vector<char> bytes;
};

// What a deletions record holds: the deleted intervals, start -> end.
struct DeserializedDeletionArchive
{
    std::string marker;
    PositionRanges intervals;
};

// What a colours record holds.
struct DeserializedColorsArchive
{
    std::string marker;
    uint64_t nextOrder = 0;
    ColoredRanges coloredRanges;
    HighlightedStrings highlightedStrings;
};
} // namespace ostrel::utils::datatypes
