#pragma once

#include "core/VirtualPosition.h"

#include <cstdint>

namespace ostrel::utils::windows
{
// The part of the document a main window shows: the positions of the first
// and of the last character on screen.
class FramePositions
{
public:
    FramePositions() = default;
    FramePositions(const datatypes::VirtualPosition& startPosition, const datatypes::VirtualPosition& endPosition)
        : start(startPosition), end(endPosition)
    {
    }
    FramePositions(const FramePositions&) = default;
    FramePositions& operator=(const FramePositions&) = default;

    // start <= position <= end.
    bool isInsideFrame(const datatypes::VirtualPosition& position) const
    {
        return start <= position && position <= end;
    }
    // Moves start n file bytes on, to the first inserted byte there.
    void incrementRealPosition(uint64_t n)
    {
        start.first += n;
        start.second = 0;
    }
    void setStartPosition(const datatypes::VirtualPosition& position) { start = position; }

    datatypes::VirtualPosition start{0, 0};
    datatypes::VirtualPosition end{0, 0};
};
} // namespace ostrel::utils::windows
