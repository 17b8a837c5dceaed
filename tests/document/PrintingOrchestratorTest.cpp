/*
 * Checks how a PrintingOrchestrator reads and measures an edited document against DocumentModel, a
 * plain byte-by-byte model of the same file and edits. A position is a pair: a file offset, and an
 * index into the run inserted at that offset, with the file's own byte following the run's last
 * one. The first tests run one check over a table of small documents; the later ones work through
 * single examples, including the stepping functions in Lambda and PositionWalk. Some tests change
 * global mode flags and put them back, since other tests share them.
 */
#include "core/Lambda.h"
#include "core/Utf8Util.h"
#include "core/Exceptions.h"
#include "document/PositionWalk.h"
#include "document/FileStorage.h"
#include "document/FileStorageFactory.h"
#include "document/MemoryPrintingStorage.h"
#include "tests/document/OrchestratorTestSupport.h"
#include "tests/document/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include <unistd.h>
#include <string>
#include <vector>

namespace ostrel::test
{
namespace
{
using utils::Utf8Util;
using utils::helpers::Lambda;
using VP = VirtualPosition;

// One row of the table: the file's original bytes and the edits to make on top of them. The edits
// of a row build on one another, so a position given to insert or remove already counts the runs
// put in before it.
struct DocumentCase
{
    std::string name;
    std::function<void(DocumentModel&)> edit;
    std::string file;
};

// Small documents mixing insertions at one offset, at the file's end,
// deletions over inserted bytes, multi-byte characters and the empty file.
std::vector<DocumentCase> documentCases()
{
    return {
        {"plain", [](DocumentModel&) {}, "abc"},
        {"runBeforeMiddleByte", [](DocumentModel& d) { d.insert(1, 0, "XY"); }, "abc"},
        {"runDeletedAgain", [](DocumentModel& d) { d.insert(1, 0, "XY").remove({1, 0}, {1, 2}); }, "abc"},
        {"runAtFileEnd", [](DocumentModel& d) { d.insert(3, 0, "Z"); }, "abc"},
        {"emptyFile", [](DocumentModel&) {}, ""},
        {"emptyFileWithRun", [](DocumentModel& d) { d.insert(0, 0, "hi"); }, ""},
        {"twoInsertionsAtOneOffset", [](DocumentModel& d) { d.insert(1, 0, "XY").insert(1, 1, "Q"); }, "abcd"},
        {"deletionOverRunAndFileBytes",
         [](DocumentModel& d) {
             // Runs and file bytes line up as a b X Y Z c d e f ! !. The first removal takes b, X
             // and Y, ending before Z at (2, 2); the second takes d. What stays visible is
             // aZcef!!.
             d.insert(2, 0, "XYZ").insert(6, 0, "!!").remove({1, 0}, {2, 2}).remove({3, 0}, {4, 0});
         },
         "abcdef"},
        {"deletionAtStart", [](DocumentModel& d) { d.remove({0, 0}, {2, 0}); }, "abcde"},
        {"deletionAtEnd", [](DocumentModel& d) { d.insert(4, 0, "W").remove({3, 0}, {4, 1}); }, "abcd"},
        {"deletionInsideRun", [](DocumentModel& d) { d.insert(2, 0, "12345").remove({2, 1}, {2, 3}); }, "ab\ncd"},
        {"everythingDeleted", [](DocumentModel& d) { d.insert(1, 0, "X").remove({0, 0}, {2, 0}); }, "ab"},
        {"multiByteCharacters",
         [](DocumentModel& d) { d.insert(3, 0, "\xE2\x82\xAC").insert(7, 0, "\xC3\xA9").remove({5, 0}, {6, 0}); },
         "h\xC3\xA9llo!"},
        {"runsAtManyOffsets",
         [](DocumentModel& d) {
             // The bracket fills (2, 0), so (2, 1) is the file's byte 2. The removal takes 2 and 3
             // and stops before the run at offset 4, leaving <01[]4567> visible.
             d.insert(0, 0, "<").insert(2, 0, "[").insert(4, 0, "]").insert(8, 0, ">").remove({2, 1}, {4, 0});
         },
         "01234567"},
    };
}

class PrintingOrchestratorTest : public ::testing::Test
{
protected:
    StorageEnvironment environment;

    // Runs the check on each document of the table, built afresh with its
    // edits made.
    template <typename Check>
    static void forEachDocument(Check check)
    {
        for (const auto& c : documentCases())
        {
            SCOPED_TRACE(c.name);
            DocumentModel d(c.file);
            c.edit(d);
            check(c, d);
        }
    }

    // Runs the check for reads of a few lengths from every position a caller
    // may read from: each visible byte (index is its place among them) and
    // the first invalid position (index is the number of visible bytes).
    template <typename Check>
    static void forEachRead(const DocumentModel& d, Check check)
    {
        // The last entry is the first invalid position, so the final index equals the number of
        // visible bytes: a forward read from there gives nothing, and a backward read takes the
        // tail of the document.
        const auto positions = readPositions(d, d.orchestrator->getFirstInvalidPosition(d.window, d.storage));
        for (std::size_t index = 0; index < positions.size(); ++index)
        {
            const VP& from = positions[index];
            // The short lengths can stop inside a run or a character, while 100 is longer than any
            // document in the table and runs into its end.
            for (uint64_t n : {1u, 2u, 3u, 5u, 100u})
            {
                SCOPED_TRACE("from (" + std::to_string(from.first) + "," + std::to_string(from.second) +
                             ") n=" + std::to_string(n));
                check(index, from, n);
            }
        }
    }

