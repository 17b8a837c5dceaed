/*
 * Decodes queued byte pieces into packed characters and moves a document position along with them.
 * A read takes a character from one end of the list, turns its packed value back into a byte
 * count, adds that to the consumed total and steps the position by it. A piece is dropped once its
 * offset reaches the far end, so an empty list means nothing is left to read. Pieces are decoded
 * separately: a character split between two of them is not joined.
 */
#include "document/SearchBuffer.h"

#include "core/Lambda.h"
#include "core/Utf8Util.h"
#include "document/PrintingOrchestratorInterface.h"

#include <algorithm>

namespace ostrel::utils::algorithm
{
using helpers::Lambda;

namespace
{
// The L bytes starting at index packed into one unit, first byte lowest.
char32_t pack(const std::vector<char>& bytes, uint64_t index, uint64_t length)
{
    // The bytes C3 A9 give 0xA9C3, not the code point. The cast to unsigned char keeps a byte of
    // 0x80 or more from spreading its sign over the higher bits.
    char32_t result = 0;
    for (uint64_t i = 0; i < length; ++i)
    {
        result |= static_cast<char32_t>(static_cast<unsigned char>(bytes[index + i])) << (8 * i);
    }
    return result;
}
} // namespace

SearchBufferEntry::SearchBufferEntry(std::vector<char>&& bytes)
    : bytes(std::move(bytes)), frontOffset(0), backOffset(this->bytes.size())
{
}

SearchBufferEntry::SearchBufferEntry(SearchBufferEntry&& other) noexcept
    : bytes(std::move(other.bytes)), frontOffset(other.frontOffset), backOffset(other.backOffset)
{
    // With no bytes and both offsets at 0, the source counts as fully scanned in either direction.
    other.bytes.clear();
    other.frontOffset = 0;
    other.backOffset = 0;
}

uint64_t SearchBufferEntry::getSize() const
{
    return bytes.size();
}

bool SearchBufferEntry::isWholeEntryScannedForward() const
{
    return frontOffset >= bytes.size();
}

bool SearchBufferEntry::isWholeEntryScannedBackward() const
{
    return backOffset == 0;
}

char32_t SearchBufferEntry::getNextEntry()
{
    const std::vector<char> head = Lambda::getSubVector(bytes, frontOffset, 4);
    const uint64_t length = Utf8Util::getCharacterBytesTaken(head, true);
    const char32_t result = pack(bytes, frontOffset, length);
    frontOffset += length;
    return result;
}

char32_t SearchBufferEntry::getPreviousEntry()
{
    if (backOffset == 0)
    {
        return 0;
    }
    // At backOffset 6 this looks at bytes 2 to 5; at backOffset 2 only 2 bytes are left, and the
    // smaller window keeps the subtractions below from wrapping.
    const uint64_t window = std::min<uint64_t>(4, backOffset);
    std::vector<char> tail = Lambda::getSubVector(bytes, backOffset - window, window);
    const uint64_t length = std::min<uint64_t>(Utf8Util::getCharacterBytesTakenBackward(std::move(tail)), window);
    backOffset -= length;
    return pack(bytes, backOffset, length);
}

char SearchBufferEntry::operator[](uint64_t index) const
{
    return bytes[index];
}

SearchBuffer::SearchBuffer(const Uuid& window, std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                           VirtualPosition start)
    : window(window), orchestrator(std::move(orchestrator)), currentPosition(start), bytesConsumed(0),
      bytesAdded(0)
{
}

void SearchBuffer::addEntry(SearchBufferEntry&& entry)
{
    // Counted before the move, which empties the entry.
    bytesAdded += entry.getSize();
    if (entry.getSize() > 0)
    {
        entries.push_back(std::move(entry));
    }
}

void SearchBuffer::addEntryToFront(SearchBufferEntry&& entry)
{
    bytesAdded += entry.getSize();
    if (entry.getSize() > 0)
    {
        entries.push_front(std::move(entry));
    }
}

char32_t SearchBuffer::getNextCharacter()
{
    if (entries.empty())
    {
        return 0;
    }
    SearchBufferEntry& front = entries.front();
    const char32_t character = front.getNextEntry();
    // A unit's own length is exactly the bytes the piece gave up for it (a
    // byte that starts no whole character, the byte 0 included, counts 1).
    const uint64_t taken = Utf8Util::getCharacterBytesTakenLight(character, true);
    bytesConsumed += taken;
    currentPosition = Lambda::moveVirtualPositionForward(currentPosition, taken, orchestrator.get(), window, false);
    if (front.isWholeEntryScannedForward())
    {
        // The reference front dangles after this; the character was already copied out.
        entries.pop_front();
    }
    return character;
}

char32_t SearchBuffer::getPreviousCharacter()
{
    if (entries.empty())
    {
        return 0;
    }
    SearchBufferEntry& back = entries.back();
    const char32_t character = back.getPreviousEntry();
    const uint64_t taken = Utf8Util::getCharacterBytesTakenLight(character, true);
    bytesConsumed += taken;
    currentPosition = Lambda::moveVirtualPositionBackward(currentPosition, taken, orchestrator.get(), window);
    if (back.isWholeEntryScannedBackward())
    {
        entries.pop_back();
    }
    return character;
}

// Refers to the live member, which the next read changes: copy it to keep the old position.
const VirtualPosition& SearchBuffer::getCurrentPosition() const
{
    return currentPosition;
}

void SearchBuffer::updateCurrPos(VirtualPosition position)
{
    // Only the position changes; queued pieces and byte counts stay as they were.
    currentPosition = position;
}

uint64_t SearchBuffer::getNoUnreadBytes() const
{
    return bytesAdded >= bytesConsumed ? bytesAdded - bytesConsumed : 0;
}

uint64_t SearchBuffer::getNoUnreadBytes(uint64_t n) const
{
    const uint64_t unread = getNoUnreadBytes();
    // With 3 bytes unread, n = 4 gives 0 and n = 3 gives 3.
    return unread < n ? 0 : unread;
}

uint64_t SearchBuffer::getSize() const
{
    // The total ever added; reading does not lower it.
    return bytesAdded;
}

bool SearchBuffer::isBufferEmpty() const
{
    return entries.empty();
}
} // namespace ostrel::utils::algorithm
