/*
 * Checks static text helpers against fixed inputs and exact results. Outside hex mode a char32_t
 * here holds the UTF-8 bytes of one character, first byte lowest, and not its code point: 0xA9C3
 * stands for C3 A9. The cases don't build on each other; the hex mode is state outside them, so
 * tests that depend on it set it through HexModeGuard before they call a helper. In the backslash
 * cases two backslashes in a literal are one in the text.
 */
#include "core/Conversion.h"
#include "core/Globals.h"

#include "tests/support/HexModeGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using ostrel::utils::helpers::Conversion;

using ostrel::test::HexModeGuard;

namespace
{
using Words = std::vector<std::u32string>;

} // namespace

TEST(ConversionTest, SqueezeWritesEachUnitsBytes)
{
    EXPECT_EQ(Conversion::squeezeu32String(std::u32string{0x41, 0xA9C3}), "\x41\xC3\xA9");
    // A unit with only its low byte filled writes that byte alone, although C3 by itself is no
    // complete UTF-8 character.
    EXPECT_EQ(Conversion::squeezeu32String(std::u32string{0xC3}), "\xC3");
    // Zero still writes one byte, so the result is 00, E2, 86, 93. The length 4 is needed: built
    // from the bare literal, the expected string would end at its leading zero.
    EXPECT_EQ(Conversion::squeezeu32String(std::u32string{0x0, 0x009386E2}), std::string("\0\xE2\x86\x93", 4));
    // The text-mode length is used even in hex mode.
    HexModeGuard hex(true);
    EXPECT_EQ(Conversion::squeezeu32String(std::u32string{0xA9C3}), "\xC3\xA9");
}

TEST(ConversionTest, NumbersToAndFromText)
{
    EXPECT_EQ(Conversion::size_tToU32String(0), U"0");
    EXPECT_EQ(Conversion::size_tToU32String(1024), U"1024");
    // The largest 64-bit value must pass in both directions without wrapping or losing a digit.
    EXPECT_EQ(Conversion::size_tToU32String(UINT64_MAX), U"18446744073709551615");
    EXPECT_EQ(Conversion::u32StringTosize_t(U"1024"), 1024u);
    // Empty text reads as 0, so the result alone doesn't tell it from U"0".
    EXPECT_EQ(Conversion::u32StringTosize_t(U""), 0u);
    EXPECT_EQ(Conversion::u32StringTosize_t(U"18446744073709551615"), UINT64_MAX);
}

TEST(ConversionTest, TrimAndSplit)
{
    EXPECT_EQ(Conversion::removeWhiteCharactersOnBothEnds(U"\ta b "), U"a b");
    EXPECT_EQ(Conversion::removeWhiteCharactersOnBothEnds(U"   "), U"");
    // A newline isn't cut, and it stops the trimming: the blank behind the first one stays as
    // well.
    EXPECT_EQ(Conversion::removeWhiteCharactersOnBothEnds(U"\n a\n"), U"\n a\n");
    // Runs of blanks, also at the ends, make no empty words.
    EXPECT_EQ(Conversion::splitString(U"  e  my file "), (Words{U"e", U"my", U"file"}));
    // Only the blank separates here; a tab stays inside its word, although trimming cuts it at the
    // ends.
    EXPECT_EQ(Conversion::splitString(U"a\tb c"), (Words{U"a\tb", U"c"}));
    EXPECT_TRUE(Conversion::splitString(U"").empty());
    EXPECT_TRUE(Conversion::splitString(U"   ").empty());
}

TEST(ConversionTest, SplitWithQuotes)
{
    // An empty list is the answer to text that is refused, such as a quote without a partner or
    // four plain words, where three still pass. The quotes around a part are dropped, a backslash
    // inside it is kept, and an empty quoted part adds no word.
    const std::vector<std::pair<std::u32string, Words>> cases = {
        {U"color red \"two words\"", {U"color", U"red", U"two words"}},
        {U"color red 'two words'", {U"color", U"red", U"two words"}},
        {U"color red blue green", {}},
        {U"color red blue", {U"color", U"red", U"blue"}},
        {U"color \"a", {}},
        {U"color red \"\"", {U"color", U"red"}},
        {U"color \"a\" \"b\"", {}},                             // four quotes of one kind
        {U"color red \"it\\\"s\"", {U"color", U"red", U"it\\\"s"}}, // escaped quote inside
        {U"color red \"a\\\"", {U"color", U"red", U"a\\"}},      // a last quote counts after a backslash
        // Both kinds paired, the single quotes before the double ones: no
        // quoted part can be taken, and nothing may be cut backwards.
        {U"color 'a' \"b\"", {}},
        {U"\"ab\"", {U"ab"}},
    };
    for (const auto& [text, expected] : cases)
    {
        EXPECT_EQ(Conversion::splitStringWithQuote(text), expected) << Conversion::squeezeu32String(text);
    }
}

