#pragma once

#include "core/DataTypes.h"

#include <cstddef>
#include <cstdint>
#include <utility>

namespace ostrel::utils::datatypes
{
// first XOR second.
struct PairHash
{
    std::size_t operator()(const std::pair<uint64_t, uint64_t>& value) const
    {
        return static_cast<std::size_t>(value.first ^ value.second);
    }
};

// 123, XORed with every colour of the set in ascending order.
struct ColorHash
{
    std::size_t operator()(const ColorSet& colors) const
    {
        std::size_t hash = 123;
        for (COLOR color : colors)
        {
            hash ^= static_cast<std::size_t>(color);
        }
        return hash;
    }
};
} // namespace ostrel::utils::datatypes
