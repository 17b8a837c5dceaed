/*
 * Keeps a document's edits per window beside the unchanged file and answers questions about them.
 * Inserted runs are stored as lengths by file offset, deletions as ranges by start with a reversed
 * table by end, and both have byte totals. A changed table must be followed by one of the two mark
 * methods, which raise the window's version and drop the remembered last valid position; the stamp
 * made from that version decides whether the ChangesIndex can be used again. The inserted bytes
 * themselves come from the primary printing storage or, after a cache miss, from the secondary
 * one.
 */
#include "document/PrintingOrchestrator.h"

#include "core/Exceptions.h"
#include "core/Filesystem.h"
#include "document/AbstractStorage.h"
#include "document/ChangesStack.h"
#include "document/FileStorage.h"
#include "document/PrintingStorageInterface.h"

#include <filesystem>

namespace ostrel::printer
{
using utils::datatypes::COLOR;

// Static, so these values are shared by all orchestrators and kept apart by window.
PrintingOrchestrator::PerWindow<std::chrono::nanoseconds> PrintingOrchestrator::lastStorageModificationTimestamp;
PrintingOrchestrator::PerWindow<std::chrono::nanoseconds> PrintingOrchestrator::lastStoragePositionCheck;
PrintingOrchestrator::PerWindow<PrintingOrchestrator::VirtualPosition> PrintingOrchestrator::lastValidPosition;
PrintingOrchestrator::PerWindow<bool> PrintingOrchestrator::lastValidPositionStable;
PrintingOrchestrator::PerWindow<std::pair<PrintingOrchestrator::TablesStamp, uint64_t>>
    PrintingOrchestrator::lastValidPositionStamp;
std::mutex PrintingOrchestrator::memoMutex;

const std::vector<COLOR> PrintingOrchestrator::BACKGROUND_COLORS = {
    COLOR::BLACK_BACKGROUND,  COLOR::RED_BACKGROUND,     COLOR::GREEN_BACKGROUND, COLOR::YELLOW_BACKGROUND,
    COLOR::BLUE_BACKGROUND,   COLOR::MAGENTA_BACKGROUND, COLOR::CYAN_BACKGROUND,  COLOR::WHITE_BACKGROUND};

// The clipboard is static as well: what one orchestrator puts here, the others see. Each part is
// empty until it is set and carries its own tag.
std::optional<std::pair<PrintingOrchestrator::ClipboardTag, PrintingOrchestrator::Range>>
    PrintingOrchestrator::copiedLine;
std::optional<std::pair<PrintingOrchestrator::ClipboardTag, PrintingOrchestrator::Range>>
    PrintingOrchestrator::textToCopy;
std::optional<std::pair<PrintingOrchestrator::ClipboardTag, PrintingOrchestrator::PositionRanges>>
    PrintingOrchestrator::textToCopyPositionsToSkip;
std::optional<std::pair<PrintingOrchestrator::ClipboardTag, PrintingOrchestrator::Range>>
    PrintingOrchestrator::textToCut;
std::optional<std::pair<PrintingOrchestrator::ClipboardTag, PrintingOrchestrator::DeletionsSnapshot>>
    PrintingOrchestrator::textToCutSnapshot;

PrintingOrchestrator::PrintingOrchestrator(std::shared_ptr<AbstractStorageFactory> storageFactory,
                                           std::shared_ptr<PrintingStorageInterface> printingStorage,
                                           std::shared_ptr<PrintingStorageInterface> secondaryPrintingStorage,
                                           std::shared_ptr<ChangesStack> changesStack,
                                           std::shared_ptr<FilesystemInterface> filesystem,
                                           const std::shared_ptr<AbstractStorage>& mainStorage)
    : storageFactory(std::move(storageFactory)), filesystem(std::move(filesystem)),
      printingStorage(std::move(printingStorage)), secondaryPrintingStorage(std::move(secondaryPrintingStorage)),
      changesStack(std::move(changesStack))
{
    loadExistingChanges(std::make_unique<utils::Filesystem>(), mainStorage);
    // No memo computed while loading may survive.
    std::lock_guard lock(memoMutex);
    // As the maps are static, this drops the values of all windows, also those that another
    // orchestrator works with.
    lastStorageModificationTimestamp.clear();
    lastStoragePositionCheck.clear();
    lastValidPosition.clear();
    lastValidPositionStable.clear();
    lastValidPositionStamp.clear();
}

PrintingOrchestrator::~PrintingOrchestrator() = default;

std::chrono::nanoseconds PrintingOrchestrator::now()
{
    // The same epoch and unit as storageModificationOnSystemClock gives, so the two results can be
    // compared directly.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
}

std::chrono::nanoseconds PrintingOrchestrator::storageModificationOnSystemClock(const AbstractStorage& storage)
{
    return storageModificationOnSystemClock(storage, storage.getLastModificationTimestamp());
}

std::chrono::nanoseconds PrintingOrchestrator::storageModificationOnSystemClock(const AbstractStorage& storage,
                                                                                std::chrono::nanoseconds stamp)
{
    // Only a FileStorage's stamp is converted; the stamp of another storage is returned as it is
    // and has to be on the system clock already.
    if (dynamic_cast<const utils::storage::FileStorage*>(&storage) == nullptr)
    {
        return stamp;
    }
    // A file storage keeps the file system's clock, whose epoch differs.
    using std::chrono::file_clock;
    // A file_clock time point counts in the clock's own duration, which can be coarser than
    // nanoseconds, hence the cast before to_sys moves it to the system clock's epoch.
    auto fileTime = file_clock::time_point(std::chrono::duration_cast<file_clock::duration>(stamp));
    return std::chrono::duration_cast<std::chrono::nanoseconds>(file_clock::to_sys(fileTime).time_since_epoch());
}

// ---------------------------------------------------------------- tables

const std::map<unsigned long, unsigned long>* PrintingOrchestrator::findRuns(const Uuid& window) const
{
    auto it = changesBytesAtPos.find(window);
    // A window without a table and one with an empty table both give null, so callers need one
    // check and may use begin() on what they get. The pointer leads into the live table and is no
    // copy.
    return it == changesBytesAtPos.end() || it->second.empty() ? nullptr : &it->second;
}

const PrintingOrchestrator::PositionRanges* PrintingOrchestrator::findDeletions(const Uuid& window) const
{
    auto it = deletionsPositions.find(window);
    return it == deletionsPositions.end() || it->second.empty() ? nullptr : &it->second;
}

const PrintingOrchestrator::PositionRanges* PrintingOrchestrator::findReverseDeletions(const Uuid& window) const
{
    auto it = reverseDeletionsPositions.find(window);
    return it == reverseDeletionsPositions.end() || it->second.empty() ? nullptr : &it->second;
}

PrintingOrchestrator::TablesStamp PrintingOrchestrator::getTablesStamp(const Uuid& window) const
{
    // Made from look-ups and sizes without walking a table, so getIndex can afford to build a
    // stamp on each call and compare it with the one kept beside the index.
    TablesStamp stamp;
    if (auto it = tablesVersion.find(window); it != tablesVersion.end())
    {
        stamp.version = it->second;
    }
    if (auto runs = findRuns(window))
    {
        stamp.runs = runs->size();
    }
    if (auto deletions = findDeletions(window))
    {
        stamp.deletions = deletions->size();
    }
    stamp.inserted = getTotalBytesOfNewChanges(window);
    stamp.deleted = getTotalBytesOfDeletions(window);
    // The file's modification time is part of the stamp, so it carries a change of the file as
    // well as a change of the tables.
    if (auto it = lastStorageModificationTimestamp.find(window); it != lastStorageModificationTimestamp.end())
    {
        stamp.modified = it->second.count();
    }
    return stamp;
}

ChangesTables PrintingOrchestrator::getChangesTables(const Uuid& window) const
{
    // Either pointer is null when the window has no such edits. They point to the live tables, and
    // the stamp tells which state of them was handed out.
    return {findRuns(window), findDeletions(window), getTablesStamp(window)};
}

void PrintingOrchestrator::markChangesTablesModified(const Uuid& window)
{
    // Used when the tables were changed without updating the index: the index is dropped, and the
    // next getIndex builds a new one. A window's first change creates its version at 0 and raises
    // it to 1.
    ++tablesVersion[window];
    {
        // The inner block releases indexMutex before memoMutex is taken, so the two are not held
        // together here.
        std::lock_guard lock(indexMutex);
        indexes.erase(window);
    }
    std::lock_guard lock(memoMutex);
    lastValidPosition.erase(window);
    lastValidPositionStable.erase(window);
    lastValidPositionStamp.erase(window);
}

std::shared_ptr<const ChangesIndex> PrintingOrchestrator::getIndex(const Uuid& window) const
{
    auto runs = findRuns(window);
    auto deletions = findDeletions(window);
    // A null result means the window has neither runs nor deletions; callers must check for it.
    if (runs == nullptr && deletions == nullptr)
    {
        return nullptr;
    }
    auto stamp = getTablesStamp(window);
    std::lock_guard lock(indexMutex);
    auto it = indexes.find(window);
    // Equal stamps mean the index still describes the tables. With a different stamp the entry is
    // replaced, while callers that still hold the old index keep it alive through their shared
    // pointer.
    if (it != indexes.end() && it->second.first == stamp)
    {
        return it->second.second;
    }
    static const std::map<unsigned long, unsigned long> noRuns;
    static const PositionRanges noDeletions;
    // The index is built from both tables, so an empty one stands in where the window has only
    // runs or only deletions.
    auto index = std::make_shared<ChangesIndex>(runs ? *runs : noRuns, deletions ? *deletions : noDeletions);
    indexes[window] = {stamp, index};
    return index;
}

std::shared_ptr<ChangesIndex> PrintingOrchestrator::getIndexForEdit(const Uuid& window)
{
    // Must be called before the tables are touched, as the stamp has to match the state the index
    // describes. The caller then applies the same edit to the tables and to the index and ends
    // with markChangesTablesEdited. Unlike getIndex it returns an index also for a window without
    // edits, so that the first edit has one to update.
    auto stamp = getTablesStamp(window);
    std::lock_guard lock(indexMutex);
    auto it = indexes.find(window);
    if (it != indexes.end() && it->second.first == stamp)
    {
        return it->second.second;
    }
    auto runs = findRuns(window);
    auto deletions = findDeletions(window);
    static const std::map<unsigned long, unsigned long> noRuns;
    static const PositionRanges noDeletions;
    auto index = std::make_shared<ChangesIndex>(runs ? *runs : noRuns, deletions ? *deletions : noDeletions);
    indexes[window] = {stamp, index};
    return index;
}

void PrintingOrchestrator::markChangesTablesEdited(const Uuid& window, const std::shared_ptr<ChangesIndex>& index)
{
    // Unlike markChangesTablesModified this keeps the index, which the caller has already brought
    // up to date, and so saves building it again.
    ++tablesVersion[window];
    // The stamp is taken after the version is raised, and tables and totals must be final by now.
    // With an older stamp the next getIndex would find no match and build the index anew.
    auto stamp = getTablesStamp(window);
    {
        std::lock_guard lock(indexMutex);
        indexes[window] = {stamp, index};
    }
    std::lock_guard lock(memoMutex);
    lastValidPosition.erase(window);
    lastValidPositionStable.erase(window);
    lastValidPositionStamp.erase(window);
}

void PrintingOrchestrator::setRunLengthForLoading(const Uuid& window, uint64_t offset, uint64_t count)
{
    auto& runs = changesBytesAtPos[window];
    auto& total = totalBytesOfNewChanges[window];
    // A run that is already there is replaced, not added to: with a total of 10, changing the run
    // at 40 from 3 to 5 bytes gives 10 - 3 + 5 = 12.
    if (auto it = runs.find(offset); it != runs.end())
    {
        total -= it->second;
    }
    runs[offset] = count;
    total += count;
    markChangesTablesModified(window);
}

void PrintingOrchestrator::setDeletionsForLoading(const Uuid& window, const PositionRanges& deletions)
{
    deletionsPositions[window] = deletions;
    auto& reverse = reverseDeletionsPositions[window];
    reverse.clear();
    // The new deletions are in place, so an index of the old ones has to go before getDiffBytes
    // measures with them below.
    markChangesTablesModified(window);
    uint64_t total = 0;
    for (const auto& [start, end] : deletions)
    {
        // The reversed table leads from a deletion's end to its start, which is how a backward
        // step finds the deletion it has to pass.
        reverse[end] = start;
        total += getDiffBytes(start, end, window);
    }
    totalBytesOfDeletions[window] = total;
    // Marked a second time because the total is part of the stamp and has just changed, and
    // measuring may have left an index or a remembered position from before that.
    markChangesTablesModified(window);
}

// ---------------------------------------------------------------- queries

std::optional<PrintingOrchestrator::Range> PrintingOrchestrator::findContainingDeletion(const Uuid& window,
                                                                                         VirtualPosition position) const
{
    auto deletions = findDeletions(window);
    if (deletions == nullptr)
    {
        return std::nullopt;
    }
    // The first deletion that starts after the position. As deletions do not overlap, the one
    // before it is the only one that can contain the position.
    auto it = deletions->upper_bound(position);
    if (it == deletions->begin())
    {
        return std::nullopt;
    }
    --it;
    // The start belongs to a deletion and the end does not: in {5,0} to {8,0}, the position {7,0}
    // is deleted and {8,0} is not.
    if (position < it->second)
    {
        return *it;
    }
    return std::nullopt;
}

bool PrintingOrchestrator::isCharAtPosDeleted(VirtualPosition position, const Uuid& window) const
{
    return findContainingDeletion(window, position).has_value();
}

bool PrintingOrchestrator::isPreviousCharacterDeleted(VirtualPosition position, const Uuid& window) const
{
    auto reverse = findReverseDeletions(window);
    // True exactly when a deletion ends at the position; a position further inside a deletion does
    // not count.
    return reverse != nullptr && reverse->contains(position);
}

PrintingOrchestrator::VirtualPosition PrintingOrchestrator::getDeletionStart(const Uuid& window,
                                                                             VirtualPosition position)
{
    // A deletion that contains the position wins over one that ends there. With {2,0} to {5,0} and
    // {5,0} to {8,0}, asking at {5,0} gives {5,0}, so a backward step does not jump over the first
    // one.
    if (auto deletion = findContainingDeletion(window, position))
    {
        return deletion->first;
    }
    if (auto reverse = findReverseDeletions(window))
    {
        if (auto it = reverse->find(position); it != reverse->end())
        {
            return it->second;
        }
    }
    // {0,0} can also be a real start, so the result means something only after isCharAtPosDeleted
    // or isPreviousCharacterDeleted has said yes.
    return {0, 0};
}

PrintingOrchestrator::VirtualPosition PrintingOrchestrator::getDeletionEnd(const Uuid& window,
                                                                           VirtualPosition position)
{
    // As with getDeletionStart, callers first ask whether the position is deleted, since {0,0} is
    // returned when no deletion is found.
    if (auto deletion = findContainingDeletion(window, position))
    {
        return deletion->second;
    }
    if (auto deletions = findDeletions(window))
    {
        if (auto it = deletions->find(position); it != deletions->end())
        {
            return it->second;
        }
    }
    return {0, 0};
}

PrintingOrchestrator::Range PrintingOrchestrator::getRangeIncludingDeletions(Range range, const Uuid& window)
{
    // Both ends move forward, never back. With {5,0} to {9,0} deleted, the range {2,0} to {6,0}
    // becomes {2,0} to {9,0}, taking in the whole deletion, while a start at {6,0} moves behind
    // it.
    if (auto deletion = findContainingDeletion(window, range.first))
    {
        range.first = deletion->second;
    }
    if (auto deletion = findContainingDeletion(window, range.second))
    {
        range.second = deletion->second;
    }
    return range;
}

bool PrintingOrchestrator::isAllCharactersRemoved(const Uuid& window, uint64_t bytes)
{
    auto inserted = getTotalBytesOfNewChanges(window);
    auto it = totalBytesOfDeletions.find(window);
    if (it == totalBytesOfDeletions.end())
    {
        return bytes == 0 && inserted == 0;
    }
    // Deletions may cover inserted bytes too, so both kinds count: 10 file bytes and 4 inserted
    // ones are all gone when 14 bytes are deleted.
    return it->second == bytes + inserted;
}

bool PrintingOrchestrator::isAnyChangesMade(const Uuid& window)
{
    if (fileEndMoves.contains(window))
    {
        // Edits moved for a file cut shorter may come back where they were
        // made: the file they were made over stays the one a save asks
        // about.
        return true;
    }
    auto inserted = getTotalBytesOfNewChanges(window);
    auto deleted = getTotalBytesOfDeletions(window);
    if (inserted == 0 && deleted == 0)
    {
        return false;
    }
    if (inserted != deleted)
    {
        return true;
    }
    // Equal totals: no change exactly when what is deleted is the inserted
    // text and nothing else.
    auto runs = findRuns(window);
    auto deletions = findDeletions(window);
    std::size_t runCount = runs ? runs->size() : 0;
    std::size_t deletionCount = deletions ? deletions->size() : 0;
    if (runCount != deletionCount)
    {
        return true;
    }
    // The counts are equal, so without runs there are no deletions either. Past this point both
    // pointers are set, which the loop relies on.
    if (runs == nullptr)
    {
        return false;
    }
    for (const auto& [offset, count] : *runs)
    {
        // Each run must have a deletion that covers just its own bytes. With 3 bytes inserted at
        // 7, deleting {7,0} to {7,3} undoes them, whereas deleting {7,3} to {10,0} removes 3 file
        // bytes and is a change. As the counts are equal, no deletion is left over once each run
        // has its match.
        auto it = deletions->find({offset, 0});
        if (it == deletions->end() || it->second != VirtualPosition{offset, count})
        {
            return true;
        }
    }
    return false;
}

void PrintingOrchestrator::swapDeletions(const DeletionsSnapshot& snapshot, const Uuid& window)
{
    // The two tables and the total describe the same deletions and are replaced together. The
    // total is taken from the snapshot and not measured again.
    deletionsPositions[window] = snapshot.deletions;
    reverseDeletionsPositions[window] = snapshot.reverseDeletions;
    totalBytesOfDeletions[window] = snapshot.total;
    markChangesTablesModified(window);
}

uint64_t PrintingOrchestrator::getNumberOfChangesBytesAtPos(uint64_t offset, const Uuid& window) const
{
    auto runs = findRuns(window);
    if (runs == nullptr)
    {
        return 0;
    }
    auto it = runs->find(offset);
    // The result is also the index of the file byte at the offset: with 3 bytes inserted at 5,
    // indexes 0 to 2 are inserted bytes and {5,3} is the file byte.
    return it == runs->end() ? 0 : it->second;
}

bool PrintingOrchestrator::isCharAtPosWithChanges(uint64_t offset, const Uuid& window) const
{
    auto runs = findRuns(window);
    // True also for a run stored with length 0, where getNumberOfChangesBytesAtPos gives the same
    // 0 as for no run at all.
    return runs != nullptr && runs->contains(offset);
}

uint64_t PrintingOrchestrator::getTotalBytesOfNewChanges(const Uuid& window) const
{
    auto it = totalBytesOfNewChanges.find(window);
    return it == totalBytesOfNewChanges.end() ? 0 : it->second;
}

uint64_t PrintingOrchestrator::getTotalBytesOfDeletions(const Uuid& window) const
{
    auto it = totalBytesOfDeletions.find(window);
    return it == totalBytesOfDeletions.end() ? 0 : it->second;
}

uint64_t PrintingOrchestrator::getNumberOfChangesBytesBetweenPos(uint64_t a, uint64_t b, const Uuid& window) const
{
    auto index = getIndex(window);
    // The index spares a walk over the runs. A null index means there are no edits, hence 0.
    return index ? index->runsBetween(a, b) : 0;
}

PrintingOrchestrator::PositionRanges PrintingOrchestrator::getChangesPositions(const Uuid& window)
{
    PositionRanges result;
    if (auto runs = findRuns(window))
    {
        for (const auto& [offset, count] : *runs)
        {
            // The range ends at the file byte behind the run, which is not part of it. The runs
            // come in rising order, so the hint at the end keeps each insertion cheap.
            result.emplace_hint(result.end(), VirtualPosition{offset, 0}, VirtualPosition{offset, count});
        }
    }
    return result;
}

PrintingOrchestrator::PositionRanges PrintingOrchestrator::getDeletionsPositions(const Uuid& window)
{
    auto deletions = findDeletions(window);
    // Returns a copy, so the caller may keep or change it while the window's own table goes on
    // changing.
    return deletions ? *deletions : PositionRanges{};
}

PrintingOrchestrator::PositionRanges PrintingOrchestrator::getReverseDeletionsPositions(const Uuid& window)
{
    auto reverse = findReverseDeletions(window);
    return reverse ? *reverse : PositionRanges{};
}

std::optional<std::chrono::nanoseconds>
PrintingOrchestrator::getLastStorageModificationTimestamp(const Uuid& window) const
{
    auto it = lastStorageModificationTimestamp.find(window);
    if (it == lastStorageModificationTimestamp.end())
    {
        return std::nullopt;
    }
    return it->second;
}

PrintingOrchestrator::VirtualPosition PrintingOrchestrator::getFirstValidPosition(const Uuid& window) const
{
    auto deletions = findDeletions(window);
    // If the document's front is deleted, the first position is where that deletion ends. begin()
    // can be read because findDeletions gives null for an empty table.
    if (deletions != nullptr && deletions->begin()->first == VirtualPosition{0, 0})
    {
        return deletions->begin()->second;
    }
    return {0, 0};
}

bool PrintingOrchestrator::isCharAtFirstPosition(VirtualPosition position, const Uuid& window) const
{
    return position == getFirstValidPosition(window);
}

std::vector<char> PrintingOrchestrator::getNewChanges(const Uuid& window, uint64_t offset, uint64_t index,
                                                      uint64_t n) const
{
    try
    {
        return printingStorage->getNewChanges(window, offset, index, n);
    }
    catch (const utils::exception::OstrelCacheMissException&)
    {
        // Only a cache miss leads on to the secondary storage; other exceptions pass through.
        // Without a secondary storage the miss itself goes to the caller.
        if (!secondaryPrintingStorage)
        {
            throw;
        }
    }
    // Outside the try block, so an exception from the secondary storage reaches the caller
    // unchanged.
    return secondaryPrintingStorage->getNewChanges(window, offset, index, n);
}
} // namespace ostrel::printer
