#include "document/ChangesStack.h"

#include "core/Exceptions.h"
#include "document/PrintingOrchestratorInterface.h"

#include <iterator>
#include <limits>
#include <utility>

namespace ostrel::printer
{
using utils::exception::OstrelLogicalException;

void ChangesStack::shiftRecords(Stack& stack, std::size_t count, VirtualPosition pos, uint64_t n)
{
    // Only the few records that the insertion touches are copied and
    // shifted aside; they replace the originals once all have succeeded.
    std::vector<std::pair<std::size_t, ChangePOD>> shifted;
    for (std::size_t i = 0; i < count; ++i)
    {
        if (stack[i].isTouchedByInsertionAt(pos))
        {
            shifted.emplace_back(i, stack[i]);
            shifted.back().second.updatePositions(pos, n);
        }
    }
    for (auto& [index, record] : shifted)
    {
        stack[index] = std::move(record);
    }
}

void ChangesStack::addChange(ChangeType type, const Uuid& window, VirtualPosition from, VirtualPosition to,
                             const PositionRanges& deletions)
{
    undo[window].emplace_back(type, from, to, deletions, std::nullopt);
}

void ChangesStack::addChange(ChangeType type, const Uuid& window, VirtualPosition from, VirtualPosition to,
                             const ChangePOD::HighlightEntry& highlight)
{
    undo[window].emplace_back(type, from, to, highlight);
}

void ChangesStack::appendInsert(uint64_t n, const Uuid& window)
{
    Stack& stack = undo[window];
    if (stack.empty())
    {
        throw OstrelLogicalException("Cannot append to the last insertion:", "the undo stack is empty");
    }
    const ChangePOD& top = stack.back();
    if (top.type != ChangeType::INSERT)
    {
        throw OstrelLogicalException("Cannot append to the last insertion:", "the newest record is of type",
                                     static_cast<int32_t>(top.type));
    }
    if (top.deletions.empty())
    {
        throw OstrelLogicalException("Cannot append to the last insertion:", "the newest record has no interval");
    }
    const VirtualPosition end = std::prev(top.deletions.end())->second;
    constexpr uint64_t max = std::numeric_limits<uint64_t>::max();
    if (n > max - end.second || n > max - top.to.second)
    {
        throw OstrelLogicalException("Cannot append to the last insertion:", n, "bytes overflow its positions");
    }

    // The older records shift as for an insertion of n bytes at the record's
    // end; then the record itself grows.
    shiftRecords(stack, stack.size() - 1, end, n);
    ChangePOD& record = stack.back();
    std::prev(record.deletions.end())->second.second += n;
    record.to.second += n;
}

void ChangesStack::validateChanges(VirtualPosition pos, uint64_t n, const Uuid& window)
{
    Stack& stack = undo[window];
    shiftRecords(stack, stack.size(), pos, n);
}

std::optional<utils::datatypes::ChangePOD> ChangesStack::undoChange(const Uuid& window)
{
    Stack& source = undo[window];
    Stack& target = redo[window];
    if (source.empty())
    {
        return std::nullopt;
    }
    target.push_back(source.back());
    source.pop_back();
    return target.back();
}

std::optional<utils::datatypes::ChangePOD> ChangesStack::redoChange(const Uuid& window)
{
    Stack& source = redo[window];
    Stack& target = undo[window];
    if (source.empty())
    {
        return std::nullopt;
    }
    target.push_back(source.back());
    source.pop_back();
    return target.back();
}

bool ChangesStack::isUndoStackEmpty(const Uuid& window)
{
    return undo[window].empty();
}

bool ChangesStack::isRedoStackEmpty(const Uuid& window)
{
    return redo[window].empty();
}

void ChangesStack::clearUndoChanges(const Uuid& window)
{
    undo[window].clear();
}

void ChangesStack::clearRedoChanges(const Uuid& window)
{
    redo[window].clear();
}

void ChangesStack::updatePositionsAfterSave(std::shared_ptr<PrintingOrchestratorInterface> orchestrator,
                                            const Uuid& window)
{
    // Both stacks are converted aside and swapped in together, so a failed
    // conversion leaves them as they were.
    Stack newUndo = undo[window];
    Stack newRedo = redo[window];
    for (Stack* stack : {&newUndo, &newRedo})
    {
        for (ChangePOD& record : *stack)
        {
            record.updatePositionsAfterSave(orchestrator, window);
        }
    }
    undo[window].swap(newUndo);
    redo[window].swap(newRedo);
}

void ChangesStack::updatePositionsAfterFileReload(std::shared_ptr<PrintingOrchestratorInterface>,
                                                  VirtualPosition pos, const Uuid& window)
{
    auto dropped = [pos](const ChangePOD& record) { return !(record.from <= pos && record.to <= pos); };
    std::erase_if(undo[window], dropped);
    std::erase_if(redo[window], dropped);
}
} // namespace ostrel::printer
