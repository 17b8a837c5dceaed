/*
 * Keeps an undo and a redo stack of edit records per window, and moves the positions in the undo
 * records as later insertions shift the bytes around them. New and redone records both go through
 * pushUndo, which also files them in the window's touch index. An insertion asks that index which
 * records it may touch, shifts copies of them and puts the copies back. Index entries are places
 * in the undo vector, so steps that replace, convert or filter a whole undo stack rebuild the
 * index. The redo stack has no index and insertions do not shift it.
 */
#include "document/ChangesStack.h"

#include "core/Exceptions.h"
#include "document/PrintingOrchestratorInterface.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

namespace ostrel::printer
{
using utils::exception::OstrelLogicalException;

namespace
{
// Only file offsets count here, not inner indexes. With from at offset 50, to at 40 and an
// interval from 45 to 70, the span is {40, 70}.
std::pair<uint64_t, uint64_t> spanOf(const utils::datatypes::ChangePOD& record)
{
    uint64_t low = std::min(record.from.first, record.to.first);
    uint64_t high = std::max(record.from.first, record.to.first);
    auto take = [&](const utils::datatypes::VirtualPosition& p) {
        low = std::min(low, p.first);
        high = std::max(high, p.first);
    };
    if (record.highlight)
    {
        take(record.highlight->first.first);
        take(record.highlight->first.second);
    }
    for (const auto& [start, end] : record.deletions)
    {
        take(start);
        take(end);
    }
    return {low, high};
}
} // namespace

void ChangesStack::TouchIndex::push(const ChangePOD& record)
{
    auto span = spanOf(record);
    const std::size_t index = spans.size();
    spans.push_back(span);
    // Offsets 100 to 4196 differ by 4096 and are still filed as narrow; 100 to 4197 go to wide.
    if (span.second - span.first <= NARROW)
    {
        narrow.emplace(span.first, index);
    }
    else
    {
        wide.insert(index);
    }
}

void ChangesStack::TouchIndex::pop()
{
    if (spans.empty())
    {
        return;
    }
    const std::size_t index = spans.size() - 1;
    // A record is filed in just one of the two containers, so when wide has nothing to erase the
    // entry is in narrow. Records there can share a lowest offset, hence the search among equal
    // keys for the one with this index.
    if (!wide.erase(index))
    {
        auto [first, last] = narrow.equal_range(spans.back().first);
        for (auto it = first; it != last; ++it)
        {
            if (it->second == index)
            {
                narrow.erase(it);
                break;
            }
        }
    }
    spans.pop_back();
}

void ChangesStack::TouchIndex::rebuild(const Stack& stack)
{
    spans.clear();
    narrow.clear();
    wide.clear();
    for (const auto& record : stack)
    {
        push(record);
    }
}

std::vector<std::size_t> ChangesStack::TouchIndex::candidates(uint64_t offset, std::size_t count) const
{
    std::vector<std::size_t> found;
    // A narrow span that holds the offset starts at most NARROW below it, so for offset 10000 the
    // scan begins at 5904. Near the start of the file it begins at 0, as the unsigned subtraction
    // would wrap.
    const uint64_t lowest = offset > NARROW ? offset - NARROW : 0;
    for (auto it = narrow.lower_bound(lowest); it != narrow.end() && it->first <= offset; ++it)
    {
        // The scan only bounds where a span starts, so one that ends before the offset still has
        // to be ruled out.
        if (it->second < count && spans[it->second].second >= offset)
        {
            found.push_back(it->second);
        }
    }
    for (std::size_t index : wide)
    {
        if (index < count && spans[index].first <= offset && offset <= spans[index].second)
        {
            found.push_back(index);
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

void ChangesStack::shiftRecords(Stack& stack, const TouchIndex& index, std::size_t count, VirtualPosition pos,
                                uint64_t n)
{
    // Only the few records that the insertion touches are copied and
    // shifted aside; they replace the originals once all have succeeded.
    std::vector<std::pair<std::size_t, ChangePOD>> shifted;
    for (std::size_t i : index.candidates(pos.first, count))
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
    pushUndo(window, ChangePOD(type, from, to, deletions, std::nullopt));
}

void ChangesStack::addChange(ChangeType type, const Uuid& window, VirtualPosition from, VirtualPosition to,
                             const ChangePOD::HighlightEntry& highlight)
{
    pushUndo(window, ChangePOD(type, from, to, highlight));
}

void ChangesStack::pushUndo(const Uuid& window, ChangePOD record)
{
    Stack& stack = undo[window];
    TouchIndex& index = undoIndex[window];
    stack.push_back(std::move(record));
    // The parameter has been moved from by now, so the span is taken from the record on the stack.
    index.push(stack.back());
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
    // Compared by subtraction because the sum itself could wrap: with 3 left below the maximum, n
    // = 4 is refused. This comes before the first shift, so a refusal changes nothing.
    if (n > max - end.second || n > max - top.to.second)
    {
        throw OstrelLogicalException("Cannot append to the last insertion:", n, "bytes overflow its positions");
    }

    // The older records shift as for an insertion of n bytes at the record's
    // end; then the record itself grows.
    shiftRecords(stack, undoIndex[window], stack.size() - 1, end, n);
    // Only inner indexes grow, 100:5 becoming 100:8 for n = 3, so the span filed in the index
    // still holds.
    ChangePOD& record = stack.back();
    std::prev(record.deletions.end())->second.second += n;
    record.to.second += n;
}

void ChangesStack::validateChanges(VirtualPosition pos, uint64_t n, const Uuid& window)
{
    Stack& stack = undo[window];
    shiftRecords(stack, undoIndex[window], stack.size(), pos, n);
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
    // The index pops by its own stored span, so it does not need the record that has just left the
    // stack.
    undoIndex[window].pop();
    return target.back();
}

std::optional<utils::datatypes::ChangePOD> ChangesStack::redoChange(const Uuid& window)
{
    Stack& source = redo[window];
    if (source.empty())
    {
        return std::nullopt;
    }
    // Pushed as a copy before the original is popped, and its span is measured anew for the index.
    pushUndo(window, source.back());
    source.pop_back();
    return undo[window].back();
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
    undoIndex[window].rebuild({});
}

void ChangesStack::clearRedoChanges(const Uuid& window)
{
    redo[window].clear();
}

ChangesStack::Stacks ChangesStack::getStacks(const Uuid& window) const
{
    Stacks stacks;
    // Looked up with find, since operator[] would add an entry and cannot be used in a const
    // method. An unknown window yields two empty stacks.
    if (auto it = undo.find(window); it != undo.end())
    {
        stacks.first = it->second;
    }
    if (auto it = redo.find(window); it != redo.end())
    {
        stacks.second = it->second;
    }
    return stacks;
}

void ChangesStack::setStacks(const Uuid& window, Stacks stacks)
{
    // The index must be built first, because the next line moves the records out of stacks.first.
    undoIndex[window].rebuild(stacks.first);
    undo[window] = std::move(stacks.first);
    redo[window] = std::move(stacks.second);
}

void ChangesStack::updatePositionsAfterSave(std::shared_ptr<PrintingOrchestratorInterface> orchestrator,
                                            const Uuid& window)
{
    if (!orchestrator)
    {
        throw OstrelLogicalException("No document model to convert positions with");
    }
    mapPositions(
        [&orchestrator, &window](VirtualPosition p) {
            // A byte offset needs no inner index: a position that converts to 103 becomes 103:0.
            return VirtualPosition{orchestrator->convertVirtualPositionToByteOffset(p, window), 0};
        },
        window);
}

void ChangesStack::mapPositions(const std::function<VirtualPosition(VirtualPosition)>& map, const Uuid& window)
{
    // Both stacks are converted aside and swapped in together, so a failed
    // conversion leaves them as they were.
    Stack newUndo = undo[window];
    Stack newRedo = redo[window];
    for (Stack* stack : {&newUndo, &newRedo})
    {
        for (ChangePOD& record : *stack)
        {
            record.mapPositions(map);
        }
    }
    // Unlike a shift, the mapping can change file offsets, so the old spans no longer apply.
    TouchIndex newIndex;
    newIndex.rebuild(newUndo);
    undo[window].swap(newUndo);
    redo[window].swap(newRedo);
    undoIndex[window] = std::move(newIndex);
}

void ChangesStack::updatePositionsAfterFileReload(std::shared_ptr<PrintingOrchestratorInterface>,
                                                  VirtualPosition pos, const Uuid& window)
{
    // One end past pos is enough to drop a record: for pos 100:0, a record from 90:0 to 120:0
    // goes.
    auto dropped = [pos](const ChangePOD& record) { return !(record.from <= pos && record.to <= pos); };
    std::erase_if(undo[window], dropped);
    std::erase_if(redo[window], dropped);
    // Records may have gone from the middle of the stack, which renumbers those after them, so
    // popping entries would not be enough.
    undoIndex[window].rebuild(undo[window]);
}
} // namespace ostrel::printer
