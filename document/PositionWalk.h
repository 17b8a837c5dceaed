#pragma once

#include "core/VirtualPosition.h"
#include "document/ChangesTables.h"

#include <cstdint>
#include <map>

namespace ostrel::printer
{
// Steps through a window's document positions byte by byte over its tables
// (ChangesTables): forward jumping over deletions, so that a step never ends
// on a deleted byte, and backward leaving a deletion that ends where it
// stands for its start, exactly as the orchestrator's own byte steps do. The
// walk keeps its place in both tables, so that a run of steps in one
// direction costs a constant time a byte however many runs and deletions
// the window has; changing direction looks the place up again once.
class PositionWalk
{
public:
    using VirtualPosition = utils::datatypes::VirtualPosition;

    PositionWalk(const ChangesTables& tables, const VirtualPosition& start);

    const VirtualPosition& position() const { return current; }
    // Starts again from the position (looked up in the tables once).
    void moveTo(const VirtualPosition& position);
    // n bytes on; a deleted position on the way, and at the end, is left
    // for the end of its deletion.
    const VirtualPosition& forward(uint64_t n);
    // n bytes back; a deletion that ends where a step starts is passed to
    // its start first, unless another deletion starts there. Nothing lies
    // before the file's first byte.
    const VirtualPosition& backward(uint64_t n);
    // Whether the position lies inside one of the deletions.
    bool isDeleted();

private:
    // Bytes inserted before the file byte at the offset.
    uint64_t insertedAt(uint64_t offset);
    void seekForward();
    void seekBackward();
    using Runs = std::map<unsigned long, unsigned long>;
    using Deletions = utils::datatypes::PositionRanges;

    const Runs* runs;
    const Deletions* deletions;
    VirtualPosition current;
    enum class Direction
    {
        NONE,
        FORWARD,
        BACKWARD
    } direction = Direction::NONE;
    // Forward: the first run at or after the offset, and the first deletion
    // that ends after the position. Backward: the first run after the
    // offset, and the first deletion that starts at or after the position.
    Runs::const_iterator run;
    Deletions::const_iterator deletion;
};
} // namespace ostrel::printer
