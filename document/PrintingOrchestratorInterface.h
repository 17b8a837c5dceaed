#pragma once

#include "core/DataTypes.h"
#include "core/DeletionsSnapshot.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"
#include "document/ChangesTables.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel::utils::storage
{
class AbstractStorage;
}

namespace ostrel::printer
{
class PrintingStorageInterface;

// Takes a stretch of a merged document in document order without its file
// bytes being read: ranges of the window's file and runs of inserted bytes.
class MergedRangesSinkInterface
{
public:
    // The n file bytes from the offset on, as they lie in the file.
    virtual void fileRange(uint64_t offset, uint64_t n) = 0;
    virtual void insertedBytes(const std::vector<char>& bytes) = 0;
    virtual ~MergedRangesSinkInterface() = default;
};

// The document model of the main windows: each window's file merged with
// its inserted runs and deletion intervals. Everything outside the document
// store reads the merged document and asks its position questions here.
//
// A position (o, k) names, with N(o) bytes inserted before the file byte at
// offset o, the k-th inserted byte for k < N(o) and the file byte for
// k == N(o). Ranges of positions are half-open.
class PrintingOrchestratorInterface
{
public:
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using PositionRanges = utils::datatypes::PositionRanges;
    using Uuid = utils::datatypes::Uuid;
    using COLOR = utils::datatypes::COLOR;
    using ColorSet = std::set<COLOR>;
    using DeletionsSnapshot = utils::datatypes::DeletionsSnapshot;
    using AbstractStorage = utils::storage::AbstractStorage;
    using StoragePtr = std::shared_ptr<AbstractStorage>;
    using Range = std::pair<VirtualPosition, VirtualPosition>;
    // (window, path of the window's file) of clipboard content.
    using ClipboardTag = std::pair<Uuid, std::string>;
    // Order number and colours of one colouring.
    using OrderedColors = std::pair<uint64_t, ColorSet>;
    using HighlightedStrings = std::unordered_multimap<std::u32string, OrderedColors>;
    using HighlightedTextChunks = std::multimap<Range, OrderedColors>;
    using SearchedText = std::optional<std::pair<VirtualPosition, uint64_t>>;

