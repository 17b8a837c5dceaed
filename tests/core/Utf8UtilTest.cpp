/*
 * Fixes the rules by which raw bytes are cut into UTF-8 characters, forwards from the start of a
 * buffer and backwards from its end, and how one character is packed into a 32-bit unit, decoded
 * and unpacked. An ill-formed sequence counts as a single byte, so a walk over arbitrary data can
 * still advance. Hex mode is global state that turns each byte into its own character;
 * HexModeGuard sets it for a test, and a flag argument decides whether most of the functions heed
 * it. Slicing helpers that clip at the end of the data are covered last.
 */
#include "core/Conversion.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Utf8Util.h"

#include "tests/support/HexModeGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ostrel::utils::Utf8Util;
using ostrel::utils::helpers::Conversion;
using ostrel::utils::helpers::Lambda;

using ostrel::test::HexModeGuard;

namespace
{
// Takes unsigned char because a value such as 0xE2 in braces would be a narrowing error for char
// wherever char is signed.
std::vector<char> bytes(std::initializer_list<unsigned char> list)
{
    std::vector<char> result;
    for (unsigned char b : list)
    {
        result.push_back(static_cast<char>(b));
    }
    return result;
}

struct ForwardCase
{
    std::vector<char> input;
    uint16_t expected;
};
} // namespace

TEST(Utf8UtilTest, ForwardLengthFollowsWellFormedRules)
{
    // The guard has to be a named variable: a temporary would be destroyed at the end of this
    // statement, before the cases run.
    HexModeGuard text(false);
    // Empty input yields 0, and other input 1 to 4, looking only at the character at the front.
    // Some rejected rows have the right bit pattern but a forbidden value: ED A0 80 would decode
    // to D800, F4 90 80 80 to 110000, and E0 80 AF to 2F, which fits in one byte.
    const std::vector<ForwardCase> cases = {
        {{}, 0},
        {bytes({0x41}), 1},
        {bytes({0x00, 0x41}), 1},
        {bytes({0xC3}), 1},                   // truncated
        {bytes({0xC3, 0xA9}), 2},
        {bytes({0xC3, 0x41}), 1},             // no continuation byte
        {bytes({0xE2, 0x86, 0x93}), 3},
        {bytes({0xE2, 0x86}), 1},             // truncated
        {bytes({0xF0, 0x9F, 0x98, 0x80}), 4}, // U+1F600
        {bytes({0xC0, 0x80}), 1},             // overlong NUL
        {bytes({0xE0, 0x80, 0xAF}), 1},       // overlong '/'
        {bytes({0xF0, 0x80, 0x80, 0x80}), 1}, // overlong in four bytes
        {bytes({0xED, 0xA0, 0x80}), 1},       // surrogate
        {bytes({0xF4, 0x90, 0x80, 0x80}), 1}, // above U+10FFFF
        {bytes({0xF4, 0x8F, 0xBF, 0xBF}), 4}, // U+10FFFF
        {bytes({0xF8, 0x80, 0x80, 0x80}), 1},
        {bytes({0xFF, 0x80, 0x80, 0x80}), 1},
        {bytes({0x80}), 1},
        {bytes({0xC3, 0xA9, 0x41, 0x42}), 2},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Utf8Util::getCharacterBytesTaken(c.input, false), c.expected) << "case of " << c.input.size();
        // Vector and string input must agree. The iterator constructor keeps zero bytes, whereas
        // building the string from a char pointer would cut the input 00 41 to nothing.
        EXPECT_EQ(Utf8Util::getCharacterBytesTaken(std::string(c.input.begin(), c.input.end()), false), c.expected);
    }
}