    // Positions a caller may read from: every visible byte and the end.
    static std::vector<VP> readPositions(const DocumentModel& d, const VP& firstInvalid)
    {
        std::vector<VP> result;
        for (const auto& b : d.visible())
        {
            result.push_back(b.position);
        }
        result.push_back(firstInvalid);
        return result;
    }

    // The first valid position, and the first invalid one: one past the last
    // visible character, kept on the run's offset when there is a run there.
    static VP expectedFirstInvalid(const DocumentModel& d, const VP& last)
    {
        auto visible = d.visible();
        // rest counts the bytes from last to the end, which is the length of the last character.
        // For "abc" last is (2, 0) and rest is 1, giving (3, 0). With Z inserted at the file's end
        // last is (3, 0), a run is there, and the answer stays on that offset: (3, 1).
        uint64_t rest = 0;
        for (const auto& b : visible)
        {
            rest += b.position >= last ? 1 : 0;
        }
        if (d.runAt(last.first) > 0)
        {
            return {last.first, last.second + rest};
        }
        return {last.first + rest, 0};
    }
};

TEST_F(PrintingOrchestratorTest, ForwardReadsMatchThePlainModelFromEveryPosition)
{
    forEachDocument([](const DocumentCase& c, DocumentModel& d) {
        const auto& o = d.orchestrator;
        const auto visible = d.visible();
        forEachRead(d, [&](std::size_t start, const VP& from, uint64_t n) {
            // A non-zero cursor shows that a read restores the earlier value and does not merely
            // rewind to 0. An empty file has no such place, so 0 is used there.
            const uint64_t cursor = c.file.empty() ? 0 : 1;
            d.storage->setCursor(cursor);
            auto [bytes, next] = o->getContinousCharacters(from, n, d.storage, d.window, false, {});
            std::string expected;
            for (std::size_t i = start; i < visible.size() && expected.size() < n; ++i)
            {
                expected += visible[i].value;
            }
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
            if (!expected.empty())
            {
                // The returned position is the one straight after the last byte read. With nothing
                // read the test does not fix it, but the string variant below still has to return
                // the same one.
                EXPECT_EQ(next, d.rawSuccessor(visible[start + expected.size() - 1].position));
            }
            auto asString = o->getContinousCharactersAsString(from, n, d.storage, d.window, false, {});
            EXPECT_EQ(asString.first, expected);
            EXPECT_EQ(asString.second, next);
            EXPECT_EQ(d.storage->getCurrentPointerPosition(), cursor) << "the cursor is put back";
        });
    });
}

TEST_F(PrintingOrchestratorTest, BackwardReadsMatchThePlainModelFromEveryPosition)
{
    forEachDocument([](const DocumentCase&, DocumentModel& d) {
        const auto& o = d.orchestrator;
        const auto visible = d.visible();
        const auto firstValid = o->getFirstValidPosition(d.window);
        forEachRead(d, [&](std::size_t end, const VP& from, uint64_t n) {
            auto [bytes, position] = o->getContinousCharactersBackward(from, n, d.storage, d.window);
            // A backward read stops just before from, so the expected bytes are [end - n, end).
            // The comparison comes first because the subtraction is unsigned: with end 2 and n 5
            // it would wrap around.
            std::size_t begin = end >= n ? end - n : 0;
            std::string expected;
            for (std::size_t i = begin; i < end; ++i)
            {
                expected += visible[i].value;
            }
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), expected);
            // The position belongs to the first byte of the result. Nothing is read when end is 0,
            // and then the answer is the first valid position.
            EXPECT_EQ(position, expected.empty() ? firstValid : visible[begin].position);
        });
    });
}

TEST_F(PrintingOrchestratorTest, DocumentBoundsAndDeletionQueriesMatchThePlainModel)
{
    forEachDocument([](const DocumentCase& c, DocumentModel& d) {
        const auto& o = d.orchestrator;
        auto visible = d.visible();
        auto firstValid = o->getFirstValidPosition(d.window);
        auto last = o->getLastValidPosition(d.window, d.storage);
        // With nothing visible there is no last character to measure, and front() below would be
        // undefined: the last valid position falls back to the first.
        if (visible.empty())
        {
            EXPECT_EQ(last, firstValid);
            EXPECT_TRUE(o->getContinousCharacters(firstValid, 10, d.storage, d.window, false, {}).first.empty());
            return;
        }
        EXPECT_EQ(firstValid, visible.front().position);
        // The last character starts where the last visible bytes form one.
        std::vector<char> tail;
        // Four bytes are enough, as a UTF-8 character is at most four long; a shorter document
        // gives all it has.
        for (std::size_t i = visible.size() >= 4 ? visible.size() - 4 : 0; i < visible.size(); ++i)
        {
            tail.push_back(visible[i].value);
        }
        uint64_t lastStart = Utf8Util::getPrevCharacterStartPos(tail, tail.size());
        // lastStart is an index into tail, so tail.size() - lastStart is the length of the last
        // character, counted back from the end of visible. With 7 visible bytes and a one-byte
        // last character, lastStart is 3 and the index is 7 - (4 - 3) = 6.
        EXPECT_EQ(last, visible[visible.size() - (tail.size() - lastStart)].position);
        EXPECT_EQ(o->getFirstInvalidPosition(d.window, d.storage), expectedFirstInvalid(d, last));
        EXPECT_TRUE(o->isCharAtFirstPosition(firstValid, d.window));

        for (const auto& b : d.bytes())
        {
            EXPECT_EQ(o->isCharAtPosDeleted(b.position, d.window), b.deleted);
        }
        for (const auto& [s, e] : d.deletions)
        {
            EXPECT_TRUE(o->isPreviousCharacterDeleted(e, d.window));
            EXPECT_EQ(o->getDeletionStart(d.window, e), s);
            EXPECT_EQ(o->getDeletionEnd(d.window, s), e);
        }
        uint64_t inserted = 0;
        for (const auto& [offset, run] : d.runs)
        {
            inserted += run.size();
            EXPECT_EQ(o->getNumberOfChangesBytesAtPos(offset, d.window), run.size());
            EXPECT_TRUE(o->isCharAtPosWithChanges(offset, d.window));
        }
        EXPECT_EQ(o->getTotalBytesOfNewChanges(d.window), inserted);
        EXPECT_EQ(o->getTotalBytesOfDeletions(d.window), d.bytes().size() - visible.size());
        EXPECT_EQ(o->isAllCharactersRemoved(d.window, c.file.size()), false);
    });
}