    virtual bool isAllCharactersRemoved(const Uuid& window, uint64_t bytes) = 0;
    virtual bool isAnyChangesMade(const Uuid& window) = 0;
    virtual bool isCharAtFirstPosition(VirtualPosition position, const Uuid& window) const = 0;
    virtual bool isCharAtPosDeleted(VirtualPosition position, const Uuid& window) const = 0;
    virtual bool isCharAtPosWithChanges(uint64_t offset, const Uuid& window) const = 0;
    virtual bool isPreviousCharacterDeleted(VirtualPosition position, const Uuid& window) const = 0;
    virtual VirtualPosition getDeletionStart(const Uuid& window, VirtualPosition position) = 0;
    virtual VirtualPosition getDeletionEnd(const Uuid& window, VirtualPosition position) = 0;
    virtual VirtualPosition getFirstInvalidPosition(const Uuid& window, StoragePtr storage) = 0;
    virtual VirtualPosition getFirstValidPosition(const Uuid& window) const = 0;
    virtual VirtualPosition getLastValidPosition(const Uuid& window, StoragePtr storage) = 0;
    virtual VirtualPosition getNextVirtualPosition(const Uuid& window, StoragePtr storage, VirtualPosition position,
                                                   bool keepDeleted) = 0;
    virtual VirtualPosition getPreviousVirtualPosition(const Uuid& window, StoragePtr storage,
                                                       VirtualPosition position) = 0;
    virtual const HighlightedStrings& getHighlightedStrings(const Uuid& window) const = 0;
    virtual const HighlightedTextChunks& getHighlitedTextChunks(const Uuid& window) const = 0;
    virtual std::optional<Range> getTextHighlight(const Uuid& window) const = 0;
    virtual ColorSet getTextHighlightColor(const Uuid& window) const = 0;
    virtual SearchedText getSearchedText(const Uuid& window) const = 0;
    virtual VirtualPosition removeCharacters(const Uuid& window, StoragePtr storage, VirtualPosition from,
                                             VirtualPosition to, bool recordUndo,
                                             std::optional<VirtualPosition> undoFrom,
                                             std::optional<VirtualPosition> undoTo) = 0;
    virtual uint16_t getCharacterBytesTaken(VirtualPosition position, StoragePtr storage,
                                            const Uuid& window) const = 0;
    virtual std::optional<std::chrono::nanoseconds> getLastStorageModificationTimestamp(const Uuid& window) const = 0;
    virtual uint64_t convertVirtualPositionToByteOffset(VirtualPosition position, const Uuid& window) const = 0;
    // Stashes the window's runs, deletions and colourings into the change
    // store as one whole stash, with the cache on or off, together with
    // what tells the window's file (the storage the window shows) as it is
    // now (none: a stash that loads over any file not newer than it); the
    // count is 0 when there was nothing to stash.
    virtual uint64_t dumpCache(const Uuid& window, const StoragePtr& file) = 0;
    // The same stash written through another store (one under another
    // directory) while the runs are still read where they live.
    virtual uint64_t dumpCache(const Uuid& window, const StoragePtr& file,
                               const std::shared_ptr<PrintingStorageInterface>& store) = 0;
    virtual uint64_t getDiffBytes(VirtualPosition from, VirtualPosition to, const Uuid& window) const = 0;
    virtual uint64_t getDiffBytesWithoutDeletions(VirtualPosition from, VirtualPosition to, const Uuid& window,
                                                  const PositionRanges& extraDeletions) const = 0;
    virtual uint64_t getDiffToNextChange(VirtualPosition position, StoragePtr storage, const Uuid& window) = 0;
    virtual uint64_t getDiffToNextDeletion(VirtualPosition position, StoragePtr storage, const Uuid& window) = 0;
    virtual uint64_t getNumberOfChangesBytesAtPos(uint64_t offset, const Uuid& window) const = 0;
    virtual uint64_t getTotalBytesOfDeletions(const Uuid& window) const = 0;
    virtual uint64_t getTotalBytesOfNewChanges(const Uuid& window) const = 0;
    // The window's runs and deletions as they stand, for a caller that steps
    // through many positions (PositionWalk): fetched once, not per position.
    virtual ChangesTables getChangesTables(const Uuid& window) const = 0;
    // The window has no inserted and no deleted byte: its positions are the
    // file's byte offsets.
    bool hasNoEdits(const Uuid& window) const
    {
        return getTotalBytesOfNewChanges(window) == 0 && getTotalBytesOfDeletions(window) == 0;
    }
    virtual void addChanges(const Uuid& window, StoragePtr storage, VirtualPosition position,
                            const std::vector<char>& bytes, uint64_t n, bool append,
                            std::optional<VirtualPosition> undoFrom, std::optional<VirtualPosition> undoTo) = 0;
    virtual void applyDeletions(PositionRanges deletions, const Uuid& window) = 0;
    virtual void highlightSelection(std::pair<Range, OrderedColors> selection, const Uuid& window) = 0;
    virtual ColorSet highlightSelection(const Range& range, const Uuid& window, ColorSet colors) = 0;
    virtual void highlightText(std::u32string text, ColorSet colors, const Uuid& window) = 0;
    virtual bool isLineCopied() const = 0;
    virtual bool isTextCopied() const = 0;
    virtual bool isTextCut() const = 0;
    virtual bool isLineCopied(const Uuid& window) const = 0;
    virtual bool isTextCopied(const Uuid& window) const = 0;
    virtual bool isTextCut(const Uuid& window) const = 0;
    virtual std::optional<std::pair<ClipboardTag, Range>> getLineToCopy() const = 0;
    virtual const std::optional<std::pair<ClipboardTag, Range>>& getTextToCopy() const = 0;
    virtual std::optional<std::pair<ClipboardTag, PositionRanges>> getTextToCopyPositionsToSkip() const = 0;
    virtual std::optional<std::pair<ClipboardTag, Range>> getTextToCut() const = 0;
    virtual void setLineToCopy(std::optional<std::pair<ClipboardTag, Range>>&& line,
                               std::optional<std::pair<ClipboardTag, DeletionsSnapshot>>&& snapshot) = 0;
    virtual void setTextToCopy(const std::optional<std::pair<ClipboardTag, Range>>& text,
                               std::optional<std::pair<ClipboardTag, DeletionsSnapshot>>&& snapshot) = 0;
    virtual void setTextToCopyPositionsToSkip(
        const std::optional<std::pair<ClipboardTag, PositionRanges>>& positionsToSkip) = 0;
    virtual void setTextToCut(std::optional<std::pair<ClipboardTag, Range>>&& text,
                              std::optional<std::pair<ClipboardTag, DeletionsSnapshot>>&& snapshot) = 0;
    virtual std::pair<Range, OrderedColors> highlightTextChunk(const Range& range, const Uuid& window) = 0;
    virtual void normalizeAfterSave(const Uuid& window) = 0;
    // The window's file is size bytes long now. When it is shorter than
    // the window's edits reach, the inserted runs past its end join the run
    // at the end in their order, and the window's deletions, coloured
    // ranges and undo and redo records move with them (those on file bytes
    // that are gone move to the next byte that stays). A later call that
    // finds the file reaching them again, with nothing in the document
    // changed in between, puts everything back as it was (a rewrite in
    // place looked at between its cut and its write); so does one that
    // finds it cut shorter still, which then moves them anew. True when the
    // document changed.
    virtual bool followFileEnd(const Uuid& window, uint64_t size) = 0;
    // A position of the window's document that the editor holds outside
    // the document's tables (its cursor while the window takes in a change
    // of its file): the moves of followFileEnd carry it with the text it
    // stands in, as they carry the window's own positions. One per window;
    // holding another replaces it. Released, it is where the moves left it.
    virtual void holdPosition(const Uuid& window, VirtualPosition position) = 0;
    virtual VirtualPosition releasePosition(const Uuid& window) = 0;
    // While one lives (a search, whose tasks read the documents on other
    // threads), no document follows its file's end: the first look after
    // it does. Made and checked on the key loop's thread only.
    class ConcurrentReaders
    {
    public:
        ConcurrentReaders();
        ~ConcurrentReaders();
        ConcurrentReaders(const ConcurrentReaders&) = delete;
        ConcurrentReaders& operator=(const ConcurrentReaders&) = delete;
        static bool active();

