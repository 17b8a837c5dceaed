#include "search/LiteralFinder.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ostrel::utils::algorithm
{
namespace
{
// How common a byte is in the text people search, higher is more common:
// lower-case letters in their usual order of frequency, then the space,
// digits, upper-case letters and frequent punctuation; other bytes are rare.
unsigned commonness(unsigned char byte)
{
    static constexpr char LETTERS[] = "etaoinsrhldcumfpgwybvkxjqz";
    if (byte == ' ')
    {
        return 250;
    }
    if (byte >= 'a' && byte <= 'z')
    {
        const char* at = std::strchr(LETTERS, byte);
        return 240 - static_cast<unsigned>(at - LETTERS) * 4;
    }
    if (byte >= '0' && byte <= '9')
    {
        return 170;
    }
    if (byte >= 'A' && byte <= 'Z')
    {
        return 150;
    }
    if (std::strchr(".,:;-_=/\"'()[]\n\t", byte) != nullptr && byte != 0)
    {
        return 140;
    }
    if (byte < 0x80)
    {
        return 60;
    }
    // Lead bytes of two-byte characters are met more often than the rest.
    return (byte >= 0xC2 && byte <= 0xDF) ? 80 : 40;
}
} // namespace

LiteralFinder::LiteralFinder(std::string needle) : needle(std::move(needle))
{
    const std::size_t size = this->needle.size();
    if (size < 2)
    {
        return;
    }
    auto rarer = [this](std::size_t a, std::size_t b) {
        return commonness(static_cast<unsigned char>(this->needle[a])) <
               commonness(static_cast<unsigned char>(this->needle[b]));
    };
    // The rarest byte, then the rarest other byte at another offset (of a
    // different value where there is one: two equal probes filter less).
    std::size_t first = 0;
    for (std::size_t i = 1; i < size; ++i)
    {
        if (rarer(i, first))
        {
            first = i;
        }
    }
    std::size_t second = first == 0 ? 1 : 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        if (i == first)
        {
            continue;
        }
        const bool differs = this->needle[i] != this->needle[first];
        const bool secondDiffers = this->needle[second] != this->needle[first];
        if ((differs && !secondDiffers) || (differs == secondDiffers && rarer(i, second)))
        {
            second = i;
        }
    }
    probe1 = first < second ? first : second;
    probe2 = first < second ? second : first;
}

std::size_t LiteralFinder::find(std::string_view text, std::size_t from) const
{
    if (from > text.size() || text.size() - from < needle.size())
    {
        return std::string_view::npos;
    }
    if (needle.empty())
    {
        return from;
    }
    if (needle.size() == 1)
    {
        const void* found = std::memchr(text.data() + from, needle[0], text.size() - from);
        return found == nullptr ? std::string_view::npos
                                : static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
    }
    return findFrom(text.data(), text.size(), from);
}

std::size_t LiteralFinder::findFrom(const char* text, std::size_t size, std::size_t from) const
{
    const std::size_t length = needle.size();
    const char* const data = needle.data();
    // The last place an occurrence may start.
    const std::size_t last = size - length;
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i byte1 = _mm_set1_epi8(data[probe1]);
    const __m128i byte2 = _mm_set1_epi8(data[probe2]);
    // Sixteen start places at a time, while all of them may hold the whole
    // string (so the probes' loads stay inside the text).
    while (at <= last && last - at >= 15)
    {
        const __m128i at1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + probe1));
        const __m128i at2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + probe2));
        auto mask = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(at1, byte1), _mm_cmpeq_epi8(at2, byte2))));
        while (mask != 0)
        {
            const std::size_t start = at + static_cast<std::size_t>(__builtin_ctz(mask));
            if (std::memcmp(text + start, data, length) == 0)
            {
                return start;
            }
            mask &= mask - 1;
        }
        at += 16;
    }
#endif
    for (; at <= last; ++at)
    {
        if (text[at + probe1] == data[probe1] && text[at + probe2] == data[probe2] &&
            std::memcmp(text + at, data, length) == 0)
        {
            return at;
        }
    }
    return std::string_view::npos;
}
} // namespace ostrel::utils::algorithm
