#pragma once

#include "actions/ActionMembers.h"
#include "actions/LineScanSupport.h"

// The scheme that 'O' and 'o' share: a new line, indented like the line that
// will follow it, is inserted in front of a line start.
namespace ostrel::action::openline
{
using linescan::VirtualPosition;

// above: the new line goes above the cursor's line, else below it.
OpenedLineResult openLine(const linescan::Document& document, VirtualPosition cursor, bool above);
} // namespace ostrel::action::openline
