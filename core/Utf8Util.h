#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::utils
{
// One character as a value: its 1 to 4 UTF-8 bytes packed into 32 bits,
// first byte in bits 0-7, second in bits 8-15 and so on. Not a code point.
// In hex mode every byte is a character and a unit holds one byte value.
using PackedChar = char32_t;

// Length, packing and decoding rules of one character. A byte that does not
// begin a well-formed UTF-8 sequence is a character of one byte, so moving by
// these lengths always advances by at least one byte.
//
// "hexAware": when true and the global isHexMode is set, every non-empty
// input is one byte long; when false, the text rules apply in hex mode too.
class Utf8Util
{
public:
    // Length announced by a lead byte (not validated): 1, 2, 3 or 4.
    static uint16_t getLeadLength(unsigned char lead);

    // Whether the n bytes (1 to 4) form one well-formed UTF-8 character:
    // right lead form, continuation bytes, shortest form, no surrogate,
    // at most U+10FFFF and not all zero.
    static bool isWellFormed(const unsigned char* bytes, uint16_t n);

    // Whether the whole 32-bit value is exactly one well-formed character:
    // the bytes its lead announces are well-formed and every byte above
    // them is zero.
    static bool isExactlyOneCharacter(PackedChar character);

    // Printable ASCII (space to '~'): one byte, one column, shown as itself
    // in every mode. By far the most common character, so tested first.
    static constexpr bool isPrintableAscii(PackedChar character) { return character >= 0x20 && character < 0x7F; }

    // Length of the character at the start of the bytes: 0 when empty,
    // 1 when fewer bytes than the lead announces or not well-formed.
    // Instantiated for std::vector<char>, std::string and std::string_view.
    template <typename Container>
    static uint16_t getCharacterBytesTaken(const Container& bytes, bool hexAware);

    // Length of a packed character; 1 for the value 0. Bytes above the
    // announced length are ignored.
    static uint16_t getCharacterBytesTakenLight(PackedChar character, bool hexAware);

    // Length of the character that ends exactly at the end of the bytes;
    // 1 when there is none or the vector is empty; 1 in hex mode.
    static uint16_t getCharacterBytesTakenBackward(std::vector<char>&& bytes);
    static uint16_t getCharacterBytesTakenBackward(std::string_view bytes);

    // Index at which the last character of the first n bytes begins.
    static uint64_t getPrevCharacterStartPos(const std::vector<char>& bytes, uint64_t n);

    // Code point of a packed character. A lone lead byte of a longer
    // sequence (C2-F4) gives 0, an undecodable byte (80-C1, F5-FF)
    // gives 0xFFFFFFFF.
    static char32_t getCodePoint(PackedChar character, bool hexAware);

    // The element that text decoding gives for the bytes at the start of
    // [bytes, bytes + available) (available at least 1), and its length in
    // *taken: the code point of a well-formed character; in hex mode, and
    // for an ASCII byte, the byte itself; a lead byte C2-F4 whose sequence
    // is cut or broken gives 0 and any other byte that starts no character
    // gives 0xFFFFFFFF, each one byte long.
    static char32_t decodeElement(const unsigned char* bytes, uint64_t available, bool hexMode, uint16_t* taken);

    // Appends the UTF-8 bytes of a code point (at most U+10FFFF; surrogates
    // are encoded like any other); false, appending nothing, above it.
    static bool encodeCodePoint(char32_t codePoint, std::string& out);

    static bool isDigit(PackedChar character, bool hexAware);

    // The bytes of all units in order, each unit's length as
    // getCharacterBytesTakenLight gives it.
    static std::vector<char> flatterUtf8String(const std::u32string& text, bool hexAware);
};
} // namespace ostrel::utils