TEST_F(PrintingOrchestratorTest, DistancesAndByteOffsetsMatchThePlainModel)
{
    forEachDocument([](const DocumentCase&, DocumentModel& d) {
        const auto& o = d.orchestrator;
        auto all = d.bytes();
        std::vector<VP> positions;
        for (const auto& b : all)
        {
            positions.push_back(b.position);
        }
        positions.push_back(d.end());
        for (std::size_t i = 0; i < positions.size(); ++i)
        {
            uint64_t visibleBefore = 0;
            for (std::size_t k = 0; k < i && k < all.size(); ++k)
            {
                visibleBefore += all[k].deleted ? 0 : 1;
            }
            if (i == all.size() || !all[i].deleted)
            {
                EXPECT_EQ(o->convertVirtualPositionToByteOffset(positions[i], d.window), visibleBefore);
            }
            for (std::size_t j = 0; j < positions.size(); ++j)
            {
                // A range that runs backwards measures 0, not a wrapped unsigned value.
                uint64_t raw = j > i ? j - i : 0;
                EXPECT_EQ(o->getDiffBytes(positions[i], positions[j], d.window), raw);
                uint64_t deletedInside = 0;
                for (const auto& [s, e] : d.deletions)
                {
                    // A deletion counts when it lies wholly inside the range; one that is cut by
                    // either end is not subtracted. In deletionOverRunAndFileBytes, (0, 0) to (4,
                    // 0) spans 7 raw bytes, holds deletions of 3 and 1, and gives 3.
                    if (s >= positions[i] && e <= positions[j])
                    {
                        deletedInside += o->getDiffBytes(s, e, d.window);
                    }
                }
                EXPECT_EQ(o->getDiffBytesWithoutDeletions(positions[i], positions[j], d.window, {}),
                          raw - std::min(raw, deletedInside));
            }
        }
    });
}

TEST_F(PrintingOrchestratorTest, CharacterStepsVisitEveryCharacterOnceInBothDirections)
{
    forEachDocument([](const DocumentCase&, DocumentModel& d) {
        const auto& o = d.orchestrator;
        auto text = d.text();
        auto visible = d.visible();
        auto firstValid = o->getFirstValidPosition(d.window);
        auto firstInvalid = o->getFirstInvalidPosition(d.window, d.storage);
        // Character starts of the visible text.
        std::vector<VP> starts;
        for (std::size_t i = 0; i < text.size();)
        {
            starts.push_back(visible[i].position);
            // Takes up to four bytes to see a whole character, and moves at least one byte so the
            // loop ends even if the length came back as 0.
            i += std::max<uint16_t>(1, Utf8Util::getCharacterBytesTaken(text.substr(i, 4), true));
        }
        VP p = firstValid;
        for (std::size_t i = 0; i < starts.size(); ++i)
        {
            ASSERT_EQ(p, starts[i]) << "step " << i;
            p = o->getNextVirtualPosition(d.window, d.storage, p, false);
        }
        // A lower bound is enough here: deleted bytes at the end can lie between the first invalid
        // position and the place where the step comes to rest.
        EXPECT_GE(p, firstInvalid);
        p = starts.empty() ? firstValid : o->getLastValidPosition(d.window, d.storage);
        for (std::size_t i = starts.size(); i-- > 0;)
        {
            ASSERT_EQ(p, starts[i]) << "step back " << i;
            p = o->getPreviousVirtualPosition(d.window, d.storage, p);
        }
        // The last step back was made from the first character, which has nothing before it, so
        // the position stays.
        EXPECT_EQ(p, firstValid);
    });
}

TEST_F(PrintingOrchestratorTest, ByteCountsConvertToTheVisibleByteInEveryDocument)
{
    forEachDocument([](const DocumentCase&, DocumentModel& d) {
        auto visible = d.visible();
        auto start = d.orchestrator->getFirstValidPosition(d.window);
        // n is the number of visible bytes to move from the start, so it is also the index
        // expected. Writing n + 1 < size() keeps an empty document from wrapping, and leaves the
        // last visible byte out.
        for (uint64_t n = 0; n + 1 < visible.size(); ++n)
        {
            EXPECT_EQ(Lambda::convertByteOffsetToPosition(start, n, d.orchestrator, d.window, d.storage, true),
                      visible[n].position)
                << "n=" << n;
        }
    });
}

TEST_F(PrintingOrchestratorTest, BufferOffsetsFollowTheReadText)
{
    forEachDocument([](const DocumentCase& c, DocumentModel& d) {
        auto visible = d.visible();
        if (visible.empty() || c.name == "multiByteCharacters")
        {
            return; // one-byte characters only: a character never straddles a run's end
        }
        auto start = visible.front().position;
        auto buffer = d.orchestrator->getContinousCharactersAsString(start, 100, d.storage, d.window, false, {}).first;
        for (uint64_t n = 0; n + 1 < visible.size(); ++n)
        {
            EXPECT_EQ(Lambda::convertBufferByteOffsetToPosition(start, n, d.orchestrator, d.window, d.storage, buffer),
                      visible[n].position);
        }
    });
}