TEST(Utf8UtilTest, ForwardLengthInHexModeOnlyWhenHexAware)
{
    HexModeGuard hex(true);
    const auto arrow = bytes({0xE2, 0x86, 0x93});
    // Both conditions are needed for a length of 1: hex mode is on and the caller passes true.
    // With false the same three bytes are still one character.
    EXPECT_EQ(Utf8Util::getCharacterBytesTaken(arrow, true), 1);
    EXPECT_EQ(Utf8Util::getCharacterBytesTaken(arrow, false), 3);
    EXPECT_EQ(Utf8Util::getCharacterBytesTaken(std::vector<char>{}, true), 0);
    EXPECT_EQ(Utf8Util::getCharacterBytesTakenLight(0x009386E2, true), 1);
    EXPECT_EQ(Utf8Util::getCharacterBytesTakenLight(0x009386E2, false), 3);
    // Heeding hex mode, a unit is simply its byte value, so E2 stays E2. In text mode the same
    // lone lead byte decodes to 0, as the code point test shows.
    EXPECT_EQ(Utf8Util::getCodePoint(0xE2, true), 0xE2u);
    EXPECT_EQ(Utf8Util::getCodePoint(0x009386E2, false), 0x2193u);
    // Without the flag the backward length still obeys hex mode.
    EXPECT_EQ(Utf8Util::getCharacterBytesTakenBackward(bytes({0x61, 0xC3, 0xA9})), 1);
}

TEST(Utf8UtilTest, LightLengthOfPackedCharacters)
{
    HexModeGuard text(false);
    // A packed unit stands for one character, so the length is at least 1, even for unit 0, where
    // an empty buffer would give 0. Bytes beyond the character are ignored: 0x0041A9C3 is C3 A9
    // followed by 41 and gives 2. The last two rows differ only in the second byte, 8F against 9F;
    // after F0 it has to be 90 or more.
    const std::vector<std::pair<char32_t, uint16_t>> cases = {
        {0x0, 1},        {0x41, 1},       {0x009386E2, 3}, {0x0000A9C3, 2},
        {0x000041C3, 1}, {0x0041A9C3, 2}, {0x80, 1},       {0x808080F8, 1},
        {0x8080A0ED, 1}, {0x80988FF0, 1} /* overlong */,  {0x80989FF0, 4},
    };
    for (const auto& [unit, expected] : cases)
    {
        EXPECT_EQ(Utf8Util::getCharacterBytesTakenLight(unit, true), expected) << std::hex << static_cast<uint32_t>(unit);
    }
}

TEST(Utf8UtilTest, BackwardLengthFindsCharacterEndingAtEnd)
{
    HexModeGuard text(false);
    // Looks for a well-formed character that ends exactly at the last byte, and falls back to 1 if
    // there is none. For 61 C3 A9 that is C3 A9, while in 61 A9 the final continuation byte has no
    // lead and stands alone.
    EXPECT_EQ(Utf8Util::getCharacterBytesTakenBackward(bytes({0x61, 0xC3, 0xA9})), 2);
    EXPECT_EQ(Utf8Util::getCharacterBytesTakenBackward(bytes({0x61, 0xE2, 0x86, 0x93})), 3);
    EXPECT_EQ(Utf8Util::getCharacterBytesTakenBackward(bytes({0xF0, 0x9F, 0x98, 0x80})), 4);
    EXPECT_EQ(Utf8Util::getCharacterBytesTakenBackward(bytes({0x61, 0x62, 0xF0, 0x9F, 0x98, 0x80})), 4);
    EXPECT_EQ(Utf8Util::getCharacterBytesTakenBackward(bytes({0x61, 0xA9})), 1);
    EXPECT_EQ(Utf8Util::getCharacterBytesTakenBackward(bytes({0xA9})), 1);
    EXPECT_EQ(Utf8Util::getCharacterBytesTakenBackward(bytes({0x61, 0x00})), 1);
    EXPECT_EQ(Utf8Util::getCharacterBytesTakenBackward(bytes({0xE2, 0x86})), 1); // truncated
    EXPECT_EQ(Utf8Util::getCharacterBytesTakenBackward(bytes({0xC0, 0x80})), 1); // overlong
    // Unlike the forward length, which is 0 for empty input, this one is 1. A caller that
    // subtracts it from a position must check for the start of the data first.
    EXPECT_EQ(Utf8Util::getCharacterBytesTakenBackward(std::vector<char>{}), 1);
}

