#pragma once

#include "core/ChangeStoreRecords.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace ostrel::utils::storage
{
class AbstractStorage;

// The records of the change store (see Serializer) written to and read from
// a storage's raw stream, at its current position; the storage's name names
// it in messages. A missing storage throws OstrelInvalidArgumentException.
class StorageRecords
{
public:
    // Change record: marker, file offset, run bytes.
    static void serialize(uint64_t fileOffset, const std::vector<char>& bytes, std::shared_ptr<AbstractStorage> storage);
    // Deletions record: marker, intervals.
    static void serialize(const datatypes::PositionRanges& intervals, std::shared_ptr<AbstractStorage> storage);
    // Colours record: marker, next order number, ranges, strings.
    static void serialize(const datatypes::ColoredRanges& coloredRanges,
                          const datatypes::HighlightedStrings& highlightedStrings, uint64_t nextOrder,
                          std::shared_ptr<AbstractStorage> storage);
    static datatypes::DeserializedChangeArchive deserializeChange(std::shared_ptr<AbstractStorage> storage);
    static datatypes::DeserializedDeletionArchive deserializeDeletion(std::shared_ptr<AbstractStorage> storage);
    static datatypes::DeserializedColorsArchive deserializeColors(std::shared_ptr<AbstractStorage> storage);
};
} // namespace ostrel::utils::storage