TEST(ConversionTest, BackslashRules)
{
    // Each pair becomes one backslash and a lone one stays: three give one for the pair plus the
    // one left over, so two, the same as four give below.
    EXPECT_EQ(Conversion::unescapeSlashes(U"\\\\\\"), U"\\\\");
    EXPECT_EQ(Conversion::unescapeSlashes(U"\\\\\\\\"), U"\\\\");
    EXPECT_EQ(Conversion::unescapeSlashes(U"a\\b"), U"a\\b");
    EXPECT_EQ(Conversion::escapeSlashCharacters(U"a\\/b\\c"), U"a/b\\c");
    // Only the backslash directly before the slash goes; the one ahead of it stays.
    EXPECT_EQ(Conversion::escapeSlashCharacters(U"\\\\/"), U"\\/");

    EXPECT_EQ(Conversion::escapeSpecialCharacters(U"a\\nb"), U"a\nb");
    EXPECT_EQ(Conversion::escapeSpecialCharacters(U"a\\tb"), U"a\tb");
    // The second backslash joins the n to make the newline and the first is left as it is, so
    // doubling the backslash doesn't keep the n literal.
    EXPECT_EQ(Conversion::escapeSpecialCharacters(U"\\\\n"), U"\\\n");
    EXPECT_EQ(Conversion::escapeSpecialCharacters(U"\\\\\\\\"), U"\\\\");
    EXPECT_EQ(Conversion::escapeSpecialCharacters(U"\\\\\\\\\\\\"), U"");
    EXPECT_EQ(Conversion::escapeSpecialCharacters(U"a\\"), U"a\\");

    EXPECT_EQ(Conversion::stripSpecialCharacters("it's a \\path"), "its a path");
}

TEST(ConversionTest, ControlBytesAreWrittenEscapedAndNothingElse)
{
    // The input with a zero byte needs its length, 10, or it would end after the a. The literal
    // with 9b is split in two because a hex escape takes every hex digit that follows, so 31 would
    // become part of it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"plain name.txt", "plain name.txt"},
        {"ev\x1b[31mil.txt", "ev\\x1b[31mil.txt"},
        {std::string("a\0b\tc\nd\re\x7f", 10), "a\\x00b\\x09c\\x0ad\\x0de\\x7f"},
        // The control characters of U+0080 to U+009F (CSI is U+009B).
        {"x\xc2\x9b" "31m", "x\\xc2\\x9b31m"},
        {"\xc2\x80\xc2\x9f", "\\xc2\\x80\\xc2\\x9f"},
        // Other characters, a backslash and bytes of no character stay.
        {"caf\xc3\xa9 \xc2\xa0 \xe2\x86\x93 \\x1b", "caf\xc3\xa9 \xc2\xa0 \xe2\x86\x93 \\x1b"},
        {"\x9b\xff end\xc2", "\x9b\xff end\xc2"},
    };
    for (const auto& [text, escaped] : cases)
    {
        EXPECT_EQ(Conversion::escapeControlBytes(text), escaped) << text;
    }
}

TEST(ConversionTest, HiddenFileNames)
{
    EXPECT_EQ(Conversion::toHiddenFile("notes.txt"), ".notes.txt.oxl");
    EXPECT_EQ(Conversion::toHiddenFile("docs/notes.txt"), "docs/.notes.txt.oxl");
    EXPECT_EQ(Conversion::toHiddenFile("/a/b/c"), "/a/b/.c.oxl");
    // The slash at index 0 counts as the folder part, so a file directly under the root stays
    // there.
    EXPECT_EQ(Conversion::toHiddenFile("/c"), "/.c.oxl");
}

TEST(ConversionTest, HexStrings)
{
    HexModeGuard text(false);
    EXPECT_EQ(Conversion::toHexString(char32_t{0xA9C3}), "C3A9");
    EXPECT_EQ(Conversion::toHexString(char32_t{0x41}), "41");
    // Zero still counts as one byte, and a byte below 0x10 keeps its leading zero, so two digits
    // stand for each byte.
    EXPECT_EQ(Conversion::toHexString(char32_t{0}), "00");
    EXPECT_EQ(Conversion::toHexString(char32_t{0x05}), "05");
    EXPECT_EQ(Conversion::toHexString(char32_t{0x009386E2}), "E28693");
    EXPECT_EQ(Conversion::toHexString(std::u32string{U'A', 0xA9C3}), "41C3A9");
    EXPECT_EQ(Conversion::toHexString(std::u32string{0x05}), "05");
    EXPECT_EQ(Conversion::toHexString(std::u32string{}), "");
    {
        // In hex mode a unit is a single byte, so the three bytes of one character arrive as three
        // units and give the same digits as the packed unit 0x009386E2 above.
        HexModeGuard hex(true);
        EXPECT_EQ(Conversion::toHexString(char32_t{0xE2}), "E2");
        EXPECT_EQ(Conversion::toHexString(std::u32string{0xE2, 0x86, 0x93}), "E28693");
    }
    EXPECT_EQ(Conversion::getColoredStringHexMode(U"abcd"), U"AB CD");
    // Digits are paired from the left, so with an odd count the last one stands alone.
    EXPECT_EQ(Conversion::getColoredStringHexMode(U"abcde"), U"AB CD E");
    EXPECT_EQ(Conversion::getColoredStringHexMode(U"a1b2c3"), U"A1 B2 C3");
    EXPECT_EQ(Conversion::getColoredStringHexMode(U""), U"");
}
