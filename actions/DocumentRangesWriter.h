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
// edited file copied inside the system from the file's open descriptor.
// Where the system refuses such a copy (or no descriptor is known), the
// rest of the range and every later one is read through the storage and
// written, from the byte the copy reached; the bytes are the same.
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

private:
    void readAndWrite(uint64_t offset, uint64_t n);

    AtomicFileWriter& output;
    utils::storage::AbstractStorage& source;
    FileRangeCopierInterface& copier;
    std::vector<char>& buffer;
    int sourceDescriptor = -1;
    bool copiesInKernel = true;
};
} // namespace ostrel::action
