#include "document/AbstractStorage.h"

#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Utf8Util.h"

#include <algorithm>
#include <cstring>

namespace ostrel::utils::storage
{
using helpers::Conversion;
using helpers::Lambda;

namespace
{
constexpr char NEW_LINE = '\n';
// The first window a forward newline scan reads; it doubles up to the
// chunk size, so a scan that stops early reads little.
constexpr uint64_t FIRST_SCAN_WINDOW = 4096;
} // namespace

bool AbstractStorage::isCurrCharacterNewLine()
{
    return Lambda::isNewLineChar(getCurrentCharacter());
}

uint64_t AbstractStorage::chunkSize()
{
    return std::max<uint64_t>(1, configuration->getMemoryBytesRelaxed());
}

uint16_t AbstractStorage::packedCharacterLength(char32_t character)
{
    return Utf8Util::getCharacterBytesTaken(Conversion::char32ToVector(character), true);
}

bool AbstractStorage::isCreatedFileStillEmpty()
{
    return wasFileCreated() && getSize() == 0;
}

uint64_t AbstractStorage::readAt(char* out, uint64_t offset, uint64_t n)
{
    std::vector<char> piece;
    setCursor(offset);
    appendChunk(piece, n, false);
    std::copy(piece.begin(), piece.end(), out);
    return piece.size();
}

void AbstractStorage::appendChunk(std::vector<char>& buffer, uint64_t n, bool completeCharacter)
{
    const uint64_t before = getCurrentPointerPosition();
    std::vector<char> piece;
    readChunk(piece, n, completeCharacter);
    // A read cut short by the end of the data leaves its tail unfilled.
    const uint64_t available = getSize() > before ? getSize() - before : 0;
    if (available < n && piece.size() > available)
    {
        piece.resize(available);
    }
    buffer.insert(buffer.end(), piece.begin(), piece.end());
}

bool AbstractStorage::isLastLineImpl()
{
    // A newline byte is always a character of its own (it is neither a lead
    // nor a continuation byte), so counting newline bytes from the cursor
    // gives the same answer as stepping character by character, in chunks.
    const uint64_t saved = getCurrentPointerPosition();
    const uint64_t size = getSize();
    uint64_t pos = saved;
    uint64_t window = std::min(FIRST_SCAN_WINDOW, chunkSize());
    unsigned newLines = 0;
    std::vector<char> buffer;
    while (pos < size)
    {
        const uint64_t n = std::min(window, size - pos);
        buffer.assign(n, 0);
        setCursor(pos);
        readChunk(buffer, n, false);
        for (uint64_t i = 0; i < n; ++i)
        {
            if (buffer[i] == NEW_LINE && ++newLines == 2)
            {
                setCursor(saved);
                return false;
            }
        }
        pos += n;
        window = std::min(window * 2, chunkSize());
    }
    clearState();
    setCursor(saved);
    return true;
}

bool AbstractStorage::isBeginingOfCharacterImpl(uint64_t pos)
{
    const uint64_t size = getSize();
    if (pos > size)
    {
        return false;
    }
    if (isHexMode || pos == size)
    {
        return true;
    }
    return !isContinuationByte(peek(pos));
}

char32_t AbstractStorage::readCharacterAt(uint64_t pos, uint64_t* length)
{
    setCursor(pos);
    const uint64_t size = getSize();
    const uint64_t n = pos < size ? std::min(MAX_CHARACTER_BYTES, size - pos) : 0;
    std::vector<char> buffer(MAX_CHARACTER_BYTES, 0);
    if (n > 0)
    {
        readChunk(buffer, n, true);
    }
    const uint16_t taken = Utf8Util::getCharacterBytesTaken(buffer, true);
    buffer.resize(taken, 0);
    *length = taken;
    return Conversion::vectorOfCharToChar32_t(buffer);
}

char32_t AbstractStorage::getCharacterAtPosImpl(uint64_t pos)
{
    const uint64_t saved = getCurrentPointerPosition();
    uint64_t length = 0;
    const char32_t character = readCharacterAt(pos, &length);
    setCursor(saved);
    return character;
}

char32_t AbstractStorage::getCurrentCharacterAndMoveCursorImpl()
{
    if (endOfStream())
    {
        return 0;
    }
    const uint64_t pos = getCurrentPointerPosition();
    uint64_t length = 0;
    const char32_t character = readCharacterAt(pos, &length);
    setCursor(pos + length);
    return character;
}

uint64_t AbstractStorage::alignToProperPositionImpl(uint64_t pos)
{
    const uint64_t size = getSize();
    if (pos >= size)
    {
        return size;
    }
    while (pos > 0 && !isBeginingOfCharacter(pos))
    {
        --pos;
    }
    return pos;
}

uint16_t AbstractStorage::finishMoveBackward(bool hexSetting)
{
    if (hexSetting)
    {
        return 1;
    }
    uint64_t pos = getCurrentPointerPosition();
    while (!isHexMode && pos > 0 && isContinuationByte(peek()))
    {
        --pos;
        setCursor(pos);
    }
    uint64_t length = 0;
    readCharacterAt(pos, &length);
    setCursor(pos);
    return static_cast<uint16_t>(length);
}

uint64_t AbstractStorage::getPreviousCharacterPositionImpl(uint64_t pos)
{
    if (pos == 0)
    {
        return 0;
    }
    const uint64_t saved = getCurrentPointerPosition();
    setCursor(pos);
    const uint16_t length = moveCursorBackward();
    setCursor(saved);
    // A position inside a character can find a character longer than the
    // distance to the start of the data.
    return length > pos ? 0 : pos - length;
}

uint64_t AbstractStorage::getPreviousCharacterPositionImpl(uint64_t pos, uint64_t n)
{
    for (uint64_t i = 0; i < n && pos > 0; ++i)
    {
        pos = getPreviousCharacterPosition(pos);
    }
    return pos;
}

uint64_t AbstractStorage::moveCursorToLineBeginingImpl(Direction d)
{
    if (d == Direction::UP && Lambda::isNewLineChar(getCurrentCharacter()))
    {
        moveCursorBackward();
    }
    else if (d == Direction::DOWN && Lambda::isNewLineChar(getCurrentCharacter()))
    {
        getCurrentCharacterAndMoveCursor();
    }
    while (getCurrentPointerPosition() != 0 && getCurrentCharacter() != U'\n')
    {
        moveCursorBackward();
    }
    if (getCurrentCharacter() == U'\n')
    {
        getCurrentCharacterAndMoveCursor();
    }
    return getCurrentPointerPosition();
}

void AbstractStorage::appendToBeginingImpl(std::vector<char>& bytes, std::shared_ptr<AbstractStorage> target)
{
    setCursor(0);
    target->setCursor(0);
    target->writeChunk(bytes, bytes.size());
    const uint64_t size = getSize();
    std::vector<char> buffer(std::min(chunkSize(), size), 0);
    for (uint64_t s = 0; s < size;)
    {
        const uint64_t n = std::min(chunkSize(), size - s);
        readChunk(buffer, n, false);
        target->setCursorAtTheEnd();
        target->writeChunk(buffer, n);
        s += n;
    }
    setCursor(bytes.size());
}

void AbstractStorage::copyImpl(std::shared_ptr<AbstractStorage> src)
{
    uint64_t at = src->getCurrentPointerPosition();
    const uint64_t size = src->getSize();
    std::vector<char> buffer(chunkSize(), 0);
    while (at < size)
    {
        const uint64_t n = std::min(size - at, chunkSize());
        src->readChunk(buffer, n, false);
        writeChunk(buffer, n);
        at += n;
    }
}

uint64_t AbstractStorage::copyImpl(std::shared_ptr<AbstractStorage> src, uint64_t n)
{
    // Never more than the source holds: padding the piece with zeros would
    // write bytes that are not in the source.
    const uint64_t at = src->getCurrentPointerPosition();
    const uint64_t size = src->getSize();
    const uint64_t left = at < size ? size - at : 0;
    const uint64_t m = std::min({n, chunkSize(), left});
    if (m == 0)
    {
        return 0;
    }
    std::vector<char> buffer(m, 0);
    src->readChunk(buffer, m, true);
    writeChunk(buffer, buffer.size());
    return buffer.size();
}

void AbstractStorage::copyImpl(std::vector<char32_t>& characters)
{
    for (char32_t character : characters)
    {
        *this << character;
    }
}

std::string AbstractStorage::getPrevLineImpl()
{
    // Walk back from the cursor, the character under it included. The first
    // newline met ends the line before the cursor's line; the line wanted
    // starts after the second one.
    unsigned newLines = 0;
    bool found = false;
    while (true)
    {
        if (Lambda::isNewLineChar(getCurrentCharacter()) && ++newLines == 2)
        {
            getCurrentCharacterAndMoveCursor();
            found = true;
            break;
        }
        if (getCurrentPointerPosition() == 0)
        {
            break;
        }
        moveCursorBackward();
    }
    if (!found && newLines == 0)
    {
        // On the first line: the line before it is the last line.
        setCursorAtTheEnd();
        clearState();
        moveCursorBackward();
        while (true)
        {
            if (Lambda::isNewLineChar(getCurrentCharacter()))
            {
                getCurrentCharacterAndMoveCursor();
                break;
            }
            if (getCurrentPointerPosition() == 0)
            {
                break;
            }
            moveCursorBackward();
        }
    }
    // With exactly one newline met the walk ended at 0, the line's start.
    const uint64_t start = getCurrentPointerPosition();
    std::string line = getLine();
    clearState();
    setCursor(start);
    return line;
}

AbstractStorage::MetadataPOD AbstractStorage::readMetadataImpl()
{
    MetadataPOD metadata(datatypes::ChangeType::UNDEFINED);
    const uint64_t saved = getCurrentPointerPosition();
    std::vector<char> image(METADATA_SIZE);
    std::memcpy(image.data(), &metadata, METADATA_SIZE);
    setCursor(0);
    // Bytes past the end of a shorter storage keep the values of the header
    // made above.
    readChunk(image, METADATA_SIZE, false);
    std::memcpy(&metadata, image.data(), METADATA_SIZE);
    setCursor(saved);
    return metadata;
}
} // namespace ostrel::utils::storage
