#include "actions/PasteAction.h"

#include "core/Exceptions.h"
#include "tests/actions/ActionTestFixture.h"

#include <filesystem>
#include <list>
#include <set>

namespace ostrel::test
{
namespace
{
using action::PasteAction;
using action::PasteActionInput;
using action::PasteActionOutput;
using utils::datatypes::DeletionsSnapshot;
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::PositionRanges;

std::string digits(size_t n)
{
    std::string text;
    for (size_t i = 0; i < n; ++i)
    {
        text.push_back(static_cast<char>('a' + (i * 7 + i / 26) % 26));
    }
    return text;
}

class PasteActionTest : public ActionTest
{
protected:
    void SetUp() override { start({.bars = true}); }

    struct Paste
    {
        std::shared_ptr<windows::MainWindowInterface> source;
        VP from;
        VP to;
        std::shared_ptr<windows::MainWindowInterface> target;
        VP at;
        PositionRanges skip;
        std::optional<DeletionsSnapshot> cut;
        std::set<VP> added;
    };

    PasteActionOutput paste(const Paste& p)
    {
        const action::PasteTag tag{p.source->getUUID(false), p.source->getStorage()->getName()};
        action::PasteCutSnapshot cut;
        if (p.cut)
        {
            cut = std::make_pair(tag, *p.cut);
        }
        return pasteTagged(p, tag, cut);
    }

    PasteActionOutput pasteTagged(const Paste& p, const action::PasteTag& tag, action::PasteCutSnapshot cut)
    {
        auto action = std::make_unique<PasteAction>(PasteActionInput(
            p.target->getUUID(false), {tag, {p.from, p.to}}, factory, p.at, p.target->getStorage(), orchestrator,
            {tag, p.skip}, breakPoints, currentBreakPoint, std::move(cut), p.added, manager, visitor, false));
        return action->execute();
    }

    std::list<VP> breakPoints;
    std::list<VP>::iterator currentBreakPoint = breakPoints.end();
};

TEST(PasteActionChunkToSkipTest, FindsTheIntervalTouchingThePosition)
{
    const PositionRanges skip{{{2, 0}, {4, 0}}, {{4, 0}, {6, 0}}, {{9, 1}, {9, 3}}};
    const std::vector<std::pair<VP, VP>> cases{
        {{1, 0}, {1, 0}}, // none
        {{2, 0}, {2, 0}}, // the start
        {{3, 5}, {2, 0}}, // inside
        {{4, 0}, {2, 0}}, // the end of one and the start of the next: the first in key order
        {{6, 0}, {4, 0}}, // the end
        {{9, 2}, {9, 1}},
        {{9, 4}, {9, 4}},
    };
    for (const auto& [position, expected] : cases)
    {
        EXPECT_EQ(PasteAction::getChunkToSkip(skip, position), expected) << position.first << "," << position.second;
    }
}

// Copied text pasted into its own window (over several pieces) appears
// exactly once, whether the paste lands after, inside or before the copied
// range, and one undo takes the whole paste away.
TEST_F(PasteActionTest, PasteIntoTheCopiedWindowInsertsTheRangeAsItWasOnce)
{
    struct Case
    {
        uint64_t from, to, at;
    };
    for (const Case& c : std::vector<Case>{{0, 2500, 2500}, {0, 3000, 1500}, {1000, 2000, 1000}, {100, 200, 0}})
    {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.to) + " " + std::to_string(c.at));
        const std::string original = digits(3000);
        auto window = openWindow("doc" + std::to_string(c.at) + ".txt", original);
        currentOstrelMode = OSTREL_MODE::READ;

        const PasteActionOutput output =
            paste({window, {c.from, 0}, {c.to, 0}, window, {c.at, 0}, {}, std::nullopt, {}});

        const uint64_t length = c.to - c.from;
        EXPECT_EQ(text(window),
                  original.substr(0, c.at) + original.substr(c.from, length) + original.substr(c.at));
        EXPECT_EQ(output.getResult(), VP(c.at, length - 1));
        ASSERT_TRUE(output.positionsToSkip.has_value());
        EXPECT_EQ(output.positionsToSkip->second, (PositionRanges{{{c.at, 0}, {c.at, length}}}));
        EXPECT_EQ(currentOstrelMode, OSTREL_MODE::READ);
        EXPECT_TRUE(longOperationSignalsBlocked());
        EXPECT_EQ(takeUndoRecords(window->getUUID(false)).size(), 1U);
    }
}

// The copied range ends inside inserted text and the paste lands in that
// text before the range's end: the end moves on with every piece.
TEST_F(PasteActionTest, PasteIntoInsertedTextBeforeTheRangesEnd)
{
    auto window = openWindow("doc.txt", digits(3000));
    const std::string run(2000, 'R');
    insert(window, {100, 0}, run);
    const std::string merged = text(window);

    paste({window, {0, 0}, {100, 1800}, window, {100, 500}, {}, std::nullopt, {}});

    EXPECT_EQ(text(window), merged.substr(0, 600) + merged.substr(0, 1900) + merged.substr(600));
}

TEST_F(PasteActionTest, PasteAtTheEndOfASkippedIntervalExtendsIt)
{
    auto window = openWindow("doc.txt", "0123456789");
    // "0123456789" copied as [0, 6) without [2, 4): "0145".
    const PasteActionOutput output =
        paste({window, {0, 0}, {6, 0}, window, {4, 0}, {{{2, 0}, {4, 0}}}, std::nullopt, {}});

    EXPECT_EQ(text(window), "01230145456789");
    EXPECT_EQ(output.positionsToSkip->second, (PositionRanges{{{2, 0}, {4, 4}}}));
}