// The cases the position rules are known by.
TEST_F(PrintingOrchestratorTest, WorkedExamplesOfThePositionRules)
{
    DocumentModel d("abc");
    auto o = d.orchestrator;
    EXPECT_EQ(o->getLastValidPosition(d.window, d.storage), VP(2, 0));
    EXPECT_EQ(o->getFirstInvalidPosition(d.window, d.storage), VP(3, 0));
    EXPECT_EQ(o->getDiffBytes({0, 0}, {3, 0}, d.window), 3u);
    EXPECT_EQ(o->getDiffBytes({2, 0}, {1, 0}, d.window), 0u);
    EXPECT_FALSE(o->isAnyChangesMade(d.window));

    d.insert(1, 0, "XY");
    // Positions are now a (0, 0), X (1, 0), Y (1, 1), b (1, 2), c (2, 0). Going from a to c passes
    // a, X, Y and b, hence 4, and b has 3 bytes before it.
    EXPECT_EQ(o->getDiffBytes({0, 0}, {2, 0}, d.window), 4u);
    EXPECT_EQ(o->convertVirtualPositionToByteOffset({1, 2}, d.window), 3u);
    EXPECT_EQ(o->getChangesPositions(d.window), (PositionRanges{{{1, 0}, {1, 2}}}));
    EXPECT_TRUE(o->isAnyChangesMade(d.window));
    auto two = o->getContinousCharacters({0, 0}, 2, d.storage, d.window, false, {});
    EXPECT_EQ(std::string(two.first.begin(), two.first.end()), "aX");
    EXPECT_EQ(two.second, VP(1, 1));

    d.remove({1, 0}, {1, 2});
    EXPECT_FALSE(o->isAnyChangesMade(d.window)) << "typed and deleted again is no change";
    // The deleted run still occupies (1, 0) and (1, 1), so b keeps the position (1, 2), yet just a
    // counts before it.
    EXPECT_EQ(o->convertVirtualPositionToByteOffset({1, 2}, d.window), 1u);
    auto back = o->getContinousCharactersBackward({3, 0}, 3, d.storage, d.window);
    EXPECT_EQ(std::string(back.first.begin(), back.first.end()), "abc");
    EXPECT_EQ(back.second, VP(0, 0));
}

TEST_F(PrintingOrchestratorTest, TextInsertedAtTheFileEndEndsTheDocument)
{
    DocumentModel d("abc");
    d.insert(3, 0, "Z");
    auto o = d.orchestrator;
    EXPECT_EQ(o->getLastValidPosition(d.window, d.storage), VP(3, 0));
    EXPECT_EQ(o->getFirstInvalidPosition(d.window, d.storage), VP(3, 1));
    // (3, 0) is itself the start of the run, so the next change is 0 bytes away. No deletion
    // exists, and the answer is then the one byte left in the document.
    EXPECT_EQ(o->getDiffToNextChange({3, 0}, d.storage, d.window), 0u);
    EXPECT_EQ(o->getDiffToNextDeletion({3, 0}, d.storage, d.window), 1u);
}

TEST_F(PrintingOrchestratorTest, DeletionAtTheStartMovesTheFirstValidPosition)
{
    DocumentModel d("abcde");
    d.remove({0, 0}, {2, 0});
    auto o = d.orchestrator;
    EXPECT_EQ(o->getFirstValidPosition(d.window), VP(2, 0));
    EXPECT_TRUE(o->isCharAtFirstPosition({2, 0}, d.window));
    EXPECT_EQ(o->getPreviousVirtualPosition(d.window, d.storage, {2, 0}), VP(2, 0));
    auto back = o->getContinousCharactersBackward({2, 0}, 5, d.storage, d.window);
    EXPECT_TRUE(back.first.empty());
    EXPECT_EQ(back.second, VP(2, 0));
}

TEST_F(PrintingOrchestratorTest, WholeDocumentDeletedReadsNothing)
{
    DocumentModel d("ab");
    d.insert(1, 0, "X").remove({0, 0}, {2, 0});
    auto o = d.orchestrator;
    EXPECT_TRUE(o->isAllCharactersRemoved(d.window, 2));
    EXPECT_TRUE(o->getContinousCharacters({0, 0}, 10, d.storage, d.window, false, {}).first.empty());
}

TEST_F(PrintingOrchestratorTest, CompletionFinishesOnlyTheLastCharacterOfARead)
{
    DocumentModel d("\xE2\x82\xAC" "ab");
    auto o = d.orchestrator;
    EXPECT_EQ(o->getContinousCharacters({0, 0}, 2, d.storage, d.window, true, {}).first.size(), 3u);
    EXPECT_EQ(o->getContinousCharacters({0, 0}, 2, d.storage, d.window, false, {}).first.size(), 2u);

    // A run splits the character: the piece before the run is not completed
    // with bytes that lie after it, and nothing is read twice.
    DocumentModel split("\xE2\x82\xAC" "ab");
    split.insert(1, 0, "X");
    auto [bytes, next] = split.orchestrator->getContinousCharacters({0, 0}, 4, split.storage, split.window, true, {});
    // The run at offset 1 cuts the character after its first byte, so the file's bytes 1 and 2 sit
    // at (1, 1) and (2, 0). Four bytes in document order are E2, X, 82 and AC.
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\xE2X\x82\xAC");
    EXPECT_EQ(next, VP(3, 0));
}

