#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ostrel::utils::algorithm
{
// Finds a fixed byte string in a text, faster than a general substring
// search on the texts people search: it picks the two bytes of the string
// least frequent in typical text (letters, digits and spaces are frequent,
// punctuation less, control and non-ASCII bytes rare) and scans the text
// 16 positions at a time for places where both stand at their offsets; only
// there is the whole string compared. A string of one byte is a memchr.
class LiteralFinder
{
public:
    explicit LiteralFinder(std::string needle);

    // The offset of the first occurrence at or after `from`; npos when there
    // is none. An empty string is found at `from` (when within the text).
    std::size_t find(std::string_view text, std::size_t from = 0) const;
    bool foundIn(std::string_view text) const { return find(text) != std::string_view::npos; }

    const std::string& text() const { return needle; }
    // The offsets in the string of the two bytes the scan looks for.
    std::size_t firstProbe() const { return probe1; }
    std::size_t secondProbe() const { return probe2; }

private:
    std::size_t findFrom(const char* text, std::size_t size, std::size_t from) const;

    std::string needle;
    std::size_t probe1 = 0;
    std::size_t probe2 = 0;
};
} // namespace ostrel::utils::algorithm