TEST_F(PasteActionTest, PasteFromAnotherWindowLeavesThatWindowAlone)
{
    auto target = openWindow("target.txt", "TARGET\n");
    auto source = openWindow("source.txt", "0123456789");
    remove(source, {3, 0}, {5, 0});
    const auto sourceDeletions = orchestrator->getDeletionsPositions(source->getUUID(false));
    breakPoints = {{0, 0}, {2, 0}, {2, 1}, {3, 0}};
    currentBreakPoint = std::next(breakPoints.begin(), 2);

    // Copied [1, 8) of the source without [6, 7): "12" "5" "7".
    const PositionRanges skip{{{6, 0}, {7, 0}}};
    const PasteActionOutput output =
        paste({source, {1, 0}, {8, 0}, target, {2, 0}, skip, std::nullopt, {{2, 0}, {5, 0}}});

    EXPECT_EQ(text(target), "TA1257RGET\n");
    EXPECT_EQ(text(source), "01256789");
    EXPECT_EQ(orchestrator->getDeletionsPositions(source->getUUID(false)), sourceDeletions);
    EXPECT_EQ(output.snapshot.deletions, sourceDeletions);
    EXPECT_EQ(output.positionsToSkip->second, skip);
    // Breakpoints on the paste's file offset at or after it move by the
    // pasted length; the current one keeps its place in the list.
    EXPECT_EQ(breakPoints, (std::list<VP>{{0, 0}, {2, 4}, {2, 5}, {3, 0}}));
    EXPECT_EQ(*currentBreakPoint, VP(2, 5));
    EXPECT_EQ(output.breakPointsAdded, (std::set<VP>{{2, 4}, {5, 0}}));
}

// Cut text is read through the deletions from before the cut; afterwards the
// cut window shows the cut deletion again, moved only when the paste went
// onto its file offset.
TEST_F(PasteActionTest, CutTextIsReadThroughTheSnapshotAndTheCutStaysDeleted)
{
    struct Case
    {
        uint64_t at;
        std::string expected;
    };
    for (const Case& c : std::vector<Case>{{8, "0156723489"}, {5, "0123456789"}})
    {
        auto window = openWindow("cut" + std::to_string(c.at) + ".txt", "0123456789");
        const auto id = window->getUUID(false);
        const DeletionsSnapshot beforeCut(orchestrator->getTotalBytesOfDeletions(id),
                                          orchestrator->getDeletionsPositions(id),
                                          orchestrator->getReverseDeletionsPositions(id));
        remove(window, {2, 0}, {5, 0});
        const auto cutDeletions = orchestrator->getDeletionsPositions(id);

        paste({window, {2, 0}, {5, 0}, window, {c.at, 0}, {}, beforeCut, {}});

        EXPECT_EQ(text(window), c.expected);
        EXPECT_EQ(orchestrator->getDeletionsPositions(id), cutDeletions);
    }
}

// ctrl+c between pieces: what was pasted so far stays, as one undo step,
// and the editor is back in its mode with the signals blocked.
TEST_F(PasteActionTest, InterruptKeepsTheFirstPieceAsOneUndoStep)
{
    auto target = openWindow("target.txt", "TARGET\n");
    auto source = openWindow("source.txt", digits(2500));
    breakPoints = {{0, 0}};
    currentBreakPoint = breakPoints.begin();
    currentOstrelMode = OSTREL_MODE::READ;
    {
        SignalWhileReading ctrlC;
        paste({source, {0, 0}, {2500, 0}, target, {0, 0}, {}, std::nullopt, {}});
    }

    EXPECT_EQ(text(target), digits(1024) + "TARGET\n");
    EXPECT_EQ(breakPoints, (std::list<VP>{{0, 1024}}));
    EXPECT_EQ(currentOstrelMode, OSTREL_MODE::READ);
    EXPECT_EQ(utils::helpers::sigIntReceived.load(), 0);
    EXPECT_TRUE(longOperationSignalsBlocked());
    EXPECT_EQ(takeUndoRecords(target->getUUID(false)).size(), 1U);
}

TEST_F(PasteActionTest, NothingToReadInsertsNothing)
{
    auto window = openWindow("doc.txt", "0123456789");
    const PasteActionOutput output = paste({window, {3, 0}, {3, 0}, window, {5, 0}, {}, std::nullopt, {}});

    EXPECT_EQ(text(window), "0123456789");
    EXPECT_EQ(output.getResult(), VP(4, 0));
    EXPECT_EQ(takeUndoRecords(window->getUUID(false)).size(), 0U);
}

// A failure halfway (the source cannot be opened) still gives the cut
// window its own deletions back and leaves the signals blocked.
TEST_F(PasteActionTest, FailureRestoresTheCutWindowsDeletions)
{
    auto window = openWindow("doc.txt", "0123456789");
    const auto id = window->getUUID(false);
    remove(window, {2, 0}, {5, 0});
    const auto cutDeletions = orchestrator->getDeletionsPositions(id);
    currentOstrelMode = OSTREL_MODE::READ;
    // The source's text cannot be read: its window's file is gone, and its
    // name in the tag is a directory.
    std::filesystem::remove(window->getStorage()->getName());
    const action::PasteTag tag{id, root};

    EXPECT_ANY_THROW(pasteTagged({window, {2, 0}, {5, 0}, window, {8, 0}, {}, std::nullopt, {}}, tag,
                                 std::make_pair(tag, DeletionsSnapshot())));

    EXPECT_EQ(orchestrator->getDeletionsPositions(id), cutDeletions);
    EXPECT_EQ(currentOstrelMode, OSTREL_MODE::READ);
    EXPECT_TRUE(longOperationSignalsBlocked());
}
} // namespace
} // namespace ostrel::test