TEST(Utf8UtilTest, PreviousCharacterStart)
{
    HexModeGuard text(false);
    // The second argument is the number of bytes in use, and the result is that number minus the
    // backward length: 4 - 3 = 1.
    EXPECT_EQ(Utf8Util::getPrevCharacterStartPos(bytes({0x61, 0xE2, 0x86, 0x93}), 4), 1u);
    EXPECT_EQ(Utf8Util::getPrevCharacterStartPos(bytes({0x61, 0x62}), 2), 1u);
    EXPECT_EQ(Utf8Util::getPrevCharacterStartPos(bytes({0x93}), 1), 0u);
    // With nothing in front the answer stays 0; plainly subtracting the backward length of 1 from
    // an unsigned 0 would wrap around.
    EXPECT_EQ(Utf8Util::getPrevCharacterStartPos(bytes({}), 0), 0u);
    // Only the first n bytes of a fixed 4-byte vector are in use.
    EXPECT_EQ(Utf8Util::getPrevCharacterStartPos(bytes({0x61, 0xC3, 0xA9, 0x00}), 3), 1u);
    // Longer input: the last four bytes decide.
    EXPECT_EQ(Utf8Util::getPrevCharacterStartPos(bytes({0x61, 0x62, 0x63, 0xF0, 0x9F, 0x98, 0x80}), 7), 3u);
}

TEST(Utf8UtilTest, CodePointsAndTheSplitForLoneBytes)
{
    HexModeGuard text(false);
    // Decoding strips the marker bits: E2 86 93 leaves 2, 6 and 0x13, and 2 << 12 | 6 << 6 | 0x13
    // = 0x2193. For C3 A9 it is 3 << 6 | 0x29 = 0xE9.
    EXPECT_EQ(Utf8Util::getCodePoint(0x009386E2, false), 0x2193u);
    EXPECT_EQ(Utf8Util::getCodePoint(0x0000A9C3, false), 0xE9u);
    EXPECT_EQ(Utf8Util::getCodePoint(0x80989FF0, false), 0x1F600u);
    EXPECT_EQ(Utf8Util::getCodePoint(0x41, false), 0x41u);
    EXPECT_EQ(Utf8Util::getCodePoint(0x0, false), 0x0u);
    // Lone lead bytes of longer sequences decode to 0 ...
    for (char32_t lead : {0xC2u, 0xC3u, 0xE2u, 0xF0u, 0xF4u})
    {
        // Unit 0 gives 0 as well, so a result of 0 alone does not tell a real NUL from an
        // unfinished sequence.
        EXPECT_EQ(Utf8Util::getCodePoint(lead, false), 0u) << std::hex << static_cast<uint32_t>(lead);
    }
    EXPECT_EQ(Utf8Util::getCodePoint(0x000041C3, false), 0u);
    // ... while bytes that can never start a character are undecodable.
    for (char32_t lone : {0x80u, 0xBFu, 0xC0u, 0xC1u, 0xF5u, 0xFFu})
    {
        // 80 and BF are continuation bytes, C0 and C1 could only begin overlong forms, and F5 and
        // above would exceed U+10FFFF. The result 0xFFFFFFFF lies outside the Unicode range, so it
        // can't collide with a real character.
        EXPECT_EQ(Utf8Util::getCodePoint(lone, false), 0xFFFFFFFFu) << std::hex << static_cast<uint32_t>(lone);
    }
    // Overlong and surrogate forms are taken as their first byte alone.
    EXPECT_EQ(Utf8Util::getCodePoint(0x80C0, false), 0xFFFFFFFFu);
    // The bytes are ED A0 80, a surrogate. ED alone is a possible lead byte, hence 0, whereas C0
    // in the line above is not.
    EXPECT_EQ(Utf8Util::getCodePoint(0x80A0ED, false), 0u);
}

