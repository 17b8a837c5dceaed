/*
 * Packs characters or single bytes one after another into a preallocated vector, counting bytes
 * and add calls separately. Since bytesUsed never exceeds the vector's size, the free-space
 * subtraction cannot wrap.
 */
#include "core/RawCharactersBuffer.h"

#include "core/Globals.h"
#include "core/Utf8Util.h"

#include <algorithm>

namespace ostrel::utils::helpers
{
RawCharactersBuffer::RawCharactersBuffer(uint64_t capacity) : buffer(capacity, 0)
{
}

bool RawCharactersBuffer::add(char32_t character)
{
    const uint64_t n = isHexMode ? 1 : Utf8Util::getCharacterBytesTakenLight(character, false);
    if (n > buffer.size() - bytesUsed)
    {
        return false;
    }
    for (uint64_t i = 0; i < n; ++i)
    {
        // The lowest byte goes first: 0xA9C3 with n = 2 is stored as C3, then A9.
        buffer[bytesUsed + i] = static_cast<char>((character >> (8 * i)) & 0xFF);
    }
    bytesUsed += n;
    ++charactersAdded;
    return true;
}

bool RawCharactersBuffer::add(char byte)
{
    if (bytesUsed >= buffer.size())
    {
        return false;
    }
    buffer[bytesUsed] = byte;
    ++bytesUsed;
    ++charactersAdded;
    return true;
}

void RawCharactersBuffer::clear()
{
    std::fill(buffer.begin(), buffer.end(), 0);
    bytesUsed = 0;
    charactersAdded = 0;
}

// Spans the full capacity, unused tail included; getBufferSize tells how many bytes count.
const std::vector<char>& RawCharactersBuffer::getBuffer() const
{
    return buffer;
}

uint64_t RawCharactersBuffer::getBufferSize() const
{
    return bytesUsed;
}

uint64_t RawCharactersBuffer::getNoUtf8Characters() const
{
    return charactersAdded;
}
} // namespace ostrel::utils::helpers
