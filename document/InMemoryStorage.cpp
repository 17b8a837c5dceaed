/*
 * Keeps a storage's content in a string stream and offers cursor, read and write operations on it.
 * The stream's read position is the cursor; setCursor moves both positions and getSize ends by
 * calling it, so a write after either lands at the cursor. Error flags are cleared around the
 * stream calls, because a stream that has met its end refuses further writes. Character, line and
 * copy work is passed to inherited Impl methods. Replaced content is announced by a flag that
 * reload consumes.
 */
#include "document/InMemoryStorage.h"

#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/Globals.h"

#include <algorithm>

namespace ostrel::utils::storage
{
using exception::OstrelMemoryException;

namespace
{
// This is wall clock time, which can be set back, so a later stamp is not guaranteed to be the
// greater one.
std::chrono::nanoseconds timestampNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::system_clock::now().time_since_epoch());
}
} // namespace

// One reading of the clock serves all three stamps, so a new storage does not look modified after
// it was opened.
InMemoryStorage::InMemoryStorage(std::string storageName, bool) : name(std::move(storageName))
{
    lastModificationTimestamp = timestampNow();
    lastReloadTimestamp = lastModificationTimestamp;
    openTimestamp = lastModificationTimestamp;
}

InMemoryStorage::InMemoryStorage(std::string storageName, std::iostream& source,
                                 std::chrono::nanoseconds modificationTime)
    : lastModificationTimestamp(modificationTime), name(std::move(storageName))
{
    source.clear();
    source.seekg(0);
    source.seekp(0);
    // Inserting a stream buffer copies from its read position to its end, which is why the source
    // is rewound first.
    stream << source.rdbuf();
    // Copying an empty source inserts nothing, which the stream reports as
    // a failure.
    stream.clear();
    source.clear();
    source.seekg(0);
    source.seekp(0);
    stream.seekp(0);
    stream.seekg(0);
    lastReloadTimestamp = timestampNow();
    openTimestamp = lastReloadTimestamp;
}

// Leaves the timestamps and recordedSize alone; reload updates them when it takes the new content
// in.
void InMemoryStorage::mockReloadStorageContent(const std::vector<char>& bytes)
{
    reloadFlag = true;
    stream.str("");
    // str() replaces the content but keeps the error flags, and with one still set each put below
    // would write nothing.
    stream.clear();
    for (char byte : bytes)
    {
        stream.put(byte);
    }
}

// Overwrites in place and grows the content only past its end: with 10 bytes and both positions at
// 4, writing 3 bytes leaves both at 7 and the size at 10.
void InMemoryStorage::writeAndMove(const char* bytes, uint64_t n)
{
    stream.clear();
    stream.write(bytes, static_cast<std::streamsize>(n));
    stream.flush();
    if (stream.fail())
    {
        stream.clear();
        throw OstrelMemoryException("Error writing to disk...");
    }
    stream.seekg(stream.tellp());
}

bool InMemoryStorage::endOfStream()
{
    return getCurrentPointerPosition() == getSize();
}

bool InMemoryStorage::isFirstLine()
{
    return getCurrentPointerPosition() == 0;
}

bool InMemoryStorage::isLastLine()
{
    return isLastLineImpl();
}

bool InMemoryStorage::isLastPosition(uint64_t pos)
{
    return pos == getSize();
}

bool InMemoryStorage::isBeginingOfCharacter(uint64_t pos)
{
    return isBeginingOfCharacterImpl(pos);
}

bool InMemoryStorage::isValidOstrelStorage()
{
    // Only the length counts: the content must be at least METADATA_SIZE bytes long, whatever
    // those bytes hold.
    return getSize() > METADATA_SIZE - 1;
}

bool InMemoryStorage::wasFileCreated() const
{
    return false;
}

char InMemoryStorage::peek()
{
    const auto byte = stream.peek();
    stream.clear();
    // The end of the content and a zero byte both give 0; endOfStream tells them apart.
    return byte == std::char_traits<char>::eof() ? 0 : static_cast<char>(byte);
}

char InMemoryStorage::peek(uint64_t pos)
{
    const uint64_t saved = getCurrentPointerPosition();
    setCursor(pos);
    const char byte = peek();
    setCursor(saved);
    return byte;
}

char32_t InMemoryStorage::getCharacterAtPos(uint64_t pos)
{
    return getCharacterAtPosImpl(pos);
}

char32_t InMemoryStorage::getCurrentCharacter()
{
    return getCharacterAtPosImpl(getCurrentPointerPosition());
}

char32_t InMemoryStorage::getCurrentCharacterAndMoveCursor()
{
    return getCurrentCharacterAndMoveCursorImpl();
}

uint64_t InMemoryStorage::alignToProperPosition(uint64_t pos)
{
    return alignToProperPositionImpl(pos);
}

uint64_t InMemoryStorage::getCurrentPointerPosition()
{
    // tellg answers -1 while the stream is in a failed state, so the flags go first.
    stream.clear();
    const auto pos = stream.tellg();
    return pos < 0 ? 0 : static_cast<uint64_t>(pos);
}

