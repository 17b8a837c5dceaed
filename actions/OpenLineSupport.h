#pragma once

#include "actions/LineScanSupport.h"

#include <cstdint>

// The scheme that 'O' and 'o' share: a new line, indented like the line that
// will follow it, is inserted in front of a line start.
namespace ostrel::action::openline
{
using linescan::VirtualPosition;

struct Opened
{
    // Where the text went in.
    VirtualPosition at;
    // Bytes inserted.
    uint64_t length;
    // The inserted newline, or for 'o' on an empty line the old one.
    VirtualPosition cursor;
};

// above: the new line goes above the cursor's line, else below it.
Opened openLine(const linescan::Document& document, VirtualPosition cursor, bool above);
} // namespace ostrel::action::openline
