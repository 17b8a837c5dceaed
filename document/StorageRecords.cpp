/*
 * Connects the change store's records to a storage by handing its raw stream to Serializer. Every
 * call checks the pointer first and keeps no state. The stream is not positioned here, so the
 * caller places it at the record and reads it back with the function of the same record kind.
 */
#include "document/StorageRecords.h"

#include "core/Exceptions.h"
#include "core/Serializer.h"
#include "document/AbstractStorage.h"

namespace ostrel::utils::storage
{
using namespace datatypes;

namespace
{
// The reference is borrowed: it holds because each public method owns its shared pointer by value
// until it returns. The check comes before any use of the stream, so a null storage throws with
// nothing written.
AbstractStorage& checked(const std::shared_ptr<AbstractStorage>& storage)
{
    if (!storage)
        throw exception::OstrelInvalidArgumentException("No storage for a change record");
    return *storage;
}
} // namespace

void StorageRecords::serialize(uint64_t fileOffset, const std::vector<char>& bytes,
                               std::shared_ptr<AbstractStorage> storage)
{
    AbstractStorage& target = checked(storage);
    // The stream does not carry a name of its own, so the storage's name is passed along with it
    // for messages.
    Serializer::serialize(fileOffset, bytes, target.getRawStream(), target.getName());
}

void StorageRecords::serialize(const PositionRanges& intervals, std::shared_ptr<AbstractStorage> storage)
{
    AbstractStorage& target = checked(storage);
    Serializer::serialize(intervals, target.getRawStream(), target.getName());
}

void StorageRecords::serialize(const ColoredRanges& coloredRanges, const HighlightedStrings& highlightedStrings,
                               uint64_t nextOrder, std::shared_ptr<AbstractStorage> storage)
{
    AbstractStorage& target = checked(storage);
    Serializer::serialize(coloredRanges, highlightedStrings, nextOrder, target.getRawStream(), target.getName());
}

DeserializedChangeArchive StorageRecords::deserializeChange(std::shared_ptr<AbstractStorage> storage)
{
    // Reading passes the stream alone, without the storage's name.
    return Serializer::deserializeChange(checked(storage).getRawStream());
}

DeserializedDeletionArchive StorageRecords::deserializeDeletion(std::shared_ptr<AbstractStorage> storage)
{
    return Serializer::deserializeDeletion(checked(storage).getRawStream());
}

DeserializedColorsArchive StorageRecords::deserializeColors(std::shared_ptr<AbstractStorage> storage)
{
    return Serializer::deserializeColors(checked(storage).getRawStream());
}
} // namespace ostrel::utils::storage