TEST_F(PrintingOrchestratorTest, SkipIntervalsAreLeftOutLikeDeletions)
{
    DocumentModel d("abcdef");
    auto o = d.orchestrator;
    PositionRanges skip{{{0, 0}, {1, 0}}, {{3, 0}, {5, 0}}};
    // The read starts inside the first interval, at a, and has to leave it before taking b.
    // Skipping d and e as well, it reaches the end with 3 of the 10 bytes asked for.
    auto [bytes, next] = o->getContinousCharacters({0, 0}, 10, d.storage, d.window, false, skip);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "bcf");
    EXPECT_EQ(next, VP(6, 0));
}

TEST_F(PrintingOrchestratorTest, ExtraIntervalsSharedWithDeletionsAreSubtractedOnce)
{
    DocumentModel d("abcdefgh");
    d.remove({2, 0}, {4, 0});
    auto o = d.orchestrator;
    // [1, 5) shares c and d with the window's deletion [2, 4).
    EXPECT_EQ(o->getDiffBytesWithoutDeletions({0, 0}, {8, 0}, d.window, {{{1, 0}, {5, 0}}}), 4u);
    // An extra interval equal to the deletion removes nothing more: 8 - 2 = 6. A separate one, as
    // in the next check, adds its own length: 8 - 2 - 1 = 5.
    EXPECT_EQ(o->getDiffBytesWithoutDeletions({0, 0}, {8, 0}, d.window, {{{2, 0}, {4, 0}}}), 6u);
    EXPECT_EQ(o->getDiffBytesWithoutDeletions({0, 0}, {8, 0}, d.window, {{{6, 0}, {7, 0}}}), 5u);
}

TEST_F(PrintingOrchestratorTest, CharacterLengthsComeFromTheRunOrTheFile)
{
    DocumentModel d("\xC3\xA9z");
    d.insert(1, 0, "\xE2\x82\xAC");
    auto o = d.orchestrator;
    // The length comes from the lead byte alone: the second byte of this character now lies behind
    // the inserted run, at (1, 3), and the answer is still 2.
    EXPECT_EQ(o->getCharacterBytesTaken({0, 0}, d.storage, d.window), 2u);
    EXPECT_EQ(o->getCharacterBytesTaken({1, 0}, d.storage, d.window), 3u);
    EXPECT_EQ(o->getCharacterBytesTaken({1, 2}, d.storage, d.window), 1u) << "a continuation byte alone";
    EXPECT_EQ(o->getCharacterBytesTaken({2, 0}, d.storage, d.window), 1u);
}

TEST_F(PrintingOrchestratorTest, LargeTotalsGiveExactDistancesAndOffsets)
{
    DocumentModel d("abcdefgh");
    auto o = d.orchestrator;
    // 3 * 2^31 is 6442450944, more than 32 bits can hold, so a narrower sum would show. Lengths
    // alone are set, with no bytes behind them, so this document can be measured but not read.
    const uint64_t big = 3ull << 31;
    o->setRunLengthForLoading(d.window, 2, big);
    o->setRunLengthForLoading(d.window, 5, big);
    // Deletes the first run apart from its first and last byte, big - 2 bytes in all.
    o->setDeletionsForLoading(d.window, {{{2, 1}, {2, big - 1}}});
    EXPECT_EQ(o->getDiffBytes({0, 0}, {7, 0}, d.window), 7 + 2 * big);
    EXPECT_EQ(o->getNumberOfChangesBytesBetweenPos(1, 6, d.window), 2 * big);
    EXPECT_EQ(o->getTotalBytesOfDeletions(d.window), big - 2);
    EXPECT_EQ(o->convertVirtualPositionToByteOffset({6, 0}, d.window), 6 + 2 * big - (big - 2));
}

TEST_F(PrintingOrchestratorTest, DeletionQueriesOutsideDeletionsAnswerTheOrigin)
{
    DocumentModel d("abcdef");
    d.remove({1, 0}, {3, 0});
    auto o = d.orchestrator;
    EXPECT_EQ(o->getDeletionStart(d.window, {2, 0}), VP(1, 0));
    EXPECT_EQ(o->getDeletionEnd(d.window, {2, 0}), VP(3, 0));
    // (0, 0) stands for no deletion here, but a deletion can also start there, so a start of (0,
    // 0) by itself does not tell the two apart.
    EXPECT_EQ(o->getDeletionStart(d.window, {5, 0}), VP(0, 0));
    EXPECT_EQ(o->getDeletionEnd(d.window, {5, 0}), VP(0, 0));
    EXPECT_EQ(o->getRangeIncludingDeletions({{2, 0}, {4, 0}}, d.window), std::make_pair(VP(3, 0), VP(4, 0)));
}

TEST_F(PrintingOrchestratorTest, SwappedDeletionsReplaceTheWindowsDeletions)
{
    DocumentModel d("abcdef");
    d.remove({0, 0}, {1, 0});
    auto o = d.orchestrator;
    // The three parts describe one state: the number of deleted bytes, the intervals from start to
    // end, and the same intervals from end to start. They have to agree, as the queries below
    // answer from what was swapped in.
    utils::datatypes::DeletionsSnapshot snapshot(2, {{{2, 0}, {4, 0}}}, {{{4, 0}, {2, 0}}});
    o->swapDeletions(snapshot, d.window);
    EXPECT_EQ(o->getDeletionsPositions(d.window), snapshot.deletions);
    EXPECT_EQ(o->getReverseDeletionsPositions(d.window), snapshot.reverseDeletions);
    EXPECT_EQ(o->getTotalBytesOfDeletions(d.window), 2u);
    auto all = o->getContinousCharacters({0, 0}, 10, d.storage, d.window, false, {}).first;
    EXPECT_EQ(std::string(all.begin(), all.end()), "abef") << "the distances follow the new intervals";
    EXPECT_FALSE(o->getLastStorageModificationTimestamp(d.window).has_value());
}

