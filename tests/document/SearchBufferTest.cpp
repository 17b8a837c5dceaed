/*
 * Feeds SearchBuffer with pieces of a document's bytes and checks the characters it hands out,
 * forwards and backwards, and the position it reports after each one. A character is its UTF-8
 * bytes packed into a number, the first byte lowest, so C3 A9 gives 0xA9C3. The reading helpers
 * add a piece, empty it character by character and fetch the next piece from the position the
 * buffer reports. The steps they collect are then compared byte by byte with the visible bytes of
 * the document model.
 */
#include "document/SearchBuffer.h"

#include "core/Utf8Util.h"
#include "tests/document/OrchestratorTestSupport.h"
#include "tests/support/HexModeGuard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test
{
namespace
{
using utils::Utf8Util;
using utils::algorithm::SearchBuffer;
using utils::algorithm::SearchBufferEntry;
using VP = VirtualPosition;

// A merged document with runs and deletions, multi-byte characters in the
// file, in runs and next to deletions, and a deletion that starts the
// document.
DocumentModel mergedDocument()
{
    // File offsets: a 0, b 1, C3 A9 at 2, E2 82 AC at 4, c 7, d 8, F0 9F 98 80 at 9, e 13, f 14, g
    // 15, h 16, C3 A9 at 17, i 19, j 20. The literal is split before c and e because they are hex
    // digits and would join the escape ahead of them.
    DocumentModel d("ab\xC3\xA9\xE2\x82\xAC" "cd\xF0\x9F\x98\x80" "efgh\xC3\xA9ij");
    // Each run stands in front of the file byte at its offset. The removals take a, the middle Z
    // of the run at 13, and g, which leaves 28 visible bytes.
    d.insert(2, 0, "\xE2\x82\xAC" "X")
        .insert(7, 0, "Y\xC3\xA9")
        .insert(13, 0, "ZZZ")
        .remove({0, 0}, {1, 0})
        .remove({13, 1}, {13, 2})
        .remove({15, 0}, {16, 0});
    return d;
}

// One character taken, the position where it starts and the one after it.
struct Step
{
    // The packed bytes of the character; a byte of a cut character stands here alone.
    char32_t character;
    VP start;
    VP after;
};

class SearchBufferTest : public ::testing::Test
{
protected:
    // The document read forwards in pieces of at most `piece` bytes, each
    // read with completion, from the first visible byte to the end.
    static std::vector<Step> readForward(DocumentModel& d, uint64_t piece)
    {
        std::vector<Step> steps;
        const VP first = d.visible().front().position;
        SearchBuffer buffer(d.window, d.orchestrator, first);
        VP from = first;
        for (;;)
        {
            auto bytes = d.orchestrator->getContinousCharacters(from, piece, d.storage, d.window, true, {}).first;
            if (bytes.empty())
            {
                break;
            }
            buffer.addEntry(SearchBufferEntry(std::move(bytes)));
            while (buffer.getNoUnreadBytes() != 0)
            {
                const VP start = buffer.getCurrentPosition();
                const char32_t c = buffer.getNextCharacter();
                steps.push_back({c, start, buffer.getCurrentPosition()});
            }
            EXPECT_TRUE(buffer.isBufferEmpty());
            // The next piece starts where the buffer says it stopped, so a wrong position shows up
            // as bytes skipped or taken twice.
            from = buffer.getCurrentPosition();
        }
        return steps;
    }

    // The document read backwards from its end in pieces of at most `piece` bytes. The steps come
    // last character first. A piece may start inside a character, whose bytes then come one by
    // one.
    static std::vector<Step> readBackward(DocumentModel& d, uint64_t piece)
    {
        std::vector<Step> steps;
        SearchBuffer buffer(d.window, d.orchestrator, d.end());
        VP from = d.end();
        for (;;)
        {
            auto bytes = d.orchestrator->getContinousCharactersBackward(from, piece, d.storage, d.window).first;
            if (bytes.empty())
            {
                break;
            }
            buffer.addEntryToFront(SearchBufferEntry(std::move(bytes)));
            while (buffer.getNoUnreadBytes() != 0)
            {
                // Going backwards, the position before the read is the one after the character,
                // and the position after the read is its start.
                const VP after = buffer.getCurrentPosition();
                const char32_t c = buffer.getPreviousCharacter();
                steps.push_back({c, buffer.getCurrentPosition(), after});
            }
            from = buffer.getCurrentPosition();
        }
        return steps;
    }

    // Every step's bytes are the document's next visible bytes and its
    // positions are those of the model: the first byte's and the next one's.
    static void expectStepsCoverDocument(const DocumentModel& d, const std::vector<Step>& steps)
    {
        const auto visible = d.visible();
        uint64_t index = 0;
        for (const Step& step : steps)
        {
            // The number of bytes packed in the step: 2 for 0xA9C3, 1 for a lone C3.
            const uint64_t length = Utf8Util::getCharacterBytesTakenLight(step.character, true);
            ASSERT_LE(index + length, visible.size());
            EXPECT_EQ(step.start, visible[index].position) << "character " << index;
            for (uint64_t i = 0; i < length; ++i)
            {
                // Byte i sits 8 * i bits up: of 0xA9C3, i = 0 gives C3 and i = 1 gives A9.
                EXPECT_EQ(static_cast<char>((step.character >> (8 * i)) & 0xFF), visible[index + i].value);
            }
            index += length;
            // Behind the last visible byte the next position is the document's end. Deletions in
            // between are stepped over, as the visible bytes leave them out.
            const VP next = index < visible.size() ? visible[index].position : d.end();
            EXPECT_EQ(step.after, next) << "character " << index;
        }
        // Without this a reading that stopped early would pass.
        EXPECT_EQ(index, visible.size());
    }

    StorageEnvironment environment;
};

TEST_F(SearchBufferTest, PieceReadForwardsAndBackwardsGivesCharactersAndPositions)
{
    // The a is byte 10 and C3 A9 are 11 and 12, so the piece ends at position 13.
    DocumentModel d("0123456789a\xC3\xA9xyz");
    SearchBuffer forward(d.window, d.orchestrator, {10, 0});
    forward.addEntry(SearchBufferEntry(bytesOf("a\xC3\xA9")));
    EXPECT_EQ(forward.getSize(), 3U);
    EXPECT_EQ(forward.getNextCharacter(), U'\x61');
    EXPECT_EQ(forward.getCurrentPosition(), VP(11, 0));
    EXPECT_EQ(forward.getNextCharacter(), char32_t{0x0000A9C3});
    EXPECT_EQ(forward.getCurrentPosition(), VP(13, 0));
    EXPECT_EQ(forward.getNoUnreadBytes(), 0U);
    EXPECT_TRUE(forward.isBufferEmpty());

    // Starts behind the piece: for a backward reading the position is the end of the bytes put in
    // front.
    SearchBuffer backward(d.window, d.orchestrator, {13, 0});
    backward.addEntryToFront(SearchBufferEntry(bytesOf("a\xC3\xA9")));
    EXPECT_EQ(backward.getPreviousCharacter(), char32_t{0x0000A9C3});
    EXPECT_EQ(backward.getCurrentPosition(), VP(11, 0));
    EXPECT_EQ(backward.getPreviousCharacter(), U'\x61');
    EXPECT_EQ(backward.getCurrentPosition(), VP(10, 0));
    EXPECT_EQ(backward.getNoUnreadBytes(), 0U);
    EXPECT_TRUE(backward.isBufferEmpty());
}

TEST_F(SearchBufferTest, CharacterCutByThePieceEndReadsAsSingleBytes)
{
    DocumentModel d("a\xC3\xA9\xE2\x82\xAC");
    // Forwards: the piece ends after the lead byte C3.
    SearchBuffer forward(d.window, d.orchestrator, {0, 0});
    forward.addEntry(SearchBufferEntry(bytesOf("a\xC3")));
    EXPECT_EQ(forward.getNextCharacter(), U'a');
    // The continuation byte is not in the piece, so C3 comes alone and the position moves by one,
    // from 1 to 2.
    EXPECT_EQ(forward.getNextCharacter(), char32_t{0xC3});
    EXPECT_EQ(forward.getCurrentPosition(), VP(2, 0));
    EXPECT_EQ(forward.getNoUnreadBytes(), 0U);

    // Backwards: the piece starts with the continuation bytes 82 AC.
    SearchBuffer backward(d.window, d.orchestrator, {6, 0});
    // The lead byte E2 at offset 3 is outside the piece, so AC and 82 come singly and the position
    // goes from 6 to 5 to 4.
    backward.addEntryToFront(SearchBufferEntry(bytesOf("\x82\xAC")));
    EXPECT_EQ(backward.getPreviousCharacter(), char32_t{0xAC});
    EXPECT_EQ(backward.getPreviousCharacter(), char32_t{0x82});
    EXPECT_EQ(backward.getCurrentPosition(), VP(4, 0));
    EXPECT_EQ(backward.getNoUnreadBytes(), 0U);
}

TEST_F(SearchBufferTest, HexModeTakesEveryByteAsACharacter)
{
    // A named object, so that the mode lasts for both buffers of the test.
    HexModeGuard hex(true);
    DocumentModel d("a\xC3\xA9");
    SearchBuffer forward(d.window, d.orchestrator, {0, 0});
    forward.addEntry(SearchBufferEntry(bytesOf("a\xC3\xA9")));
    EXPECT_EQ(forward.getNextCharacter(), U'a');
    EXPECT_EQ(forward.getNextCharacter(), char32_t{0xC3});
    EXPECT_EQ(forward.getNextCharacter(), char32_t{0xA9});
    EXPECT_EQ(forward.getCurrentPosition(), VP(3, 0));

    SearchBuffer backward(d.window, d.orchestrator, {3, 0});
    backward.addEntryToFront(SearchBufferEntry(bytesOf("a\xC3\xA9")));
    EXPECT_EQ(backward.getPreviousCharacter(), char32_t{0xA9});
    EXPECT_EQ(backward.getPreviousCharacter(), char32_t{0xC3});
    EXPECT_EQ(backward.getCurrentPosition(), VP(1, 0));
}

TEST_F(SearchBufferTest, UnreadCountsAndMinimum)
{
    DocumentModel d("abcdef");
    SearchBuffer buffer(d.window, d.orchestrator, {0, 0});
    buffer.addEntry(SearchBufferEntry(bytesOf("abcde")));
    // The argument is a minimum: the count comes back if at least that many bytes are unread, else
    // 0. With 4 left, a minimum of 5 gives 0 and one of 4 gives 4.
    EXPECT_EQ(buffer.getNoUnreadBytes(5), 5U);
    buffer.getNextCharacter();
    EXPECT_EQ(buffer.getNoUnreadBytes(), 4U);
    EXPECT_EQ(buffer.getNoUnreadBytes(5), 0U);
    EXPECT_EQ(buffer.getNoUnreadBytes(4), 4U);
    // A later piece joins the one still being read.
    buffer.addEntry(SearchBufferEntry(bytesOf("f")));
    std::string rest;
    while (buffer.getNoUnreadBytes() != 0)
    {
        rest += static_cast<char>(buffer.getNextCharacter());
    }
    EXPECT_EQ(rest, "bcdef");
    // The size counts the bytes already read as well, 5 from the first piece and 1 from the
    // second.
    EXPECT_EQ(buffer.getSize(), 6U);
    EXPECT_EQ(buffer.getCurrentPosition(), VP(6, 0));
}

TEST_F(SearchBufferTest, EmptyPiecesAndReadsPastTheEndChangeNothing)
{
    DocumentModel d("ab");
    SearchBuffer buffer(d.window, d.orchestrator, {0, 0});
    buffer.addEntry(SearchBufferEntry(std::vector<char>{}));
    EXPECT_TRUE(buffer.isBufferEmpty());
    EXPECT_EQ(buffer.getNoUnreadBytes(), 0U);
    // 0 stands for no character in both directions, and the position stays. The reading loops ask
    // getNoUnreadBytes instead of looking for 0.
    EXPECT_EQ(buffer.getNextCharacter(), char32_t{0});
    EXPECT_EQ(buffer.getPreviousCharacter(), char32_t{0});
    EXPECT_EQ(buffer.getNoUnreadBytes(), 0U);
    EXPECT_EQ(buffer.getCurrentPosition(), VP(0, 0));

    buffer.addEntry(SearchBufferEntry(bytesOf("ab")));
    buffer.updateCurrPos({0, 0});
    EXPECT_EQ(buffer.getNextCharacter(), U'a');
    EXPECT_EQ(buffer.getNextCharacter(), U'b');
    EXPECT_EQ(buffer.getNoUnreadBytes(), 0U);
}

TEST_F(SearchBufferTest, EntryMoveTakesBytesAndOffsets)
{
    SearchBufferEntry first(bytesOf("xy\xC3\xA9"));
    EXPECT_EQ(first.getNextEntry(), U'x');
    // The offset of the next read moves with the bytes: x is taken already, so second goes on at
    // y, while first is left with size 0.
    SearchBufferEntry second(std::move(first));
    EXPECT_EQ(first.getSize(), 0U);
    EXPECT_EQ(second.getSize(), 4U);
    EXPECT_EQ(second[3], '\xA9');
    EXPECT_EQ(second.getNextEntry(), U'y');
    EXPECT_EQ(second.getNextEntry(), char32_t{0xA9C3});
    EXPECT_TRUE(second.isWholeEntryScannedForward());
    EXPECT_EQ(second.getNextEntry(), char32_t{0});

    SearchBufferEntry back(bytesOf("x\xC3\xA9"));
    EXPECT_EQ(back.getPreviousEntry(), char32_t{0xA9C3});
    EXPECT_EQ(back.getPreviousEntry(), U'x');
    EXPECT_TRUE(back.isWholeEntryScannedBackward());
    EXPECT_EQ(back.getPreviousEntry(), char32_t{0});
}

// Pieces of a few bytes over a document with runs, deletions and multi-byte
// characters: every byte is taken once, in order, at the model's position.
TEST_F(SearchBufferTest, MergedDocumentReadInSmallPiecesMatchesTheModel)
{
    // The small sizes cut characters of 2 to 4 bytes at different places; 64 is more than the 28
    // visible bytes.
    for (uint64_t piece : {1U, 2U, 3U, 5U, 7U, 64U})
    {
        SCOPED_TRACE("piece " + std::to_string(piece));
        DocumentModel d = mergedDocument();
        expectStepsCoverDocument(d, readForward(d, piece));

        std::vector<Step> backward = readBackward(d, piece);
        std::reverse(backward.begin(), backward.end());
        expectStepsCoverDocument(d, backward);
    }
}

// With a piece size that keeps every character whole (the forward reads
// complete the last file character), every character is taken whole.
TEST_F(SearchBufferTest, WholePiecesGiveWholeCharacters)
{
    DocumentModel d = mergedDocument();
    const std::vector<Step> steps = readForward(d, 1024);
    std::vector<char32_t> characters;
    for (const Step& step : steps)
    {
        characters.push_back(step.character);
    }
    // E2 82 AC reads as 0x00AC82E2 and F0 9F 98 80 as 0x80989FF0. The deleted a, middle Z and g
    // are missing.
    const std::vector<char32_t> expected{U'b', 0x00AC82E2, U'X', 0x0000A9C3, 0x00AC82E2, U'Y', 0x0000A9C3, U'c',
                                         U'd', 0x80989FF0, U'Z', U'Z', U'e', U'f', U'h', 0x0000A9C3, U'i', U'j'};
    EXPECT_EQ(characters, expected);
}
} // namespace
} // namespace ostrel::test
