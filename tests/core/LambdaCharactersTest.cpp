/*
 * Checks the character predicates against tables of values, in text mode and in hex mode. A
 * character is passed as its UTF-8 bytes packed into one char32_t with the first byte lowest, not
 * as a code point. The same value can be judged differently in the two modes, so tests whose
 * answer depends on the mode hold a HexModeGuard while the predicates run. The last tests cover
 * the cursor and mode predicates and the bracket and separator tables.
 */
#include "core/Globals.h"
#include "core/Lambda.h"

#include "tests/support/HexModeGuard.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using ostrel::utils::datatypes::OSTREL_MODE;
using ostrel::utils::helpers::Lambda;

using ostrel::test::HexModeGuard;

namespace
{
// Sets the global hex mode for one test and restores it afterwards.

struct PredicateCase
{
    const char* name;
    // Held by reference, so a case must not outlive the predicate it names. The tables are built
    // as arguments of checkCases and are used up within that call.
    const std::function<bool(char32_t)>& predicate;
    char32_t value;
    bool expected;
};

// The bytes read from the low end upwards: E2, then 86, then 93, with the unused top byte zero.
// Writing 0x2193 here would test two unrelated bytes instead of the arrow.
constexpr char32_t DOWN_ARROW = 0x009386E2; // U+2193, bytes E2 86 93
constexpr char32_t E_ACUTE = 0x0000A9C3;    // U+00E9, bytes C3 A9

void checkCases(const std::vector<PredicateCase>& cases)
{
    for (const auto& c : cases)
    {
        // The name and the value are printed because every row fails at this same line.
        EXPECT_EQ(c.predicate(c.value), c.expected) << c.name << " of 0x" << std::hex << static_cast<uint32_t>(c.value);
    }
}
} // namespace

// The names are not exact opposites of each other, and the table records that. The arrow fails
// characterIsNotWhiteCharacter although isWhiteCharOrNewLine rejects it as well, and a newline
// passes isNotWhiteChar but not characterIsNotWhiteCharacter. Replacing one predicate by the
// negation of another can therefore change behaviour.
TEST(LambdaCharactersTest, ClassesInTextMode)
{
    HexModeGuard text(false);
    checkCases({
        {"characterBelongToWord", Lambda::characterBelongToWord, U'a', true},
        {"characterBelongToWord", Lambda::characterBelongToWord, DOWN_ARROW, true},
        {"characterBelongToWord", Lambda::characterBelongToWord, U',', false},
        {"characterBelongToWord", Lambda::characterBelongToWord, 0x00, false},
        {"characterBelongToWord", Lambda::characterBelongToWord, U'_', true},
        {"characterDontBelongToWord", Lambda::characterDontBelongToWord, DOWN_ARROW, false},
        {"characterDontBelongToWord", Lambda::characterDontBelongToWord, U'@', true},
        {"characterDontBelongToWord", Lambda::characterDontBelongToWord, U'}', true},
        {"characterDontBelongToWord", Lambda::characterDontBelongToWord, U'z', false},
        {"characterIsNotWhiteCharacter", Lambda::characterIsNotWhiteCharacter, DOWN_ARROW, false},
        {"characterIsNotWhiteCharacter", Lambda::characterIsNotWhiteCharacter, U'\t', false},
        {"characterIsNotWhiteCharacter", Lambda::characterIsNotWhiteCharacter, U'\n', false},
        {"characterIsNotWhiteCharacter", Lambda::characterIsNotWhiteCharacter, U'x', true},
        {"isNotWhiteChar", Lambda::isNotWhiteChar, DOWN_ARROW, true},
        {"isNotWhiteChar", Lambda::isNotWhiteChar, U'\t', false},
        {"isNotWhiteChar", Lambda::isNotWhiteChar, U' ', false},
        {"isNotWhiteChar", Lambda::isNotWhiteChar, U'\n', true},
        {"isNotWhiteChar", Lambda::isNotWhiteChar, U'x', true},
        {"isNotNewLineChar", Lambda::isNotNewLineChar, U'\n', false},
        {"isNotNewLineChar", Lambda::isNotNewLineChar, DOWN_ARROW, true},
        {"isBackspace", Lambda::isBackspace, 8, true},
        {"isBackspace", Lambda::isBackspace, 127, true},
        {"isBackspace", Lambda::isBackspace, 263, true},
        {"isBackspace", Lambda::isBackspace, 9, false},
        {"isBracket", Lambda::isBracket, U'<', true},
        {"isBracket", Lambda::isBracket, U'}', true},
        {"isBracket", Lambda::isBracket, U'a', false},
        {"isBracket", Lambda::isBracket, 0x0100 | U'(', false}, // not one whole bracket
        {"isOpenBracket", Lambda::isOpenBracket, U'[', true},
        {"isOpenBracket", Lambda::isOpenBracket, U']', false},
        {"isClosingBracket", Lambda::isClosingBracket, U')', true},
        {"isClosingBracket", Lambda::isClosingBracket, U'(', false},
        {"isClosingBracket", Lambda::isClosingBracket, U'>', true},
        {"isDigit", Lambda::isDigit, U'0', true},
        {"isDigit", Lambda::isDigit, U'9', true},
        {"isDigit", Lambda::isDigit, U'a', false},
        {"isNewLineChar", Lambda::isNewLineChar, U'\n', true},
        {"isNewLineChar", Lambda::isNewLineChar, U'\r', false},
        {"isSpace", Lambda::isSpace, U' ', true},
        {"isSpace", Lambda::isSpace, U'\t', false},
        {"isTabChar", Lambda::isTabChar, U'\t', true},
        {"isWhiteChar", Lambda::isWhiteChar, U' ', true},
        {"isWhiteChar", Lambda::isWhiteChar, U'\n', false},
        {"isWhiteCharOrNewLine", Lambda::isWhiteCharOrNewLine, U'\n', true},
        {"isWhiteCharOrNewLine", Lambda::isWhiteCharOrNewLine, U'\t', true},
        {"isWhiteCharOrNewLine", Lambda::isWhiteCharOrNewLine, U'x', false},
        {"isWhiteCharOrNewLine", Lambda::isWhiteCharOrNewLine, DOWN_ARROW, false},
        {"isReadModeChar", Lambda::isReadModeChar, 258, true},
        {"isReadModeChar", Lambda::isReadModeChar, 259, true},
        {"isReadModeChar", Lambda::isReadModeChar, 261, true},
        {"isReadModeChar", Lambda::isReadModeChar, 262, false}, // KEY_HOME
        {"isReadModeChar", Lambda::isReadModeChar, 338, true},
        {"isReadModeChar", Lambda::isReadModeChar, 339, true},
        {"isReadModeChar", Lambda::isReadModeChar, 410, true},
        {"isReadModeChar", Lambda::isReadModeChar, U'5', true},
        {"isReadModeChar", Lambda::isReadModeChar, 263, true},
        {"isReadModeChar", Lambda::isReadModeChar, U'j', false},
        {"isNonSpacingUtf8", Lambda::isNonSpacingUtf8, 0x80CC, true},  // U+0300 packed
        {"isNonSpacingUtf8", Lambda::isNonSpacingUtf8, 0x0300, false}, // the code point itself
        {"isNonSpacingUtf8", Lambda::isNonSpacingUtf8, U'a', false},
    });
}

