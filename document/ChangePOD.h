#pragma once

#include "core/DataTypes.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace ostrel::printer
{
class PrintingOrchestratorInterface;
}

namespace ostrel::utils::datatypes
{
// One undo or redo record of a window: what kind of change it was, the range
// it covered and, depending on the kind, the intervals of positions it
// inserted or newly deleted, or the colouring it added.
struct ChangePOD
{
    // A coloured range with its order number and colours.
    using HighlightEntry =
        std::pair<std::pair<VirtualPosition, VirtualPosition>, std::pair<uint64_t, ColorSet>>;

    ChangeType type;
    VirtualPosition from;
    VirtualPosition to;
    // Insertion: the interval of the inserted positions. Removal: the parts of
    // the removed range that the removal newly deleted.
    PositionRanges deletions;
    // Present in colouring records only.
    std::optional<HighlightEntry> highlight;

    ChangePOD(ChangeType type, VirtualPosition from, VirtualPosition to,
              std::optional<HighlightEntry> highlight);
    ChangePOD(ChangeType type, VirtualPosition from, VirtualPosition to, PositionRanges deletions,
              std::optional<HighlightEntry> highlight);
    ChangePOD(const ChangePOD& other) = default;
    ChangePOD(ChangePOD&& other) = default;
    ChangePOD& operator=(const ChangePOD& other) = default;
    ChangePOD& operator=(ChangePOD&& other) = default;

    // Moves the record's positions as an insertion of n bytes at pos moves
    // them, and cuts the inserted positions out of its intervals.
    void updatePositions(VirtualPosition pos, uint64_t n);

    // Whether an insertion at pos changes anything in the record: some
    // position of it lies on pos's file offset, or one of its intervals
    // spans that offset. A record it does not touch keeps every value.
    bool isTouchedByInsertionAt(VirtualPosition pos) const;

    // Turns every position of the record into (byte offset in the saved
    // file, 0), as the orchestrator converts positions of the window.
    void updatePositionsAfterSave(std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                  const Uuid& window);

    // The same conversion with the position-to-offset mapping given directly.
    void updatePositionsAfterSave(const std::function<uint64_t(VirtualPosition)>& toByteOffset);

    // Moves every position of the record where the mapping takes it (a
    // mapping that keeps the order of positions).
    void mapPositions(const std::function<VirtualPosition(VirtualPosition)>& map);
};
} // namespace ostrel::utils::datatypes
