/*
 * Measures, checks, decodes and encodes UTF-8 characters, given either as bytes or packed into one
 * 32-bit unit with the first byte lowest. The lead byte only proposes a length; isWellFormed then
 * confirms it, and whatever fails counts as a single byte, so a walk over damaged text still
 * advances. The global isHexMode makes each byte its own character, but only for callers that pass
 * hexAware, except in the backward functions, which always obey it.
 */
#include "core/Utf8Util.h"

#include "core/Globals.h"
#include "core/Lambda.h"

#include <algorithm>
#include <stdexcept>

namespace ostrel::utils
{
namespace
{
bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// With hexAware false a caller gets the UTF-8 view even while the hex mode is on.
bool hexModeApplies(bool hexAware)
{
    return hexAware && isHexMode;
}

// Unpacks the lowest n bytes of a unit.
void unpack(char32_t character, unsigned char* out, uint16_t n)
{
    for (uint16_t i = 0; i < n; ++i)
    {
        out[i] = static_cast<unsigned char>((character >> (8 * i)) & 0xFF);
    }
}
} // namespace

// Sorts by value alone and validates nothing: a stray continuation byte such as 0x93 gives 1 and
// 0xFF gives 4. The result is a proposal for isWellFormed to check.
uint16_t Utf8Util::getLeadLength(unsigned char lead)
{
    if (lead < 0xC0)
    {
        return 1;
    }
    if (lead < 0xE0)
    {
        return 2;
    }
    if (lead < 0xF0)
    {
        return 3;
    }
    return 4;
}

bool Utf8Util::isExactlyOneCharacter(PackedChar character)
{
    const uint16_t n = getLeadLength(static_cast<unsigned char>(character & 0xFF));
    // Nothing may follow the character in the unit: 0x4241 holds "A" and then "B", so 0x42 is left
    // after the shift and it is refused. The test for n < 4 also avoids a shift by 32 bits, which
    // is undefined.
    if (n < 4 && (static_cast<uint32_t>(character) >> (8 * n)) != 0)
    {
        return false;
    }
    unsigned char bytes[4];
    for (int i = 0; i < 4; ++i)
    {
        bytes[i] = static_cast<unsigned char>((character >> (8 * i)) & 0xFF);
    }
    return isWellFormed(bytes, n);
}

// Expects n readable bytes and accepts them only as one complete character of exactly that length.
// NUL is refused as well; the length functions still count it as one byte.
bool Utf8Util::isWellFormed(const unsigned char* bytes, uint16_t n)
{
    if (n < 1 || n > 4)
    {
        return false;
    }
    bool allZero = true;
    for (uint16_t i = 0; i < n; ++i)
    {
        allZero = allZero && bytes[i] == 0;
    }
    if (allZero)
    {
        return false;
    }
    for (uint16_t i = 1; i < n; ++i)
    {
        if (!isContinuation(bytes[i]))
        {
            return false;
        }
    }
    const unsigned char lead = bytes[0];
    char32_t codePoint = 0;
    switch (n)
    {
    case 1:
        return lead < 0x80;
    case 2:
        if ((lead & 0xE0) != 0xC0)
        {
            return false;
        }
        codePoint = lead & 0x1F;
        break;
    case 3:
        if ((lead & 0xF0) != 0xE0)
        {
            return false;
        }
        codePoint = lead & 0x0F;
        break;
    // Only n of 4 gets here, as other values were turned away at the top.
    default:
        if ((lead & 0xF8) != 0xF0)
        {
            return false;
        }
        codePoint = lead & 0x07;
        break;
    }
    for (uint16_t i = 1; i < n; ++i)
    {
        codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
    }
    // Refuses overlong forms, indexed by length: C0 80 decodes to 0, below the 0x80 where two
    // bytes begin. The proper E2 86 93 gives 0x2193, above 0x800.
    static constexpr char32_t smallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < smallestOfLength[n])
    {
        return false;
    }
    // F4 90 80 80 would be 0x110000, one past the last code point.
    if (codePoint > 0x10FFFF)
    {
        return false;
    }
    // Surrogates are not characters in UTF-8: ED A0 80 decodes to 0xD800 and is refused.
    return codePoint < 0xD800 || codePoint > 0xDFFF;
}

// Looks at the first character only. The result is 0 just for an empty container; a character cut
// off by the end counts as 1 byte, like a malformed one.
template <typename Container>
uint16_t Utf8Util::getCharacterBytesTaken(const Container& bytes, bool hexAware)
{
    if (bytes.empty())
    {
        return 0;
    }
    if (hexModeApplies(hexAware))
    {
        return 1;
    }
    const uint16_t n = getLeadLength(static_cast<unsigned char>(bytes[0]));
    if (bytes.size() < n)
    {
        return 1;
    }
    unsigned char unit[4] = {0, 0, 0, 0};
    for (uint16_t i = 0; i < n; ++i)
    {
        unit[i] = static_cast<unsigned char>(bytes[i]);
    }
    return isWellFormed(unit, n) ? n : 1;
}

// The template's body is in this source file, so other files can link only against the container
// types instantiated here.
template uint16_t Utf8Util::getCharacterBytesTaken<std::vector<char>>(const std::vector<char>&, bool);
template uint16_t Utf8Util::getCharacterBytesTaken<std::string>(const std::string&, bool);
template uint16_t Utf8Util::getCharacterBytesTaken<std::string_view>(const std::string_view&, bool);

uint16_t Utf8Util::getCharacterBytesTakenLight(PackedChar character, bool hexAware)
{
    if (character < 0x80 || hexModeApplies(hexAware))
    {
        return 1;
    }
    unsigned char unit[4] = {0, 0, 0, 0};
    const uint16_t n = getLeadLength(static_cast<unsigned char>(character & 0xFF));
    unpack(character, unit, n);
    return isWellFormed(unit, n) ? n : 1;
}

