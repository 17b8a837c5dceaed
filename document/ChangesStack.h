#pragma once

#include "core/DataTypes.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"
#include "document/ChangePOD.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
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
    // Keeps in both stacks of the window only the records whose from and to
    // are both at or before pos. The orchestrator is not used.
    void updatePositionsAfterFileReload(std::shared_ptr<PrintingOrchestratorInterface> orchestrator,
                                        VirtualPosition pos, const Uuid& window);

private:
    // A stack whose top is the back; a vector so that the records can be
    // shifted where they lie.
    using Stack = std::vector<ChangePOD>;

    // Shifts records [0, count) of the stack for an insertion of n bytes at
    // pos; either every record is shifted or none is.
    static void shiftRecords(Stack& stack, std::size_t count, VirtualPosition pos, uint64_t n);

    std::map<Uuid, Stack> undo;
    std::map<Uuid, Stack> redo;
};
} // namespace ostrel::printer
