#include "actions/DocumentRangesWriter.h"

#include "actions/AtomicFileWriter.h"
#include "actions/FileRangeCopier.h"
#include "core/Exceptions.h"
#include "document/AbstractStorage.h"

namespace ostrel::action
{
DocumentRangesWriter::DocumentRangesWriter(AtomicFileWriter& output, utils::storage::AbstractStorage& source,
                                           FileRangeCopierInterface& copier, std::vector<char>& buffer)
    : output(output), source(source), copier(copier), buffer(buffer)
{
}

void DocumentRangesWriter::fileRange(uint64_t offset, uint64_t n)
{
    uint64_t copied = 0;
    if (copiesInKernel && sourceDescriptor >= 0)
    {
        copied = output.copyFrom(sourceDescriptor, offset, n, copier);
        // Short: refused, or the file ends early; either way the storage
        // reads on from here, and tells the second case by its short read.
        copiesInKernel = copied == n;
    }
    if (copied < n)
    {
        readAndWrite(offset + copied, n - copied);
    }
}

void DocumentRangesWriter::insertedBytes(const std::vector<char>& bytes)
{
    output.write(bytes, bytes.size());
}

void DocumentRangesWriter::readAndWrite(uint64_t offset, uint64_t n)
{
    const uint64_t saved = source.getCurrentPointerPosition();
    source.setCursor(offset);
    buffer.clear();
    source.appendChunk(buffer, n, false);
    if (buffer.size() < n)
    {
        throw utils::exception::OstrelFileConcurrentlyModifiedException("File :", source.getName(),
                                                                      "was shortened on disk while it was read");
    }
    output.write(buffer, n);
    source.setCursor(saved);
}
} // namespace ostrel::action
