/*
 * Sends each stretch of a merged document to the new file by one of four routes: a hole is
 * skipped, a range aligned alike in both files is copied by the system, another range is read from
 * the descriptor into the piece buffer, and what remains is read through the storage. Inserted
 * bytes join the same buffer. Since buffered bytes precede whatever comes next, the buffer is
 * flushed before each copy or hole and at the end of the document.
 */
#include "actions/DocumentRangesWriter.h"

#include "actions/AtomicFileWriter.h"
#include "actions/FileRangeCopier.h"
#include "core/Exceptions.h"
#include "core/FileWrites.h"
#include "document/AbstractStorage.h"

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace ostrel::action
{
// All four arguments are held by reference and must outlive the writer.
DocumentRangesWriter::DocumentRangesWriter(AtomicFileWriter& output, utils::storage::AbstractStorage& source,
                                           FileRangeCopierInterface& copier, std::vector<char>& buffer)
    : output(output), source(source), copier(copier), buffer(buffer)
{
}

namespace
{
// Asked of the system once and then kept; 4096 is used if sysconf gives no positive answer.
uint64_t pageSize()
{
    static const uint64_t size = [] {
        const long bytes = ::sysconf(_SC_PAGESIZE);
        return bytes > 0 ? static_cast<uint64_t>(bytes) : uint64_t{4096};
    }();
    return size;
}
} // namespace

void DocumentRangesWriter::setSourceDescriptor(int descriptor)
{
    // writeDocument calls this before each piece, so the extents are rebuilt only when the
    // descriptor really differs.
    if (descriptor != sourceDescriptor)
    {
        extents = utils::FileExtents(descriptor);
    }
    sourceDescriptor = descriptor;
}

void DocumentRangesWriter::fileRange(uint64_t offset, uint64_t n)
{
    while (n > 0)
    {
        // The loop relies on a length above zero and at most n: zero would never end it, and more
        // would wrap the unsigned n.
        const auto [data, length] = extents.at(offset, n);
        if (data)
        {
            dataRange(offset, length);
        }
        else
        {
            // skip appends at the writer's current end, so pending bytes must be written first or
            // they would land behind the hole.
            flush();
            output.skip(length);
        }
        offset += length;
        n -= length;
    }
}

void DocumentRangesWriter::dataRange(uint64_t offset, uint64_t n)
{
    uint64_t copied = 0;
    if (copiesInKernel && sourceDescriptor >= 0)
    {
        // The new file's logical end includes pending bytes. With 4096-byte pages, offset 8192
        // matches an end of 4096, but after one inserted byte the end is 4097 and the range is
        // read instead.
        if (offset % pageSize() == (output.getSize() + pending) % pageSize())
        {
            flush();
            copied = output.copyFrom(sourceDescriptor, offset, n, copier);
            // Short: refused, or the file ends early; either way the storage
            // reads on from here, and tells the second case by its short read.
            copiesInKernel = copied == n;
        }
        else
        {
            copied = readThroughBuffer(offset, n);
        }
    }
    if (copied < n)
    {
        readAndWrite(offset + copied, n - copied);
    }
}

bool DocumentRangesWriter::writeDocument(printer::PrintingOrchestratorInterface& orchestrator,
                                         const utils::datatypes::Uuid& window,
                                         const std::shared_ptr<utils::storage::AbstractStorage>& file,
                                         uint64_t pieceSize,
                                         const std::function<bool(const utils::datatypes::VirtualPosition&)>& between)
{
    for (auto position = orchestrator.getFirstValidPosition(window);;)
    {
        if (!between(position))
        {
            // Flushing here too makes the new file hold everything up to the position at which it
            // stopped.
            flush();
            return false;
        }
        setSourceDescriptor(file->getOpenDescriptor());
        const auto next = orchestrator.getContinousRanges(position, pieceSize, file, window, *this);
        // A position that does not advance marks the end of the document.
        if (!(position < next))
        {
            break;
        }
        position = next;
    }
    flush();
    return true;
}

uint64_t DocumentRangesWriter::readThroughBuffer(uint64_t offset, uint64_t n)
{
    piece.resize(PIECE_BYTES);
    uint64_t done = 0;
    while (done < n)
    {
        if (pieceRoom() == 0)
        {
            // Room is zero only when pending bytes reach the boundary, so a flush always makes a
            // whole piece of room.
            flush();
        }
        const uint64_t want = std::min<uint64_t>(n - done, pieceRoom());
        const uint64_t got = utils::FileWrites::readAll(
                                 [this](char* into, size_t count, off_t at) {
                                     return copier.readRange(sourceDescriptor, into, count, at);
                                 },
                                 piece.data() + pending, want, offset + done)
                                 .bytes;
        pending += got;
        done += got;
        if (got < want)
        {
            // The end of the file, or a failed read: the storage reads on
            // from here and reports either.
            break;
        }
    }
    return done;
}

// With 100 bytes of room, 250 bytes are split: 100 complete the piece, which is flushed, and 150
// stay pending. A piece that is exactly full waits for the next byte or flush.
void DocumentRangesWriter::append(const char* bytes, uint64_t n)
{
    piece.resize(PIECE_BYTES);
    while (n > 0)
    {
        if (pieceRoom() == 0)
        {
            flush();
        }
        const uint64_t take = std::min<uint64_t>(n, pieceRoom());
        std::copy(bytes, bytes + take, piece.data() + pending);
        pending += take;
        bytes += take;
        n -= take;
    }
}

uint64_t DocumentRangesWriter::pieceRoom() const
{
    // A piece ends where the new file reaches the next multiple of
    // PIECE_BYTES, wherever a copy, a hole or a short run left its end.
    return PIECE_BYTES - output.getSize() % PIECE_BYTES - pending;
}

void DocumentRangesWriter::flush()
{
    if (pending > 0)
    {
        output.write(piece, pending);
        pending = 0;
    }
}

void DocumentRangesWriter::insertedBytes(const std::vector<char>& bytes)
{
    append(bytes.data(), bytes.size());
}

void DocumentRangesWriter::readAndWrite(uint64_t offset, uint64_t n)
{
    // The storage's cursor is shared with its other users, so it is put back once the range has
    // been read.
    const uint64_t saved = source.getCurrentPointerPosition();
    source.setCursor(offset);
    // The buffer's size afterwards is taken as the number of bytes read, so older contents must go
    // first.
    buffer.clear();
    source.appendChunk(buffer, n, false);
    if (buffer.size() < n)
    {
        throw utils::exception::OstrelFileConcurrentlyModifiedException("File :", source.getName(),
                                                                      "was shortened on disk while it was read");
    }
    append(buffer.data(), n);
    source.setCursor(saved);
}
} // namespace ostrel::action
