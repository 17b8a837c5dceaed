#pragma once

#include "core/ChangeStoreRecords.h"
#include "document/ChangePOD.h"
#include "document/ChangesIndex.h"
#include "document/PrintingOrchestratorInterface.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace ostrel::utils
{
class FilesystemInterface;
}
namespace ostrel::utils::storage
{
class AbstractStorageFactory;
}

namespace ostrel::printer
{
class PrintingStorageInterface;
class ChangesStack;

// The document model of every main window. Per window (keyed by its id) it
// keeps the lengths of the inserted runs (their bytes live in the printing
// storages), the deletion intervals and the colourings; it merges them with
// the file on every read and answers the position questions.
//
// The operations are split over several sources by concern:
// PrintingOrchestrator.cpp (construction and table queries),
// PrintingOrchestratorPositions.cpp (position arithmetic),
// PrintingOrchestratorReads.cpp (merged reads), and the sources of the
// edits, highlights, clipboard, save re-basing, loading and stashing.
//
// Threads. The edits run on the main thread only, and never while a search
// runs; the search tasks then read through the orchestrator (merged reads,
// position arithmetic) at the same time as the main thread. So:
//  - the per-window tables are only read by queries (lookups with find, never
//    operator[]), which is safe for any number of concurrent readers;
//  - the two things a query fills are shared between threads and locked:
//    the prefix-sum index of each window (indexMutex; a query rebuilds it
//    when the tables changed other than through an edit) and the memo of the
//    last valid position with its time stamps (memoMutex, a static lock as
//    the memo tables are static);
//  - the inserting and removing edits update the window's index in place
//    (O(log n) per changed run or interval) instead of dropping it; they run
//    while no search does, so no query reads an index while it changes;
//  - the storages passed in are used by one thread each.
class PrintingOrchestrator : public PrintingOrchestratorInterface
{
public:
    using AbstractStorageFactory = utils::storage::AbstractStorageFactory;
    using FilesystemInterface = utils::FilesystemInterface;
    using UuidHasher = utils::datatypes::UuidHasher;
    template <typename T>
    using PerWindow = std::unordered_map<Uuid, T, UuidHasher>;

    PrintingOrchestrator(std::shared_ptr<AbstractStorageFactory> storageFactory,
                         std::shared_ptr<PrintingStorageInterface> printingStorage,
                         std::shared_ptr<PrintingStorageInterface> secondaryPrintingStorage,
                         std::shared_ptr<ChangesStack> changesStack, std::shared_ptr<FilesystemInterface> filesystem,
                         const std::shared_ptr<AbstractStorage>& mainStorage);
    ~PrintingOrchestrator() override;

    PrintingOrchestrator(const PrintingOrchestrator&) = delete;
    PrintingOrchestrator& operator=(const PrintingOrchestrator&) = delete;

