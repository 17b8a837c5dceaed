#pragma once

#include "core/Utf8Util.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::utils::helpers
{
// Stateless conversions of the editor's text: u32strings of packed
// characters (one unit per character, one per byte in hex mode) and byte
// strings. Nothing here throws for bad text.
class Conversion
{
public:
    // ---- one packed character
    // The first character of the bytes packed into one unit: as many bytes
    // as the first byte announces (not validated, missing ones are zero);
    // 0 for an empty vector.
    static char32_t vectorOfCharToChar32_t(const std::vector<char>& bytes);
    // The four bytes of a unit, lowest first, zero bytes included.
    static std::vector<char> char32ToVector(char32_t character);

    // ---- text conversions
    // Appends the characters of the UTF-8 bytes to text, one packed unit
    // each (a byte that begins no well-formed character is a unit of its
    // own). hexAware: in hex mode every byte is a unit of its own; typed
    // text keeps its characters whole in either mode.
    static void appendPackedCharacters(std::string_view bytes, std::u32string& text, bool hexAware);
    // UTF-8 bytes of all units (each unit's text-mode length).
    static std::string squeezeu32String(const std::u32string& text);
    static std::u32string size_tToU32String(uint64_t number);
    // Decimal digits to a number; no validation, wraps on overflow.
    static uint64_t u32StringTosize_t(const std::u32string& digits);
    // Drops blanks and TABs at both ends (line feeds stay).
    static std::u32string removeWhiteCharactersOnBothEnds(const std::u32string& text);
    // Words separated by blanks; no empty words.
    static std::vector<std::u32string> splitString(const std::u32string& text);
    // Words of a command line whose last argument may be quoted; empty when
    // the quoting is malformed or there are more than three unquoted words.
    static std::vector<std::u32string> splitStringWithQuote(const std::u32string& text);
    // Two backslashes in a row become one.
    static std::u32string unescapeSlashes(const std::u32string& text);
    // "\/" becomes "/".
    static std::u32string escapeSlashCharacters(const std::u32string& text);
    // "\n" and "\t" become line feed and TAB, "\\" becomes "\"; a result with
    // three backslashes in a row is rejected as the empty text.
    static std::u32string escapeSpecialCharacters(const std::u32string& text);
    // Removes single quotes and backslashes.
    static std::string stripSpecialCharacters(const std::string& text);
    // The text as it may be written to a terminal or a log: every control
    // character (the bytes below 0x20 and 0x7F, and the UTF-8 bytes of
    // U+0080 to U+009F), which a terminal would act on, written as "\x"
    // and two lower-case hex digits per byte; the rest as it is.
    static std::string escapeControlBytes(std::string_view text);
    // "dir/name" -> "dir/.name.oxl", "name" -> ".name.oxl".
    static std::string toHiddenFile(const std::string& path);
    // Upper-case hex of the unit's bytes in file order ("C3A9" for 0xA9C3).
    static std::string toHexString(char32_t character);
    // Upper-case hex of the bytes of all units, two digits per byte.
    static std::string toHexString(const std::u32string& text);
    // Upper-cased hex digits grouped in pairs: "a1b2c" -> "A1 B2 C".
    static std::u32string getColoredStringHexMode(const std::u32string& hexDigits);
};
} // namespace ostrel::utils::helpers