    private:
        static int count;
    };
    virtual void undelete(VirtualPosition from, VirtualPosition to, const Uuid& window) = 0;
    virtual void unhighlightSelection(std::pair<Range, OrderedColors> selection, const Uuid& window) = 0;
    virtual void updateHighlightedTextChunks(VirtualPosition position, uint64_t n, const Uuid& window) = 0;
    virtual void removeChangesRelatedToWindow(const Uuid& window) = 0;
    virtual void removeCharacters(const Uuid& window, StoragePtr storage, PositionRanges intervals,
                                  bool recordUndo) = 0;
    virtual SearchedText& setSearchedText(const Uuid& window, SearchedText searched) = 0;
    virtual void unhighlightSelection(const Uuid& window) = 0;
    virtual void unhighlightText(std::u32string text, const Uuid& window) = 0;
    virtual void unhighlightAllSelection(const Uuid& window) = 0;
    virtual PositionRanges getChangesPositions(const Uuid& window) = 0;
    virtual PositionRanges getDeletionsPositions(const Uuid& window) = 0;
    virtual PositionRanges getReverseDeletionsPositions(const Uuid& window) = 0;
    virtual std::optional<std::pair<ClipboardTag, DeletionsSnapshot>> getTextToCutSnapshot() const = 0;
    virtual std::pair<std::string, VirtualPosition>
    getContinousCharactersAsString(VirtualPosition position, uint64_t n, StoragePtr storage, const Uuid& window,
                                   bool completeCharacter, const PositionRanges& skip) = 0;
    virtual std::pair<std::vector<char>, VirtualPosition>
    getContinousCharacters(VirtualPosition position, uint64_t n, StoragePtr storage, const Uuid& window,
                           bool completeCharacter, const PositionRanges& skip) = 0;
    // The same read into the caller's buffer, which is emptied first and
    // keeps its capacity (a loop over a whole document reuses one buffer);
    // returns the position after the bytes read.
    virtual VirtualPosition getContinousCharacters(VirtualPosition position, uint64_t n, StoragePtr storage,
                                                   const Uuid& window, bool completeCharacter,
                                                   const PositionRanges& skip, std::vector<char>& out) = 0;
    // The raw forward read (no completion, nothing skipped) handed to the
    // sink as file ranges and inserted runs; the file itself is not read
    // (its size counts). Returns the position after the bytes handed over.
    virtual VirtualPosition getContinousRanges(VirtualPosition position, uint64_t n, StoragePtr storage,
                                               const Uuid& window, MergedRangesSinkInterface& sink) = 0;
    virtual std::pair<std::vector<char>, VirtualPosition>
    getContinousCharactersBackward(VirtualPosition position, uint64_t n, StoragePtr storage, const Uuid& window) = 0;
    virtual std::vector<char> getNewChanges(const Uuid& window, uint64_t offset, uint64_t index,
                                            uint64_t n) const = 0;
    virtual Range getRangeIncludingDeletions(Range range, const Uuid& window) = 0;
    virtual void swapDeletions(const DeletionsSnapshot& snapshot, const Uuid& window) = 0;
    virtual ~PrintingOrchestratorInterface() = default;
};
} // namespace ostrel::printer