uint16_t Utf8Util::getCharacterBytesTakenBackward(std::vector<char>&& bytes)
{
    return getCharacterBytesTakenBackward(std::string_view(bytes.data(), bytes.size()));
}

// Tries each start in the last four bytes whose announced length ends exactly at the end, and
// keeps the longest well-formed one. For E2 86 93, the byte 93 fits but is not valid alone, 86
// ends too early, and E2 gives 3. The result is at least 1, even for no bytes.
uint16_t Utf8Util::getCharacterBytesTakenBackward(std::string_view bytes)
{
    if (isHexMode || bytes.empty())
    {
        return 1;
    }
    const uint64_t size = bytes.size();
    uint16_t result = 1;
    // Only the last four bytes can start a character that ends at the end.
    const uint64_t lowest = size > 4 ? size - 4 : 0;
    // The decrement inside the condition lets the unsigned index reach 0 without wrapping around
    // in the body.
    for (uint64_t i = size; i-- > lowest;)
    {
        const uint16_t n = getLeadLength(static_cast<unsigned char>(bytes[i]));
        if (i + n != size)
        {
            continue;
        }
        unsigned char unit[4] = {0, 0, 0, 0};
        for (uint16_t k = 0; k < n; ++k)
        {
            unit[k] = static_cast<unsigned char>(bytes[i + k]);
        }
        if (isWellFormed(unit, n))
        {
            result = std::max(result, n);
        }
    }
    return result;
}

// Passes on at most the four bytes before n. With "ab" and a three-byte character, n of 5 gives 5
// - 3 = 2; position 0 stays 0.
uint64_t Utf8Util::getPrevCharacterStartPos(const std::vector<char>& bytes, uint64_t n)
{
    if (n == 0)
    {
        return 0;
    }
    const uint64_t taken = std::min<uint64_t>(n, 4);
    const uint16_t length = getCharacterBytesTakenBackward(helpers::Lambda::getSubVector(bytes, n - taken, taken));
    return n - std::min<uint64_t>(length, n);
}

char32_t Utf8Util::getCodePoint(PackedChar character, bool hexAware)
{
    if (character < 0x80 || hexModeApplies(hexAware))
    {
        return character;
    }
    // Hex mode was dealt with above, so the length is asked for without it.
    const uint16_t n = getCharacterBytesTakenLight(character, false);
    unsigned char unit[4] = {0, 0, 0, 0};
    unpack(character, unit, n);
    try
    {
        const std::u32string decoded = toCodePointConverter.from_bytes(
            reinterpret_cast<const char*>(unit), reinterpret_cast<const char*>(unit) + n);
        // An incomplete sequence decodes to nothing: the terminating zero.
        return decoded.empty() ? 0 : decoded[0];
    }
    catch (const std::range_error&)
    {
        // Marks bytes that cannot be decoded with a value beyond the last code point, so it cannot
        // be mistaken for a character.
        return 0xFFFFFFFF;
    }
}

// Needs at least one available byte, since the lead is read unchecked. Takes the hex mode as an
// argument and does not look at the global one.
char32_t Utf8Util::decodeElement(const unsigned char* bytes, uint64_t available, bool hexMode, uint16_t* taken)
{
    const unsigned char lead = bytes[0];
    *taken = 1;
    if (lead < 0x80 || hexMode)
    {
        return lead;
    }
    const uint16_t announced = getLeadLength(lead);
    if (announced < 2 || announced > available || !isWellFormed(bytes, announced))
    {
        // A byte that could start a character but does not lead a valid one here gives 0; one that
        // can never start any gives 0xFFFFFFFF. Either way one byte is taken.
        return (lead >= 0xC2 && lead <= 0xF4) ? 0 : 0xFFFFFFFF;
    }
    // Strips the length bits of the lead; range and overlong checks are not repeated, as
    // isWellFormed has made them.
    static constexpr unsigned char leadMask[5] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t codePoint = lead & leadMask[announced];
    for (uint16_t i = 1; i < announced; ++i)
    {
        codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
    }
    *taken = announced;
    return codePoint;
}

// Appends to out and leaves it unchanged when it returns false, for values above 0x10FFFF. For
// 0x2193 the three pieces 0x2, 0x06 and 0x13 become E2 86 93.
bool Utf8Util::encodeCodePoint(char32_t cp, std::string& out)
{
    if (cp < 0x80)
    {
        out.push_back(static_cast<char>(cp));
    }
    else if (cp < 0x800)
    {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp <= 0x10FFFF)
    {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        return false;
    }
    return true;
}

bool Utf8Util::isDigit(PackedChar character, bool hexAware)
{
    const char low = static_cast<char>(character & 0xFF);
    return getCharacterBytesTakenLight(character, hexAware) == 1 && low >= '0' && low <= '9';
}

std::vector<char> Utf8Util::flatterUtf8String(const std::u32string& text, bool hexAware)
{
    std::vector<char> bytes;
    // One byte per unit is the least that can come out; longer characters make the vector grow.
    bytes.reserve(text.size());
    for (char32_t unit : text)
    {
        // A malformed unit contributes only its lowest byte, and so does each unit when hex mode
        // applies.
        const uint16_t n = getCharacterBytesTakenLight(unit, hexAware);
        for (uint16_t i = 0; i < n; ++i)
        {
            bytes.push_back(static_cast<char>((unit >> (8 * i)) & 0xFF));
        }
    }
    return bytes;
}
} // namespace ostrel::utils
