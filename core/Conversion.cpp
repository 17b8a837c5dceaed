/*
 * Converts between UTF-8 bytes, packed units and typed command text. A packed unit is not a code
 * point: it holds the raw bytes of a character, the first byte lowest, so C3 A9 is 0xA9C3.
 * Utf8Util supplies the byte lengths and flattens texts back to bytes. The command functions build
 * on one another: splitStringWithQuote collapses double backslashes before it looks for quotes and
 * cuts words, and escapeSpecialCharacters collapses them after its replacements. No state is kept
 * between calls.
 */
#include "core/Conversion.h"

#include "core/Lambda.h"
#include "core/Utf8Util.h"

#include <algorithm>
#include <cstddef>

namespace ostrel::utils::helpers
{
namespace
{
constexpr char32_t BACKSLASH = U'\\';
constexpr char32_t DOUBLE_QUOTE = U'"';
constexpr char32_t SINGLE_QUOTE = U'\'';
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// Replaces every backslash followed by `letter` with `replacement`, left to
// right; the backslash counts even when another backslash precedes it.
std::u32string replaceEscape(const std::u32string& text, char32_t letter, char32_t replacement)
{
    std::u32string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // A backslash at the very end has no letter after it and is copied as it is.
        if (text[i] == BACKSLASH && i + 1 < text.size() && text[i + 1] == letter)
        {
            result.push_back(replacement);
            ++i;
        }
        else
        {
            result.push_back(text[i]);
        }
    }
    return result;
}
} // namespace

char32_t Conversion::vectorOfCharToChar32_t(const std::vector<char>& bytes)
{
    if (bytes.empty())
    {
        return 0;
    }
    // The announced length is capped at the bytes present, so a character cut short never reads
    // past the vector.
    const uint64_t n = std::min<uint64_t>(Utf8Util::getLeadLength(static_cast<unsigned char>(bytes[0])), bytes.size());
    char32_t packed = 0;
    for (uint64_t i = 0; i < n; ++i)
    {
        // Where char is signed, a byte from 0x80 up would sign-extend without the inner cast and
        // set all the higher bits of the unit.
        packed |= static_cast<char32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    }
    return packed;
}

void Conversion::appendPackedCharacters(std::string_view bytes, std::u32string& text, bool hexAware)
{
    while (!bytes.empty())
    {
        const auto lead = static_cast<unsigned char>(bytes.front());
        if (lead < 0x80)
        {
            // A character of its own in either mode.
            text.push_back(lead);
            bytes.remove_prefix(1);
            continue;
        }
        // Four bytes are the longest UTF-8 character. The loop needs a length from 1 to the bytes
        // left: 0 would never end, and more would run past the view.
        const uint16_t length = Utf8Util::getCharacterBytesTaken(bytes.substr(0, 4), hexAware);
        char32_t unit = 0;
        for (uint16_t i = 0; i < length; ++i)
        {
            unit |= static_cast<char32_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
        }
        text.push_back(unit);
        bytes.remove_prefix(length);
    }
}

std::vector<char> Conversion::char32ToVector(char32_t character)
{
    std::vector<char> bytes(4);
    for (int i = 0; i < 4; ++i)
    {
        // 0xA9C3 gives C3 A9 00 00; the padding zeros are not part of the character.
        bytes[i] = static_cast<char>((character >> (8 * i)) & 0xFF);
    }
    return bytes;
}

std::string Conversion::squeezeu32String(const std::u32string& text)
{
    const std::vector<char> bytes = Utf8Util::flatterUtf8String(text, false);
    return std::string(bytes.begin(), bytes.end());
}

std::u32string Conversion::size_tToU32String(uint64_t number)
{
    std::u32string digits;
    // The body runs once even for 0, which gives "0" and not an empty text. Digits come out lowest
    // first, 120 as "021", hence the reversal.
    do
    {
        digits.push_back(U'0' + static_cast<char32_t>(number % 10));
        number /= 10;
    } while (number != 0);
    std::reverse(digits.begin(), digits.end());
    return digits;
}

uint64_t Conversion::u32StringTosize_t(const std::u32string& digits)
{
    uint64_t value = 0;
    for (char32_t unit : digits)
    {
        // Just the low byte of the unit counts. "12" goes 1, then 1 * 10 + 2 = 12; a unit below
        // '0' wraps to a huge number, so digits must be checked beforehand. An empty text gives 0.
        value = value * 10 + (static_cast<uint64_t>(unit & 0xFF) - static_cast<uint64_t>('0'));
    }
    return value;
}