uint64_t InMemoryStorage::getPreviousCharacterPosition(uint64_t pos)
{
    return getPreviousCharacterPositionImpl(pos);
}

uint64_t InMemoryStorage::getPreviousCharacterPosition(uint64_t pos, uint64_t n)
{
    return getPreviousCharacterPositionImpl(pos, n);
}

uint64_t InMemoryStorage::getBegining() const
{
    return 0;
}

int32_t InMemoryStorage::getEnd() const
{
    return static_cast<int32_t>(std::ios_base::end);
}

// Measures by seeking to the end and then returns to the saved cursor. The write position comes
// back to the cursor as well, so a write position set on its own does not survive this call.
uint64_t InMemoryStorage::getSize()
{
    const uint64_t saved = getCurrentPointerPosition();
    stream.seekg(0, std::ios::end);
    stream.seekp(0, std::ios::end);
    const auto end = stream.tellg();
    stream.clear();
    setCursor(saved);
    return end < 0 ? 0 : static_cast<uint64_t>(end);
}

uint16_t InMemoryStorage::moveCursorBackward()
{
    const uint64_t pos = getCurrentPointerPosition();
    if (pos == 0)
    {
        return 0;
    }
    // Steps back a single byte; finishMoveBackward does the rest and is told whether hex mode is
    // on.
    setCursor(pos - 1);
    return finishMoveBackward(configuration->isHexMode());
}

uint64_t InMemoryStorage::moveCursorToLineBegining(Direction d)
{
    return moveCursorToLineBeginingImpl(d);
}

void InMemoryStorage::appendToBegining(std::vector<char>& bytes, std::shared_ptr<AbstractStorage> target)
{
    appendToBeginingImpl(bytes, std::move(target));
}

void InMemoryStorage::clearState()
{
    stream.clear();
}

void InMemoryStorage::copy(std::shared_ptr<AbstractStorage> src)
{
    copyImpl(std::move(src));
}

uint64_t InMemoryStorage::copy(std::shared_ptr<AbstractStorage> src, uint64_t n)
{
    return copyImpl(std::move(src), n);
}

void InMemoryStorage::copy(std::vector<char32_t>& characters)
{
    copyImpl(characters);
}

// Writes the raw bytes of the struct over the first METADATA_SIZE bytes; nothing is shifted, so
// content already there is replaced. The cursor returns to its old place.
void InMemoryStorage::overrideMetadata(MetadataPOD&& metadata)
{
    const uint64_t saved = getCurrentPointerPosition();
    setCursor(0);
    writeAndMove(reinterpret_cast<const char*>(&metadata), METADATA_SIZE);
    setCursor(saved);
    recordedSize = std::max(recordedSize, METADATA_SIZE);
}

// Memory holds one content only: a replaced one is taken in, edits or not.
std::optional<std::pair<uint64_t, uint64_t>> InMemoryStorage::reload(bool)
{
    if (!reloadFlag)
    {
        return std::nullopt;
    }
    // Lowered at once, so one replacement is reported by one reload and findUnseenChange answers
    // NONE again.
    reloadFlag = false;
    lastReloadTimestamp = timestampNow();
    lastModificationTimestamp = lastReloadTimestamp;
    stream.clear();
    stream.seekg(0);
    stream.seekp(0);
    const uint64_t measured = getSize();
    const uint64_t before = recordedSize;
    recordedSize = measured;
    // The pair is the size recorded before and the size now. On a new storage, 10 replaced bytes
    // give (0, 10); replacing those with 4 bytes gives (10, 4) next time.
    return std::make_pair(before, measured);
}

std::chrono::nanoseconds InMemoryStorage::getLastModificationTimestamp() const
{
    return lastModificationTimestamp;
}

std::chrono::nanoseconds InMemoryStorage::getLastReloadTimestamp() const
{
    return lastReloadTimestamp;
}

std::chrono::nanoseconds InMemoryStorage::getOpenTimestamp() const
{
    return openTimestamp;
}

// The string buffer refuses a position past its end: the positions then stay where they were, and
// the last clear drops the failure.
void InMemoryStorage::setCursor(uint64_t pos)
{
    stream.clear();
    stream.seekp(static_cast<std::streamoff>(pos));
    stream.seekg(static_cast<std::streamoff>(pos));
    stream.clear();
}

void InMemoryStorage::setCursorAtTheEnd()
{
    stream.clear();
    stream.seekp(0, std::ios::end);
    stream.seekg(0, std::ios::end);
    stream.clear();
}

void InMemoryStorage::setPermissions(const struct stat*) {}

// The four append operators stamp the modification time, while writeCharacter and writeChunk do
// not. Here the cursor ends up behind the appended byte.
void InMemoryStorage::operator<<(char byte)
{
    lastModificationTimestamp = timestampNow();
    stream.clear();
    stream.seekp(0, std::ios::end);
    writeCharacter(byte);
}

