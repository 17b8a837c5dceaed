#pragma once

#include <cstdint>
#include <span>
#include <utility>

// Character tables generated from the Unicode Character Database by
// scripts/gen-unicode-tables (output committed in core/UnicodeTables.cpp).
// They are constant data, ready before any code runs.
namespace ostrel::utils::helpers::unicode
{
// General_Category Nonspacing_Mark of Unicode 13.0, each mark as its UTF-8
// bytes packed first byte lowest (U+0300 is 0x80CC).
extern const std::span<const uint32_t> NON_SPACING_MARKS;

// Right-to-left code points: single points and inclusive ranges; no point
// lies inside a range and no two ranges overlap.
extern const std::span<const int> RIGHT_TO_LEFT_POINTS;
extern const std::span<const std::pair<int, int>> RIGHT_TO_LEFT_RANGES;
} // namespace ostrel::utils::helpers::unicode
