#include "core/Exceptions.h"
#include "core/Filesystem.h"
#include "core/Globals.h"
#include "document/ChangesStack.h"
#include "tests/document/OrchestratorTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

using namespace ostrel;
using namespace ostrel::test;
using utils::datatypes::ChangeType;
using utils::datatypes::OSTREL_MODE;
using VP = VirtualPosition;
using Range = std::pair<VP, VP>;

namespace
{
// One window over an in-memory file with real undo stacks and a file
// system, so that clipboard tags name a file that exists.
class EditingTest : public ::testing::Test
{
protected:
    EditingTest()
        : storage(memoryStorage(std::string(20, 'x'))), stack(std::make_shared<printer::ChangesStack>()),
          orchestrator(std::make_shared<TestOrchestrator>(nullptr, std::make_shared<printer::MemoryPrintingStorage>(),
                                                          nullptr, stack, std::make_shared<utils::Filesystem>(),
                                                          storage)),
          tag(window, directory.file("doc.txt"))
    {
        std::ofstream(directory.file("doc.txt")) << "x";
        clearClipboard();
    }
    ~EditingTest() override
    {
        clearClipboard();
        currentOstrelMode = OSTREL_MODE::READ;
    }

    void clearClipboard()
    {
        orchestrator->setLineToCopy(std::nullopt, std::nullopt);
        orchestrator->setTextToCopy(std::nullopt, std::nullopt);
        orchestrator->setTextToCut(std::nullopt, std::nullopt);
        orchestrator->setTextToCopyPositionsToSkip(std::nullopt);
    }

    void insert(VP at, const std::string& text, bool append = false)
    {
        orchestrator->addChanges(window, storage, at, {text.begin(), text.end()}, text.size(), append, std::nullopt,
                                 std::nullopt);
    }

    // The reverse map mirrors the intervals and the deleted total is the sum
    // of their distances, as a rebuild from scratch gives them.
    void expectConsistentDeletions()
    {
        auto deletions = orchestrator->getDeletionsPositions(window);
        PositionRanges reverse;
        uint64_t total = 0;
        for (const auto& [s, e] : deletions)
        {
            reverse[e] = s;
            total += orchestrator->getDiffBytes(s, e, window);
        }
        EXPECT_EQ(orchestrator->getReverseDeletionsPositions(window), reverse);
        EXPECT_EQ(orchestrator->getTotalBytesOfDeletions(window), total);
    }

    StorageTempDir directory;
    Uuid window{std::string("00112233445566778899aabbccddeeff")};
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::ChangesStack> stack;
    std::shared_ptr<TestOrchestrator> orchestrator;
    std::pair<Uuid, std::string> tag;
};
} // namespace

TEST_F(EditingTest, InsertionsCountBytesPerOffsetAndPushOneRecordEach)
{
    insert({10, 0}, "abc");
    EXPECT_EQ(orchestrator->getNumberOfChangesBytesAtPos(10, window), 3u);
    insert({10, 3}, "de");
    EXPECT_EQ(orchestrator->getNumberOfChangesBytesAtPos(10, window), 5u);
    EXPECT_EQ(orchestrator->getTotalBytesOfNewChanges(window), 5u);
    EXPECT_EQ(orchestrator->getContinousCharactersAsString({9, 0}, 7, storage, window, false, {}).first, "xabcdex");

    auto second = stack->undoChange(window);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->type, ChangeType::INSERT);
    EXPECT_EQ(second->from, (VP{10, 3}));
    EXPECT_EQ(second->deletions, (PositionRanges{{{10, 3}, {10, 5}}}));
    auto first = stack->undoChange(window);
    ASSERT_TRUE(first);
    // The first record of a window starts at the character before.
    EXPECT_EQ(first->from, (VP{9, 0}));
    EXPECT_EQ(first->deletions, (PositionRanges{{{10, 0}, {10, 3}}}));
}

TEST_F(EditingTest, AppendedTypingLengthensTheLastRecordAndClearsRedo)
{
    insert({4, 0}, "ab");
    insert({4, 2}, "c", true);
    auto record = stack->undoChange(window);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->deletions, (PositionRanges{{{4, 0}, {4, 3}}}));
    EXPECT_FALSE(stack->isRedoStackEmpty(window));
    insert({1, 0}, "z");
    EXPECT_TRUE(stack->isRedoStackEmpty(window));
}