// The arrow as a whole fails characterIsNotWhiteCharacter in text mode, but its first byte 0xE2
// passes it here.
TEST(LambdaCharactersTest, HexModeTestsOnlyTheLowestByte)
{
    HexModeGuard hex(true);
    checkCases({
        {"isNewLineChar", Lambda::isNewLineChar, 0x0A, true},
        {"isDigit", Lambda::isDigit, 0x35, true},
        // Every value is one byte in hex mode: a byte of a multi-byte
        // character is judged by itself.
        {"characterDontBelongToWord", Lambda::characterDontBelongToWord, 0xE2, false},
        {"characterIsNotWhiteCharacter", Lambda::characterIsNotWhiteCharacter, 0xE2, true},
        {"isNotWhiteChar", Lambda::isNotWhiteChar, 0x20, false},
    });
}

TEST(LambdaCharactersTest, ControlOrUnhandledInTextMode)
{
    HexModeGuard text(false);
    // This predicate takes a second argument, so its rows do not fit PredicateCase.
    struct Case
    {
        char32_t value;
        bool expected;
    };
    // Three groups must come out true: control codes, byte sequences that are not valid UTF-8, and
    // characters without a width of their own. For example 0x808090F4 unpacks to F4 90 80 80,
    // which decodes to U+110000, one past the last code point. 0x0041A9C3 starts with a valid C3
    // A9, but the leftover 41 makes the whole unit unhandled. Tab and newline are control codes
    // too, yet they must come out false.
    const std::vector<Case> cases = {
        {0x01, true},
        {0x7F, true},
        {0x00, true},
        {U'\t', false},
        {U'\n', false},
        {U'A', false},
        {E_ACUTE, false},
        {0x0041A9C3, true}, // valid two bytes with a stray third byte in the unit
        {DOWN_ARROW, false},
        {0x00ADB8E4, false}, // U+4E2D, a wide character
        {0x80, true},        // lone continuation byte
        {0xC3, true},        // lone lead byte
        {0xFF, true},
        {0x80C0, true},     // overlong form of NUL
        {0x0080A0ED, true}, // surrogate U+D800
        {0x80CC, true},     // combining grave accent: no width of its own
        {0x808090F4, true}, // above U+10FFFF
    };
    for (const auto& c : cases)
    {
        // The flag asks for hex rules where hex mode is on; with the mode off, as here, the text
        // rules still apply.
        EXPECT_EQ(Lambda::isControlOrUnhandledChar(c.value, true), c.expected)
            << "0x" << std::hex << static_cast<uint32_t>(c.value);
    }
}

