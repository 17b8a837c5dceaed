#pragma once

#include "document/PrintingOrchestratorInterface.h"

#include <cstdint>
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
// reads into one large buffer and writes do, so it goes that way.
// Where the system refuses a copy (or no descriptor is known), the rest of
// the range and every later one is read through the storage and written,
// from the byte the copy reached; so is the rest of a range whose read
// stops short. The bytes are the same every way.
class DocumentRangesWriter : public printer::MergedRangesSinkInterface
{
public:
    // The buffer is the one every read of the fallback goes through.
    DocumentRangesWriter(AtomicFileWriter& output, utils::storage::AbstractStorage& source,
                         FileRangeCopierInterface& copier, std::vector<char>& buffer);

    // The source's descriptor for the ranges that follow; -1: none.
    void setSourceDescriptor(int descriptor) { sourceDescriptor = descriptor; }

    // Throws OstrelFileConcurrentlyModifiedException when the file holds
    // fewer bytes than the range names (it was cut short on disk).
    void fileRange(uint64_t offset, uint64_t n) override;
    void insertedBytes(const std::vector<char>& bytes) override;

    // The size of the buffer of the reads from the descriptor.
    static constexpr uint64_t READ_BUFFER_BYTES = 1048576;

private:
    void readAndWrite(uint64_t offset, uint64_t n);
    // Reads from the descriptor and writes what it gave: the bytes done,
    // fewer than n where a read stopped short or failed.
    uint64_t readThroughBuffer(uint64_t offset, uint64_t n);

    AtomicFileWriter& output;
    utils::storage::AbstractStorage& source;
    FileRangeCopierInterface& copier;
    std::vector<char>& buffer;
    int sourceDescriptor = -1;
    bool copiesInKernel = true;
    // Allocated at the first read from the descriptor, then reused.
    std::vector<char> readBuffer;
};
} // namespace ostrel::action