TEST_F(EditingTest, AppendingWithNoRecordIsRefusedBeforeAnythingChanges)
{
    EXPECT_THROW(insert({3, 0}, "ab", true), utils::exception::OstrelLogicalException);
    EXPECT_EQ(orchestrator->getTotalBytesOfNewChanges(window), 0u);
    EXPECT_FALSE(orchestrator->isCharAtPosWithChanges(3, window));
    EXPECT_THROW(orchestrator->getNewChanges(window, 3, 0, 2), utils::exception::OstrelCacheMissException);
}

TEST_F(EditingTest, CountsBeyondTheGivenBytesOrEmptyInsertionsChangeNothing)
{
    std::vector<char> two{'a', 'b'};
    EXPECT_THROW(orchestrator->addChanges(window, storage, {3, 0}, two, 3, false, std::nullopt, std::nullopt),
                 utils::exception::OstrelInvalidArgumentException);
    orchestrator->addChanges(window, storage, {3, 0}, two, 0, false, std::nullopt, std::nullopt);
    EXPECT_FALSE(orchestrator->isCharAtPosWithChanges(3, window));
    EXPECT_FALSE(orchestrator->isAnyChangesMade(window));
    EXPECT_TRUE(stack->isUndoStackEmpty(window));
}

TEST_F(EditingTest, InsertionMovesDeletionsOnItsOffset)
{
    insert({10, 0}, "12345678");
    orchestrator->removeCharacters(window, storage, VP{10, 2}, VP{10, 6}, false, std::nullopt, std::nullopt);
    insert({10, 1}, "WXYZ");
    EXPECT_EQ(orchestrator->getDeletionsPositions(window), (PositionRanges{{{10, 6}, {10, 10}}}));
    EXPECT_EQ(orchestrator->getReverseDeletionsPositions(window), (PositionRanges{{{10, 10}, {10, 6}}}));
    EXPECT_EQ(orchestrator->getTotalBytesOfDeletions(window), 4u);

    // Inside a deletion the new bytes become deleted too; one spanning the
    // offset grows by them as well.
    insert({10, 8}, "??");
    EXPECT_EQ(orchestrator->getDeletionsPositions(window), (PositionRanges{{{10, 6}, {10, 12}}}));
    orchestrator->removeCharacters(window, storage, VP{5, 0}, VP{15, 0}, false, std::nullopt, std::nullopt);
    insert({10, 3}, "!");
    expectConsistentDeletions();
    EXPECT_EQ(orchestrator->getContinousCharactersAsString({0, 0}, 100, storage, window, false, {}).first,
              std::string(5, 'x') + std::string(5, 'x'));
}

TEST_F(EditingTest, RemovalJoinsADeletionItEndsIn)
{
    orchestrator->removeCharacters(window, storage, VP{8, 0}, VP{9, 0}, false, std::nullopt, std::nullopt);
    orchestrator->removeCharacters(window, storage, VP{5, 0}, VP{8, 0}, true, std::nullopt, std::nullopt);
    EXPECT_EQ(orchestrator->getDeletionsPositions(window), (PositionRanges{{{5, 0}, {9, 0}}}));
    auto record = stack->undoChange(window);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->type, ChangeType::REMOVE);
    EXPECT_EQ(record->from, (VP{5, 0}));
    EXPECT_EQ(record->to, (VP{8, 0}));
    EXPECT_EQ(record->deletions, (PositionRanges{{{5, 0}, {8, 0}}}));

    // Over an older deletion only the new parts are recorded.
    orchestrator->removeCharacters(window, storage, VP{2, 0}, VP{12, 0}, true, std::nullopt, std::nullopt);
    record = stack->undoChange(window);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->deletions, (PositionRanges{{{2, 0}, {5, 0}}, {{9, 0}, {12, 0}}}));
    EXPECT_EQ(orchestrator->getTotalBytesOfDeletions(window), 10u);
    expectConsistentDeletions();
}

TEST_F(EditingTest, RemovalReturnsWhereTheCursorGoes)
{
    struct Case
    {
        VP from, to;
        OSTREL_MODE mode;
        VP expected;
    };
    const Case cases[] = {
        {{3, 0}, {3, 0}, OSTREL_MODE::READ, {3, 0}},    // empty range
        {{3, 0}, {5, 0}, OSTREL_MODE::READ, {5, 0}},    // inside the document
        {{17, 0}, {20, 0}, OSTREL_MODE::READ, {16, 0}}, // past the last character
        {{17, 0}, {20, 0}, OSTREL_MODE::WRITE, {20, 0}},
    };
    for (const auto& c : cases)
    {
        orchestrator->applyDeletions({}, window);
        currentOstrelMode = c.mode;
        EXPECT_EQ(orchestrator->removeCharacters(window, storage, c.from, c.to, false, std::nullopt, std::nullopt),
                  c.expected);
    }
    EXPECT_TRUE(stack->isUndoStackEmpty(window));
}