// A storage that counts its chunk reads.
class CountingStorage : public utils::storage::InMemoryStorage
{
public:
    CountingStorage(std::stringstream& source)
        : InMemoryStorage("counting", source, std::chrono::nanoseconds(0))
    {
    }
    void readChunk(std::vector<char>& buffer, uint64_t n, bool completeCharacter) override
    {
        ++reads;
        InMemoryStorage::readChunk(buffer, n, completeCharacter);
    }
    int reads = 0;
};

TEST_F(PrintingOrchestratorTest, LastValidPositionIsRememberedUntilTheTablesChange)
{
    std::stringstream source("hello");
    auto storage = std::make_shared<CountingStorage>(source);
    auto primary = std::make_shared<printer::MemoryPrintingStorage>();
    TestOrchestrator o(nullptr, primary, nullptr, nullptr, nullptr, storage);
    Uuid window(std::string("w"));
    EXPECT_EQ(o.getLastValidPosition(window, storage), VP(4, 0));
    int reads = storage->reads;
    EXPECT_EQ(o.getLastValidPosition(window, storage), VP(4, 0));
    EXPECT_EQ(storage->reads, reads) << "the memo answers";

    // The inserted byte goes into the printing storage and its length into the orchestrator's
    // table; both are needed, since the table says where the run is and the storage supplies its
    // bytes. The new run has to make the memo stale, or the answer would stay (4, 0).
    primary->addToNewChanges(window, {5, 0}, {'!'}, 1);
    o.setRunLengthForLoading(window, 5, 1);
    EXPECT_EQ(o.getLastValidPosition(window, storage), VP(5, 0));
}

// The file storage keeps its modification time on the file system's clock;
// compared on the system clock, a file written before the memo leaves it good.
class CountingFileStorage : public utils::storage::FileStorage
{
public:
    using FileStorage::FileStorage;
    void readChunk(std::vector<char>& buffer, uint64_t n, bool completeCharacter) override
    {
        ++reads;
        FileStorage::readChunk(buffer, n, completeCharacter);
    }
    int reads = 0;
};

TEST_F(PrintingOrchestratorTest, LastValidPositionOfAFileIsRememberedAcrossClocks)
{
    StorageTempDir dir;
    writeFile(dir.file("doc.txt"), "hello\n");
    auto storage = std::make_shared<CountingFileStorage>(dir.file("doc.txt"), false);
    TestOrchestrator o(nullptr, std::make_shared<printer::MemoryPrintingStorage>(), nullptr, nullptr, nullptr,
                       storage);
    Uuid window(std::string("w"));
    EXPECT_EQ(o.getLastValidPosition(window, storage), VP(5, 0));
    int reads = storage->reads;
    EXPECT_EQ(o.getLastValidPosition(window, storage), VP(5, 0));
    EXPECT_EQ(storage->reads, reads);

    writeFile(dir.file("doc.txt"), "hello world\n");
    // The storage takes in the new content through reload; then the remembered (5, 0) must give
    // way to the line feed of the longer text, at offset 11.
    ASSERT_TRUE(storage->reload(false).has_value());
    EXPECT_EQ(o.getLastValidPosition(window, storage), VP(11, 0)) << "a file changed on disk is measured again";
}

TEST_F(PrintingOrchestratorTest, PositionSteppingEntriesFollowTheShiftRules)
{
    DocumentModel plain("0123456789");
    auto* o = plain.orchestrator.get();
    EXPECT_EQ(Lambda::moveVirtualPositionForward({5, 0}, 3, o, plain.window, false), VP(8, 0));
    EXPECT_EQ(Lambda::moveVirtualPositionBackward({8, 0}, 3, o, plain.window), VP(5, 0));

    DocumentModel run("0123456789");
    run.insert(5, 0, "XY");
    o = run.orchestrator.get();
    // The file's own byte 5 now sits at (5, 2), behind X and Y. From (4, 0) the steps go to (5,
    // 0), (5, 1), (5, 2) and then (6, 0).
    EXPECT_EQ(Lambda::moveVirtualPositionForward({4, 0}, 1, o, run.window, false), VP(5, 0));
    EXPECT_EQ(Lambda::moveVirtualPositionForward({4, 0}, 3, o, run.window, false), VP(5, 2));
    EXPECT_EQ(Lambda::moveVirtualPositionForward({4, 0}, 4, o, run.window, false), VP(6, 0));
    EXPECT_EQ(Lambda::moveVirtualPositionBackward({6, 0}, 1, o, run.window), VP(5, 2));
    EXPECT_EQ(Lambda::moveVirtualPositionBackward({6, 0}, 2, o, run.window), VP(5, 1));

    DocumentModel deleted("0123456789");
    deleted.remove({5, 0}, {7, 0});
    o = deleted.orchestrator.get();
    // One step from byte 4 jumps over the deletion to (7, 0). With the last argument true it stops
    // on the deletion's start, (5, 0).
    EXPECT_EQ(Lambda::moveVirtualPositionForward({4, 0}, 1, o, deleted.window, false), VP(7, 0));
    EXPECT_EQ(Lambda::moveVirtualPositionForward({4, 0}, 1, o, deleted.window, true), VP(5, 0));
    EXPECT_EQ(Lambda::moveVirtualPositionBackward({7, 0}, 1, o, deleted.window), VP(4, 0));
    EXPECT_EQ(Lambda::moveVirtualPositionBackward({0, 0}, 1, o, deleted.window), VP(0, 0))
        << "nothing before the first byte";
}

