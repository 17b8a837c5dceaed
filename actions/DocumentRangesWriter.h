#pragma once

#include "core/FileExtents.h"
#include "document/PrintingOrchestratorInterface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ostrel::utils::storage
{
class AbstractStorage;
}

namespace ostrel::action
{
class AtomicFileWriter;
class FileRangeCopierInterface;

// Writes the stretches of a merged document, as the document model hands
// them over, into a new file: inserted runs from memory, and ranges of the
// edited file from the file's open descriptor. A range whose place in the
// new file lies as far into a page as its place in the edited file (no
// edit before it, or edits that add or remove whole pages) is copied
// inside the system; any other range the system copies more slowly than
// reads and writes do, so it is read into the program.
//
// Every byte that passes through the program goes into one buffer of
// PIECE_BYTES, written out whenever the new file would reach the next
// multiple of PIECE_BYTES (and before a copy inside the system, a hole, or
// the end): the writes are of that size and fill the new file's pages
// whole, whatever the pieces the document is read in (--relax), however
// small the inserted runs, and wherever an earlier copy left the file's
// end. Writes that start part-way into a page cost the system more, in the
// write and again when the file is written out. The size is the one that
// writes into new files fastest here (see the README's save benchmark).
//
// Where the system refuses a copy (or no descriptor is known), the rest of
// the range and every later one is read through the storage, from the byte
// the copy reached; so is the rest of a range whose read stops short. The
// bytes are the same every way. The holes of a sparse file (as its
// descriptor tells them) are neither read nor written: they stay holes in
// the new file.
class DocumentRangesWriter : public printer::MergedRangesSinkInterface
{
public:
    // The buffer is the one every read through the storage goes through.
    DocumentRangesWriter(AtomicFileWriter& output, utils::storage::AbstractStorage& source,
                         FileRangeCopierInterface& copier, std::vector<char>& buffer);

    // The source's descriptor for the ranges that follow; -1: none.
    void setSourceDescriptor(int descriptor);

    // Throws OstrelFileConcurrentlyModifiedException when the file holds
    // fewer bytes than the range names (it was cut short on disk).
    void fileRange(uint64_t offset, uint64_t n) override;
    void insertedBytes(const std::vector<char>& bytes) override;
    // Writes out what the buffer still holds; the new file then holds every
    // byte handed over so far.
    void flush();

    // Writes the whole document of window (the source merged with the
    // window's changes) from its first character on, a piece of pieceSize
    // bytes at a time, and flushes it. Before each piece, between is asked
    // with the position reached: false stops the write there (a piece that
    // has started is always written whole). True when the whole document
    // was written.
    bool writeDocument(printer::PrintingOrchestratorInterface& orchestrator, const utils::datatypes::Uuid& window,
                       const std::shared_ptr<utils::storage::AbstractStorage>& file, uint64_t pieceSize,
                       const std::function<bool(const utils::datatypes::VirtualPosition&)>& between);

    static constexpr uint64_t PIECE_BYTES = 131072;

private:
    // Writes a range that holds data (or whose holes are not known).
    void dataRange(uint64_t offset, uint64_t n);
    void readAndWrite(uint64_t offset, uint64_t n);
    // Reads from the descriptor into the buffer: the bytes done, fewer than
    // n where a read stopped short or failed.
    uint64_t readThroughBuffer(uint64_t offset, uint64_t n);
    void append(const char* bytes, uint64_t n);
    // Bytes the buffer takes before the new file reaches a piece's end.
    uint64_t pieceRoom() const;

    AtomicFileWriter& output;
    utils::storage::AbstractStorage& source;
    FileRangeCopierInterface& copier;
    std::vector<char>& buffer;
    int sourceDescriptor = -1;
    utils::FileExtents extents{-1};
    bool copiesInKernel = true;
    // Bytes waiting to be written: the first `pending` of `piece`
    // (allocated at the first byte, then reused).
    std::vector<char> piece;
    uint64_t pending = 0;
};
} // namespace ostrel::action