    // ---- deletion and run queries, document bounds, distances
    bool isAllCharactersRemoved(const Uuid& window, uint64_t bytes) override;
    bool isAnyChangesMade(const Uuid& window) override;
    bool isCharAtFirstPosition(VirtualPosition position, const Uuid& window) const override;
    bool isCharAtPosDeleted(VirtualPosition position, const Uuid& window) const override;
    bool isCharAtPosWithChanges(uint64_t offset, const Uuid& window) const override;
    bool isPreviousCharacterDeleted(VirtualPosition position, const Uuid& window) const override;
    VirtualPosition getDeletionStart(const Uuid& window, VirtualPosition position) override;
    VirtualPosition getDeletionEnd(const Uuid& window, VirtualPosition position) override;
    VirtualPosition getFirstInvalidPosition(const Uuid& window, StoragePtr storage) override;
    VirtualPosition getFirstValidPosition(const Uuid& window) const override;
    VirtualPosition getLastValidPosition(const Uuid& window, StoragePtr storage) override;
    VirtualPosition getNextVirtualPosition(const Uuid& window, StoragePtr storage, VirtualPosition position,
                                           bool keepDeleted) override;
    VirtualPosition getPreviousVirtualPosition(const Uuid& window, StoragePtr storage,
                                               VirtualPosition position) override;
    uint16_t getCharacterBytesTaken(VirtualPosition position, StoragePtr storage, const Uuid& window) const override;
    std::optional<std::chrono::nanoseconds> getLastStorageModificationTimestamp(const Uuid& window) const override;
    uint64_t convertVirtualPositionToByteOffset(VirtualPosition position, const Uuid& window) const override;
    uint64_t getDiffBytes(VirtualPosition from, VirtualPosition to, const Uuid& window) const override;
    uint64_t getDiffBytesWithoutDeletions(VirtualPosition from, VirtualPosition to, const Uuid& window,
                                          const PositionRanges& extraDeletions) const override;
    uint64_t getDiffToNextChange(VirtualPosition position, StoragePtr storage, const Uuid& window) override;
    uint64_t getDiffToNextDeletion(VirtualPosition position, StoragePtr storage, const Uuid& window) override;
    uint64_t getNumberOfChangesBytesAtPos(uint64_t offset, const Uuid& window) const override;
    uint64_t getTotalBytesOfDeletions(const Uuid& window) const override;
    uint64_t getTotalBytesOfNewChanges(const Uuid& window) const override;
    ChangesTables getChangesTables(const Uuid& window) const override;
    PositionRanges getChangesPositions(const Uuid& window) override;
    PositionRanges getDeletionsPositions(const Uuid& window) override;
    PositionRanges getReverseDeletionsPositions(const Uuid& window) override;
    Range getRangeIncludingDeletions(Range range, const Uuid& window) override;
    void swapDeletions(const DeletionsSnapshot& snapshot, const Uuid& window) override;
    // Sum of N(o) over the offsets strictly between a and b.
    uint64_t getNumberOfChangesBytesBetweenPos(uint64_t a, uint64_t b, const Uuid& window) const;

    // ---- merged reads
    std::pair<std::string, VirtualPosition> getContinousCharactersAsString(VirtualPosition position, uint64_t n,
                                                                           StoragePtr storage, const Uuid& window,
                                                                           bool completeCharacter,
                                                                           const PositionRanges& skip) override;
    std::pair<std::vector<char>, VirtualPosition> getContinousCharacters(VirtualPosition position, uint64_t n,
                                                                         StoragePtr storage, const Uuid& window,
                                                                         bool completeCharacter,
                                                                         const PositionRanges& skip) override;
    VirtualPosition getContinousCharacters(VirtualPosition position, uint64_t n, StoragePtr storage,
                                           const Uuid& window, bool completeCharacter, const PositionRanges& skip,
                                           std::vector<char>& out) override;
    VirtualPosition getContinousRanges(VirtualPosition position, uint64_t n, StoragePtr storage, const Uuid& window,
                                       MergedRangesSinkInterface& sink) override;
    std::pair<std::vector<char>, VirtualPosition> getContinousCharactersBackward(VirtualPosition position, uint64_t n,
                                                                                 StoragePtr storage,
                                                                                 const Uuid& window) override;
    std::vector<char> getNewChanges(const Uuid& window, uint64_t offset, uint64_t index, uint64_t n) const override;
    // (distance, position) back to the latest deletion end before the
    // position, or to the first valid position when there is none.
    std::pair<uint64_t, VirtualPosition> getDiffToPrevReverseDeletion(VirtualPosition position, StoragePtr storage,
                                                                      const Uuid& window);
    // (distance, position) back to the file byte after the latest inserted run
    // at an offset below the position's, or to the first valid position.
    std::pair<uint64_t, VirtualPosition> getDiffToPrevChanges(VirtualPosition position, StoragePtr storage,
                                                              const Uuid& window);