TEST_F(PrintingOrchestratorTest, AWalkOverTheTablesStepsAsTheByteStepsDo)
{
    const auto check = [](DocumentModel& d) {
        auto* o = d.orchestrator.get();
        std::vector<VP> raw;
        for (const auto& b : d.bytes())
        {
            raw.push_back(b.position);
        }
        raw.push_back(d.end());
        for (const VP& from : raw)
        {
            printer::PositionWalk walk(o->getChangesTables(d.window), from);
            EXPECT_EQ(walk.isDeleted(), o->isCharAtPosDeleted(from, d.window));
            // The largest count is one more than the number of bytes, so both ways of stepping are
            // also pushed past the document's ends.
            for (uint64_t n = 0; n <= raw.size(); ++n)
            {
                SCOPED_TRACE("from (" + std::to_string(from.first) + "," + std::to_string(from.second) +
                             ") n=" + std::to_string(n));
                // forward and backward leave the walk where they end, so it is set back before
                // each comparison.
                walk.moveTo(from);
                EXPECT_EQ(walk.forward(n), Lambda::moveVirtualPositionForward(from, n, o, d.window, false));
                walk.moveTo(from);
                EXPECT_EQ(walk.backward(n), Lambda::moveVirtualPositionBackward(from, n, o, d.window));
            }
            // One walk going on step by step, then back, as a frame's reader does.
            printer::PositionWalk steps(o->getChangesTables(d.window), from);
            // Here the walk is not reset: the result of one step is the start of the next, and an
            // error in the state carried along would show at a later step.
            VP expected = from;
            for (std::size_t i = 0; i < raw.size(); ++i)
            {
                expected = Lambda::moveVirtualPositionForward(expected, 1, o, d.window, false);
                ASSERT_EQ(steps.forward(1), expected) << "step " << i;
            }
            for (std::size_t i = 0; i < raw.size(); ++i)
            {
                expected = Lambda::moveVirtualPositionBackward(expected, 1, o, d.window);
                ASSERT_EQ(steps.backward(1), expected) << "step back " << i;
            }
        }
    };
    forEachDocument([&](const DocumentCase&, DocumentModel& d) { check(d); });
    // Deletions that meet: each step looks at one of them only.
    DocumentModel meeting("abcdefg");
    // The first deletion takes b and X, the second Y and c, the third d, so the second and third
    // begin where the one before ends.
    meeting.insert(2, 0, "XY").remove({1, 0}, {2, 1}).remove({2, 1}, {3, 0}).remove({3, 0}, {4, 0});
    check(meeting);
}

TEST_F(PrintingOrchestratorTest, ByteOffsetConversionJumpsRunsAndAligns)
{
    DocumentModel run("abcdef");
    run.insert(0, 0, "XYZ");
    // X, Y and Z fill (0, 0) to (0, 2) and a follows at (0, 3), so a count of 2 lands on Z and a
    // count of 4 on b.
    EXPECT_EQ(Lambda::convertByteOffsetToPosition({0, 0}, 2, run.orchestrator, run.window, run.storage, false),
              VP(0, 2));
    EXPECT_EQ(Lambda::convertByteOffsetToPosition({0, 0}, 4, run.orchestrator, run.window, run.storage, false),
              VP(1, 0));

    DocumentModel accented("\xC3\xA9xyz");
    // One byte in is the middle of the two-byte character. With the last argument false the
    // position moves back to the character's start; with true it stays on the byte.
    EXPECT_EQ(Lambda::convertByteOffsetToPosition({0, 0}, 1, accented.orchestrator, accented.window,
                                                  accented.storage, false),
              VP(0, 0));
    EXPECT_EQ(Lambda::convertByteOffsetToPosition({0, 0}, 1, accented.orchestrator, accented.window,
                                                  accented.storage, true),
              VP(1, 0));
    EXPECT_EQ(Lambda::convertByteOffsetToPosition({0, 0}, 100, accented.orchestrator, accented.window,
                                                  accented.storage, true),
              VP(5, 0))
        << "a count past the end stops at the end instead of looping";
}

TEST_F(PrintingOrchestratorTest, AlignmentAndCharacterTests)
{
    DocumentModel d("a\xE2\x86\x93" "b\n");
    // The three-byte character takes offsets 1 to 3, so both of its later bytes lead back to 1,
    // while b at 4 already starts a character.
    EXPECT_EQ(Lambda::alignToProperPosition({2, 0}, d.storage, d.orchestrator, d.window), VP(1, 0));
    EXPECT_EQ(Lambda::alignToProperPosition({3, 0}, d.storage, d.orchestrator, d.window), VP(1, 0));
    EXPECT_EQ(Lambda::alignToProperPosition({4, 0}, d.storage, d.orchestrator, d.window), VP(4, 0));

    // The mode is a global that alignment past the end depends on. It is saved here and put back
    // below so that later tests do not run in a mode left over from this one.
    auto savedMode = currentOstrelMode;
    currentOstrelMode = utils::datatypes::OSTREL_MODE::READ;
    EXPECT_EQ(Lambda::alignToProperPosition({9, 0}, d.storage, d.orchestrator, d.window), VP(4, 0))
        << "past the end: the character before a final line feed";
    currentOstrelMode = utils::datatypes::OSTREL_MODE::WRITE;
    // In WRITE mode the position may rest on the final line feed, at 5; without one, as in "ab",
    // it comes to (2, 0), behind the last character.
    EXPECT_EQ(Lambda::alignToProperPosition({9, 0}, d.storage, d.orchestrator, d.window), VP(5, 0));
    DocumentModel noNewLine("ab");
    EXPECT_EQ(Lambda::alignToProperPosition({7, 0}, noNewLine.storage, noNewLine.orchestrator, noNewLine.window),
              VP(2, 0));
    currentOstrelMode = savedMode;

    DocumentModel accented("\xC3\xA9");
    auto at = Lambda::isCharAtPos({0, 0}, Lambda::isNewLineChar, accented.window, accented.storage,
                                  accented.orchestrator);
    ASSERT_TRUE(at.has_value());
    EXPECT_FALSE(at->first);
    // The character's bytes are packed with the first one lowest: C3 A9 gives 0x0000A9C3.
    EXPECT_EQ(at->second, 0x0000A9C3u);
    EXPECT_FALSE(Lambda::isCharAtPos({2, 0}, Lambda::isNewLineChar, accented.window, accented.storage,
                                     accented.orchestrator)
                     .has_value());
}

