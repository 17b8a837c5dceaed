// The shared clipboard and the re-basing of marked positions after a save.

#include "core/Filesystem.h"
#include "document/ChangesStack.h"
#include "tests/document/OrchestratorTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace ostrel;
using namespace ostrel::test;
using VP = VirtualPosition;
using Range = std::pair<VP, VP>;
using Tag = std::pair<Uuid, std::string>;

namespace
{
// Each test fills the clipboard through an orchestrator over a 20-byte in-memory document, then
// checks what the queries report or what normalizeAfterSave makes of the stored ranges. Positions
// are pairs of a file offset and an index into the bytes inserted before that offset, and ranges
// leave out their end. A save turns such pairs into plain offsets of the merged text, so inserted
// bytes push later positions up and deleted ones pull them down. Entries carry a tag of window and
// path, which decides whose they are, and they are cleared around each test.
class ClipboardTest : public ::testing::Test
{
protected:
    ClipboardTest()
        : storage(memoryStorage("0123456789abcdefghij")),
          orchestrator(std::make_shared<TestOrchestrator>(nullptr, std::make_shared<printer::MemoryPrintingStorage>(),
                                                          nullptr, std::make_shared<printer::ChangesStack>(),
                                                          std::make_shared<utils::Filesystem>(), storage)),
          path(directory.file("doc.txt")), tag(window, path), otherTag(other, path)
    {
        // The queries look for the tagged file on disk, so it has to exist before a test runs. Its
        // content plays no part: the document's bytes come from the in-memory storage.
        std::ofstream(path) << "x";
        clear();
    }
    ~ClipboardTest() override { clear(); }

    void clear()
    {
        // Copied line, copied text, cut text and skips are separate entries, so each needs its own
        // reset. Run before and after a test, this keeps one test's entries from reaching the
        // next.
        orchestrator->setLineToCopy(std::nullopt, std::nullopt);
        orchestrator->setTextToCopy(std::nullopt, std::nullopt);
        orchestrator->setTextToCut(std::nullopt, std::nullopt);
        orchestrator->setTextToCopyPositionsToSkip(std::nullopt);
    }

    void insert(VP at, const std::string& text)
    {
        orchestrator->addChanges(window, storage, at, {text.begin(), text.end()}, text.size(), false, std::nullopt,
                                 std::nullopt);
    }
    void remove(VP from, VP to)
    {
        // The false keeps the removal off the undo stack; these tests need only the deleted
        // interval.
        orchestrator->removeCharacters(window, storage, from, to, false, std::nullopt, std::nullopt);
    }

    // Members are built in the order declared here, whatever the initializer list says: path needs
    // directory, and both tags need path and their window's id. Moving one above what it reads
    // would use an unbuilt object.
    StorageTempDir directory;
    Uuid window{std::string("0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f")};
    Uuid other{std::string("1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e1e")};
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<TestOrchestrator> orchestrator;
    std::string path;
    Tag tag;
    // Has the same path as tag, so only the window id tells the two entries apart.
    Tag otherTag;
};
} // namespace

TEST_F(ClipboardTest, QueriesNeedAnEntryOfTheWindowWhoseFileExists)
{
    EXPECT_FALSE(orchestrator->isLineCopied());
    EXPECT_FALSE(orchestrator->isTextCopied());
    EXPECT_FALSE(orchestrator->isTextCut());
    EXPECT_FALSE(orchestrator->isTextCopied(window));
    EXPECT_FALSE(orchestrator->getTextToCopy().has_value());
    EXPECT_FALSE(orchestrator->getTextToCutSnapshot().has_value());

    orchestrator->setTextToCopy(std::make_pair(tag, Range{{1, 0}, {4, 0}}), std::nullopt);
    EXPECT_TRUE(orchestrator->isTextCopied());
    EXPECT_TRUE(orchestrator->isTextCopied(window));
    EXPECT_FALSE(orchestrator->isTextCopied(other));
    EXPECT_FALSE(orchestrator->isLineCopied(window));

    // With the file gone the yes/no queries turn false, but the entry is not erased: the getter
    // still returns the range.
    std::filesystem::remove(path);
    EXPECT_FALSE(orchestrator->isTextCopied());
    EXPECT_FALSE(orchestrator->isTextCopied(window));
    ASSERT_TRUE(orchestrator->getTextToCopy().has_value());
    EXPECT_EQ(orchestrator->getTextToCopy()->second, (Range{{1, 0}, {4, 0}}));
}

TEST_F(ClipboardTest, EverySetterOfARangeReplacesTheSnapshot)
{
    // Two deleted bytes, given as a total, as an interval from start to end, and as the same
    // interval keyed by its end.
    utils::datatypes::DeletionsSnapshot snapshot(2, {{{1, 0}, {3, 0}}}, {{{3, 0}, {1, 0}}});
    orchestrator->setTextToCut(std::make_pair(tag, Range{{0, 0}, {5, 0}}), std::make_pair(tag, snapshot));
    ASSERT_TRUE(orchestrator->getTextToCutSnapshot().has_value());
    EXPECT_EQ(orchestrator->getTextToCutSnapshot()->second.total, 2u);
    // Storing a copied line without a snapshot wipes the one that came with the cut text, while
    // the cut range itself stays, so both queries hold afterwards.
    orchestrator->setLineToCopy(std::make_pair(tag, Range{{0, 0}, {5, 0}}), std::nullopt);
    EXPECT_FALSE(orchestrator->getTextToCutSnapshot().has_value());
    EXPECT_TRUE(orchestrator->isTextCut(window));
    EXPECT_TRUE(orchestrator->isLineCopied(window));
}