TEST_F(EditingTest, TimeStampsFollowEveryChangeButAnEmptyIntervalMap)
{
    orchestrator->removeCharacters(window, storage, PositionRanges{}, true);
    EXPECT_FALSE(orchestrator->getLastStorageModificationTimestamp(window));
    orchestrator->removeCharacters(window, storage, VP{2, 0}, VP{2, 0}, true, std::nullopt, std::nullopt);
    auto first = orchestrator->getLastStorageModificationTimestamp(window);
    ASSERT_TRUE(first);
    EXPECT_TRUE(orchestrator->getDeletionsPositions(window).empty());
    EXPECT_TRUE(stack->isUndoStackEmpty(window));

    // applyDeletions stamps after the last check, so the remembered last
    // position is computed again.
    auto last = orchestrator->getLastValidPosition(window, storage);
    EXPECT_EQ(last, (VP{19, 0}));
    orchestrator->applyDeletions({{{15, 0}, {20, 0}}}, window);
    EXPECT_EQ(orchestrator->getLastValidPosition(window, storage), (VP{14, 0}));
}

// Undo and redo (applyDeletions, undelete) change the text as an edit does:
// their time is the time they ran, later than anything that looked at the
// text before them (the search compares it with its own last look).
TEST_F(EditingTest, UndoAndRedoStampTheTimeTheyRan)
{
    orchestrator->removeCharacters(window, storage, VP{2, 0}, VP{4, 0}, true, std::nullopt, std::nullopt);
    orchestrator->getLastValidPosition(window, storage);
    const std::vector<std::function<void()>> changes = {
        [&] { orchestrator->undelete({2, 0}, {4, 0}, window); },
        [&] { orchestrator->applyDeletions({{{2, 0}, {4, 0}}}, window); },
    };
    for (const auto& change : changes)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto before = std::chrono::duration_cast<std::chrono::nanoseconds>(
            std::chrono::system_clock::now().time_since_epoch());
        change();
        const auto stamp = orchestrator->getLastStorageModificationTimestamp(window);
        ASSERT_TRUE(stamp);
        EXPECT_GE(*stamp, before);
    }
}

TEST_F(EditingTest, SeveralRangesAreRemovedAtOnceWithOneRecord)
{
    orchestrator->removeCharacters(window, storage, VP{4, 0}, VP{5, 0}, false, std::nullopt, std::nullopt);
    orchestrator->removeCharacters(window, storage, PositionRanges{{{1, 0}, {3, 0}}, {{3, 0}, {6, 0}}, {{9, 0}, {10, 0}}},
                                   true);
    EXPECT_EQ(orchestrator->getDeletionsPositions(window), (PositionRanges{{{1, 0}, {6, 0}}, {{9, 0}, {10, 0}}}));
    auto record = stack->undoChange(window);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->from, (VP{1, 0}));
    EXPECT_EQ(record->to, (VP{10, 0}));
    EXPECT_EQ(record->deletions,
              (PositionRanges{{{1, 0}, {3, 0}}, {{3, 0}, {4, 0}}, {{5, 0}, {6, 0}}, {{9, 0}, {10, 0}}}));
    expectConsistentDeletions();
}

TEST_F(EditingTest, UndeleteSplitsAndApplyingNothingErases)
{
    orchestrator->removeCharacters(window, storage, VP{0, 0}, VP{10, 0}, false, std::nullopt, std::nullopt);
    orchestrator->undelete({3, 0}, {5, 0}, window);
    EXPECT_EQ(orchestrator->getDeletionsPositions(window), (PositionRanges{{{0, 0}, {3, 0}}, {{5, 0}, {10, 0}}}));
    EXPECT_EQ(orchestrator->getTotalBytesOfDeletions(window), 8u);
    expectConsistentDeletions();
    orchestrator->applyDeletions({}, window);
    EXPECT_EQ(orchestrator->getTotalBytesOfDeletions(window), 0u);
    EXPECT_TRUE(orchestrator->getReverseDeletionsPositions(window).empty());
    EXPECT_EQ(orchestrator->getFirstValidPosition(window), (VP{0, 0}));
}

