#pragma once

#include "core/ChangeStoreRecords.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>


namespace ostrel::utils
{
// Writes and reads the records of the change store as cereal binary
// archives on a storage's raw stream, at its current position. The layout
// is fixed byte by byte (little-endian, 64-bit lengths and counts, 32-bit
// colours); see the tests for a fixture of each record kind.
//
// Reading treats the bytes as outside input: every length and count is
// checked against the bytes left in the stream before anything is
// allocated, and a short or inconsistent record throws (an exception
// derived from std::exception) without returning anything.
// Writing flushes the stream and throws when the stream reports a failure.
class Serializer
{
public:
    // Change record: marker, file offset, run bytes; name names the target
    // in messages.
    static void serialize(uint64_t fileOffset, const std::vector<char>& bytes, std::iostream& stream,
                          const std::string& name);
    // Deletions record: marker, intervals.
    static void serialize(const datatypes::PositionRanges& intervals, std::iostream& stream, const std::string& name);
    // Colours record: marker, next order number, ranges, strings.
    static void serialize(const datatypes::ColoredRanges& coloredRanges,
                          const datatypes::HighlightedStrings& highlightedStrings, uint64_t nextOrder,
                          std::iostream& stream, const std::string& name);

    static datatypes::DeserializedChangeArchive deserializeChange(std::iostream& stream);
    static datatypes::DeserializedDeletionArchive deserializeDeletion(std::iostream& stream);
    static datatypes::DeserializedColorsArchive deserializeColors(std::iostream& stream);
};
} // namespace ostrel::utils
