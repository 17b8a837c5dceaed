#pragma once

#include "core/VirtualPosition.h"

#include <cstdint>
#include <map>

namespace ostrel::printer
{
// A window's inserted runs (file offset -> bytes inserted before the file
// byte there) and deletion intervals (start -> end) as they stand, without
// a copy: null for a table the window does not have. Valid until the
// window's tables change; stamp changes whenever they do.
struct ChangesTables
{
    // What the tables looked like: two views with equal stamps saw the
    // same tables.
    struct Stamp
    {
        uint64_t version = 0;
        uint64_t runs = 0;
        uint64_t deletions = 0;
        uint64_t inserted = 0;
        uint64_t deleted = 0;
        int64_t modified = 0;
        bool operator==(const Stamp&) const = default;
    };

    const std::map<unsigned long, unsigned long>* runs = nullptr;
    const utils::datatypes::PositionRanges* deletions = nullptr;
    Stamp stamp;
};
} // namespace ostrel::printer
