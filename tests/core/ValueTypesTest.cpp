/*
 * Covers the small value types the editor code passes around: random and textual ids, ordered
 * virtual positions, numeric enum codes and the change header. For ids and positions the tests
 * check that equality, ordering and hashing fit together, as sets and hash sets need. For the
 * enums and the header they pin numbers, arithmetic and byte offsets, so that a reordered
 * enumerator or field is noticed.
 */
#include "core/DataTypes.h"
#include "core/Exceptions.h"
#include "core/Metadata.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <unordered_set>

using namespace ostrel::utils::datatypes;

TEST(Uuid, NewIdIsThirtyTwoLowercaseHexDigits)
{
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i)
    {
        const Uuid id(Uuid::WINDOW_ID_BYTES);
        ASSERT_EQ(id.getString().size(), 32u);
        for (char c : id.getString())
        {
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id.getString();
        }
        seen.insert(id.getString());
    }
    EXPECT_EQ(seen.size(), 50u) << "random ids repeated";
}

TEST(Uuid, ZeroBytesGiveEmptyText) { EXPECT_EQ(Uuid(0u).getString(), ""); }

TEST(Uuid, RandomCharStaysInByteRange)
{
    for (int i = 0; i < 200; ++i)
    {
        // Held in an int so that a negative value from a signed type would show and fail the lower
        // bound.
        const int value = Uuid::random_char();
        EXPECT_GE(value, 0);
        EXPECT_LE(value, 255);
    }
}

TEST(Uuid, ComparesOrdersAndHashesByText)
{
    const Uuid a(std::string("abc")), b(std::string("abd")), a2(std::string("abc")), prefix(std::string("ab"));
    EXPECT_EQ(a, a2);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(prefix < a);
    // Hash and equality must rest on the same text. If a and a2 were equal but hashed differently,
    // the set below could keep both and hold three ids.
    EXPECT_EQ(UuidHasher{}(a), std::hash<std::string>{}("abc"));
    std::unordered_set<Uuid, UuidHasher> ids{a, a2, b};
    EXPECT_EQ(ids.size(), 2u);
}

TEST(VirtualPosition, OrdersByOffsetThenInsertedIndex)
{
    // The first number is the offset and decides alone when it differs: {8, 0} comes after {7, 3}
    // despite its smaller index. The index only breaks ties.
    const VirtualPosition p72{7, 2}, p73{7, 3}, p80{8, 0};
    EXPECT_LT(p72, p73);
    EXPECT_LT(p73, p80);
    // Filled from largest to smallest, so the expected ends come from the comparison and not from
    // the order of insertion.
    std::set<VirtualPosition> order{p80, p73, p72};
    EXPECT_EQ(*order.begin(), p72);
    EXPECT_EQ(*order.rbegin(), p80);
}

TEST(ColorAndChangeType, CodesMatchTheStoredValues)
{
    EXPECT_EQ(static_cast<int>(COLOR::WHITE_BACKGROUND), 17);
    EXPECT_EQ(static_cast<int>(COLOR::GREY), 23);
    EXPECT_EQ(static_cast<int>(COLOR::GREY_BACKGROUND), 24);
    EXPECT_EQ(static_cast<int>(COLOR::DEFAULT), 26);
    EXPECT_EQ(static_cast<int>(COLOR::MARKER_BACKGROUND), 27);
    EXPECT_EQ(static_cast<int>(COLOR::LIGHT_ORANGE), 28);
    for (int fg = 0; fg <= 16; fg += 2)
    {
        EXPECT_EQ(static_cast<int>(static_cast<COLOR>(fg + 1)), fg + 1);
    }
    EXPECT_EQ(static_cast<int>(ChangeType::INSERT), 3);
    EXPECT_EQ(static_cast<int>(ChangeType::REMOVE), 4);
    EXPECT_EQ(static_cast<int>(ChangeType::UNDEFINED), 6);
    // Fixes the width of both enums. ChangeType is the first field of the metadata header, so its
    // size also bears on that layout.
    EXPECT_EQ(sizeof(COLOR), 4u);
    EXPECT_EQ(sizeof(ChangeType), 4u);
    EXPECT_EQ(static_cast<int>(OSTREL_MODE::READ), 15);
    EXPECT_EQ(static_cast<int>(OSTREL_MODE::WRITE), 26);
}

TEST(Metadata, HeaderOperations)
{
    Metadata::MetadataPOD header(ChangeType::REMOVE);
    EXPECT_EQ(header.changesBytes, 0u);
    EXPECT_EQ(header.startPos, 0u);
    // Changes the header in place; the copy taken next carries the 5 bytes along with the new
    // start.
    header.addChangesBytes(5);
    const auto copy = header.setStartPos(9);
    EXPECT_EQ(copy.changeType, ChangeType::REMOVE);
    EXPECT_EQ(copy.changesBytes, 5u);
    EXPECT_EQ(copy.startPos, 9u);
    EXPECT_FALSE(copy.isInsertChange());
    EXPECT_TRUE(Metadata::MetadataPOD(ChangeType::INSERT).isInsertChange());

    // Adding sums only the byte counts, 5 + 7 = 12. Start and type come from the left operand, so
    // the 100 and INSERT on the right are dropped.
    const auto sum = copy + Metadata::MetadataPOD(7, 100, ChangeType::INSERT);
    EXPECT_EQ(sum.changesBytes, 12u);
    EXPECT_EQ(sum.startPos, 9u);
    EXPECT_EQ(sum.changeType, ChangeType::REMOVE);

    EXPECT_EQ(header.removeChangesBytes(2).changesBytes, 3u);
    // Removing more bytes than the header counts must not wrap around.
    EXPECT_THROW(header.removeChangesBytes(4), ostrel::utils::exception::OstrelLogicalException);
    // The failed call must leave the count at 3, as it was after 5 - 2, so the check has to come
    // before the subtraction.
    EXPECT_EQ(header.changesBytes, 3u);

    const auto built = Metadata::getHeaderFrom(42, {'a', 'b', 'c'}, ChangeType::INSERT);
    EXPECT_EQ(built.changesBytes, 3u);
    EXPECT_EQ(built.startPos, 42u);
    EXPECT_TRUE(built.isInsertChange());
}

TEST(Metadata, ImageLayoutIsThirtyTwoLittleEndianBytes)
{
    // Every byte of the two numbers is different, so a byte found at an index shows both which
    // field lies there and in which order it is stored.
    const Metadata::MetadataPOD header(0x0102030405060708ull, 0x1112131415161718ull, ChangeType::INSERT);
    unsigned char image[32];
    // Copies 32 bytes out of the header, so the header must not be smaller than that.
    std::memcpy(image, &header, sizeof image);
    // INSERT is 3 and sits in the lowest byte at offset 0. The byte count begins at 8 with its low
    // byte 08 and ends at 15 with 01; the start position fills 16 to 23 in the same way. Bytes 4
    // to 7 and 24 to 31 are not compared.
    EXPECT_EQ(image[0], 3);
    EXPECT_EQ(image[8], 0x08);
    EXPECT_EQ(image[15], 0x01);
    EXPECT_EQ(image[16], 0x18);
    EXPECT_EQ(image[23], 0x11);
}