// Hex rules need both the global mode and the flag. The last check drops the flag while the mode
// stays on, and the two-byte letter is accepted again.
TEST(LambdaCharactersTest, ControlOrUnhandledInHexMode)
{
    HexModeGuard hex(true);
    EXPECT_FALSE(Lambda::isControlOrUnhandledChar(U'A', true));
    EXPECT_FALSE(Lambda::isControlOrUnhandledChar(0x0A, true));
    EXPECT_TRUE(Lambda::isControlOrUnhandledChar(0x01, true));
    // Every byte of 0x80 or above is unhandled in hex mode.
    for (char32_t byte = 0x80; byte <= 0xFF; ++byte)
    {
        // The counter is wider than a byte, so it can reach 0x100 and end the loop; an 8-bit
        // counter would wrap to 0 and never stop.
        EXPECT_TRUE(Lambda::isControlOrUnhandledChar(byte, true)) << static_cast<uint32_t>(byte);
    }
    // Without the hex-aware flag the text rules apply.
    EXPECT_FALSE(Lambda::isControlOrUnhandledChar(E_ACUTE, false));
}

TEST(LambdaCharactersTest, RightToLeft)
{
    HexModeGuard text(false);
    // D7 90 decodes as 0x17 * 64 + 0x10 = 0x5D0, which lies in the Hebrew block.
    EXPECT_TRUE(Lambda::isRightToLeftUtf8(0x0090D7, true));    // U+05D0 Hebrew alef
    EXPECT_FALSE(Lambda::isRightToLeftUtf8(U'A', true));
    EXPECT_FALSE(Lambda::isRightToLeftUtf8(0xAEB49EF0, true)); // U+1ED2E
    EXPECT_TRUE(Lambda::isRightToLeftUtf8(0x008F80E2, true));  // U+200F
    EXPECT_TRUE(Lambda::isRightToLeftUtf8(0x00A7D8, true));    // U+0627 Arabic alef
    // Malformed input counts as not right-to-left instead of raising an error.
    EXPECT_FALSE(Lambda::isRightToLeftUtf8(0x80, true));       // not decodable
    EXPECT_FALSE(Lambda::isRightToLeftUtf8(0xD7, true));       // lone lead byte
    {
        // The inner guard is confined to this block, so text mode is back once the block ends.
        HexModeGuard hex(true);
        // In hex mode the byte stands for U+00D7, which is no Hebrew letter, although D7 also
        // begins the Hebrew alef above. Without the flag, on the next line, the packed pair is
        // decoded as text again.
        EXPECT_FALSE(Lambda::isRightToLeftUtf8(0xD7, true)); // the byte as a code point
        EXPECT_TRUE(Lambda::isRightToLeftUtf8(0x0090D7, false));
    }
}

TEST(LambdaCharactersTest, SmallPredicates)
{
    // Both parts count: the first must equal the given line and the second must be 0. The two
    // checks after this one break one part each.
    EXPECT_TRUE(Lambda::isCursorAtFirstPosition({7, 0}, 7));
    EXPECT_FALSE(Lambda::isCursorAtFirstPosition({7, 1}, 7));
    EXPECT_FALSE(Lambda::isCursorAtFirstPosition({6, 0}, 7));

    // The modes are walked by number, so inserting or reordering enumerators can break this test
    // although isSearchMode itself is unchanged.
    for (int mode = 0; mode <= 26; ++mode)
    {
        const bool expected = mode == 11 || mode == 12 || mode == 13 || mode == 14 || mode == 20;
        EXPECT_EQ(Lambda::isSearchMode(static_cast<OSTREL_MODE>(mode)), expected) << mode;
    }
}

TEST(LambdaCharactersTest, WordSeparatorAndBracketTables)
{
    // The length is given explicitly because the first character is NUL; without it the string
    // would be built empty and the loop below would check nothing.
    const std::string separators("\x00\t\n \"#&'()+,-./:;<=>@[\\]{}", 26);
    // The 26 characters are all different, so the size together with the loop proves that the set
    // holds exactly these and no others.
    EXPECT_EQ(Lambda::charactersNotBelongingToWord.size(), 26u);
    for (char c : separators)
    {
        EXPECT_TRUE(Lambda::charactersNotBelongingToWord.contains(c)) << static_cast<int>(c);
    }
    EXPECT_EQ(Lambda::parentheses.size(), 8u);
    ASSERT_EQ(Lambda::openToCloseBracket.size(), 4u);
    for (const auto& [open, close] : Lambda::openToCloseBracket)
    {
        // Going from opening to closing and back must return the same bracket; a missing entry
        // makes at() throw and fails the test.
        EXPECT_EQ(Lambda::closedToOpenBracket.at(close), open);
        EXPECT_TRUE(Lambda::parentheses.contains(open));
        EXPECT_TRUE(Lambda::parentheses.contains(close));
    }
    // The round trip would also hold if two pairs were crossed the same way in both maps, so one
    // real pair is pinned by value.
    EXPECT_EQ(Lambda::openToCloseBracket.at(U'{'), U'}');
}