    // ---- edits, highlights, clipboard, save re-basing, stash
    VirtualPosition removeCharacters(const Uuid& window, StoragePtr storage, VirtualPosition from,
                                     VirtualPosition to, bool recordUndo, std::optional<VirtualPosition> undoFrom,
                                     std::optional<VirtualPosition> undoTo) override;
    void removeCharacters(const Uuid& window, StoragePtr storage, PositionRanges intervals,
                          bool recordUndo) override;
    void addChanges(const Uuid& window, StoragePtr storage, VirtualPosition position, const std::vector<char>& bytes,
                    uint64_t n, bool append, std::optional<VirtualPosition> undoFrom,
                    std::optional<VirtualPosition> undoTo) override;
    void applyDeletions(PositionRanges deletions, const Uuid& window) override;
    void undelete(VirtualPosition from, VirtualPosition to, const Uuid& window) override;
    void removeChangesRelatedToWindow(const Uuid& window) override;
    uint64_t dumpCache(const Uuid& window, const StoragePtr& file) override;
    uint64_t dumpCache(const Uuid& window, const StoragePtr& file,
                       const std::shared_ptr<PrintingStorageInterface>& store) override;
    const HighlightedStrings& getHighlightedStrings(const Uuid& window) const override;
    const HighlightedTextChunks& getHighlitedTextChunks(const Uuid& window) const override;
    std::optional<Range> getTextHighlight(const Uuid& window) const override;
    ColorSet getTextHighlightColor(const Uuid& window) const override;
    SearchedText getSearchedText(const Uuid& window) const override;
    void highlightSelection(std::pair<Range, OrderedColors> selection, const Uuid& window) override;
    ColorSet highlightSelection(const Range& range, const Uuid& window, ColorSet colors) override;
    void highlightText(std::u32string text, ColorSet colors, const Uuid& window) override;
    std::pair<Range, OrderedColors> highlightTextChunk(const Range& range, const Uuid& window) override;
    void unhighlightSelection(std::pair<Range, OrderedColors> selection, const Uuid& window) override;
    void unhighlightSelection(const Uuid& window) override;
    void unhighlightText(std::u32string text, const Uuid& window) override;
    void unhighlightAllSelection(const Uuid& window) override;
    void updateHighlightedTextChunks(VirtualPosition position, uint64_t n, const Uuid& window) override;
    SearchedText& setSearchedText(const Uuid& window, SearchedText searched) override;
    bool isLineCopied() const override;
    bool isTextCopied() const override;
    bool isTextCut() const override;
    bool isLineCopied(const Uuid& window) const override;
    bool isTextCopied(const Uuid& window) const override;
    bool isTextCut(const Uuid& window) const override;
    std::optional<std::pair<ClipboardTag, Range>> getLineToCopy() const override;
    const std::optional<std::pair<ClipboardTag, Range>>& getTextToCopy() const override;
    std::optional<std::pair<ClipboardTag, PositionRanges>> getTextToCopyPositionsToSkip() const override;
    std::optional<std::pair<ClipboardTag, Range>> getTextToCut() const override;
    std::optional<std::pair<ClipboardTag, DeletionsSnapshot>> getTextToCutSnapshot() const override;
    void setLineToCopy(std::optional<std::pair<ClipboardTag, Range>>&& line,
                       std::optional<std::pair<ClipboardTag, DeletionsSnapshot>>&& snapshot) override;
    void setTextToCopy(const std::optional<std::pair<ClipboardTag, Range>>& text,
                       std::optional<std::pair<ClipboardTag, DeletionsSnapshot>>&& snapshot) override;
    void setTextToCopyPositionsToSkip(
        const std::optional<std::pair<ClipboardTag, PositionRanges>>& positionsToSkip) override;
    void setTextToCut(std::optional<std::pair<ClipboardTag, Range>>&& text,
                      std::optional<std::pair<ClipboardTag, DeletionsSnapshot>>&& snapshot) override;
    void normalizeAfterSave(const Uuid& window) override;
    bool followFileEnd(const Uuid& window, uint64_t size) override;
    void holdPosition(const Uuid& window, VirtualPosition position) override;
    VirtualPosition releasePosition(const Uuid& window) override;
    void updateTextCopyPositionsToSkip(VirtualPosition position, uint64_t n, const Uuid& window);