TEST_F(EditingTest, InsertionMovesTheCopiedTextAndSkipsBytesInsertedInsideIt)
{
    struct Case
    {
        VP at;
        Range range;
        PositionRanges skip;
    };
    // A copied range (5, 0)..(5, 4) of a run of 6 bytes at offset 5.
    const Case cases[] = {
        {{5, 0}, {{5, 2}, {5, 6}}, {}},               // at the start: moves on
        {{5, 2}, {{5, 0}, {5, 6}}, {{{5, 2}, {5, 4}}}}, // inside: skipped
        {{5, 4}, {{5, 0}, {5, 4}}, {}},               // at the end: outside
    };
    for (const auto& c : cases)
    {
        orchestrator->removeChangesRelatedToWindow(window);
        insert({5, 0}, "abcdef");
        orchestrator->setTextToCopy(std::make_pair(tag, Range{{5, 0}, {5, 4}}), std::nullopt);
        orchestrator->setTextToCopyPositionsToSkip(std::make_pair(tag, PositionRanges{}));
        insert(c.at, "XY");
        EXPECT_EQ(orchestrator->getTextToCopy()->second, c.range);
        EXPECT_EQ(orchestrator->getTextToCopyPositionsToSkip()->second, c.skip);
    }

    // Cut text moves with its snapshot; another window's entry stays.
    orchestrator->setTextToCopy(std::nullopt, std::nullopt);
    utils::datatypes::DeletionsSnapshot snapshot(1, {{{5, 1}, {5, 2}}}, {{{5, 2}, {5, 1}}});
    orchestrator->setTextToCut(std::make_pair(tag, Range{{5, 1}, {5, 3}}), std::make_pair(tag, snapshot));
    insert({5, 0}, "!");
    EXPECT_EQ(orchestrator->getTextToCut()->second, (Range{{5, 2}, {5, 4}}));
    EXPECT_EQ(orchestrator->getTextToCutSnapshot()->second.deletions, (PositionRanges{{{5, 2}, {5, 3}}}));
    Uuid other{std::string("ffeeddccbbaa99887766554433221100")};
    orchestrator->setTextToCut(std::make_pair(std::make_pair(other, tag.second), Range{{5, 1}, {5, 3}}),
                               std::nullopt);
    insert({5, 0}, "!");
    EXPECT_EQ(orchestrator->getTextToCut()->second, (Range{{5, 1}, {5, 3}}));
}

TEST_F(EditingTest, InsertionMovesColouredRanges)
{
    insert({9, 0}, "ab");
    auto chunk = orchestrator->highlightTextChunk({{7, 0}, {9, 0}}, window);
    (void)chunk;
    insert({7, 0}, "123");
    ASSERT_EQ(orchestrator->getHighlitedTextChunks(window).size(), 1u);
    EXPECT_EQ(orchestrator->getHighlitedTextChunks(window).begin()->first, (Range{{7, 3}, {9, 0}}));
}

TEST_F(EditingTest, DroppingTheWindowsChangesLeavesAFreshDocument)
{
    insert({2, 0}, "abc");
    insert({6, 0}, "de");
    orchestrator->removeCharacters(window, storage, VP{2, 1}, VP{7, 0}, true, std::nullopt, std::nullopt);
    stack->undoChange(window);
    orchestrator->removeChangesRelatedToWindow(window);
    EXPECT_FALSE(orchestrator->isAnyChangesMade(window));
    EXPECT_EQ(orchestrator->getTotalBytesOfNewChanges(window), 0u);
    EXPECT_TRUE(orchestrator->getChangesPositions(window).empty());
    EXPECT_TRUE(orchestrator->getDeletionsPositions(window).empty());
    EXPECT_TRUE(stack->isUndoStackEmpty(window));
    EXPECT_TRUE(stack->isRedoStackEmpty(window));
    EXPECT_THROW(orchestrator->getNewChanges(window, 2, 0, 3), utils::exception::OstrelCacheMissException);
    EXPECT_EQ(orchestrator->getContinousCharactersAsString({0, 0}, 100, storage, window, false, {}).first,
              std::string(20, 'x'));
}

