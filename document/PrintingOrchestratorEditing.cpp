// Inserting and removing: the only operations that change a window's
// document. An insertion stores its bytes in a printing storage and moves
// every position-keyed table of the window; a removal only adds a deletion
// interval.
//
// The deletion tables are kept up to date in place: an edit touches the few
// intervals around its position (found with ordered lookups) and adjusts the
// reverse map and the deleted total by what it changed, instead of
// rebuilding them from every interval of the window. The result is the same
// as a rebuild; applyDeletions, which replaces the intervals as a whole,
// rebuilds.

#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/ChangesStack.h"
#include "document/PrintingOrchestrator.h"
#include "document/PrintingStorageInterface.h"

#include <algorithm>
#include <limits>

namespace ostrel::printer
{
using utils::datatypes::ChangeType;
using utils::datatypes::OSTREL_MODE;
using utils::exception::OstrelInvalidArgumentException;
using utils::exception::OstrelLogicalException;
using utils::helpers::Lambda;

using VP = PrintingOrchestrator::VirtualPosition;

namespace
{
constexpr uint64_t MAX_COUNT = std::numeric_limits<uint64_t>::max();

// Bytes of the merged document in [from, to), deletions not counted: they
// depend on the runs alone, so the index serves the whole edit while its
// deletion part changes.
class RunDistances
{
public:
    explicit RunDistances(std::shared_ptr<const ChangesIndex> index) : index(std::move(index)) {}
    uint64_t operator()(VP from, VP to) const
    {
        if (!(from < to))
        {
            return 0;
        }
        if (index)
        {
            return index->diffBytes(from, to);
        }
        return from.first == to.first ? to.second - from.second : (to.first - from.first) + to.second - from.second;
    }

private:
    std::shared_ptr<const ChangesIndex> index;
};

using Ranges = PrintingOrchestrator::PositionRanges;

void eraseReverse(Ranges& reverse, VP start, VP end)
{
    if (auto r = reverse.find(end); r != reverse.end() && r->second == start)
    {
        reverse.erase(r);
    }
}

// Adds [from, to) to the intervals; every interval that overlaps or touches
// it joins it, as the union of the two maps merges them. The index follows.
void addDeletionInterval(Ranges& deletions, Ranges& reverse, uint64_t& total, const RunDistances& diff,
                         ChangesIndex& index, VP from, VP to)
{
    if (!(from < to))
    {
        // An empty range deletes nothing; kept, it would read as a deletion
        // ending at `to`.
        return;
    }
    VP start = from;
    VP end = to;
    auto it = deletions.lower_bound(from);
    if (it != deletions.begin())
    {
        auto previous = std::prev(it);
        if (!(previous->second < from))
        {
            it = previous;
        }
    }
    while (it != deletions.end() && !(end < it->first))
    {
        start = std::min(start, it->first);
        end = std::max(end, it->second);
        total -= std::min(total, diff(it->first, it->second));
        eraseReverse(reverse, it->first, it->second);
        index.eraseDeletion(it->first, it->second);
        it = deletions.erase(it);
    }
    deletions.emplace(start, end);
    reverse[end] = start;
    index.addDeletion(start, end);
    total += diff(start, end);
}

// Moves the intervals for n bytes inserted at pos, as shifting every
// interval does, touching only those on pos's offset and the one that holds
// pos. The index, whose runs already count the n bytes, follows: the
// interval that holds pos grows by n bytes, the moved ones keep their byte
// counts, and no other interval's count depends on the run at pos's offset.
void shiftDeletionsForInsertion(Ranges& deletions, Ranges& reverse, uint64_t& total, ChangesIndex& index, VP pos,
                                uint64_t n)
{
    // The interval that starts before pos and ends after it holds the new
    // bytes: its end moves (when on pos's offset) and it grows by n bytes.
    auto it = deletions.lower_bound(pos);
    if (it != deletions.begin())
    {
        auto previous = std::prev(it);
        if (pos < previous->second)
        {
            auto shifted = Lambda::shiftInterval(*previous, pos, n);
            index.eraseDeletion(previous->first, previous->second);
            if (shifted.second != previous->second)
            {
                eraseReverse(reverse, previous->first, previous->second);
                reverse[shifted.second] = shifted.first;
                previous->second = shifted.second;
            }
            index.addDeletion(previous->first, previous->second);
            total += n;
        }
    }
    // Intervals starting at pos or later on the same offset move by n as a
    // whole; their order does not change.
    std::vector<std::pair<VP, VP>> moved;
    while (it != deletions.end() && it->first.first == pos.first)
    {
        moved.push_back(Lambda::shiftInterval(*it, pos, n));
        eraseReverse(reverse, it->first, it->second);
        index.eraseDeletion(it->first, it->second);
        it = deletions.erase(it);
    }
    for (const auto& [start, end] : moved)
    {
        deletions.emplace(start, end);
        reverse[end] = start;
        index.addDeletion(start, end);
    }
}
template <typename Table>
void setStamp(std::mutex& mutex, Table& table, const PrintingOrchestrator::Uuid& window,
              std::chrono::nanoseconds value)
{
    std::lock_guard lock(mutex);
    table[window] = value;
}
} // namespace

void PrintingOrchestrator::addChanges(const Uuid& window, StoragePtr storage, VirtualPosition position,
                                      const std::vector<char>& bytes, uint64_t n, bool append,
                                      std::optional<VirtualPosition> undoFrom, std::optional<VirtualPosition> undoTo)
{
    // Taken before the time stamp changes, so the index the caller's last
    // queries used is kept in step rather than built again.
    auto index = getIndexForEdit(window);
    const auto stableLast = getStableLastValidPosition(window, *storage);
    setStamp(memoMutex, lastStorageModificationTimestamp, window, now());
    // Preconditions first: once the bytes are stored the tables must follow.
    if (n > bytes.size())
    {
        throw OstrelInvalidArgumentException("Cannot insert", n, "bytes out of", bytes.size());
    }
    if (n == 0)
    {
        // Nothing to insert: an empty run would count as a change.
        markChangesTablesEdited(window, index);
        return;
    }
    if (n > MAX_COUNT - getTotalBytesOfNewChanges(window) || n > MAX_COUNT - position.second)
    {
        throw OstrelInvalidArgumentException("Cannot insert", n, "bytes: the counts would overflow");
    }
    if (append && (!changesStack || changesStack->isUndoStackEmpty(window)))
    {
        throw OstrelLogicalException("Cannot append to the last insertion:", "the undo stack is empty");
    }

    storeRunBytes(window, position, bytes, n);

    totalBytesOfNewChanges[window] += n;
    changesBytesAtPos[window][position.first] += n;
    index->addToRun(position.first, n);
    if (auto found = deletionsPositions.find(window); found != deletionsPositions.end())
    {
        shiftDeletionsForInsertion(found->second, reverseDeletionsPositions[window], totalBytesOfDeletions[window],
                                   *index, position, n);
    }
    markChangesTablesEdited(window, index);
    // Bytes put in before the offset of the last character leave its
    // position as it was: no need to find it again at the next read.
    if (stableLast && position.first < stableLast->first)
    {
        keepLastValidPosition(window, *storage, *stableLast);
    }

    // Coloured ranges move only when the window has any.
    if (highlightedTextChunks.contains(window))
    {
        updateHighlightedTextChunks(position, n, window);
    }
    updateTextCopyPositionsToSkip(position, n, window);

    if (changesStack)
    {
        if (append)
        {
            changesStack->appendInsert(n, window);
        }
        else
        {
            bool firstChange = changesStack->isUndoStackEmpty(window);
            changesStack->validateChanges(position, n, window);
            VirtualPosition end{position.first, position.second + n};
            VirtualPosition from = undoFrom ? *undoFrom
                                   : firstChange ? getPreviousVirtualPosition(window, storage, position)
                                                 : position;
            changesStack->addChange(ChangeType::INSERT, window, from, undoTo ? *undoTo : end,
                                    PositionRanges{{position, end}});
        }
        changesStack->clearRedoChanges(window);
    }
}

void PrintingOrchestrator::updateTextCopyPositionsToSkip(VirtualPosition position, uint64_t n, const Uuid& window)
{
    bool inside = false;
    auto insideOf = [&](const Range& range) { return range.first <= position && position < range.second; };
    if (isLineCopied(window))
    {
        copiedLine->second = Lambda::shiftInterval(copiedLine->second, position, n);
        inside = insideOf(copiedLine->second);
    }
    else if (isTextCopied(window))
    {
        textToCopy->second = Lambda::shiftInterval(textToCopy->second, position, n);
        inside = insideOf(textToCopy->second);
    }
    else if (isTextCut(window))
    {
        textToCut->second = Lambda::shiftInterval(textToCut->second, position, n);
    }
    else
    {
        return;
    }
    if (textToCopyPositionsToSkip)
    {
        PositionRanges shifted;
        for (const auto& interval : textToCopyPositionsToSkip->second)
        {
            shifted.insert(Lambda::shiftInterval(interval, position, n));
        }
        if (inside)
        {
            shifted = Lambda::mergeIntervals(shifted, PositionRanges{{position, {position.first, position.second + n}}});
        }
        textToCopyPositionsToSkip->second = std::move(shifted);
    }
    if (textToCutSnapshot)
    {
        textToCutSnapshot->second.shift(position, n);
    }
}

VP PrintingOrchestrator::removeCharacters(const Uuid& window, StoragePtr storage, VirtualPosition from,
                                          VirtualPosition to, bool recordUndo, std::optional<VirtualPosition> undoFrom,
                                          std::optional<VirtualPosition> undoTo)
{
    // Taken before the time stamp changes, so the index the caller's last
    // queries used is kept in step rather than built again.
    auto index = getIndexForEdit(window);
    RunDistances diff(index);
    const auto stableLast = getStableLastValidPosition(window, *storage);
    setStamp(memoMutex, lastStorageModificationTimestamp, window, now());
    if (from == to)
    {
        markChangesTablesEdited(window, index);
        return from;
    }
    if (to < from)
    {
        throw OstrelInvalidArgumentException("Cannot remove a backwards range");
    }
    if (recordUndo && changesStack)
    {
        changesStack->clearRedoChanges(window);
        PositionRanges inside;
        if (auto found = deletionsPositions.find(window); found != deletionsPositions.end())
        {
            for (auto it = found->second.lower_bound(from); it != found->second.end() && it->first < to; ++it)
            {
                if (it->second <= to)
                {
                    inside.insert(*it);
                }
            }
        }
        changesStack->addChange(ChangeType::REMOVE, window, undoFrom ? *undoFrom : from, undoTo ? *undoTo : to,
                                Lambda::disjoinDeletions(inside, from, to));
    }
    if (auto containing = findContainingDeletion(window, to))
    {
        to = containing->second;
    }
    addDeletionInterval(deletionsPositions[window], reverseDeletionsPositions[window], totalBytesOfDeletions[window],
                        diff, *index, from, to);
    markChangesTablesEdited(window, index);
    // A removal that ends at or before the last character leaves it where
    // it was (positions are never renumbered by a removal).
    if (stableLast && to <= *stableLast)
    {
        keepLastValidPosition(window, *storage, *stableLast);
    }

    auto last = getLastValidPosition(window, storage);
    if (last < to && currentOstrelMode != OSTREL_MODE::WRITE)
    {
        return last;
    }
    return to;
}

void PrintingOrchestrator::removeCharacters(const Uuid& window, StoragePtr, PositionRanges intervals,
                                            bool recordUndo)
{
    if (intervals.empty())
    {
        return;
    }
    auto index = getIndexForEdit(window);
    RunDistances diff(index);
    setStamp(memoMutex, lastStorageModificationTimestamp, window, now());
    if (recordUndo && changesStack)
    {
        changesStack->clearRedoChanges(window);
        PositionRanges inside;
        if (auto found = deletionsPositions.find(window); found != deletionsPositions.end())
        {
            for (const auto& [start, end] : intervals)
            {
                for (auto it = found->second.lower_bound(start); it != found->second.end() && it->first < end;
                     ++it)
                {
                    if (it->second <= end)
                    {
                        inside.insert(*it);
                    }
                }
            }
        }
        PositionRanges gaps;
        for (const auto& [start, end] : intervals)
        {
            for (const auto& gap : Lambda::disjoinDeletions(inside, start, end))
            {
                gaps.insert(gap);
            }
        }
        changesStack->addChange(ChangeType::REMOVE, window, intervals.begin()->first,
                                std::prev(intervals.end())->second, gaps);
    }
    auto& deletions = deletionsPositions[window];
    auto& reverse = reverseDeletionsPositions[window];
    auto& total = totalBytesOfDeletions[window];
    for (const auto& [start, end] : intervals)
    {
        addDeletionInterval(deletions, reverse, total, diff, *index, start, end);
    }
    markChangesTablesEdited(window, index);
}

void PrintingOrchestrator::undelete(VirtualPosition from, VirtualPosition to, const Uuid& window)
{
    setStamp(memoMutex, lastStorageModificationTimestamp, window, now());
    auto found = deletionsPositions.find(window);
    PositionRanges deletions = found == deletionsPositions.end() ? PositionRanges{} : found->second;
    applyDeletions(Lambda::disjoin(deletions, from, to), window);
}

void PrintingOrchestrator::applyDeletions(PositionRanges deletions, const Uuid& window)
{
    {
        // The undo or redo is a change like any edit: stamped now, so that
        // the search sees the text it changed; and always after the last
        // check, so that the remembered last position is found again.
        std::lock_guard lock(memoMutex);
        auto check = lastStoragePositionCheck.find(window);
        auto base = check == lastStoragePositionCheck.end() ? std::chrono::nanoseconds(0) : check->second;
        lastStorageModificationTimestamp[window] = std::max(now(), base + std::chrono::nanoseconds(1));
    }
    if (deletions.empty())
    {
        deletionsPositions.erase(window);
        reverseDeletionsPositions.erase(window);
        totalBytesOfDeletions.erase(window);
        markChangesTablesModified(window);
        return;
    }
    // The distances depend on the runs alone; the index is taken before the
    // deletion tables change.
    RunDistances diff(getIndex(window));
    auto& reverse = reverseDeletionsPositions[window];
    reverse.clear();
    uint64_t total = 0;
    for (const auto& [start, end] : deletions)
    {
        reverse[end] = start;
        total += diff(start, end);
    }
    totalBytesOfDeletions[window] = total;
    deletionsPositions[window] = std::move(deletions);
    markChangesTablesModified(window);
}

void PrintingOrchestrator::removeChangesRelatedToWindow(const Uuid& window)
{
    setStamp(memoMutex, lastStorageModificationTimestamp, window, now());
    if (auto runs = changesBytesAtPos.find(window); runs != changesBytesAtPos.end())
    {
        for (const auto& [offset, count] : runs->second)
        {
            dropRunBytes(window, offset);
        }
    }
    changesBytesAtPos.erase(window);
    fileEndMoves.erase(window);
    deletionsPositions.erase(window);
    reverseDeletionsPositions.erase(window);
    totalBytesOfNewChanges[window] = 0;
    totalBytesOfDeletions[window] = 0;
    markChangesTablesModified(window);
    if (changesStack)
    {
        changesStack->clearRedoChanges(window);
        changesStack->clearUndoChanges(window);
    }
}
} // namespace ostrel::printer
