// The contract that both storages share, run over each of them.
#include "document/AbstractStorage.h"
#include "document/FileStorage.h"
#include "document/FileStorageFactory.h"
#include "document/InMemoryStorage.h"

#include "tests/document/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using ostrel::test::StorageEnvironment;
using ostrel::test::StorageTempDir;
using ostrel::utils::Direction;
using ostrel::utils::datatypes::ChangeType;
using ostrel::utils::datatypes::Metadata;
using ostrel::utils::storage::AbstractStorage;
using ostrel::utils::storage::FileStorage;
using ostrel::utils::storage::FileStorageFactory;
using ostrel::utils::storage::InMemoryStorage;

namespace
{
// One of two makers with the same members, so that the typed tests below can run unchanged over
// files and memory. What differs between the storages is held here, as in STRAY_RUN_APPENDED.
struct FileMaker
{
    // Continuation bytes that completion appends after a run of five.
    static constexpr uint64_t STRAY_RUN_APPENDED = 3;

    std::shared_ptr<AbstractStorage> make(const std::string& bytes)
    {
        return FileStorageFactory().getStorageWithUtf8Check(file(bytes));
    }
    // A storage written through: a document is only read, so a file of
    // the change store.
    std::shared_ptr<AbstractStorage> makeWritable(const std::string& bytes)
    {
        return std::make_shared<FileStorage>(file(bytes), false);
    }
    std::shared_ptr<AbstractStorage> makeEmptyTarget() { return makeWritable(""); }

    // Writes the bytes before a storage opens the file. The counter gives storage0, storage1 and
    // so on, so storages made by one maker do not share a file.
    std::string file(const std::string& bytes)
    {
        const std::string path = dir.file("storage" + std::to_string(counter++));
        ostrel::test::writeFile(path, bytes);
        return path;
    }

    StorageTempDir dir;
    int counter = 0;
};

struct MemoryMaker
{
    // Here completion takes the whole run of five continuation bytes, where the file storage stops
    // after three.
    static constexpr uint64_t STRAY_RUN_APPENDED = 5;