void InMemoryStorage::operator<<(char32_t character)
{
    lastModificationTimestamp = timestampNow();
    stream.clear();
    // Only the write position goes to the end; measuring the size between this line and the write
    // would pull it back to the cursor.
    stream.seekp(0, std::ios::end);
    writeCharacter(character);
}

void InMemoryStorage::operator<<(uint64_t value)
{
    lastModificationTimestamp = timestampNow();
    stream.clear();
    stream.seekp(0, std::ios::end);
    writeCharacter(value);
}

// Unlike the single-value appends, this puts the cursor back where it was; the write position
// stays at the end.
void InMemoryStorage::operator<<(std::string text)
{
    lastModificationTimestamp = timestampNow();
    const uint64_t saved = getCurrentPointerPosition();
    stream.seekp(0, std::ios::end);
    stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    stream.flush();
    if (stream.fail())
    {
        stream.clear();
        throw OstrelMemoryException("Error writing to disk...");
    }
    stream.seekg(static_cast<std::streamoff>(saved));
    stream.clear();
}

void InMemoryStorage::changeName(const std::string& newName)
{
    name = newName;
}

void InMemoryStorage::writeCharacter(char byte)
{
    writeAndMove(&byte, 1);
}

void InMemoryStorage::writeCharacter(char32_t character)
{
    const std::vector<char> bytes = helpers::Conversion::char32ToVector(character);
    // The length comes from packedCharacterLength, so the vector must hold at least that many
    // bytes.
    writeAndMove(bytes.data(), packedCharacterLength(character));
}

void InMemoryStorage::writeCharacter(uint64_t value)
{
    char bytes[sizeof(uint64_t)];
    for (unsigned i = 0; i < sizeof(uint64_t); ++i)
    {
        // The lowest byte goes first on any machine: 0x0102 is stored as 02 01 followed by six
        // zero bytes.
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    writeAndMove(bytes, sizeof(uint64_t));
}

// Writes at the write position and leaves the cursor behind, so successive chunks follow one
// another as long as nothing moves the write position between them. The count is capped by the
// vector: n = 10 with 4 bytes writes 4.
void InMemoryStorage::writeChunk(const std::vector<char>& bytes, uint64_t n)
{
    stream.clear();
    stream.write(bytes.data(), static_cast<std::streamsize>(std::min<uint64_t>(n, bytes.size())));
    stream.flush();
    if (stream.fail())
    {
        stream.clear();
        throw OstrelMemoryException("Error writing to disk...");
    }
}

std::string InMemoryStorage::getAbsolutePath()
{
    return "";
}

// The newline is consumed but not returned. At the end of the content the result is empty, just as
// for an empty line.
std::string InMemoryStorage::getLine()
{
    std::string line;
    stream.clear();
    std::getline(stream, line);
    stream.clear();
    return line;
}

std::string InMemoryStorage::getPrevLine()
{
    return getPrevLineImpl();
}

std::string InMemoryStorage::getName()
{
    return name;
}

std::string InMemoryStorage::getPath() const
{
    return "";
}

// The caller shares this very stream: seeking in it moves the storage's cursor, and writing to it
// leaves the modification time unchanged.
std::iostream& InMemoryStorage::getRawStream()
{
    return stream;
}

// The buffer grows to n when it is shorter and is not cut when it is longer. Content that ends
// before n leaves the remaining bytes as they were, zero where the resize added them, and no count
// is reported.
template <typename Buffer>
void InMemoryStorage::readInto(Buffer& buffer, uint64_t n, bool completeCharacter)
{
    if (buffer.size() < n)
    {
        buffer.resize(n);
    }
    stream.clear();
    stream.read(buffer.data(), static_cast<std::streamsize>(n));
    stream.clear();
    if (completeCharacter && !isHexMode)
    {
        const auto after = stream.tellg();
        for (auto next = stream.peek(); next != std::char_traits<char>::eof() &&
                                        isContinuationByte(static_cast<char>(next));
             next = stream.peek())
        {
            buffer.push_back(static_cast<char>(stream.get()));
        }
        stream.clear();
        // The cursor goes back to just after the n bytes, so the completing bytes are read again
        // by the next chunk. With C3 A9 and n = 1 the buffer gets both bytes and the cursor stands
        // at 1.
        stream.seekg(after);
    }
    stream.clear();
}

void InMemoryStorage::readChunk(std::vector<char>& buffer, uint64_t n, bool completeCharacter)
{
    readInto(buffer, n, completeCharacter);
}

void InMemoryStorage::readChunkAsString(std::string& out, uint64_t n, bool completeCharacter)
{
    readInto(out, n, completeCharacter);
}

AbstractStorage::MetadataPOD InMemoryStorage::readMetadata()
{
    return readMetadataImpl();
}

// There is no file behind this storage, so callers must be ready for a null pointer.
const struct stat* InMemoryStorage::getPermissions() const
{
    return nullptr;
}
} // namespace ostrel::utils::storage
