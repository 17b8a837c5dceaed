/*
 * Checks that breakpoints and the text selection stay right as the document changes and the cursor
 * moves. Breakpoints live in static maps keyed by window: an ordered list, a set that guards
 * against duplicates, and an iterator into the list that marks the current one. The maintenance
 * tests fill these maps directly and call the static update functions with no window open. The
 * later tests run the same state through a started key loop fixture, where adding, stepping,
 * saving and selecting also involve the cursor and pending edits. Both kinds compare plain copies
 * of the list and of the current entry.
 */
#include "tests/app/KeyLoopFixture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ostrel::test
{
namespace
{
using namespace keyloop;
using utils::datatypes::SecondKeyKind;

// The lookup throws if the window has no list, so a test that reads an empty result has also shown
// that the entry still exists.
std::vector<VP> listOf(const Uuid& window)
{
    const auto& list = KeyStroke::breakPoints.at(window);
    return {list.begin(), list.end()};
}

// An iterator equal to the list's end means no current breakpoint, and so does a missing entry.
// The end check must come before the dereference, which would be undefined on the end iterator.
std::optional<VP> currentOf(const Uuid& window)
{
    const auto found = KeyStroke::currentBreakPoint.find(window);
    if (found == KeyStroke::currentBreakPoint.end() || found->second == KeyStroke::breakPoints.at(window).end())
    {
        return std::nullopt;
    }
    return *found->second;
}

// Sets a window's breakpoints directly, the given one current.
void setBreakPoints(const Uuid& window, const std::vector<VP>& positions, std::optional<size_t> current)
{
    auto& list = KeyStroke::breakPoints[window];
    list.assign(positions.begin(), positions.end());
    KeyStroke::breakPointsAdded[window] = {positions.begin(), positions.end()};
    // Set after the assignment above, which replaces the elements an earlier iterator pointed at.
    // With no index given, the end iterator stands for no current breakpoint.
    KeyStroke::currentBreakPoint.insert_or_assign(window,
                                                  current ? std::next(list.begin(), *current) : list.end());
}

// Needs no terminal or window, because the functions under test work on static maps alone. Those
// maps outlive each test, so they are cleared both before and after.
class BreakPointMaintenanceTest : public ::testing::Test
{
protected:
    void SetUp() override { KeyLoopFixture::clearStatics(); }
    void TearDown() override { KeyLoopFixture::clearStatics(); }

    const Uuid window{std::string("0123456789abcdef0123456789abcdef")};
};

TEST_F(BreakPointMaintenanceTest, InsertionMovesOnlyBreakpointsAtOrAfterItOnTheSameOffset)
{
    setBreakPoints(window, {{7, 0}, {5, 2}, {5, 0}, {5, 1}, {4, 3}}, 3);
    // Three characters go in at (5, 1), so (5, 1) becomes (5, 4) and (5, 2) becomes (5, 5). (5, 0)
    // lies before the insertion, and (7, 0) and (4, 3) have other offsets, so these keep their
    // values. The list order stays, and the current iterator still refers to the shifted entry.
    KeyStroke::updateBreakPoints({5, 1}, 3, window);
    EXPECT_EQ((std::vector<VP>{{7, 0}, {5, 5}, {5, 0}, {5, 4}, {4, 3}}), listOf(window));
    EXPECT_EQ(VP(5, 4), currentOf(window));
    // The duplicate guard follows, so the shifted position is refused and
    // the freed one accepted by a later add.
    EXPECT_EQ((std::set<VP>{{7, 0}, {5, 5}, {5, 0}, {5, 4}, {4, 3}}), KeyStroke::breakPointsAdded.at(window));

    const Uuid other{std::string("ff")};
    // A window without breakpoints must stay without an entry; a lookup with the subscript
    // operator would create one.
    KeyStroke::updateBreakPoints({5, 1}, 3, other);
    EXPECT_FALSE(KeyStroke::breakPoints.contains(other));
}

TEST_F(BreakPointMaintenanceTest, ShrinkKeepsBreakpointsUpToTheNewEndAndTheirCurrent)
{
    struct Case
    {
        std::optional<size_t> current;
        std::optional<VP> expectedCurrent;
    };
    // Insertion order differs from document order: the kept ones are not a
    // prefix of the list.
    const std::vector<VP> positions{{9, 0}, {2, 0}, {4, 1}, {12, 0}, {4, 2}};
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {0, std::nullopt},    // the current one is cut off
        {1, VP(2, 0)},        // kept, and stays the current one
        {2, VP(4, 1)},        // kept at a new index
        {3, std::nullopt},
    };
    for (const auto& [current, expectedCurrent] : cases)
    {
        setBreakPoints(window, positions, current);
        // Positions compare by offset first and then by the second number, and the new end itself
        // is kept: (4, 1) survives while (4, 2) goes. The entry at index 2 moves to index 1, so
        // the current one has to be followed by element and not by index.
        KeyStroke::cleanBreakPoints({4, 1}, window);
        EXPECT_EQ((std::vector<VP>{{2, 0}, {4, 1}}), listOf(window));
        EXPECT_EQ(expectedCurrent, currentOf(window));
        EXPECT_EQ((std::set<VP>{{2, 0}, {4, 1}}), KeyStroke::breakPointsAdded.at(window));
    }

}

TEST_F(BreakPointMaintenanceTest, ShrinkBelowEveryBreakpointKeepsTheEntriesAnOpenLineHolds)
{
    // An open search line holds references to the window's entries while
    // a resize reloads the shrunk file underneath it.
    setBreakPoints(window, {{9, 0}, {2, 0}}, 0);
    // These references stay valid only while the map entries exist. Cleaning may empty the
    // containers but must not erase the entries, or the uses below would dangle.
    auto& list = KeyStroke::breakPoints.at(window);
    auto& added = KeyStroke::breakPointsAdded.at(window);
    auto& current = KeyStroke::currentBreakPoint.at(window);

    // (1, 9) is below (2, 0) despite its larger second number, so both breakpoints are cut off.
    KeyStroke::cleanBreakPoints({1, 9}, window);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(std::nullopt, currentOf(window));

    // The line adds a breakpoint through what it holds, as ctrl+b does.
    ASSERT_TRUE(added.insert({1, 0}).second);
    list.push_back({1, 0});
    current = list.begin();
    EXPECT_EQ((std::vector<VP>{{1, 0}}), listOf(window));
    EXPECT_EQ(VP(1, 0), currentOf(window));
}

// A real terminal, windows manager and controller over a small file.
class KeyStrokeTest : public KeyLoopFixture
{
protected:
    void start()
    {
        KeyLoopFixture::start("abcdef\nghijkl\nmnopqr\n", {.bottomBar = true});
        // No one-second messages unless a test asks for them.
        keyStroke->lastBreakpointAddedTime = std::chrono::steady_clock::now();
    }

    void addAt(VP position)
    {
        moveTo(position);
        keyStroke->addBreakpoint(window, *bottomBar);
    }

    // Deletes the single character at the position; the range's end is exclusive. A failed
    // assertion here leaves only this helper, and the calling test goes on.
    void remove(VP position)
    {
        keyStroke->printingOrchestrator->removeCharacters(id, window->getStorage(), position,
                                                          {position.first + 1, 0}, false, std::nullopt,
                                                          std::nullopt);
        ASSERT_TRUE(keyStroke->printingOrchestrator->isCharAtPosDeleted(position, id));
    }
};

TEST_F(KeyStrokeTest, ConstructionPreparesTheActiveWindowsState)
{
    start();
    EXPECT_EQ(Command::NONE, KeyStroke::lastCommand.at(id));
    EXPECT_TRUE(KeyStroke::breakPoints.at(id).empty());
    EXPECT_EQ(std::nullopt, currentOf(id));
    EXPECT_EQ(SecondKeyKind::NONE, keyStroke->secondKey.first);
    EXPECT_EQ(0u, keyStroke->secondKey.second);
    EXPECT_FALSE(keyStroke->selection);
    EXPECT_FALSE(keyStroke->openedLineIndentation);
    ASSERT_TRUE(keyStroke->printingOrchestrator);
    // The document reads through the controller's orchestrator.
    EXPECT_EQ(VP(0, 0), cursor());
}

TEST_F(KeyStrokeTest, BreakpointsAreVisitedInTheOrderOfAddingAndWrapAround)
{
    start();
    const VP p1{9, 0}, p2{2, 0}, p3{15, 0};
    addAt(p1);
    addAt(p2);
    addAt(p3);
    EXPECT_EQ(p3, cursor());
    EXPECT_EQ(p1, currentOf(id)) << "the first add made P1 current";

    // Stepping starts from the current breakpoint, P1, although the cursor is on P3 after the last
    // add. Going forward therefore gives P2, P3, then wraps to P1, and the order follows the list
    // and not the offsets 2, 9, 15.
    for (VP expected : {p2, p3, p1, p2})
    {
        keyStroke->nextBreakpoint(window, *bottomBar);
        EXPECT_EQ(expected, cursor());
        EXPECT_EQ(expected, currentOf(id));
    }
    for (VP expected : {p1, p3})
    {
        keyStroke->previousBreakpoint(window, *bottomBar);
        EXPECT_EQ(expected, cursor());
    }

    // A position already added is refused without a change.
    const auto lastAdded = keyStroke->lastBreakpointAddedTime;
    addAt(p2);
    EXPECT_EQ((std::vector<VP>{p1, p2, p3}), listOf(id));
    EXPECT_EQ(lastAdded, keyStroke->lastBreakpointAddedTime);
}

TEST_F(KeyStrokeTest, SteppingSkipsDeletedCharactersAndStaysWhenNoneIsUsable)
{
    start();
    const VP p1{1, 0}, p2{8, 0}, p3{16, 0};
    addAt(p1);
    addAt(p2);
    addAt(p3);
    remove(p2);
    // The cursor is moved away from the current breakpoint, P1, to show that the step ignores it:
    // the search goes on from P1, passes the deleted P2 and lands on P3.
    moveTo({0, 0});
    keyStroke->nextBreakpoint(window, *bottomBar);
    EXPECT_EQ(p3, cursor());

    remove(p1);
    remove(p3);
    moveTo({4, 0});
    keyStroke->previousBreakpoint(window, *bottomBar); // "No breakpoints set..." for a second
    EXPECT_EQ(VP(4, 0), cursor());
    EXPECT_EQ(p3, currentOf(id)) << "the current stays where the search started";
}

TEST_F(KeyStrokeTest, SaveTurnsBreakpointsIntoByteOffsetsAndDropsDeletedOnes)
{
    start();
    keyStroke->printingOrchestrator->addChanges(id, window->getStorage(), {2, 0}, {'X', 'Y', 'Z'}, 3, false,
                                                std::nullopt, std::nullopt);
    remove({4, 0});
    // Set after the edits, so the positions are those of the edited text: (2, 1) is the inserted Y
    // and (2, 3) is the c pushed behind the three new characters. The current one is the deleted
    // entry at offset 4.
    setBreakPoints(id, {{9, 0}, {4, 0}, {2, 3}, {2, 1}}, 1);
    KeyStroke::normalizeAfterSave(keyStroke->printingOrchestrator, id);
    // "abXYZcdef...": c moves from 2 to 5, the Y is byte 3, d (4) is gone.
    EXPECT_EQ((std::vector<VP>{{11, 0}, {5, 0}, {3, 0}}), listOf(id));
    // 9 becomes 11 through three characters added and one removed before it. The current
    // breakpoint was dropped, so the first entry of the list takes its place.
    EXPECT_EQ(VP(11, 0), currentOf(id));

    // The deletion at offset 4 is still in the orchestrator, so the only breakpoint is dropped and
    // no current one can remain.
    setBreakPoints(id, {{4, 0}}, 0);
    KeyStroke::normalizeAfterSave(keyStroke->printingOrchestrator, id);
    EXPECT_TRUE(listOf(id).empty());
    EXPECT_EQ(std::nullopt, currentOf(id));
}

// The pair is kept in document order, smaller position first, so the anchor is its first or second
// half depending on the cursor's side. The moves run one step at a time because the selection is
// updated after each: 10, 11, 10, 9, 8, 7, 6 grows it to the right, shrinks it to the anchor and
// then grows it to the left, ending as 6 to 9.
TEST_F(KeyStrokeTest, SelectionSpansFromTheAnchorToTheCursorWhicheverSideItIs)
{
    start();
    struct Case
    {
        std::vector<uint64_t> moves; // cursor offsets, in order
        std::pair<VP, VP> expected;
    };
    const VP anchor{9, 0};
    const Case cases[] = {
        {{10, 11, 12}, {{9, 0}, {12, 0}}},
        {{8, 7, 6}, {{6, 0}, {9, 0}}},
        {{10, 11, 10, 9, 8, 7, 6}, {{6, 0}, {9, 0}}},
        {{8, 9, 10}, {{9, 0}, {10, 0}}},
        {{10, 9}, {{9, 0}, {9, 0}}},
        {{10, 9, 8}, {{8, 0}, {9, 0}}},
    };
    for (const auto& [moves, expected] : cases)
    {
        moveTo(anchor);
        currentOstrelMode = OSTREL_MODE::SELECTION;
        keyStroke->selection = {anchor, anchor};
        for (uint64_t offset : moves)
        {
            moveTo({offset, 0});
            keyStroke->highlightTextIfNeeded(window);
            ASSERT_TRUE(keyStroke->selection);
        }
        EXPECT_EQ(expected, *keyStroke->selection);
        EXPECT_EQ(VP(moves.back(), 0), cursor()) << "the cursor stays on its character";
        // Drops the selection and its highlight so that the next case starts afresh; this also
        // leaves selection mode, which is why each case sets the mode again.
        keyStroke->unhiglightSelectedText(window);
    }
}

TEST_F(KeyStrokeTest, LeavingSelectionDropsItButKeepsWriteAndWorkingModes)
{
    start();
    for (OSTREL_MODE mode : {OSTREL_MODE::SELECTION, OSTREL_MODE::READ, OSTREL_MODE::WRITE, OSTREL_MODE::WORKING})
    {
        currentOstrelMode = OSTREL_MODE::SELECTION;
        keyStroke->selection = {{1, 0}, {1, 0}};
        moveTo({3, 0});
        keyStroke->highlightTextIfNeeded(window);
        ASSERT_TRUE(keyStroke->printingOrchestrator->getTextHighlight(id));

        // The selection was made in selection mode; changing the mode now imitates a key that left
        // it.
        currentOstrelMode = mode;
        if (mode == OSTREL_MODE::SELECTION)
        {
            // While selection mode is on, the highlight call would go on extending the selection,
            // so here it is dropped explicitly. In the other modes the highlight call itself has
            // to notice the change and drop it.
            keyStroke->unhiglightSelectedText(window);
        }
        else
        {
            keyStroke->highlightTextIfNeeded(window);
        }
        EXPECT_FALSE(keyStroke->selection);
        EXPECT_FALSE(keyStroke->printingOrchestrator->getTextHighlight(id));
        const OSTREL_MODE expected =
            mode == OSTREL_MODE::WRITE || mode == OSTREL_MODE::WORKING ? mode : OSTREL_MODE::READ;
        EXPECT_EQ(expected, currentOstrelMode);
    }
}
} // namespace
} // namespace ostrel::test