    // Colour pool of a selection on terminals with few colours.
    static const std::vector<COLOR> BACKGROUND_COLORS;
    // What tells whether the terminal shows few colours (the screen knows);
    // without one, it shows many.
    static void setLimitedColorsQuery(std::function<bool()> query);
    // What gives the storage of the file a window holds, shown or not (the
    // screen knows; null for none): the clipboard's text is read through
    // that file, and its stretch is kept there. Without one, the clipboard
    // looks at the file's name.
    static void setHeldFileQuery(std::function<StoragePtr(const Uuid&)> query);

protected:
    // Every operation that changes a window's changesBytesAtPos or
    // deletionsPositions calls this afterwards: it drops the window's
    // prefix-sum index and the memo of its last valid position, which are
    // built again on the next query.
    void markChangesTablesModified(const Uuid& window);
    // The inserting and removing edits instead take the window's index
    // (built now when missing or stale) before they change the tables, keep
    // it in step with every run and interval they change, and then call
    // markChangesTablesEdited, which bumps the tables' version, keeps the
    // index valid for the new tables and drops the memo.
    std::shared_ptr<ChangesIndex> getIndexForEdit(const Uuid& window);
    void markChangesTablesEdited(const Uuid& window, const std::shared_ptr<ChangesIndex>& index);
    // The memoised last valid position while it is still valid and does
    // not depend on the bytes before it (its character is complete on its
    // own), else nothing. An edit that lies wholly before such a position
    // cannot move it: keepLastValidPosition then carries it over the edit.
    std::optional<VirtualPosition> getStableLastValidPosition(const Uuid& window, AbstractStorage& storage);
    void keepLastValidPosition(const Uuid& window, AbstractStorage& storage, VirtualPosition last);

    // Test support and loading: installs an inserted run's length and a
    // deletion interval directly, keeping the totals and the reverse map in
    // step. The run's bytes must already be in the printing storage.
    void setRunLengthForLoading(const Uuid& window, uint64_t offset, uint64_t count);
    void setDeletionsForLoading(const Uuid& window, const PositionRanges& deletions);

private:
    // An inserted run's bytes put in (removed) where the printing storage
    // keeps them, or its secondary when the first has no room.
    void storeRunBytes(const Uuid& window, VirtualPosition position, const std::vector<char>& bytes, uint64_t n);
    void dropRunBytes(const Uuid& window, uint64_t offset);
    // The same for bytes no table names any more (or yet): a failure only
    // leaves them over.
    void dropRunBytesQuietly(const Uuid& window, uint64_t offset) noexcept;
    // n bytes of the run at from.first, from its index from.second on, put
    // in at the position to as well.
    void copyRunBytes(const Uuid& window, VirtualPosition from, VirtualPosition to, uint64_t n);
    void stampDocumentChange(const Uuid& window);