// The file cut to 10 bytes: the text inserted past its end follows its last
// byte in its order, a deletion of inserted text moves with it, a deletion
// of file bytes that are gone goes, and so do the undo records.
TEST_F(EditingTest, EditsPastTheEndOfAFileThatShrankFollowItsLastByteInTheirOrder)
{
    insert({3, 0}, "A");
    insert({12, 0}, "BC");
    insert({15, 0}, "D");
    orchestrator->removeCharacters(window, storage, VP{12, 1}, VP{13, 0}, false, std::nullopt, std::nullopt);
    orchestrator->removeCharacters(window, storage, VP{16, 0}, VP{18, 0}, false, std::nullopt, std::nullopt);
    EXPECT_TRUE(orchestrator->followFileEnd(window, 10));
    const auto shrunk = memoryStorage(std::string(10, 'x'));
    EXPECT_EQ(orchestrator->getContinousCharactersAsString({0, 0}, 100, shrunk, window, false, {}).first,
              "xxxAxxxxxxxBD");
    EXPECT_EQ(orchestrator->getDeletionsPositions(window), (PositionRanges{{{10, 1}, {10, 2}}}));
    expectConsistentDeletions();
    auto newest = stack->undoChange(window);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->deletions, (PositionRanges{{{10, 2}, {10, 3}}}));
    EXPECT_FALSE(orchestrator->followFileEnd(window, 10));
}

// The file seen cut to 10 bytes, then holding its 20 bytes again (written
// anew in place): every edit is back where it was made, the undo records
// too; seen cut to 5 bytes instead, the edits follow the fifth byte as if
// the cut to 10 had never been seen.
TEST_F(EditingTest, EditsMovedForACutGoBackWhenTheFileReachesThemAgain)
{
    insert({3, 0}, "A");
    insert({12, 0}, "BC");
    insert({15, 0}, "D");
    orchestrator->removeCharacters(window, storage, VP{12, 1}, VP{13, 0}, true, std::nullopt, std::nullopt);
    orchestrator->removeCharacters(window, storage, VP{16, 0}, VP{18, 0}, true, std::nullopt, std::nullopt);
    const auto read = [this](const std::shared_ptr<utils::storage::AbstractStorage>& file) {
        return orchestrator->getContinousCharactersAsString({0, 0}, 100, file, window, false, {}).first;
    };
    const std::string whole = read(storage);
    const auto deletions = orchestrator->getDeletionsPositions(window);

    ASSERT_TRUE(orchestrator->followFileEnd(window, 10));
    EXPECT_TRUE(orchestrator->followFileEnd(window, 20));
    EXPECT_EQ(read(storage), whole);
    EXPECT_EQ(orchestrator->getDeletionsPositions(window), deletions);
    expectConsistentDeletions();
    EXPECT_EQ(orchestrator->getChangesPositions(window),
              (PositionRanges{{{3, 0}, {3, 1}}, {{12, 0}, {12, 2}}, {{15, 0}, {15, 1}}}));
    auto newest = stack->undoChange(window);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->deletions, (PositionRanges{{{16, 0}, {18, 0}}}));
    stack->redoChange(window);
    EXPECT_FALSE(orchestrator->followFileEnd(window, 20));

    ASSERT_TRUE(orchestrator->followFileEnd(window, 10));
    EXPECT_TRUE(orchestrator->followFileEnd(window, 5));
    EXPECT_EQ(read(memoryStorage(std::string(5, 'x'))), "xxxAxxBD");
    EXPECT_TRUE(orchestrator->followFileEnd(window, 20));
    EXPECT_EQ(read(storage), whole);
}

// Text typed after the edits that moved to the end of a cut file was typed
// where they showed: they stay there however far the file grows again.
TEST_F(EditingTest, EditsMovedForACutStayWhereTheyShowOnceTheDocumentIsEditedAfter)
{
    insert({12, 0}, "B");
    ASSERT_TRUE(orchestrator->followFileEnd(window, 10));
    insert({10, 1}, "E");
    EXPECT_FALSE(orchestrator->followFileEnd(window, 20));
    EXPECT_EQ(orchestrator->getContinousCharactersAsString({0, 0}, 100, storage, window, false, {}).first,
              std::string(10, 'x') + "BE" + std::string(10, 'x'));
}

// Every edit lay past the cut: the window still counts as edited, so that
// the file it was edited over stays the one a save asks about.
TEST_F(EditingTest, AWindowWhoseEditsAllLayPastACutStillCountsAsEdited)
{
    orchestrator->removeCharacters(window, storage, VP{16, 0}, VP{18, 0}, true, std::nullopt, std::nullopt);
    ASSERT_TRUE(orchestrator->followFileEnd(window, 10));
    EXPECT_TRUE(orchestrator->getDeletionsPositions(window).empty());
    EXPECT_TRUE(orchestrator->isAnyChangesMade(window));
    EXPECT_TRUE(orchestrator->followFileEnd(window, 20));
    EXPECT_EQ(orchestrator->getDeletionsPositions(window), (PositionRanges{{{16, 0}, {18, 0}}}));
}

