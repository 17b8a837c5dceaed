#pragma once

#include "core/DataTypes.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"
#include "document/ChangePOD.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace ostrel::printer
{
class PrintingOrchestratorInterface;

// The undo and redo stacks of every window. A window's stacks come into
// being, empty, the first time an operation names the window. Used on the
// key loop's thread only.
class ChangesStack
{
public:
    using ChangePOD = utils::datatypes::ChangePOD;
    using ChangeType = utils::datatypes::ChangeType;
    using PositionRanges = utils::datatypes::PositionRanges;
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;

    // Pushes {type, from, to, a copy of deletions, no highlight} on the
    // window's undo stack.
    void addChange(ChangeType type, const Uuid& window, VirtualPosition from, VirtualPosition to,
                   const PositionRanges& deletions);
    // Pushes {type, from, to, no intervals, highlight} on the window's undo stack.
    void addChange(ChangeType type, const Uuid& window, VirtualPosition from, VirtualPosition to,
                   const ChangePOD::HighlightEntry& highlight);

    // Lengthens the newest insertion record by n bytes, shifting the older
    // records as for an insertion at its end. The top of the undo stack must
    // be an insertion record with at least one interval; otherwise
    // OstrelLogicalException is thrown and nothing changes.
    void appendInsert(uint64_t n, const Uuid& window);

    // Shifts every record of the window's undo stack for an insertion of n
    // bytes at pos; the redo stack is not touched.
    void validateChanges(VirtualPosition pos, uint64_t n, const Uuid& window);

    // Moves the top record to the other stack and returns it; nothing when
    // the stack popped from is empty.
    std::optional<ChangePOD> undoChange(const Uuid& window);
    std::optional<ChangePOD> redoChange(const Uuid& window);

    bool isUndoStackEmpty(const Uuid& window);
    bool isRedoStackEmpty(const Uuid& window);
    void clearUndoChanges(const Uuid& window);
    void clearRedoChanges(const Uuid& window);

    // Turns every position of both stacks of the window into a byte offset
    // of the saved file.
    void updatePositionsAfterSave(std::shared_ptr<PrintingOrchestratorInterface> orchestrator,
                                  const Uuid& window);
    // Moves every position of both stacks of the window where the mapping
    // takes it (a mapping that keeps the order of positions).
    void mapPositions(const std::function<VirtualPosition(VirtualPosition)>& map, const Uuid& window);
    // The window's undo and redo stacks as they are, and putting such a
    // copy back in their place.
    using Stacks = std::pair<std::vector<ChangePOD>, std::vector<ChangePOD>>;
    Stacks getStacks(const Uuid& window) const;
    void setStacks(const Uuid& window, Stacks stacks);
    // Keeps in both stacks of the window only the records whose from and to
    // are both at or before pos. The orchestrator is not used.
    void updatePositionsAfterFileReload(std::shared_ptr<PrintingOrchestratorInterface> orchestrator,
                                        VirtualPosition pos, const Uuid& window);

private:
    // A stack whose top is the back; a vector so that the records can be
    // shifted where they lie.
    using Stack = std::vector<ChangePOD>;

    // Finds the records of an undo stack that an insertion may touch without
    // looking at all of them. A record only ever has positions on the file
    // offsets from its lowest to its highest one when it was pushed:
    // shifting changes inner indexes, and cutting an interval cuts it on an
    // offset it already spans. So each record is filed under that span of
    // offsets; the candidates for an insertion at offset o are the records
    // whose span holds o, and the record itself then decides.
    class TouchIndex
    {
    public:
        void push(const ChangePOD& record);
        void pop();
        void rebuild(const Stack& stack);
        // Ascending indexes below count of the records whose span holds the
        // offset.
        std::vector<std::size_t> candidates(uint64_t offset, std::size_t count) const;

    private:
        // Spans up to this many offsets wide are found by their lowest
        // offset in a range of the ordered map; the few wider ones are
        // checked one by one.
        static constexpr uint64_t NARROW = 4096;

        std::vector<std::pair<uint64_t, uint64_t>> spans; // per record: lowest, highest offset
        std::multimap<uint64_t, std::size_t> narrow;       // lowest offset -> record
        std::set<std::size_t> wide;
    };

    // Shifts records [0, count) of the stack for an insertion of n bytes at
    // pos; either every record is shifted or none is.
    static void shiftRecords(Stack& stack, const TouchIndex& index, std::size_t count, VirtualPosition pos,
                             uint64_t n);
    void pushUndo(const Uuid& window, ChangePOD record);

    std::map<Uuid, Stack> undo;
    std::map<Uuid, Stack> redo;
    // Kept in step with each window's undo stack.
    std::map<Uuid, TouchIndex> undoIndex;
};
} // namespace ostrel::printer