    std::shared_ptr<AbstractStorage> make(const std::string& bytes)
    {
        auto storage = std::make_shared<InMemoryStorage>("memory", false);
        storage->writeChunk(std::vector<char>(bytes.begin(), bytes.end()), bytes.size());
        // Writing leaves the cursor behind the bytes, and the tests expect a new storage to start
        // at 0.
        storage->setCursor(0);
        return storage;
    }
    std::shared_ptr<AbstractStorage> makeWritable(const std::string& bytes) { return make(bytes); }
    std::shared_ptr<AbstractStorage> makeEmptyTarget() { return make(""); }
};

// Every byte of a storage: for a file, as it lies on disk.
std::string contentOf(const std::shared_ptr<AbstractStorage>& storage)
{
    // A storage with a name and a path is taken to be a file. It is flushed first, because the
    // content is read back through a separate stream that cannot see buffered bytes.
    if (!storage->getName().empty() && storage->getPath() != "")
    {
        storage->getRawStream().flush();
        return ostrel::test::readFile(storage->getName());
    }
    auto& raw = storage->getRawStream();
    // On a stream in a failed state tellg gives -1, so the state is cleared before the position is
    // saved. The position is put back after the read.
    raw.clear();
    const auto saved = raw.tellg();
    raw.seekg(0);
    std::string content((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    raw.clear();
    raw.seekg(saved);
    return content;
}

std::string textWithManyCharacters()
{
    // One-, two-, three- and four-byte characters mixed, so that chunk
    // borders fall inside characters of every length.
    std::string text;
    for (int i = 0; i < 400; ++i)
    {
        // Each round adds 1 + 2 + 3 + 4 = 10 bytes, then the number's digits and sometimes a
        // newline. The digits vary the length of a round, which shifts where chunk borders fall.
        // The whole text is 5148 bytes, more than five chunks of 1 KiB.
        text += "a\xC3\xA9\xE2\x86\x93\xF0\x9F\x98\x80" + std::to_string(i) + (i % 7 == 0 ? "\n" : "");
    }
    return text;
}
} // namespace

// Runs every test once for each maker. The environment is declared before the maker, so the chunk
// size is set before a storage exists. Tests reach the members through this-> because the base
// class depends on the type parameter.
template <typename Maker>
class StorageTest : public ::testing::Test
{
protected:
    // Chunks of 1 KiB so that the chunked loops take several rounds.
    StorageEnvironment environment{R"({"relax":"1KB"})"};
    Maker maker;

    std::shared_ptr<AbstractStorage> make(const std::string& bytes) { return maker.make(bytes); }
};

using Makers = ::testing::Types<FileMaker, MemoryMaker>;
TYPED_TEST_SUITE(StorageTest, Makers);

TYPED_TEST(StorageTest, EmptyStorage)
{
    auto s = this->make("");
    EXPECT_TRUE(s->endOfStream());
    EXPECT_TRUE(s->isFirstLine());
    EXPECT_TRUE(s->isLastPosition(0));
    // At the end of the stream the reading calls give 0 instead of failing, and none of them moves
    // the cursor.
    EXPECT_EQ(s->getCurrentCharacter(), 0U);
    EXPECT_EQ(s->peek(), 0);
    EXPECT_EQ(s->getCurrentCharacterAndMoveCursor(), 0U);
    EXPECT_EQ(s->getCurrentPointerPosition(), 0U);
    EXPECT_EQ(s->alignToProperPosition(5), 0U);
    EXPECT_FALSE(s->isValidOstrelStorage());
    EXPECT_EQ(s->moveCursorBackward(), 0U);
    EXPECT_EQ(s->getCurrentPointerPosition(), 0U);
    EXPECT_EQ(s->getBegining(), 0U);
    // This is 2 even with nothing stored, so it is neither a size nor a position in the content.
    EXPECT_EQ(s->getEnd(), 2);
}

TYPED_TEST(StorageTest, CharactersOfSeveralBytes)
{
    // The characters start at 0, 1 and 3, and the end is 4. The literal is split because "b" is a
    // hex digit and would otherwise be read as part of the escape.
    auto s = this->make("a\xC3\xA9" "b");
    s->setCursor(2);
    // A character is its raw UTF-8 bytes packed with the first byte lowest, not a code point: C3
    // A9 becomes 0xA9C3.
    EXPECT_EQ(s->getCharacterAtPos(1), 0x0000A9C3U);
    EXPECT_EQ(s->getCurrentPointerPosition(), 2U) << "the cursor is put back";
    EXPECT_FALSE(s->isBeginingOfCharacter(2));
    // The end of the content counts as a beginning, but a position past it does not. Likewise
    // aligning 9 below gives the end, 4.
    EXPECT_TRUE(s->isBeginingOfCharacter(4));
    EXPECT_FALSE(s->isBeginingOfCharacter(5));
    EXPECT_EQ(s->alignToProperPosition(2), 1U);
    EXPECT_EQ(s->alignToProperPosition(9), 4U);
    EXPECT_EQ(s->getPreviousCharacterPosition(3), 1U);
    // Three steps back from 4 go over 3 and 1 to 0. A count of 0 stays where it is.
    EXPECT_EQ(s->getPreviousCharacterPosition(4, 3), 0U);
    EXPECT_EQ(s->getPreviousCharacterPosition(4, 0), 4U);
    s->setCursor(1);
    EXPECT_EQ(s->getCurrentCharacter(), 0x0000A9C3U);
    EXPECT_EQ(s->getCurrentCharacterAndMoveCursor(), 0x0000A9C3U);
    EXPECT_EQ(s->getCurrentPointerPosition(), 3U);
    EXPECT_EQ(s->moveCursorBackward(), 2U);
    EXPECT_EQ(s->getCurrentPointerPosition(), 1U);
    // The argument is a position in the storage, not a distance from the cursor: the cursor is at
    // 1, and two bytes on from there would be 'b'.
    EXPECT_EQ(s->peek(2), '\xA9');
    EXPECT_EQ(s->getCharacterAtPos(4), 0U) << "past the end";
}

TYPED_TEST(StorageTest, InvalidSequencesAreCharactersOfOneByte)
{
    auto s = this->make("\xC3" "b");
    // C3 announces a second byte, but "b" is not a continuation byte, so C3 stands alone. The
    // stray A9 below also counts as a character of its own.
    EXPECT_EQ(s->getCharacterAtPos(0), 0xC3U);
    auto stray = this->make("A\xA9" "B");
    EXPECT_EQ(stray->getPreviousCharacterPosition(2), 1U);
    // A position inside a character: the character found is longer than the
    // distance to 0, and the result must not wrap around.
    auto inside = this->make("\xC3\xA9");
    EXPECT_EQ(inside->getPreviousCharacterPosition(1), 0U);
}

TYPED_TEST(StorageTest, HexModeMakesEveryByteACharacter)
{
    auto s = this->make("a\xC3\xA9" "b");
    // The storage was made before the mode changed, so the mode has to be looked up when a method
    // is called, not kept from construction.
    StorageEnvironment hex(R"({"mode":"hex","relax":"1KB"})");
    EXPECT_TRUE(s->isBeginingOfCharacter(2));
    EXPECT_EQ(s->getCharacterAtPos(1), 0xC3U);
    s->setCursor(3);
    EXPECT_EQ(s->moveCursorBackward(), 1U);
    EXPECT_EQ(s->getCurrentPointerPosition(), 2U);
    std::vector<char> buffer(1);
    s->setCursor(1);
    s->readChunk(buffer, 1, true);
    EXPECT_EQ(buffer.size(), 1U) << "no completion in hex mode";
}

TYPED_TEST(StorageTest, HeaderSizeLimit)
{
    // The content is not a real header, so size alone decides here: 32 bytes are enough and 31 are
    // not.
    EXPECT_TRUE(this->make(std::string(32, 'x'))->isValidOstrelStorage());
    EXPECT_FALSE(this->make(std::string(31, 'x'))->isValidOstrelStorage());
}

TYPED_TEST(StorageTest, ReadChunkCompletesTheLastCharacter)
{
    struct Case
    {
        std::string bytes;
        uint64_t expected;
    };
    // One byte is asked for in every case. E2 brings two more bytes, giving 3, and F0 brings
    // three, giving 4. After C3 the stray run gives 1 + 3 = 4 from a file and 1 + 5 = 6 from
    // memory. In "ab" nothing is appended, as 'b' starts a new character.
    const std::vector<Case> cases = {
        {"\xE2\x86\x93z", 3},
        {"\xF0\x9F\x98\x80z", 4},
        {"\xC3\x80\x80\x80\x80\x80z", 1 + TypeParam::STRAY_RUN_APPENDED},
        {"ab", 1},
    };
    for (const auto& c : cases)
    {
        auto s = this->make(c.bytes);
        std::vector<char> buffer(1);
        s->readChunk(buffer, 1, true);
        EXPECT_EQ(buffer.size(), c.expected);
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), c.bytes.substr(0, c.expected));
        EXPECT_EQ(s->getCurrentPointerPosition(), 1U) << "the cursor stays after the bytes asked for";
        // The same with room to spare in the buffer.
        std::vector<char> roomy(1);
        // Spare capacity lets the buffer grow without being reallocated, and the result must be
        // the same as for the full buffer above.
        roomy.reserve(16);
        s->setCursor(0);
        s->readChunk(roomy, 1, true);
        EXPECT_EQ(roomy, buffer);
        EXPECT_EQ(s->getCurrentPointerPosition(), 1U);
        std::string text(1, '\0');
        s->setCursor(0);
        s->readChunkAsString(text, 1, true);
        EXPECT_EQ(text, c.bytes.substr(0, c.expected));
    }
}