    // What moving the edits past the end of a file cut shorter changed, and
    // what they looked like after, to tell whether anything changed them
    // since.
    struct FileEndMove
    {
        uint64_t size = 0;      // the file's size they were moved for
        uint64_t reach = 0;     // the size from which nothing lay past the end
        uint64_t runAtSize = 0; // bytes of the run at size before
        // Per run moved: its offset -> (first inner index in the run at
        // size, length).
        std::map<uint64_t, std::pair<uint64_t, uint64_t>> landing;
        PositionRanges deletions;
        std::optional<HighlightedTextChunks> chunks;
        std::optional<Range> selection;
        std::pair<std::vector<utils::datatypes::ChangePOD>, std::vector<utils::datatypes::ChangePOD>> stacks;
        uint64_t movedVersion = 0;
        std::optional<HighlightedTextChunks> movedChunks;
        std::optional<Range> movedSelection;
    };
    // Both leave the document as it was when the printing storage fails
    // before the runs' bytes are all in their new place (and throw); bytes
    // copied by then lie past the length the runs table gives their run,
    // where no read reaches.
    bool moveEditsPastEnd(const Uuid& window, uint64_t size);
    void undoFileEndMove(const Uuid& window);
    bool isFileEndMoveUntouched(const Uuid& window, const FileEndMove& move) const;
    // Where a position taken before the move lies after it, and where one
    // taken after it lay before (a position between two runs that touch in
    // the run at the end goes with the text before it).
    static VirtualPosition movedPastEnd(const FileEndMove& move, uint64_t end, VirtualPosition position);
    static VirtualPosition movedBack(const FileEndMove& move, VirtualPosition position);
    // Main thread only, as the edits.
    PerWindow<FileEndMove> fileEndMoves;
    PerWindow<VirtualPosition> heldPositions;
    // Loads the stash of the session id given on the command line; throws
    // when there is none whole (OstrelInvalidArgumentException) or when it
    // was made over another file.
    void loadExistingChanges(std::unique_ptr<FilesystemInterface> filesystem,
                             const std::shared_ptr<AbstractStorage>& mainStorage);
    // A window's stash, read whole and checked before any of it is applied.
    struct StashedRecords
    {
        std::vector<utils::datatypes::DeserializedChangeArchive> runs;
        std::optional<utils::datatypes::DeserializedDeletionArchive> deletions;
        std::optional<utils::datatypes::DeserializedColorsArchive> colors;
    };
    // Reads every record that the stash's list names from the window
    // directory and checks it against the list; nothing when the directory
    // holds no stash. Throws for a stash that is not whole and intact.
    std::optional<StashedRecords> readStash(const std::string& directory, const Uuid& window,
                                            AbstractStorage& mainStorage);
    // Loading the checked records into the window's tables; size is the
    // edited file's, past which nothing is taken.
    void applyStashedRuns(const Uuid& window, const std::vector<utils::datatypes::DeserializedChangeArchive>& runs,
                          uint64_t size);
    void applyStashedColors(const Uuid& window, utils::datatypes::DeserializedColorsArchive& colors, uint64_t size);
    void applyStashedDeletions(const Uuid& window, const utils::datatypes::DeserializedDeletionArchive& deletions,
                               uint64_t size);
    // A position that names a byte of the document (or, with end, the
    // position after its last byte) as the runs loaded so far lie.
    bool isStashedPositionInDocument(const Uuid& window, VirtualPosition position, bool end, uint64_t size) const;

    // The window's prefix sums as the tables stand now (null when the window
    // has neither runs nor deletions).
    std::shared_ptr<const ChangesIndex> getIndex(const Uuid& window) const;
    // A cheap summary of the tables; an index or memo is valid only for the
    // summary it was built with.
    using TablesStamp = ChangesTables::Stamp;
    TablesStamp getTablesStamp(const Uuid& window) const;

    const std::map<unsigned long, unsigned long>* findRuns(const Uuid& window) const;
    const PositionRanges* findDeletions(const Uuid& window) const;
    const PositionRanges* findReverseDeletions(const Uuid& window) const;
    // The deletion interval that holds the position, if any.
    std::optional<Range> findContainingDeletion(const Uuid& window, VirtualPosition position) const;
    // Bytes of the union of the window's intervals inside [from, to] and the
    // extra intervals inside it.
    uint64_t deletedBytesInside(VirtualPosition from, VirtualPosition to, const Uuid& window,
                                const PositionRanges& extraDeletions) const;
    // The file-system clock's time of a file storage on the system clock.
    static std::chrono::nanoseconds storageModificationOnSystemClock(const AbstractStorage& storage);
    // A write time the storage gave, on the system clock.
    static std::chrono::nanoseconds storageModificationOnSystemClock(const AbstractStorage& storage,
                                                                     std::chrono::nanoseconds stamp);
    static std::chrono::nanoseconds now();

