/*
 * Turns three kinds of change-store record into bytes and back through two file-local helpers.
 * RecordWriter passes each field to an output archive; RecordReader takes fields from an input
 * archive and subtracts their size from a running budget of remaining bytes. The bytes carry no
 * field tags, so a deserialize method must read in exactly the order its serialize counterpart
 * wrote. The marker comes first, and each list is preceded by its count. Every serialize ends in
 * finish, which turns a stream failure into an exception.
 */
#include "core/Serializer.h"

#include "core/Exceptions.h"

#include <cereal/archives/binary.hpp>

#include <iostream>
#include <string>

namespace ostrel::utils
{
using datatypes::CHANGE_STORE_MARKER;
using datatypes::COLOR;
using datatypes::ColoredRanges;
using datatypes::ColorSet;
using datatypes::DeserializedChangeArchive;
using datatypes::DeserializedColorsArchive;
using datatypes::DeserializedDeletionArchive;
using datatypes::HighlightedStrings;
using datatypes::PositionRanges;
using datatypes::VirtualPosition;
using exception::OstrelRuntimeException;

namespace
{
// Smallest encodings, used to bound counts by the bytes that are left.
constexpr uint64_t POSITION_BYTES = 16;
constexpr uint64_t INTERVAL_BYTES = 2 * POSITION_BYTES;
constexpr uint64_t COLOR_BYTES = 4;
// An interval, an order number and a colour count of zero: 32 + 8 + 8 = 48 bytes. Colours only add
// to this, so it stays a lower bound.
constexpr uint64_t RANGE_ENTRY_BYTES = INTERVAL_BYTES + 8 + 8;
// An empty text still takes its length, an order number and a colour count, 24 bytes in all.
constexpr uint64_t STRING_ENTRY_BYTES = 8 + 8 + 8;

// Accepts one contiguous range of codes plus the listed values outside it. A colour added to the
// enum outside that range must be added here too, or records holding it can be written but not
// read back.
bool isKnownColor(int32_t code)
{
    return (code >= COLOR::BLACK && code <= COLOR::WHITE_BACKGROUND) || code == COLOR::GREY ||
           code == COLOR::GREY_BACKGROUND || code == COLOR::DEFAULT || code == COLOR::MARKER_BACKGROUND ||
           code == COLOR::LIGHT_ORANGE;
}

// Writes the fields of a record through one binary output archive.
class RecordWriter
{
public:
    explicit RecordWriter(std::iostream& stream) : stream(stream), archive(stream) {}

    void u64(uint64_t value) { archive(value); }
    void position(const VirtualPosition& pos)
    {
        u64(pos.first);
        u64(pos.second);
    }
    void bytes(const void* data, uint64_t n)
    {
        // An empty vector may have a null data pointer, so nothing is handed to the archive for
        // zero bytes.
        if (n > 0)
            archive(cereal::binary_data(data, n));
    }
    void marker()
    {
        u64(CHANGE_STORE_MARKER.size());
        bytes(CHANGE_STORE_MARKER.data(), CHANGE_STORE_MARKER.size());
    }
    void colors(const ColorSet& colors)
    {
        u64(colors.size());
        for (COLOR color : colors)
        {
            // The copy fixes the stored width at four bytes, whatever type underlies the enum,
            // matching COLOR_BYTES and i32.
            int32_t code = color;
            archive(code);
        }
    }
    // Pushes the bytes to the stream's target and reports a failure.
    void finish(const std::string& name)
    {
        // Buffered bytes may fail only when they are pushed out, so the state is tested after the
        // flush. It is cleared before the throw, which leaves the stream usable for later calls.
        stream.flush();
        if (!stream)
        {
            stream.clear();
            throw OstrelRuntimeException("Could not write change record to", name);
        }
    }

private:
    std::iostream& stream;
    cereal::BinaryOutputArchive archive;
};

// Reads the fields of a record through one binary input archive, keeping
// count of the bytes left in the stream so that no length read from the
// data can make it allocate more than the data could fill.
class RecordReader
{
public:
    // Measures the bytes from the current position to the end, then returns to where it started.
    // The flags are cleared first because tellg returns -1 on a stream left in a failed state by
    // earlier use.
    explicit RecordReader(std::iostream& stream) : stream(stream), archive(stream)
    {
        stream.clear();
        const std::streampos start = stream.tellg();
        stream.seekg(0, std::ios_base::end);
        const std::streampos end = stream.tellg();
        stream.seekg(start);
        if (start == std::streampos(-1) || end == std::streampos(-1) || !stream)
            throw OstrelRuntimeException("Change record cannot be read: the stream is not positioned");
        left = end >= start ? static_cast<uint64_t>(end - start) : 0;
    }