TYPED_TEST(StorageTest, ChunkReadsForwardsAndBackwardsKeepCharactersWhole)
{
    const std::string text = textWithManyCharacters();
    auto s = this->make(text);
    const uint64_t chunk = 1000;

    std::string forwards;
    for (uint64_t pos = 0; pos < text.size();)
    {
        std::vector<char> buffer(chunk);
        // Buffers with and without spare capacity both occur, depending on whether the position is
        // even.
        if (pos % 2 == 0)
        {
            buffer.reserve(chunk + 8);
        }
        const uint64_t n = std::min<uint64_t>(chunk, text.size() - pos);
        // Needed in every round: completion leaves the cursor after the n bytes asked for, which
        // may be inside the character just completed.
        s->setCursor(pos);
        s->readChunk(buffer, n, true);
        // The buffer starts at 1000 bytes even when fewer are left, so the unused part is cut off.
        // With 140 bytes left, 1000 - 860 = 140; a full chunk completed by two bytes stays at
        // 1002.
        buffer.resize(std::max<uint64_t>(buffer.size() - (chunk - n), n));
        ASSERT_TRUE(s->isBeginingOfCharacter(pos + buffer.size())) << "chunk at " << pos;
        forwards.append(buffer.begin(), buffer.end());
        pos += buffer.size();
    }
    EXPECT_EQ(forwards, text);

    std::string backwards;
    for (uint64_t end = text.size(); end > 0;)
    {
        // Aligning moves back to the start of a character, so a piece can be a few bytes longer
        // than the chunk. The comparison keeps the unsigned subtraction from wrapping near the
        // start.
        const uint64_t start = s->alignToProperPosition(end > chunk ? end - chunk : 0);
        std::string piece(end - start, '\0');
        s->setCursor(start);
        s->readChunkAsString(piece, end - start, true);
        ASSERT_EQ(piece.size(), end - start) << "a chunk that ends on a character start gets nothing appended";
        backwards.insert(0, piece);
        end = start;
    }
    EXPECT_EQ(backwards, text);
}

