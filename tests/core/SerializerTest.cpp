/*
 * Pins the binary layout of the three storage records: change, deletions and colours. Each record
 * begins with a length-prefixed marker, followed by little-endian 8-byte numbers, with characters
 * and colour codes in 4 bytes. The tests serialize known values into an in-memory storage and
 * compare the bytes with hex fixtures, then read the fixtures back. Further tests cut or alter
 * those fixtures and expect the readers to throw. Reading and writing both start at the storage's
 * cursor, so a test that reads back what it wrote has to rewind first.
 */
#include "document/StorageRecords.h"

#include "core/Exceptions.h"
#include "document/InMemoryStorage.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <streambuf>
#include <string>

using ostrel::utils::storage::StorageRecords;
using namespace ostrel::utils::datatypes;
using ostrel::utils::storage::AbstractStorage;
using ostrel::utils::storage::InMemoryStorage;

namespace
{
// Bytes from hex text; blanks and line breaks are ignored.
std::string fromHex(const std::string& hex)
{
    std::string bytes;
    std::string digits;
    for (char c : hex)
        if (std::isxdigit(static_cast<unsigned char>(c)))
            digits.push_back(c);
    // Stops before a digit without a partner, so an odd last digit is dropped.
    for (size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return bytes;
}

std::shared_ptr<AbstractStorage> emptyStorage()
{
    return std::make_shared<InMemoryStorage>("record", false);
}

std::shared_ptr<AbstractStorage> storageWith(const std::string& bytes)
{
    auto storage = emptyStorage();
    storage->getRawStream().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Writing leaves the position behind the bytes; without this rewind a reader would start at
    // their end.
    storage->setCursor(0);
    return storage;
}

std::string contentOf(const std::shared_ptr<AbstractStorage>& storage)
{
    // Returns the whole content wherever the cursor stands. The reference cast throws
    // std::bad_cast if the storage is not backed by a string stream.
    return dynamic_cast<std::stringstream&>(storage->getRawStream()).str();
}

// The marker's length, 7, then its seven characters: 15 bytes in all. It must stay above the
// fixtures, because constants in one file are initialised from top to bottom and they are built
// from it.
const std::string MARKER_HEX = "07 00 00 00 00 00 00 00  30 78 42 30 44 35 0a";

// "ab" inserted before file offset 4096.
const std::string CHANGE_FIXTURE = fromHex(MARKER_HEX + R"(
    00 10 00 00 00 00 00 00   02 00 00 00 00 00 00 00   61 62)");

// Intervals (1,0)-(2,0) and (5,1)-(9,0).
const std::string DELETIONS_FIXTURE = fromHex(MARKER_HEX + R"(
    02 00 00 00 00 00 00 00
    01 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  02 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00
    05 00 00 00 00 00 00 00  01 00 00 00 00 00 00 00  09 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00)");

// Next order 5; range (1,0)-(3,2) with order 7 and {RED, BLUE_BACKGROUND};
// string "ab" with order 8 and {GREEN}.
const std::string COLORS_FIXTURE = fromHex(MARKER_HEX + R"(
    05 00 00 00 00 00 00 00
    01 00 00 00 00 00 00 00
      01 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  03 00 00 00 00 00 00 00  02 00 00 00 00 00 00 00
      07 00 00 00 00 00 00 00  02 00 00 00 00 00 00 00  02 00 00 00  09 00 00 00
    01 00 00 00 00 00 00 00
      02 00 00 00 00 00 00 00  61 00 00 00  62 00 00 00
      08 00 00 00 00 00 00 00  01 00 00 00 00 00 00 00  04 00 00 00)");

ColoredRanges fixtureRanges()
{
    // Must match COLORS_FIXTURE, where RED is stored as 2 and BLUE_BACKGROUND as 9.
    return {{{{1, 0}, {3, 2}}, {7, {RED, BLUE_BACKGROUND}}}};
}
HighlightedStrings fixtureStrings()
{
    return {{U"ab", {8, {GREEN}}}};
}

// A stream buffer that accepts nothing, like a full disk.
class FullBuffer : public std::streambuf
{
protected:
    // Single characters and blocks reach a stream buffer by different routes, so both have to
    // refuse.
    int_type overflow(int_type) override { return traits_type::eof(); }
    std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
};

using Reader = std::function<void(std::shared_ptr<AbstractStorage>)>;
// The position matters: the truncation test pairs these with its fixtures by index, and the length
// test selects them by number.
const std::vector<std::pair<std::string, Reader>> readers = {
    {"change", [](auto s) { StorageRecords::deserializeChange(s); }},
    {"deletion", [](auto s) { StorageRecords::deserializeDeletion(s); }},
    {"colors", [](auto s) { StorageRecords::deserializeColors(s); }},
};
} // namespace

TEST(SerializerTest, ChangeRecordMatchesFixtureByteForByte)
{
    auto storage = emptyStorage();
    StorageRecords::serialize(4096, std::vector<char>{'a', 'b'}, storage);
    EXPECT_EQ(contentOf(storage), CHANGE_FIXTURE);
    EXPECT_EQ(CHANGE_FIXTURE.size(), 33u);

    DeserializedChangeArchive record = StorageRecords::deserializeChange(storageWith(CHANGE_FIXTURE));
    EXPECT_EQ(record.marker, "0xB0D5\n");
    EXPECT_EQ(record.fileOffset, 4096u);
    EXPECT_EQ(record.bytes, (std::vector<char>{'a', 'b'}));
}

TEST(SerializerTest, DeletionsRecordMatchesFixtureByteForByte)
{
    // Given in reverse, while the fixture starts with (1,0): the record holds the intervals in
    // ascending order.
    const PositionRanges intervals = {{{5, 1}, {9, 0}}, {{1, 0}, {2, 0}}};
    auto storage = emptyStorage();
    StorageRecords::serialize(intervals, storage);
    EXPECT_EQ(contentOf(storage), DELETIONS_FIXTURE);

    DeserializedDeletionArchive record = StorageRecords::deserializeDeletion(storageWith(DELETIONS_FIXTURE));
    EXPECT_EQ(record.marker, "0xB0D5\n");
    EXPECT_EQ(record.intervals, intervals);
}

TEST(SerializerTest, ColorsRecordMatchesFixtureByteForByte)
{
    auto storage = emptyStorage();
    StorageRecords::serialize(fixtureRanges(), fixtureStrings(), 5, storage);
    EXPECT_EQ(contentOf(storage), COLORS_FIXTURE);

    DeserializedColorsArchive record = StorageRecords::deserializeColors(storageWith(COLORS_FIXTURE));
    EXPECT_EQ(record.marker, "0xB0D5\n");
    EXPECT_EQ(record.nextOrder, 5u);
    EXPECT_EQ(record.coloredRanges, fixtureRanges());
    EXPECT_EQ(record.highlightedStrings, fixtureStrings());
}

TEST(SerializerTest, EmptyRecordsHaveTheirMinimalSizes)
{
    auto change = emptyStorage();
    StorageRecords::serialize(0, {}, change);
    EXPECT_EQ(contentOf(change), fromHex(MARKER_HEX + "00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00"));
    EXPECT_TRUE(StorageRecords::deserializeChange(storageWith(contentOf(change))).bytes.empty());

    auto deletions = emptyStorage();
    StorageRecords::serialize(PositionRanges{}, deletions);
    // The marker's 15 bytes plus one 8-byte count make 23. The colours record below has the next
    // order and two counts, so 15 + 24 = 39.
    EXPECT_EQ(contentOf(deletions).size(), 23u);
    EXPECT_TRUE(StorageRecords::deserializeDeletion(storageWith(contentOf(deletions))).intervals.empty());

    auto colors = emptyStorage();
    StorageRecords::serialize(ColoredRanges{}, HighlightedStrings{}, 0, colors);
    EXPECT_EQ(contentOf(colors).size(), 39u);
    DeserializedColorsArchive record = StorageRecords::deserializeColors(storageWith(contentOf(colors)));
    EXPECT_TRUE(record.coloredRanges.empty());
    EXPECT_TRUE(record.highlightedStrings.empty());
}

TEST(SerializerTest, EqualRangesAndStringsAreAllKeptInOrder)
{
    ColoredRanges ranges;
    ranges.emplace(std::make_pair(VirtualPosition{4, 0}, VirtualPosition{6, 0}), OrderedColors{2, {RED}});
    // Same range as above but a lower order number. It has to come back second, which shows that
    // equal keys keep their insertion order and are not sorted by that number.
    ranges.emplace(std::make_pair(VirtualPosition{4, 0}, VirtualPosition{6, 0}), OrderedColors{1, {BLUE, GREY}});
    ranges.emplace(std::make_pair(VirtualPosition{0, 0}, VirtualPosition{9, 3}), OrderedColors{3, {}});
    HighlightedStrings strings;
    strings.emplace(U"x\u00e9", OrderedColors{1, {LIGHT_ORANGE}});
    strings.emplace(U"x\u00e9", OrderedColors{2, {DEFAULT, MARKER_BACKGROUND}});

    auto storage = emptyStorage();
    StorageRecords::serialize(ranges, strings, 42, storage);
    storage->setCursor(0);
    DeserializedColorsArchive record = StorageRecords::deserializeColors(storage);
    EXPECT_EQ(record.coloredRanges, ranges);
    // Fatal on purpose: the lines below dereference two entries and would run past the range if
    // one were lost.
    ASSERT_EQ(record.coloredRanges.count({{4, 0}, {6, 0}}), 2u);
    auto equal = record.coloredRanges.equal_range({{4, 0}, {6, 0}});
    EXPECT_EQ(equal.first->second.first, 2u);
    EXPECT_EQ(std::next(equal.first)->second.first, 1u);
    EXPECT_EQ(record.highlightedStrings.count(U"x\u00e9"), 2u);
    EXPECT_EQ(record.nextOrder, 42u);
}

TEST(SerializerTest, RecordBeforeStaleBytesReadsBackExactly)
{
    auto storage = emptyStorage();
    StorageRecords::serialize(1, std::vector<char>(100, 'z'), storage);
    storage->setCursor(0);
    // This record takes 15 + 16 + 1 = 32 bytes and overwrites the start of the earlier 131. The
    // reader must stop where the stored length says and ignore the old bytes behind it.
    StorageRecords::serialize(7, std::vector<char>{'q'}, storage);
    storage->setCursor(0);
    DeserializedChangeArchive record = StorageRecords::deserializeChange(storage);
    EXPECT_EQ(record.fileOffset, 7u);
    EXPECT_EQ(record.bytes, std::vector<char>{'q'});

    // A later record is read from the cursor.
    auto twoRecords = storageWith(DELETIONS_FIXTURE + CHANGE_FIXTURE);
    // Called for its effect on the cursor, which must end up exactly behind the first record for
    // the next read to work.
    StorageRecords::deserializeDeletion(twoRecords);
    EXPECT_EQ(StorageRecords::deserializeChange(twoRecords).fileOffset, 4096u);
}

TEST(SerializerTest, EveryTruncationOfARecordThrows)
{
    const std::vector<std::pair<std::string, std::string>> fixtures = {
        {"change", CHANGE_FIXTURE}, {"deletion", DELETIONS_FIXTURE}, {"colors", COLORS_FIXTURE}};
    for (size_t kind = 0; kind < fixtures.size(); ++kind)
    {
        const std::string& full = fixtures[kind].second;
        // Runs from an empty storage up to a record lacking just its last byte, so every field
        // boundary and every place inside a field is cut once.
        for (size_t length = 0; length < full.size(); ++length)
            EXPECT_THROW(readers[kind].second(storageWith(full.substr(0, length))), std::exception)
                << fixtures[kind].first << " cut at " << length;
    }
}

TEST(SerializerTest, ImpossibleLengthsAndCountsThrowBeforeAllocating)
{
    // A run file in the text layout: its first 8 bytes read as a length.
    const std::string textLayout = "0xB0D5\n4096\n2\nab";
    // The characters 0xB0D5, the line break and the 4 form a little-endian length of
    // 0x340A354430427830, far beyond the 16 bytes present.
    for (const auto& [name, read] : readers)
        EXPECT_THROW(read(storageWith(textLayout)), ostrel::utils::exception::OstrelRuntimeException) << name;

    const std::string huge = "ff ff ff ff ff ff ff ff";
    // The interval count is 0x0FFFFFFFFFFFFFFF. At 32 bytes per interval the total no longer fits
    // in 64 bits, so a check that multiplies first could be misled by the wrapped product.
    const std::string cases[] = {
        MARKER_HEX + "00 00 00 00 00 00 00 00" + huge,                  // change: run length
        MARKER_HEX + "ff ff ff ff ff ff ff 0f",                          // deletions: interval count
        MARKER_HEX + "00 00 00 00 00 00 00 00" + huge,                  // colours: range count
        MARKER_HEX + "00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00" + huge,  // colours: string count
    };
    // Maps each case to its entry in readers; the last two both go to the colours reader.
    const size_t reader[] = {0, 1, 2, 2};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_THROW(readers[reader[i]].second(storageWith(fromHex(cases[i]))),
                     ostrel::utils::exception::OstrelRuntimeException)
            << i;

    // A string length and a colour count inside an otherwise sound record.
    std::string badText = COLORS_FIXTURE;
    // Counted from the end, the string entry is length 8, two characters 8, order 8, colour count
    // 8 and one colour 4: 36 bytes. The length therefore starts at 36 and the colour count,
    // replaced further down, at 12. Both replacements are 8 bytes long, so the other fields stay
    // in place.
    badText.replace(COLORS_FIXTURE.size() - 36, 8, fromHex(huge));
    EXPECT_THROW(StorageRecords::deserializeColors(storageWith(badText)), ostrel::utils::exception::OstrelRuntimeException);
    std::string badColors = COLORS_FIXTURE;
    badColors.replace(COLORS_FIXTURE.size() - 12, 8, fromHex(huge));
    EXPECT_THROW(StorageRecords::deserializeColors(storageWith(badColors)), ostrel::utils::exception::OstrelRuntimeException);
}

TEST(SerializerTest, UnknownColourCodeIsCorrupt)
{
    std::string record = COLORS_FIXTURE;
    // The last four bytes are the colour of the string "ab"; everything before them stays valid,
    // so only the code itself can be the reason for the exception.
    record.replace(record.size() - 4, 4, fromHex("13 00 00 00")); // 19 is no colour
    EXPECT_THROW(StorageRecords::deserializeColors(storageWith(record)), ostrel::utils::exception::OstrelRuntimeException);
}

TEST(SerializerTest, FailedWriteIsReported)
{
    auto storage = emptyStorage();
    std::iostream& stream = storage->getRawStream();
    FullBuffer full;
    // Swaps the buffer beneath the storage's own stream, so that serialize() runs unchanged while
    // its writes fail. The call returns the previous buffer, which has to be kept for the end of
    // the test.
    std::streambuf* own = stream.rdbuf(&full);
    EXPECT_THROW(StorageRecords::serialize(1, std::vector<char>{'a'}, storage), std::exception);
    EXPECT_THROW(StorageRecords::serialize(PositionRanges{{{1, 0}, {2, 0}}}, storage), std::exception);
    EXPECT_THROW(StorageRecords::serialize(fixtureRanges(), fixtureStrings(), 1, storage), std::exception);
    // Needed because full is destroyed before storage, whose stream would otherwise be left
    // pointing at a dead buffer.
    stream.rdbuf(own);
}
