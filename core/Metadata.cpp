/*
 * Builds and edits the header of a change: its type, its byte count and its start. The editing
 * methods alter the header they are called on and return a copy of it, so a second call chained
 * onto the result alters only that copy. Adding two headers yields a new one and leaves both as
 * they were.
 */
#include "core/Metadata.h"

#include "core/Exceptions.h"

namespace ostrel::utils::datatypes
{
Metadata::MetadataPOD::MetadataPOD(ChangeType type) : changeType(type), changesBytes(0), startPos(0) {}

Metadata::MetadataPOD::MetadataPOD(uint64_t changesBytes, uint64_t startPos, ChangeType type)
    : changeType(type), changesBytes(changesBytes), startPos(startPos)
{
}

Metadata::MetadataPOD Metadata::MetadataPOD::addChangesBytes(uint64_t n)
{
    changesBytes += n;
    return *this;
}

Metadata::MetadataPOD Metadata::MetadataPOD::removeChangesBytes(uint64_t n)
{
    // Tested before subtracting, as the unsigned count would wrap to a huge value; removing
    // exactly the count leaves 0.
    if (n > changesBytes)
    {
        throw exception::OstrelLogicalException("Cannot remove", n, "bytes from a header of", changesBytes);
    }
    changesBytes -= n;
    return *this;
}

Metadata::MetadataPOD Metadata::MetadataPOD::setChangeType(ChangeType type)
{
    changeType = type;
    return *this;
}

Metadata::MetadataPOD Metadata::MetadataPOD::setStartPos(uint64_t pos)
{
    startPos = pos;
    return *this;
}

bool Metadata::MetadataPOD::isInsertChange() const { return changeType == ChangeType::INSERT; }

// Start and type come from the left side, so the order matters: 5 bytes at 100 plus 3 at 105 gives
// 8 at 100.
Metadata::MetadataPOD Metadata::MetadataPOD::operator+(const MetadataPOD& other) const
{
    return MetadataPOD(changesBytes + other.changesBytes, startPos, changeType);
}

Metadata::MetadataPOD Metadata::getHeaderFrom(uint64_t startPos, const std::vector<char>& bytes, ChangeType type)
{
    return MetadataPOD(bytes.size(), startPos, type);
}
} // namespace ostrel::utils::datatypes
