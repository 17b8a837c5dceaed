// Position arithmetic of the orchestrator: distances, byte offsets, the
// bounds of the document and character steps. Distances come from the
// window's prefix-sum index, never from walking bytes or whole tables.

#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Utf8Util.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestrator.h"

#include <algorithm>

namespace ostrel::printer
{
using utils::Utf8Util;
using utils::helpers::Lambda;

// Measures and steps through a document in which inserted runs lie between the bytes of the file.
// A position is a pair: the file offset, and how far into the run inserted ahead of that file
// byte; once the second part reaches the run's length, the file's own byte is meant. Distances
// feed the deletion counts and the searches for the next change or deletion, while character steps
// read up to four bytes and move by the length found. The last valid position is kept per window
// in maps shared under memoMutex, and is reused only while table stamp, storage size and times
// still match.
uint64_t PrintingOrchestrator::getDiffBytes(VirtualPosition from, VirtualPosition to, const Uuid& window) const
{
    // Reversed or equal positions give 0 instead of wrapping the unsigned result; the overlap
    // count in deletedBytesInside relies on this.
    if (from >= to)
    {
        return 0;
    }
    if (auto index = getIndex(window))
    {
        return index->diffBytes(from, to);
    }
    // Without an index no run is counted between the two positions, so file offsets and second
    // parts are enough: {10,1} to {10,4} is 3.
    if (from.first == to.first)
    {
        return to.second - from.second;
    }
    // From {10,0} to {14,2} this is 4 + 2 = 6.
    return (to.first - from.first) + to.second - from.second;
}

// Sums the window's own deletions and the extra ones, less what they share. With [10,14) counted
// for the window and an extra [12,20), no runs between, the result is 4 + 8 - 2 = 10. Extra
// intervals are not compared with one another, so they must not overlap.
uint64_t PrintingOrchestrator::deletedBytesInside(VirtualPosition from, VirtualPosition to, const Uuid& window,
                                                  const PositionRanges& extraDeletions) const
{
    auto index = getIndex(window);
    uint64_t deleted = index ? index->deletedWithin(from, to) : 0;
    if (extraDeletions.empty())
    {
        return deleted;
    }
    // Bytes that an extra interval shares with a counted interval of the
    // window are deleted once, not twice.
    auto deletions = findDeletions(window);
    for (auto it = extraDeletions.lower_bound(from); it != extraDeletions.end() && it->first <= to; ++it)
    {
        auto [start, end] = *it;
        // An extra interval counts whole or not at all: one that reaches past the end of the range
        // is left out, as is a reversed one.
        if (end > to || end < start)
        {
            continue;
        }
        uint64_t bytes = getDiffBytes(start, end, window);
        if (deletions != nullptr)
        {
            // The window's interval that starts at or before this one may reach into it, so the
            // scan begins one entry back. If that entry ends before start, its overlap measures 0.
            auto own = deletions->upper_bound(start);
            if (own != deletions->begin())
            {
                --own;
            }
            for (; own != deletions->end() && own->first < end; ++own)
            {
                // An interval that sticks out of the range is not among the counted ones, so its
                // overlap must not be taken off.
                if (own->first < from || own->second > to)
                {
                    continue;
                }
                auto overlapStart = std::max(start, own->first);
                auto overlapEnd = std::min(end, own->second);
                // The inner min keeps the unsigned count from wrapping below 0.
                bytes -= std::min(bytes, getDiffBytes(overlapStart, overlapEnd, window));
            }
        }
        deleted += bytes;
    }
    return deleted;
}

uint64_t PrintingOrchestrator::getDiffBytesWithoutDeletions(VirtualPosition from, VirtualPosition to,
                                                            const Uuid& window,
                                                            const PositionRanges& extraDeletions) const
{
    uint64_t all = getDiffBytes(from, to, window);
    uint64_t deleted = deletedBytesInside(from, to, window, extraDeletions);
    // Clamped at 0, since a deleted total above the distance would wrap to a huge number.
    return all > deleted ? all - deleted : 0;
}

// Turns a position into an offset in the text as edited. Bytes inserted at this very offset are
// already in the second part, so the index adds only the runs below it. For {10,2} with 5 bytes
// inserted below and 3 deleted before, the result is 10 + 2 + 5 - 3 = 14.
uint64_t PrintingOrchestrator::convertVirtualPositionToByteOffset(VirtualPosition position, const Uuid& window) const
{
    uint64_t offset = position.first + position.second;
    if (auto index = getIndex(window))
    {
        offset += index->runsBelow(position.first);
        offset -= index->deletedEndingAtOrBefore(position);
    }
    return offset;
}

// A run at the position's own file offset is not the next one, as upper_bound looks strictly
// beyond it. With no later run the distance goes through the end of the last character: from
// {90,0} with a two-byte character at {99,0} it is 9 + 2 = 11. At the last valid position itself
// the answer is 0.
uint64_t PrintingOrchestrator::getDiffToNextChange(VirtualPosition position, StoragePtr storage, const Uuid& window)
{
    auto last = getLastValidPosition(window, storage);
    if (position >= last)
    {
        return 0;
    }
    if (auto runs = findRuns(window))
    {
        if (auto it = runs->upper_bound(position.first); it != runs->end())
        {
            return getDiffBytes(position, {it->first, 0}, window);
        }
    }
    return getDiffBytes(position, last, window) + getCharacterBytesTaken(last, storage, window);
}

uint64_t PrintingOrchestrator::getDiffToNextDeletion(VirtualPosition position, StoragePtr storage,
                                                     const Uuid& window)
{
    // The limit is the first invalid position, so at the last character this still gives that
    // character's length, where getDiffToNextChange gives 0.
    if (position >= getFirstInvalidPosition(window, storage))
    {
        return 0;
    }
    if (auto deletions = findDeletions(window))
    {
        // A deletion that starts exactly at the position is passed over.
        if (auto it = deletions->upper_bound(position); it != deletions->end())
        {
            return getDiffBytes(position, it->first, window);
        }
    }
    auto last = getLastValidPosition(window, storage);
    return getDiffBytes(position, last, window) + getCharacterBytesTaken(last, storage, window);
}

uint16_t PrintingOrchestrator::getCharacterBytesTaken(VirtualPosition position, StoragePtr storage,
                                                      const Uuid& window) const
{
    uint64_t inserted = getNumberOfChangesBytesAtPos(position.first, window);
    if (position.second >= inserted)
    {
        // The file's own byte (or no byte past it: the storage answers 0,
        // which counts as one byte).
        return Utf8Util::getCharacterBytesTakenLight(storage->getCharacterAtPos(position.first), true);
    }
    // The read stops at the end of the run: with 6 bytes inserted and a second part of 4, only 2
    // are asked for. Four is the longest UTF-8 character.
    auto bytes = getNewChanges(window, position.first, position.second,
                               std::min<uint64_t>(inserted - position.second, 4));
    // At least 1, so that a caller adding this length moves on even over a malformed byte.
    return std::max<uint16_t>(1, Utf8Util::getCharacterBytesTaken(bytes, true));
}

PrintingOrchestrator::VirtualPosition PrintingOrchestrator::getLastValidPosition(const Uuid& window,
                                                                                 StoragePtr storage)
{
    // Stamp and size are taken before anything is computed, so a table change during the work
    // leaves the memo with an old stamp and it is not reused.
    const std::pair<TablesStamp, uint64_t> stamp{getTablesStamp(window), storage->getSize()};
    auto storageTime = storageModificationOnSystemClock(*storage);
    {
        std::lock_guard lock(memoMutex);
        auto check = lastStoragePositionCheck.try_emplace(window, now()).first->second;
        auto memo = lastValidPosition.find(window);
        auto memoStamp = lastValidPositionStamp.find(window);
        if (memo != lastValidPosition.end() && memoStamp != lastValidPositionStamp.end() &&
            memoStamp->second == stamp)
        {
            auto modified = lastStorageModificationTimestamp.find(window);
            auto changed = modified == lastStorageModificationTimestamp.end() ? std::chrono::nanoseconds(0)
                                                                              : modified->second;
            // The memo must be no older than both the modification time noted for the window and
            // that of the storage.
            if (check >= changed && check >= storageTime)
            {
                return memo->second;
            }
        }
    }
    // Computed outside the lock: it reads the storage, which is this
    // caller's own. Two threads may compute at once; they agree.
    auto started = now();
    uint64_t size = stamp.second;
    // One past the final byte: a 10-byte file with 3 bytes appended ends at {10,3}.
    VirtualPosition end{size, getNumberOfChangesBytesAtPos(size, window)};
    VirtualPosition last = getFirstValidPosition(window);
    // An empty document has no character whose start could move.
    bool stable = false;
    if (end > last)
    {
        // The step back over the last character (as getPreviousVirtualPosition).
        auto bytes = getContinousCharactersBackward(end, 4, storage, window).first;
        const uint64_t start = Utf8Util::getPrevCharacterStartPos(bytes, bytes.size());
        // If the character starts at index 1 of the 4 bytes read, the step back is 3.
        last = Lambda::moveVirtualPositionBackward(end, bytes.size() - start, this, window);
        // A byte that is not a continuation byte starts the longest
        // well-formed character that ends at the end whatever precedes it.
        stable = isHexMode ||
                 (start < bytes.size() && (static_cast<unsigned char>(bytes[start]) & 0xC0) != 0x80);
    }
    // The four maps change under one lock, so a reader never pairs a position with another
    // computation's stamp.
    std::lock_guard lock(memoMutex);
    lastValidPosition[window] = last;
    lastValidPositionStable[window] = stable;
    lastValidPositionStamp[window] = stamp;
    lastStoragePositionCheck[window] = started;
    return last;
}

// Answers from the memo alone and never computes. It gives nothing when the memo is absent,
// outdated or not marked stable, and the caller has to manage without it.
std::optional<PrintingOrchestrator::VirtualPosition>
PrintingOrchestrator::getStableLastValidPosition(const Uuid& window, AbstractStorage& storage)
{
    const std::pair<TablesStamp, uint64_t> stamp{getTablesStamp(window), storage.getSize()};
    auto storageTime = storageModificationOnSystemClock(storage);
    std::lock_guard lock(memoMutex);
    auto memo = lastValidPosition.find(window);
    auto memoStamp = lastValidPositionStamp.find(window);
    auto stable = lastValidPositionStable.find(window);
    auto check = lastStoragePositionCheck.find(window);
    if (memo == lastValidPosition.end() || memoStamp == lastValidPositionStamp.end() ||
        stable == lastValidPositionStable.end() || !stable->second || check == lastStoragePositionCheck.end() ||
        memoStamp->second != stamp)
    {
        return std::nullopt;
    }
    auto modified = lastStorageModificationTimestamp.find(window);
    auto changed =
        modified == lastStorageModificationTimestamp.end() ? std::chrono::nanoseconds(0) : modified->second;
    if (check->second < changed || check->second < storageTime)
    {
        return std::nullopt;
    }
    return memo->second;
}

// Stores a position worked out by the caller and marks it stable without checking it. It is
// stamped with the tables and size as they are at this call, so it must be right for exactly
// those.
void PrintingOrchestrator::keepLastValidPosition(const Uuid& window, AbstractStorage& storage,
                                                 VirtualPosition last)
{
    const std::pair<TablesStamp, uint64_t> stamp{getTablesStamp(window), storage.getSize()};
    auto checked = now();
    std::lock_guard lock(memoMutex);
    lastValidPosition[window] = last;
    lastValidPositionStable[window] = true;
    lastValidPositionStamp[window] = stamp;
    lastStoragePositionCheck[window] = checked;
}

PrintingOrchestrator::VirtualPosition PrintingOrchestrator::getFirstInvalidPosition(const Uuid& window,
                                                                                    StoragePtr storage)
{
    auto last = getLastValidPosition(window, storage);
    uint64_t size = storage->getSize();
    VirtualPosition end{size, getNumberOfChangesBytesAtPos(size, window)};
    // Deleted bytes after the last character's start are left out, so the result lies just past
    // the bytes that still count.
    uint64_t rest = getDiffBytesWithoutDeletions(last, end, window, {});
    if (isCharAtPosWithChanges(last.first, window))
    {
        // Where the last offset has changes, the remainder is counted in the second part: {10,4}
        // with 1 byte left gives {10,5}. Otherwise it moves the file offset: {8,0} with 2 left
        // gives {10,0}.
        return {last.first, last.second + rest};
    }
    return {last.first + rest, 0};
}

PrintingOrchestrator::VirtualPosition PrintingOrchestrator::getNextVirtualPosition(const Uuid& window,
                                                                                   StoragePtr storage,
                                                                                   VirtualPosition position,
                                                                                   bool keepDeleted)
{
    // The bytes are read the same way whatever keepDeleted says; the flag only affects the move.
    auto bytes = getContinousCharacters(position, 4, storage, window, false, {}).first;
    uint16_t length = Utf8Util::getCharacterBytesTaken(bytes, true);
    return Lambda::moveVirtualPositionForward(position, length, this, window, keepDeleted);
}

PrintingOrchestrator::VirtualPosition PrintingOrchestrator::getPreviousVirtualPosition(const Uuid& window,
                                                                                       StoragePtr storage,
                                                                                       VirtualPosition position)
{
    auto first = getFirstValidPosition(window);
    // Stepping back from the first valid position, or from before it, stays at the first, so
    // repeated steps come to rest there.
    if (position <= first)
    {
        return first;
    }
    auto bytes = getContinousCharactersBackward(position, 4, storage, window).first;
    uint64_t start = Utf8Util::getPrevCharacterStartPos(bytes, bytes.size());
    return Lambda::moveVirtualPositionBackward(position, bytes.size() - start, this, window);
}
} // namespace ostrel::printer