    template <typename Out>
    VirtualPosition readForward(VirtualPosition position, uint64_t n, const StoragePtr& storage, const Uuid& window,
                                bool completeCharacter, const PositionRanges& skip, Out& out);

    std::shared_ptr<AbstractStorageFactory> storageFactory;
    std::shared_ptr<FilesystemInterface> filesystem;
    std::shared_ptr<PrintingStorageInterface> printingStorage;
    std::shared_ptr<PrintingStorageInterface> secondaryPrintingStorage;
    std::shared_ptr<ChangesStack> changesStack;

protected:
    PerWindow<std::map<unsigned long, unsigned long>> changesBytesAtPos;
    mutable PerWindow<ColorSet> textHighlightColor;
    PerWindow<PositionRanges> deletionsPositions;
    PerWindow<PositionRanges> reverseDeletionsPositions;
    mutable PerWindow<HighlightedStrings> highlightedStrings;
    mutable PerWindow<HighlightedTextChunks> highlightedTextChunks;
    PerWindow<Range> textHighlight;
    PerWindow<SearchedText> searchedText;
    PerWindow<uint64_t> totalBytesOfDeletions;
    PerWindow<uint64_t> totalBytesOfNewChanges;
    PerWindow<uint64_t> highlightedStringsOrder;
    PerWindow<uint64_t> highlightedTextChunksOrder;

    // Shared by all windows and all orchestrators. The memo tables are
    // guarded by memoMutex (search tasks fill them too); the time stamp
    // of the last change is written by the edits, on the main thread, while
    // no search runs.
    static PerWindow<std::chrono::nanoseconds> lastStorageModificationTimestamp;
    static PerWindow<std::chrono::nanoseconds> lastStoragePositionCheck;
    static PerWindow<VirtualPosition> lastValidPosition;
    // Whether the memoised last valid position starts a character that
    // stands alone (an ASCII byte, a complete multi-byte character, any
    // byte in hex mode), so that no byte before it can change it.
    static PerWindow<bool> lastValidPositionStable;
    static std::optional<std::pair<ClipboardTag, Range>> copiedLine;
    static std::function<bool()> limitedColors;
    static std::function<StoragePtr(const Uuid&)> heldFile;
    // The file the clipboard's stretch is kept in (its address is the
    // keeper's).
    static std::weak_ptr<AbstractStorage> clipboardFile;
    // Keeps the stretch of the file that the clipboard refers to in the
    // file its window holds, and forgets one kept elsewhere before.
    static void keepClipboardStretch();
    static std::optional<std::pair<ClipboardTag, Range>> textToCopy;
    static std::optional<std::pair<ClipboardTag, PositionRanges>> textToCopyPositionsToSkip;
    static std::optional<std::pair<ClipboardTag, Range>> textToCut;
    static std::optional<std::pair<ClipboardTag, DeletionsSnapshot>> textToCutSnapshot;

    // Guards the three memo statics above (lastStoragePositionCheck,
    // lastValidPosition and the stamps below); take it to read or write them.
    static std::mutex memoMutex;

private:
    // The tables' summary and the storage's size each memo of
    // lastValidPosition was computed with: a file rewritten in the same clock
    // tick as the memo still shows by its size.
    static PerWindow<std::pair<TablesStamp, uint64_t>> lastValidPositionStamp;

    // Bumped by markChangesTablesModified; main thread only.
    PerWindow<uint64_t> tablesVersion;
    mutable std::mutex indexMutex;
    mutable PerWindow<std::pair<TablesStamp, std::shared_ptr<ChangesIndex>>> indexes;
};
} // namespace ostrel::printer