    uint64_t u64(const char* field)
    {
        need(8, field);
        uint64_t value = 0;
        archive(value);
        return value;
    }
    int32_t i32(const char* field)
    {
        need(4, field);
        int32_t value = 0;
        archive(value);
        return value;
    }
    // Braces evaluate their elements left to right, so the first half is read before the second;
    // ordinary function arguments would not guarantee that order.
    VirtualPosition position(const char* field) { return {u64(field), u64(field)}; }
    void bytes(void* data, uint64_t n, const char* field)
    {
        need(n, field);
        if (n > 0)
            archive(cereal::binary_data(data, n));
    }
    // A count of elements of at least elementBytes bytes each.
    uint64_t count(uint64_t elementBytes, const char* field)
    {
        const uint64_t value = u64(field);
        // Dividing avoids the overflow that value * elementBytes could have. The count's own 8
        // bytes are already off the budget: with 100 bytes left and 32-byte elements, 3 passes and
        // 4 throws.
        if (value > left / elementBytes)
            throw OstrelRuntimeException("Change record is corrupt:", field, value, "exceeds the", left,
                                         "bytes left");
        return value;
    }
    std::string marker()
    {
        std::string text(count(1, "marker length"), '\0');
        bytes(text.data(), text.size(), "marker");
        return text;
    }
    ColorSet colors()
    {
        ColorSet result;
        const uint64_t m = count(COLOR_BYTES, "number of colours");
        for (uint64_t i = 0; i < m; ++i)
        {
            const int32_t code = i32("colour");
            // The code is checked while still an integer, so no unknown value is ever cast to
            // COLOR.
            if (!isKnownColor(code))
                throw OstrelRuntimeException("Change record is corrupt: unknown colour", code);
            result.insert(static_cast<COLOR>(code));
        }
        return result;
    }

private:
    // Every read passes through here first. As n is compared before it is subtracted, left cannot
    // wrap below zero, and asking for exactly the remaining bytes is allowed.
    void need(uint64_t n, const char* field)
    {
        if (n > left)
            throw OstrelRuntimeException("Change record is truncated at", field);
        left -= n;
    }