std::u32string Conversion::removeWhiteCharactersOnBothEnds(const std::u32string& text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && Lambda::isWhiteChar(text[begin]))
    {
        ++begin;
    }
    // The bound on begin matters for a text of blanks alone: the first loop has already met the
    // end, and the result is empty.
    while (end > begin && Lambda::isWhiteChar(text[end - 1]))
    {
        --end;
    }
    return text.substr(begin, end - begin);
}

std::vector<std::u32string> Conversion::splitString(const std::u32string& text)
{
    std::vector<std::u32string> words;
    std::u32string word;
    for (char32_t unit : text)
    {
        if (unit == U' ')
        {
            if (!word.empty())
            {
                words.push_back(std::move(word));
                // A moved-from string has an unspecified value, so it is cleared before the next
                // word is gathered.
                word.clear();
            }
        }
        else
        {
            word.push_back(unit);
        }
    }
    if (!word.empty())
    {
        words.push_back(std::move(word));
    }
    return words;
}

std::vector<std::u32string> Conversion::splitStringWithQuote(const std::u32string& command)
{
    const std::u32string text = unescapeSlashes(command);
    const std::size_t size = text.size();
    // A quote after a backslash is plain text, except as the last character, where it still
    // closes: "a\" holds a and a backslash.
    auto isQuoteAt = [&text, size](std::size_t i, char32_t quote) {
        return text[i] == quote && (i == 0 || text[i - 1] != BACKSLASH || i + 1 == size);
    };

    bool anyFound = false;
    std::size_t first = 0;
    std::size_t last = 0;
    uint64_t counts[2] = {0, 0};
    const char32_t quotes[2] = {DOUBLE_QUOTE, SINGLE_QUOTE};
    for (int kind = 0; kind < 2; ++kind)
    {
        for (std::size_t i = 0; i < size; ++i)
        {
            if (!isQuoteAt(i, quotes[kind]))
            {
                continue;
            }
            ++counts[kind];
            if (!anyFound)
            {
                anyFound = true;
                first = i;
            }
            else
            {
                last = i;
            }
        }
    }
    for (uint64_t count : counts)
    {
        // Each kind of quote must occur exactly twice or not at all; the single apostrophe in it's
        // rejects the whole command.
        if (count == 1 || count >= 3)
        {
            return {};
        }
    }
    if (!anyFound)
    {
        std::vector<std::u32string> words = splitString(text);
        if (words.size() > 3)
        {
            return {};
        }
        return words;
    }
    // Both kinds present with the later kind's pair before the first quote:
    // there is no quoted part to take.
    if (last <= first)
    {
        return {};
    }
    // The words before the quote, without the blank that precedes it.
    const std::u32string before = first > 0 ? text.substr(0, first - 1) : std::u32string();
    std::vector<std::u32string> words = splitString(before);
    // The quoted part stays one word, blanks included. In find "a b" the quotes are at 5 and 9, so
    // three characters are taken from 6, giving find and a b.
    const std::u32string quoted = text.substr(first + 1, last - first - 1);
    // An empty pair of quotes adds no word, so the caller sees a missing argument.
    if (!quoted.empty())
    {
        words.push_back(quoted);
    }
    return words;
}

std::u32string Conversion::unescapeSlashes(const std::u32string& text)
{
    std::u32string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        result.push_back(text[i]);
        // Backslashes pair off from the left: a run of three becomes two, and a run of four also
        // becomes two.
        if (text[i] == BACKSLASH && i + 1 < text.size() && text[i + 1] == BACKSLASH)
        {
            ++i;
        }
    }
    return result;
}

std::u32string Conversion::escapeSlashCharacters(const std::u32string& text)
{
    std::u32string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // Only the backslash is dropped; the slash is copied on the next pass. Of two backslashes
        // before a slash, the first stays.
        if (text[i] == BACKSLASH && i + 1 < text.size() && text[i + 1] == U'/')
        {
            continue;
        }
        result.push_back(text[i]);
    }
    return result;
}