TEST_F(PrintingOrchestratorTest, ReadModeStepDependsOnModeFlagAndHex)
{
    DocumentModel d("abc");
    using utils::datatypes::OSTREL_MODE;
    auto step = [&](bool flag, bool hex, OSTREL_MODE mode) {
        return Lambda::getLastValidPosInReadMode({1, 0}, flag, hex, mode, d.window, d.orchestrator, d.storage);
    };
    // Starting from (1, 0), READ mode steps back one when the flag is set and hex is off, and
    // stays put in the other two cases. SELECTION mode ends one byte further on than READ for the
    // same flag and hex.
    EXPECT_EQ(step(false, false, OSTREL_MODE::READ), VP(1, 0));
    EXPECT_EQ(step(true, false, OSTREL_MODE::READ), VP(0, 0));
    EXPECT_EQ(step(true, true, OSTREL_MODE::READ), VP(1, 0));
    EXPECT_EQ(step(true, false, OSTREL_MODE::SELECTION), VP(1, 0));
    EXPECT_EQ(step(false, false, OSTREL_MODE::SELECTION), VP(2, 0));
    EXPECT_EQ(step(true, true, OSTREL_MODE::SELECTION), VP(2, 0));
}

TEST_F(PrintingOrchestratorTest, LeadingContinuationBytesAreDropped)
{
    // At most three bytes are dropped, as a UTF-8 character has no more than three behind its lead
    // byte. Of the four here the last one stays.
    EXPECT_EQ(Lambda::alignBufferBegining({'\x80', '\x80', '\x80', '\x80', 'A'}),
              (std::vector<char>{'\x80', 'A'}));
    EXPECT_EQ(Lambda::alignBufferBeginingForString(std::string("\xA9x")), "x");
    EXPECT_TRUE(Lambda::alignBufferBegining({}).empty());
    // In hex mode each byte counts by itself, so nothing is dropped. The flag is global and has to
    // be reset for the tests that follow.
    isHexMode = true;
    EXPECT_EQ(Lambda::alignBufferBegining({'\x80', 'A'}).size(), 2u);
    isHexMode = false;
}
} // namespace
} // namespace ostrel::test

namespace ostrel::test
{
namespace
{
// A file cut short on disk while it is open gives fewer bytes than the
// document holds: the read fails, naming the file, instead of standing still
// at the file's new end (or handing out zeros for the bytes that are gone).
// Run in a child that an alarm ends, since the fault was a read that never
// returned.
TEST_F(PrintingOrchestratorTest, ReadOfAFileCutShortOnDiskFails)
{
    StorageTempDir dir;
    const std::string path = dir.file("doc.txt");
    writeFile(path, "0123456789abcdef");
    // The child's result tells what happened: 1 if the surviving bytes do not come back, 2 if one
    // of the expected failures is missing, 0 if all went as planned. A read that never returns is
    // ended by the alarm, and the outcome is then not 0.
    const int outcome = runInChild([&path]() {
        ::alarm(10);
        auto storage = utils::storage::FileStorageFactory().getStorageWithUtf8Check(path);
        auto orchestrator = std::make_shared<printer::PrintingOrchestrator>(
            nullptr, std::make_shared<printer::MemoryPrintingStorage>(), nullptr, nullptr, nullptr, storage);
        const Uuid window{std::string("0123456789abcdef0123456789abcdef")};
        // Cut after the storage and orchestrator have been set up for 16 bytes; cutting earlier
        // would give a plain 4-byte document.
        std::filesystem::resize_file(path, 4);
        // What is still there reads as before.
        if (orchestrator->getContinousCharacters({0, 0}, 4, storage, window, false, {}).first.size() != 4)
        {
            return 1;
        }
        int failures = 0;
        try
        {
            orchestrator->getContinousCharacters({0, 0}, 16, storage, window, false, {});
        }
        catch (const utils::exception::OstrelFileConcurrentlyModifiedException& error)
        {
            failures += std::string(error.what()).find(path) != std::string::npos ? 1 : 0;
        }
        try
        {
            // Starts on bytes that still exist, at offsets 2 and 3, and crosses the cut; the
            // string variant must fail in the same way.
            orchestrator->getContinousCharactersAsString({2, 0}, 10, storage, window, false, {});
        }
        catch (const utils::exception::OstrelFileConcurrentlyModifiedException&)
        {
            ++failures;
        }
        // Two failures are needed: the first counts if its message holds the path, the second by
        // being thrown.
        return failures == 2 ? 0 : 2;
    });
    EXPECT_EQ(outcome, 0);
}
} // namespace
} // namespace ostrel::test