    std::iostream& stream;
    cereal::BinaryInputArchive archive;
    uint64_t left = 0;
};
} // namespace

// Besides the marker's text, the record takes three 8-byte numbers and the run: a 5-byte run makes
// 29 bytes plus the text. An empty run is valid and ends after its zero length.
void Serializer::serialize(uint64_t fileOffset, const std::vector<char>& bytes, std::iostream& stream,
                           const std::string& name)
{
    RecordWriter writer(stream);
    writer.marker();
    writer.u64(fileOffset);
    writer.u64(bytes.size());
    writer.bytes(bytes.data(), bytes.size());
    writer.finish(name);
}

void Serializer::serialize(const PositionRanges& intervals, std::iostream& stream, const std::string& name)
{
    RecordWriter writer(stream);
    writer.marker();
    writer.u64(intervals.size());
    for (const auto& [start, end] : intervals)
    {
        writer.position(start);
        writer.position(end);
    }
    writer.finish(name);
}

// An entry's order number precedes its colours in both lists. The string list follows the ranges
// directly, so its start can be found only by reading every range before it.
void Serializer::serialize(const ColoredRanges& coloredRanges, const HighlightedStrings& highlightedStrings,
                           uint64_t nextOrder, std::iostream& stream, const std::string& name)
{
    RecordWriter writer(stream);
    writer.marker();
    writer.u64(nextOrder);
    writer.u64(coloredRanges.size());
    for (const auto& [range, entry] : coloredRanges)
    {
        writer.position(range.first);
        writer.position(range.second);
        writer.u64(entry.first);
        writer.colors(entry.second);
    }
    writer.u64(highlightedStrings.size());
    for (const auto& [text, entry] : highlightedStrings)
    {
        writer.u64(text.size());
        for (char32_t unit : text)
        {
            // Each unit is stored as four raw bytes, without conversion to UTF-8, so the length
            // written before the text counts units and not bytes.
            uint32_t value = unit;
            writer.bytes(&value, sizeof value);
        }
        writer.u64(entry.first);
        writer.colors(entry.second);
    }
    writer.finish(name);
}

// The marker is handed back as read and is not compared here with CHANGE_STORE_MARKER.
DeserializedChangeArchive Serializer::deserializeChange(std::iostream& stream)
{
    RecordReader reader(stream);
    DeserializedChangeArchive record;
    record.marker = reader.marker();
    record.fileOffset = reader.u64("file offset");
    // The length is checked before the resize, so a huge value in the data throws instead of
    // allocating.
    record.bytes.resize(reader.count(1, "run length"));
    reader.bytes(record.bytes.data(), record.bytes.size(), "run bytes");
    return record;
}

DeserializedDeletionArchive Serializer::deserializeDeletion(std::iostream& stream)
{
    RecordReader reader(stream);
    DeserializedDeletionArchive record;
    record.marker = reader.marker();
    const uint64_t n = reader.count(INTERVAL_BYTES, "number of intervals");
    for (uint64_t i = 0; i < n; ++i)
    {
        // The two positions are read in separate statements because the order in which arguments
        // of emplace are evaluated is unspecified.
        VirtualPosition start = reader.position("interval start");
        VirtualPosition end = reader.position("interval end");
        record.intervals.emplace(start, end); // of equal starts the first stays
    }
    return record;
}

DeserializedColorsArchive Serializer::deserializeColors(std::iostream& stream)
{
    RecordReader reader(stream);
    DeserializedColorsArchive record;
    record.marker = reader.marker();
    record.nextOrder = reader.u64("next order number");
    // This check bounds only the smallest possible entries; entries with colours need more, and
    // each read inside the loop checks the budget again.
    const uint64_t ranges = reader.count(RANGE_ENTRY_BYTES, "number of coloured ranges");
    for (uint64_t i = 0; i < ranges; ++i)
    {
        VirtualPosition start = reader.position("range start");
        VirtualPosition end = reader.position("range end");
        uint64_t order = reader.u64("range order number");
        ColorSet colors = reader.colors();
        record.coloredRanges.emplace(std::make_pair(start, end), std::make_pair(order, std::move(colors)));
    }
    const uint64_t strings = reader.count(STRING_ENTRY_BYTES, "number of highlighted strings");
    for (uint64_t i = 0; i < strings; ++i)
    {
        // With 40 bytes left, a length of 10 units passes here, but the order number after the
        // text would then throw as truncated.
        std::u32string text(reader.count(sizeof(uint32_t), "text length"), U'\0');
        for (char32_t& unit : text)
        {
            uint32_t value = 0;
            reader.bytes(&value, sizeof value, "text");
            unit = value;
        }
        uint64_t order = reader.u64("string order number");
        ColorSet colors = reader.colors();
        record.highlightedStrings.emplace(std::move(text), std::make_pair(order, std::move(colors)));
    }
    return record;
}
} // namespace ostrel::utils