TEST_F(ClipboardTest, SaveConvertsColouredRangesAndTheSelection)
{
    insert({4, 0}, "AB");
    remove({10, 0}, {12, 0});
    orchestrator->highlightSelection(Range{{3, 0}, {5, 0}}, window, {utils::datatypes::COLOR::RED_BACKGROUND});
    orchestrator->highlightTextChunk({{4, 0}, {6, 0}}, window);   // over inserted bytes
    orchestrator->highlightTextChunk({{10, 0}, {12, 0}}, window); // wholly deleted
    orchestrator->highlightTextChunk({{11, 0}, {14, 0}}, window); // starts in a deletion
    orchestrator->normalizeAfterSave(window);

    const auto& chunks = orchestrator->getHighlitedTextChunks(window);
    std::vector<Range> ranges;
    for (const auto& [range, colors] : chunks)
    {
        ranges.push_back(range);
    }
    // "AB" before offset 4 moves (6, 0) to 8, while (4, 0), the "A" itself, stays 4. From offset
    // 12 on, two bytes inserted and two deleted cancel out. The range 10 to 12 shrinks to nothing
    // and is dropped; the one starting at 11 begins at 12, the first byte left after the deletion.
    EXPECT_EQ(ranges, (std::vector<Range>{{{4, 0}, {8, 0}}, {{12, 0}, {14, 0}}}));
    // The end (5, 0) has both inserted bytes before it and becomes 7; the start lies before them
    // and stays 3.
    EXPECT_EQ(orchestrator->getTextHighlight(window), (Range{{3, 0}, {7, 0}}));
}

TEST_F(ClipboardTest, SelectionWithoutColouredRangesKeepsItsPositions)
{
    insert({2, 0}, "AB");
    orchestrator->highlightSelection(Range{{5, 0}, {7, 0}}, window, {utils::datatypes::COLOR::RED_BACKGROUND});
    orchestrator->normalizeAfterSave(window);
    // Converted, the selection would read 7 to 9, as two bytes were inserted before it. With no
    // coloured range in the window it is left as it was.
    EXPECT_EQ(orchestrator->getTextHighlight(window), (Range{{5, 0}, {7, 0}}));
}

TEST_F(ClipboardTest, SaveConvertsOrDropsTheWindowsClipboard)
{
    insert({2, 0}, "AB");
    remove({8, 0}, {9, 0});

    // Copied text clear of deletions: byte offsets, same tag, skips too.
    orchestrator->setTextToCopy(std::make_pair(tag, Range{{3, 0}, {6, 0}}), std::nullopt);
    orchestrator->setTextToCopyPositionsToSkip(std::make_pair(tag, PositionRanges{{{4, 0}, {5, 0}}}));
    orchestrator->normalizeAfterSave(window);
    // Two bytes inserted at offset 2 shift 3 to 6 up to 5 to 8, and the skipped interval 4 to 5 to
    // 6 to 7. The deletion at 8 lies behind both and changes neither.
    EXPECT_EQ(orchestrator->getTextToCopy()->second, (Range{{5, 0}, {8, 0}}));
    EXPECT_EQ(orchestrator->getTextToCopy()->first, tag);
    EXPECT_EQ(orchestrator->getTextToCopyPositionsToSkip()->second, (PositionRanges{{{6, 0}, {7, 0}}}));

    // Copied text over a deletion is gone with its skips.
    orchestrator->setTextToCopy(std::make_pair(tag, Range{{8, 0}, {10, 0}}), std::nullopt);
    orchestrator->normalizeAfterSave(window);
    // Unlike a coloured range, which is trimmed to what remains, a copied range touching a
    // deletion is given up whole, though byte 9 survives.
    EXPECT_FALSE(orchestrator->getTextToCopy().has_value());
    EXPECT_FALSE(orchestrator->getTextToCopyPositionsToSkip().has_value());

    // Cut text is always dropped, with its snapshot and skips.
    orchestrator->setTextToCut(std::make_pair(tag, Range{{0, 0}, {1, 0}}),
                               std::make_pair(tag, utils::datatypes::DeletionsSnapshot{}));
    orchestrator->setTextToCopyPositionsToSkip(std::make_pair(tag, PositionRanges{}));
    // The cut range 0 to 1 touches neither the insertion nor the deletion, so it goes because it
    // is a cut, not because of where it lies.
    orchestrator->normalizeAfterSave(window);
    EXPECT_FALSE(orchestrator->getTextToCut().has_value());
    EXPECT_FALSE(orchestrator->getTextToCutSnapshot().has_value());
    EXPECT_FALSE(orchestrator->getTextToCopyPositionsToSkip().has_value());

    // Another window's entry is left alone.
    orchestrator->setLineToCopy(std::make_pair(otherTag, Range{{3, 0}, {6, 0}}), std::nullopt);
    orchestrator->normalizeAfterSave(window);
    // Conversion would have given 5 to 8, so the unchanged range shows that the tag's window is
    // compared, not just its path.
    EXPECT_EQ(orchestrator->getLineToCopy()->second, (Range{{3, 0}, {6, 0}}));
}