std::u32string Conversion::escapeSpecialCharacters(const std::u32string& text)
{
    // The letters are replaced before backslashes collapse, so two backslashes and an n give a
    // backslash and a line feed. Collapsing first would leave the line feed alone.
    std::u32string result = replaceEscape(text, U'n', U'\n');
    result = replaceEscape(result, U't', U'\t');
    result = unescapeSlashes(result);
    // After the collapse, three in a row can only come from a run of five or more. The caller
    // cannot tell this empty result from that of an empty text.
    if (result.find(U"\\\\\\") != std::u32string::npos)
    {
        return {};
    }
    return result;
}

std::string Conversion::stripSpecialCharacters(const std::string& text)
{
    std::string result = text;
    result.erase(std::remove(result.begin(), result.end(), '\''), result.end());
    result.erase(std::remove(result.begin(), result.end(), '\\'), result.end());
    return result;
}

std::string Conversion::escapeControlBytes(std::string_view text)
{
    static constexpr char LOWER_HEX[] = "0123456789abcdef";
    std::string escaped;
    escaped.reserve(text.size());
    const auto escape = [&](unsigned char byte) {
        escaped += "\\x";
        escaped += LOWER_HEX[byte >> 4];
        escaped += LOWER_HEX[byte & 0xF];
    };
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        // As a signed char, every byte from 0x80 up would be negative, pass the test below 0x20
        // and be escaped, spoiling ordinary UTF-8 text.
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
        {
            escape(byte);
        }
        else if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(text[i + 1]) <= 0x9F)
        {
            escape(byte);
            // The second byte is consumed here along with the first, so C2 85 becomes \xc2\x85. C2
            // A9 is outside the range and is copied unchanged.
            escape(static_cast<unsigned char>(text[++i]));
        }
        else
        {
            escaped += text[i];
        }
    }
    return escaped;
}

std::string Conversion::toHiddenFile(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
    {
        return "." + path + ".oxl";
    }
    // For a file in the root the slash is at 0, and "/name" becomes "/.name.oxl".
    return path.substr(0, slash) + "/." + path.substr(slash + 1) + ".oxl";
}

std::string Conversion::toHexString(char32_t character)
{
    const uint16_t n = Utf8Util::getCharacterBytesTakenLight(character, true);
    std::string digits;
    // Zero yields no digits here; its zeros come from the padding below.
    for (char32_t value = character; value != 0; value >>= 4)
    {
        digits.insert(digits.begin(), HEX_DIGITS[value & 0xF]);
    }
    // Pad to the unit's byte count, and always to whole bytes.
    std::size_t width = std::max<std::size_t>(2u * n, digits.size());
    // An odd width would make the pair loop below miss the leading digit.
    width += width % 2;
    digits.insert(digits.begin(), width - digits.size(), '0');
    // Lowest byte first, as the bytes lie in the file.
    std::string result;
    result.reserve(width);
    // Pairs are taken from the right: 0xA9C3 has the digits "A9C3" and gives "C3", then "A9".
    for (std::size_t pair = width; pair >= 2; pair -= 2)
    {
        result.append(digits, pair - 2, 2);
    }
    return result;
}

std::string Conversion::toHexString(const std::u32string& text)
{
    const std::vector<char> bytes = Utf8Util::flatterUtf8String(text, true);
    std::string result;
    result.reserve(bytes.size() * 2);
    for (char byte : bytes)
    {
        // A negative char would index outside the digit table.
        const auto value = static_cast<unsigned char>(byte);
        result.push_back(HEX_DIGITS[value >> 4]);
        result.push_back(HEX_DIGITS[value & 0xF]);
    }
    return result;
}

std::u32string Conversion::getColoredStringHexMode(const std::u32string& hexDigits)
{
    std::u32string result;
    result.reserve(hexDigits.size() + hexDigits.size() / 2);
    for (std::size_t i = 0; i < hexDigits.size(); ++i)
    {
        // The test for 0 avoids a leading blank; an odd last digit forms a group of its own.
        if (i != 0 && i % 2 == 0)
        {
            result.push_back(U' ');
        }
        char32_t unit = hexDigits[i];
        if (unit >= U'a' && unit <= U'z')
        {
            unit = unit - U'a' + U'A';
        }
        result.push_back(unit);
    }
    return result;
}
} // namespace ostrel::utils::helpers