TYPED_TEST(StorageTest, MoveCursorToLineBegining)
{
    // The newlines are at 2 and 3, and "cd" starts at 4. From the newline at 2, DOWN gives 4 and
    // not the empty line at 3, while UP gives the start of "ab".
    auto s = this->make("ab\n\ncd");
    s->setCursor(2);
    EXPECT_EQ(s->moveCursorToLineBegining(Direction::DOWN), 4U);
    s->setCursor(2);
    EXPECT_EQ(s->moveCursorToLineBegining(Direction::UP), 0U);
    s->setCursor(5);
    EXPECT_EQ(s->moveCursorToLineBegining(Direction::NONE), 4U);
    s->setCursor(1);
    EXPECT_EQ(s->moveCursorToLineBegining(Direction::NONE), 0U);
}

TYPED_TEST(StorageTest, IsLastLine)
{
    auto s = this->make("ab\ncd");
    // True although a line follows the cursor: the answer turns false once two newlines lie ahead.
    // In the longer text that holds from 0, but from 3 one newline is left.
    EXPECT_TRUE(s->isLastLine());
    auto three = this->make("ab\ncd\nef");
    EXPECT_FALSE(three->isLastLine());
    three->setCursor(3);
    EXPECT_TRUE(three->isLastLine());
    EXPECT_EQ(three->getCurrentPointerPosition(), 3U);
    EXPECT_TRUE(s->isCurrCharacterNewLine() == false);

    // Newlines far apart: the scan goes on over several chunks.
    std::string longText(5000, 'x');
    longText[4000] = '\n';
    auto one = this->make(longText);
    EXPECT_TRUE(one->isLastLine());
    // With chunks of 1 KiB, 4000 falls in the fourth and 4900 in the fifth, so the count of
    // newlines has to carry over from one chunk to the next.
    longText[4900] = '\n';
    auto two = this->make(longText);
    EXPECT_FALSE(two->isLastLine());
    EXPECT_EQ(two->getCurrentPointerPosition(), 0U);
}

TYPED_TEST(StorageTest, GetPrevLine)
{
    struct Case
    {
        std::string bytes;
        uint64_t cursor;
        std::string line;
        uint64_t cursorAfter;
    };
    // The cursor ends at the start of the line returned. In the first text the newline at 5 gives
    // "cd", the line it closes, while 4, inside "cd", gives "ab". From 0 the search wraps round to
    // the last line, which after a final newline is the empty one at 3.
    const std::vector<Case> cases = {
        {"ab\ncd\nef", 4, "ab", 0},
        {"ab\ncd\nef", 5, "cd", 3},
        {"ab\ncd\nef", 0, "ef", 6},
        {"", 0, "", 0},
        {"ab\n", 0, "", 3},
        // The first line is empty: the line before "ab" is that empty line.
        {"\nab", 2, "", 0},
        {"\n\nx", 2, "", 1},
    };
    for (const auto& c : cases)
    {
        auto s = this->make(c.bytes);
        s->setCursor(c.cursor);
        EXPECT_EQ(s->getPrevLine(), c.line) << "in [" << c.bytes << "] from " << c.cursor;
        EXPECT_EQ(s->getCurrentPointerPosition(), c.cursorAfter) << "in [" << c.bytes << "] from " << c.cursor;
    }
}

TYPED_TEST(StorageTest, GetLine)
{
    auto s = this->make("ab\ncd");
    EXPECT_EQ(s->getLine(), "ab");
    // The newline is consumed but not returned, so the cursor is at 3. The last line has none and
    // leaves the cursor at the end, 5.
    EXPECT_EQ(s->getCurrentPointerPosition(), 3U);
    EXPECT_EQ(s->getLine(), "cd");
    EXPECT_EQ(s->getCurrentPointerPosition(), 5U);
}

