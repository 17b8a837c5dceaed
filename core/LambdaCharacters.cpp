// Character classes, small predicates and the lookup tables of Lambda.

#include "core/Lambda.h"
#include "core/UnicodeTables.h"
#include "core/Utf8Util.h"

#include <climits>
#include <cwchar>

namespace ostrel::utils::helpers
{
namespace
{
// The first two bound an inclusive range in isReadModeChar, so 258, 259, 260 and 261 all pass;
// moving either end changes which keys in between are accepted.
constexpr char32_t KEY_CODE_DOWN = 258;
constexpr char32_t KEY_CODE_RIGHT = 261;
constexpr char32_t KEY_CODE_BACKSPACE = 263;
constexpr char32_t KEY_CODE_NPAGE = 338;
constexpr char32_t KEY_CODE_PPAGE = 339;
constexpr char32_t KEY_CODE_RESIZE = 410;

// A character of one byte, by the hex-aware length: in hex mode every value.
bool isOneByte(char32_t c)
{
    return Utf8Util::getCharacterBytesTakenLight(c, true) == 1;
}

// Keeps only the low eight bits, so 0x130 gives 0x30. Predicates that go through here ignore
// higher bits, while the bracket lookups compare the whole value.
unsigned char lowestByte(char32_t c)
{
    return static_cast<unsigned char>(c & 0xFF);
}

} // namespace

// A character of several bytes belongs to a word without any lookup; only one-byte values are
// looked up. The cast to char matches the element type of the set. characterDontBelongToWord is
// the exact negation, so the two must change together.
std::function<bool(char32_t)> Lambda::characterBelongToWord = [](char32_t c) {
    return !isOneByte(c) || !charactersNotBelongingToWord.contains(static_cast<char>(lowestByte(c)));
};

std::function<bool(char32_t)> Lambda::characterDontBelongToWord = [](char32_t c) {
    return isOneByte(c) && charactersNotBelongingToWord.contains(static_cast<char>(lowestByte(c)));
};

// Newline counts as white here and a character of several bytes gives false, whereas
// isNotWhiteChar gives true for both.
std::function<bool(char32_t)> Lambda::characterIsNotWhiteCharacter = [](char32_t c) {
    return isOneByte(c) && c != 0x09 && c != 0x0A && c != 0x20;
};

std::function<bool(char32_t)> Lambda::isBackspace = [](char32_t c) {
    return isOneByte(c) && (c == 8 || c == 127 || c == KEY_CODE_BACKSPACE);
};

std::function<bool(char32_t)> Lambda::isBracket = [](char32_t c) {
    return isOneByte(c) && parentheses.contains(c);
};

std::function<bool(char32_t)> Lambda::isClosingBracket = [](char32_t c) {
    return isOneByte(c) && closedToOpenBracket.contains(c);
};

std::function<bool(char32_t)> Lambda::isDigit = [](char32_t c) {
    return isOneByte(c) && lowestByte(c) >= '0' && lowestByte(c) <= '9';
};

std::function<bool(char32_t)> Lambda::isNewLineChar = [](char32_t c) {
    // An ASCII value is a character of one byte in every mode.
    return c < 0x80 ? c == 0x0A : isOneByte(c) && lowestByte(c) == 0x0A;
};

std::function<bool(char32_t)> Lambda::isNonSpacingUtf8 = [](char32_t c) {
    return nonSpacingUtf8.contains(static_cast<uint32_t>(c));
};

std::function<bool(char32_t)> Lambda::isNotNewLineChar = [](char32_t c) {
    return !isOneByte(c) || !isNewLineChar(c);
};

std::function<bool(char32_t)> Lambda::isNotWhiteChar = [](char32_t c) {
    return !isOneByte(c) || !isWhiteChar(c);
};

std::function<bool(char32_t)> Lambda::isOpenBracket = [](char32_t c) {
    return isOneByte(c) && openToCloseBracket.contains(c);
};

std::function<bool(char32_t)> Lambda::isReadModeChar = [](char32_t key) {
    if ((key >= KEY_CODE_DOWN && key <= KEY_CODE_RIGHT) || key == KEY_CODE_NPAGE || key == KEY_CODE_PPAGE ||
        key == KEY_CODE_RESIZE)
    {
        return true;
    }
    return isBackspace(key) || isDigit(key);
};

std::function<bool(char32_t)> Lambda::isSpace = [](char32_t c) {
    return isOneByte(c) && lowestByte(c) == 0x20;
};

std::function<bool(char32_t)> Lambda::isTabChar = [](char32_t c) {
    return c < 0x80 ? c == 0x09 : isOneByte(c) && lowestByte(c) == 0x09;
};

// Newline is not white here; isWhiteCharOrNewLine is the variant that adds it.
std::function<bool(char32_t)> Lambda::isWhiteChar = [](char32_t c) {
    return isOneByte(c) && (isSpace(c) || isTabChar(c));
};

std::function<bool(char32_t)> Lambda::isWhiteCharOrNewLine = [](char32_t c) {
    return isOneByte(c) && (isSpace(c) || isTabChar(c) || isNewLineChar(c));
};

std::function<bool(char32_t, bool)> Lambda::isControlOrUnhandledChar = [](char32_t c, bool hexAware) {
    // Newline and tab must leave first: wcwidth returns -1 for control characters, so the width
    // test below would report them too.
    if (isNewLineChar(c) || isTabChar(c))
    {
        return false;
    }
    const char32_t codePoint = Utf8Util::getCodePoint(c, hexAware);
    // A width of -1 marks a character that the current locale cannot print, and 0 one that takes
    // up no column, such as a combining mark; both count.
    if (::wcwidth(static_cast<wchar_t>(codePoint)) <= 0)
    {
        return true;
    }
    // The check takes c itself, not the decoded code point.
    return !Utf8Util::isExactlyOneCharacter(c);
};

// Looks for the code point among the single points first, then in the ranges. Only the range that
// starts nearest at or below it is tested, so ranges must not overlap: with (10, 50) and (20, 30),
// the value 40 would be missed.
std::function<bool(char32_t, bool)> Lambda::isRightToLeftUtf8 = [](char32_t c, bool hexAware) {
    const char32_t codePoint = Utf8Util::getCodePoint(c, hexAware);
    // Tested before the cast to int, which could not hold the largest char32_t values.
    if (codePoint > 0x10FFFF)
    {
        return false;
    }
    const int value = static_cast<int>(codePoint);
    if (rightToLeftUtf8CodePoints.contains(value))
    {
        return true;
    }
    // The range with the greatest first value not above the code point.
    auto it = rightToLeftUtf8CodePointsPairs.upper_bound({value, INT_MAX});
    // INT_MAX as the second key member keeps a range that starts exactly at the value before the
    // iterator. With ranges (10, 20) and (30, 40), 30 steps back to (30, 40) and matches, 25 steps
    // back to (10, 20) and fails, and 5 ends here because no range starts at or below it.
    if (it == rightToLeftUtf8CodePointsPairs.begin())
    {
        return false;
    }
    --it;
    return it->first <= value && value <= it->second;
};

std::function<bool(VirtualPosition, uint64_t)> Lambda::isCursorAtFirstPosition =
    [](VirtualPosition position, uint64_t offset) { return position == VirtualPosition{offset, 0}; };

std::function<bool(datatypes::OSTREL_MODE)> Lambda::isSearchMode = [](datatypes::OSTREL_MODE mode) {
    switch (mode)
    {
    case datatypes::OSTREL_MODE::BROWSE_SEARCH_DOWN:
    case datatypes::OSTREL_MODE::BROWSE_SEARCH:
    case datatypes::OSTREL_MODE::BROWSE_SEARCH_UP:
    case datatypes::OSTREL_MODE::HEX_SEARCH:
    case datatypes::OSTREL_MODE::TEXT_SEARCH:
        return true;
    default:
        return false;
    }
};

// ---- lookup tables

const std::unordered_set<char> Lambda::charactersNotBelongingToWord = {
    0x00, 0x09, 0x0A, 0x20, 0x22, 0x23, 0x26, 0x27, 0x28, 0x29, 0x2B, 0x2C, 0x2D,
    0x2E, 0x2F, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x40, 0x5B, 0x5C, 0x5D, 0x7B, 0x7D};

// The tables are built during static initialisation, after the function objects above, so a
// predicate that reads one must not be called by an initialiser that runs earlier.
const std::unordered_set<uint32_t> Lambda::nonSpacingUtf8(unicode::NON_SPACING_MARKS.begin(),
                                                          unicode::NON_SPACING_MARKS.end());

// This map, its inverse below and the parentheses set hold the same brackets; a new pair has to go
// into all three.
const std::map<char32_t, char32_t> Lambda::openToCloseBracket = {
    {U'(', U')'}, {U'{', U'}'}, {U'[', U']'}, {U'<', U'>'}};

const std::map<char32_t, char32_t> Lambda::closedToOpenBracket = {
    {U')', U'('}, {U'}', U'{'}, {U']', U'['}, {U'>', U'<'}};

const std::unordered_set<char32_t> Lambda::parentheses = {U'(', U')', U'[', U']', U'{', U'}', U'<', U'>'};

const std::unordered_set<int> Lambda::rightToLeftUtf8CodePoints(unicode::RIGHT_TO_LEFT_POINTS.begin(),
                                                                unicode::RIGHT_TO_LEFT_POINTS.end());

const std::set<std::pair<int, int>> Lambda::rightToLeftUtf8CodePointsPairs(
    unicode::RIGHT_TO_LEFT_RANGES.begin(), unicode::RIGHT_TO_LEFT_RANGES.end());
} // namespace ostrel::utils::helpers
