/*
 * Checks a byte buffer of fixed capacity that counts bytes and characters separately. One add()
 * takes a raw byte, the other a char32_t holding the packed bytes of one character, and both
 * return false when there is no room. How many bytes a packed character takes depends on the hex
 * or text mode, which the tests set through HexModeGuard.
 */
#include "core/Globals.h"
#include "core/RawCharactersBuffer.h"

#include "tests/support/HexModeGuard.h"

#include <gtest/gtest.h>

using ostrel::utils::helpers::RawCharactersBuffer;

using ostrel::test::HexModeGuard;

TEST(RawCharactersBufferTest, BytesFillUpToCapacity)
{
    RawCharactersBuffer buffer(4);
    for (char c : {'a', 'b', 'c', 'd'})
    {
        EXPECT_TRUE(buffer.add(c));
    }
    EXPECT_FALSE(buffer.add('e'));
    EXPECT_EQ(buffer.getBufferSize(), 4u);
    EXPECT_EQ(buffer.getNoUtf8Characters(), 4u);
    EXPECT_EQ(buffer.getBuffer(), (std::vector<char>{'a', 'b', 'c', 'd'}));

    buffer.clear();
    EXPECT_EQ(buffer.getBufferSize(), 0u);
    EXPECT_EQ(buffer.getNoUtf8Characters(), 0u);
    // Clearing resets the counts and zeroes the bytes, but the vector keeps its full length of 4.
    EXPECT_EQ(buffer.getBuffer(), std::vector<char>(4, 0));
    for (char c : {'w', 'x', 'y', 'z'})
    {
        EXPECT_TRUE(buffer.add(c));
    }
}

TEST(RawCharactersBufferTest, PackedCharacterIsAllOrNothing)
{
    HexModeGuard text(false);
    RawCharactersBuffer buffer(4);
    ASSERT_TRUE(buffer.add('a'));
    ASSERT_TRUE(buffer.add('b'));
    // Packed with the first byte lowest, this is E2 86 93: three bytes where two are free. Nothing
    // may be stored, not even the part that would fit.
    EXPECT_FALSE(buffer.add(char32_t{0x009386E2}));
    EXPECT_EQ(buffer.getBufferSize(), 2u);
    EXPECT_EQ(buffer.getNoUtf8Characters(), 2u);
    EXPECT_EQ(buffer.getBuffer()[2], 0);

    EXPECT_TRUE(buffer.add(char32_t{0xA9C3}));
    EXPECT_EQ(buffer.getBufferSize(), 4u);
    EXPECT_EQ(buffer.getNoUtf8Characters(), 3u);
    EXPECT_EQ(static_cast<unsigned char>(buffer.getBuffer()[2]), 0xC3);
    EXPECT_EQ(static_cast<unsigned char>(buffer.getBuffer()[3]), 0xA9);

    buffer.clear();
    EXPECT_TRUE(buffer.add(char32_t{0}));          // NUL is one byte
    EXPECT_TRUE(buffer.add(char32_t{0x000041C3})); // invalid: its first byte only
    EXPECT_EQ(buffer.getBufferSize(), 2u);
    EXPECT_TRUE(buffer.add(char32_t{0x41}));
    EXPECT_TRUE(buffer.add(char32_t{0x42}));
    EXPECT_FALSE(buffer.add(char32_t{0x43}));
}

TEST(RawCharactersBufferTest, HexModeStoresOneBytePerCharacter)
{
    HexModeGuard hex(true);
    RawCharactersBuffer buffer(2);
    // Hex mode keeps the lowest byte, C3, and drops A9.
    EXPECT_TRUE(buffer.add(char32_t{0xA9C3}));
    EXPECT_EQ(buffer.getBufferSize(), 1u);
    EXPECT_EQ(static_cast<unsigned char>(buffer.getBuffer()[0]), 0xC3);
}

TEST(RawCharactersBufferTest, ZeroCapacityRefusesEverything)
{
    RawCharactersBuffer buffer(0);
    EXPECT_FALSE(buffer.add('a'));
    EXPECT_FALSE(buffer.add(char32_t{'a'}));
    EXPECT_EQ(buffer.getNoUtf8Characters(), 0u);
}