TEST(Utf8UtilTest, DigitsAndFlattening)
{
    HexModeGuard text(false);
    EXPECT_TRUE(Utf8Util::isDigit(U'7', false));
    EXPECT_FALSE(Utf8Util::isDigit(U'a', false));
    EXPECT_FALSE(Utf8Util::isDigit(0x009386E2, false));
    // Each unit adds as many bytes as its character has, here 1 + 3 + 1, so a zero unit still adds
    // one zero byte and is not taken as an end marker.
    EXPECT_EQ(Utf8Util::flatterUtf8String(std::u32string{0x61, 0x009386E2, 0x0}, false),
              bytes({0x61, 0xE2, 0x86, 0x93, 0x00}));
    // An invalid unit contributes its lowest byte only.
    EXPECT_EQ(Utf8Util::flatterUtf8String(std::u32string{0x000041C3}, false), bytes({0xC3}));
    // Both guards are alive from here on. Locals are destroyed in reverse order, so this one ends
    // before the text guard above.
    HexModeGuard hex(true);
    EXPECT_EQ(Utf8Util::flatterUtf8String(std::u32string{0xE2, 0x86}, true), bytes({0xE2, 0x86}));
}

TEST(Utf8UtilTest, PackAndUnpack)
{
    // Unpacking gives four bytes for any length of character, lowest first, with zeros as filler.
    // Code that needs only the character's own bytes has to cut the result.
    EXPECT_EQ(Conversion::char32ToVector(0x41), bytes({0x41, 0, 0, 0}));
    EXPECT_EQ(Conversion::char32ToVector(0x009386E2), bytes({0xE2, 0x86, 0x93, 0}));
    // Only the first character is packed; the 41 after the arrow must not land in the top byte.
    EXPECT_EQ(Conversion::vectorOfCharToChar32_t(bytes({0xE2, 0x86, 0x93, 0x41})), 0x009386E2u);
    EXPECT_EQ(Conversion::vectorOfCharToChar32_t(bytes({0x41, 0x42})), 0x41u);
    EXPECT_EQ(Conversion::vectorOfCharToChar32_t(bytes({})), 0u);
    // Truncated at the end of the data: missing bytes are zero.
    EXPECT_EQ(Conversion::vectorOfCharToChar32_t(bytes({0xE2, 0x86})), 0x86E2u);
}

TEST(Utf8UtilTest, SlicesClipToTheEnd)
{
    const auto five = bytes({1, 2, 3, 4, 5});
    EXPECT_EQ(Lambda::getSubVector(five, 3, 10), bytes({4, 5}));
    EXPECT_EQ(Lambda::getSubVector(five, 3, 1), bytes({4}));
    EXPECT_TRUE(Lambda::getSubVector(five, 5, 1).empty());
    EXPECT_TRUE(Lambda::getSubVector(five, 99, 1).empty());
    // An end computed as pos + n would be 1 + UINT64_MAX = 0 here and give an empty slice. The
    // count has to be limited to what remains after pos, 5 - 1 = 4.
    EXPECT_EQ(Lambda::getSubVector(five, 1, UINT64_MAX), bytes({2, 3, 4, 5})); // pos + n overflows
    EXPECT_EQ(Lambda::getSubString("hello", 1, 3), "ell");
    EXPECT_EQ(Lambda::getSubString("hello", 3, UINT64_MAX), "lo");
    // A start beyond the end gives an empty string, where std::string::substr would throw
    // std::out_of_range.
    EXPECT_EQ(Lambda::getSubString("hello", 7, 1), "");
    EXPECT_EQ(Lambda::getSubVectorFromString("hello", 3, 10), std::vector<char>({'l', 'o'}));
    EXPECT_TRUE(Lambda::getSubVectorFromString("hello", 5, 10).empty());
}