namespace
{
// The printing storage of the memory cache, whose n-th store of bytes from
// now on fails (none while failAt is 0).
class FailingPrintingStorage : public printer::MemoryPrintingStorage
{
public:
    void addToNewChanges(const Uuid& window, VirtualPosition pos, const std::vector<char>& bytes,
                         uint64_t n) override
    {
        if (failAt > 0 && --failAt == 0)
        {
            throw utils::exception::OstrelRuntimeException("No space left on device");
        }
        MemoryPrintingStorage::addToNewChanges(window, pos, bytes, n);
    }
    int failAt = 0;
};

// The edits of a 20-byte file: "A" at 3, "E" at 10, "BC" at 12, "D" at 15,
// with the failing store.
class FailingStoreTest : public ::testing::Test
{
protected:
    FailingStoreTest()
        : storage(memoryStorage(std::string(20, 'x'))), store(std::make_shared<FailingPrintingStorage>()),
          orchestrator(std::make_shared<TestOrchestrator>(nullptr, store, nullptr,
                                                          std::make_shared<printer::ChangesStack>(), nullptr,
                                                          storage))
    {
        for (const auto& [at, text] : {std::pair<VP, std::string>{{3, 0}, "A"}, {{10, 0}, "E"},
                                       {{12, 0}, "BC"}, {{15, 0}, "D"}})
        {
            orchestrator->addChanges(window, storage, at, {text.begin(), text.end()}, text.size(), false,
                                     std::nullopt, std::nullopt);
        }
    }

    // The document over the file cut to size bytes, and where its runs are.
    std::pair<std::string, PositionRanges> document(uint64_t size)
    {
        return {orchestrator->getContinousCharactersAsString({0, 0}, 100, memoryStorage(std::string(size, 'x')),
                                                             window, false, {})
                    .first,
                orchestrator->getChangesPositions(window)};
    }

    Uuid window{std::string("00112233445566778899aabbccddeeff")};
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<FailingPrintingStorage> store;
    std::shared_ptr<TestOrchestrator> orchestrator;
};
} // namespace

// The file seen cut to 10 bytes, then whole again: the runs past the cut
// join the run at the end and go back, each move as one step. A store that
// fails on the first or the second run's bytes (either way) leaves the
// document as it was before the step, and the step is made whole later.
TEST_F(FailingStoreTest, AFileEndMoveTheStoreFailsHalfWayLeavesTheDocumentWhole)
{
    const auto whole = document(20);
    ASSERT_EQ(whole.first, "xxxAxxxxxxxExxBCxxxDxxxxx");
    for (const int failAt : {1, 2})
    {
        SCOPED_TRACE(failAt);
        store->failAt = failAt;
        EXPECT_THROW(orchestrator->followFileEnd(window, 10), utils::exception::OstrelRuntimeException);
        EXPECT_EQ(document(20), whole);
    }
    store->failAt = 0;
    ASSERT_TRUE(orchestrator->followFileEnd(window, 10));
    const auto moved = document(10);
    ASSERT_EQ(moved.first, "xxxAxxxxxxxEBCD");
    for (const int failAt : {1, 2})
    {
        SCOPED_TRACE(failAt);
        store->failAt = failAt;
        EXPECT_THROW(orchestrator->followFileEnd(window, 20), utils::exception::OstrelRuntimeException);
        EXPECT_EQ(document(10), moved);
    }
    store->failAt = 0;
    EXPECT_TRUE(orchestrator->followFileEnd(window, 20));
    EXPECT_EQ(document(20), whole);
}

// A position held while the file is looked at goes with the text it stands
// in: after "BC" it stays after "BC" through the move and back.
TEST_F(FailingStoreTest, AHeldPositionGoesWithTheTextMovedAndBack)
{
    orchestrator->holdPosition(window, {12, 2});
    ASSERT_TRUE(orchestrator->followFileEnd(window, 10));
    const VP moved = orchestrator->releasePosition(window);
    EXPECT_EQ(moved, (VP{10, 3}));
    orchestrator->holdPosition(window, moved);
    ASSERT_TRUE(orchestrator->followFileEnd(window, 20));
    EXPECT_EQ(orchestrator->releasePosition(window), (VP{12, 2}));
}