TYPED_TEST(StorageTest, MetadataRoundTrip)
{
    // Forty bytes are more than the 32 that the size check asks for. The cursor is set to 7 so
    // that both the write and the read of the header can be seen to put it back.
    auto s = this->maker.makeWritable(std::string(40, 'x'));
    s->setCursor(7);
    s->overrideMetadata(Metadata::MetadataPOD(5, 9, ChangeType::INSERT));
    EXPECT_EQ(s->getCurrentPointerPosition(), 7U);
    const auto header = s->readMetadata();
    EXPECT_EQ(header.changeType, ChangeType::INSERT);
    EXPECT_EQ(header.changesBytes, 5U);
    EXPECT_EQ(header.startPos, 9U);
    EXPECT_EQ(s->getCurrentPointerPosition(), 7U);

    auto shorter = this->make("");
    // With no header to read, the result is UNDEFINED and not an exception.
    EXPECT_EQ(shorter->readMetadata().changeType, ChangeType::UNDEFINED);
}

TYPED_TEST(StorageTest, WritesOfCharactersAndNumbers)
{
    auto s = this->maker.makeEmptyTarget();
    // Packed characters are written lowest byte first, so this gives E2 86 93. Zero still writes
    // one byte, and 0x41C3 writes C3 alone because 0x41 is no continuation byte. The 64-bit number
    // always takes eight bytes, which makes 3 + 1 + 1 + 8 + 1 = 14.
    s->writeCharacter(U'\x009386E2');
    s->writeCharacter(static_cast<char32_t>(0));
    s->writeCharacter(static_cast<char32_t>(0x41C3)) /* invalid: one byte */;
    s->writeCharacter(static_cast<uint64_t>(0x0807060504030201ULL));
    s->writeCharacter('z');
    // The length is passed because the expected bytes contain a zero, which would otherwise end
    // the string.
    EXPECT_EQ(contentOf(s), std::string("\xE2\x86\x93\0\xC3\x01\x02\x03\x04\x05\x06\x07\x08z", 14));

    StorageEnvironment hex(R"({"mode":"hex"})");
    auto h = this->maker.makeEmptyTarget();
    h->writeCharacter(U'\x009386E2');
    // In hex mode a character is one byte, so the upper bytes of the packed value are dropped.
    EXPECT_EQ(contentOf(h), "\xE2");
}

TYPED_TEST(StorageTest, CopiesGoInChunksAndNeverPad)
{
    const std::string text = textWithManyCharacters();
    auto src = this->make(text);
    auto target = this->maker.makeEmptyTarget();
    // Copying starts at the source's cursor and runs to the end, here 5138 bytes. The last chunk
    // is not full, so writing a whole buffer would show up as extra bytes.
    src->setCursor(10);
    target->copy(src);
    EXPECT_EQ(contentOf(target), text.substr(10));

    // One piece, completed to a whole character: 'a' then the two bytes of
    // the accented e.
    auto piece = this->maker.makeEmptyTarget();
    src->setCursor(0);
    EXPECT_EQ(piece->copy(src, 2), 3U);
    EXPECT_EQ(contentOf(piece), "a\xC3\xA9");

    // Asking for more than is left copies what is left, no zero bytes.
    auto tail = this->maker.makeEmptyTarget();
    src->setCursor(text.size() - 2);
    EXPECT_EQ(tail->copy(src, 100), 2U);
    EXPECT_EQ(contentOf(tail), text.substr(text.size() - 2));

    // The middle value is a packed pair of bytes, so three characters become four bytes.
    std::vector<char32_t> characters = {U'a', U'\x0000A9C3', U'b'};
    auto chars = this->maker.makeEmptyTarget();
    chars->copy(characters);
    EXPECT_EQ(contentOf(chars), "a\xC3\xA9" "b");
}

TYPED_TEST(StorageTest, AppendToBeginingPutsBytesBeforeTheContent)
{
    const std::string text = textWithManyCharacters();
    auto s = this->make(text);
    auto target = this->maker.makeEmptyTarget();
    std::vector<char> prefix = {'<', '>'};
    s->appendToBegining(prefix, target);
    EXPECT_EQ(contentOf(target), "<>" + text);
    // The source's cursor ends at the length of the prefix, 2, and not at the end of the content
    // that was copied.
    EXPECT_EQ(s->getCurrentPointerPosition(), 2U);
}
