#pragma once

#include "core/DataTypes.h"

#include <cstdint>
#include <vector>

namespace ostrel::utils::datatypes
{
class Metadata
{
public:
    // Change header that a storage may keep in its first 32 bytes:
    // bytes 0-3 type, 4-7 padding, 8-15 byte count, 16-23 start offset, 24-31 reserved.
    struct MetadataPOD
    {
        ChangeType changeType;
        uint64_t changesBytes;
        uint64_t startPos;
        uint64_t reserved = 0;

        explicit MetadataPOD(ChangeType type);
        MetadataPOD(uint64_t changesBytes, uint64_t startPos, ChangeType type);

        MetadataPOD addChangesBytes(uint64_t n);
        // Throws OstrelLogicalException when n exceeds the byte count.
        MetadataPOD removeChangesBytes(uint64_t n);
        MetadataPOD setChangeType(ChangeType type);
        MetadataPOD setStartPos(uint64_t pos);
        bool isInsertChange() const;
        MetadataPOD operator+(const MetadataPOD& other) const;
    };

    static MetadataPOD getHeaderFrom(uint64_t startPos, const std::vector<char>& bytes, ChangeType type);
};

static_assert(sizeof(Metadata::MetadataPOD) == 32, "the header image is 32 bytes");
} // namespace ostrel::utils::datatypes
