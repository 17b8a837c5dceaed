/*
 * Runs substring searches through the action handler over a small document with three hits. SetUp
 * opens the document and prepares the visitor and bar an input needs, makeInput() binds them to a
 * pattern, and step() turns an input into an action and returns its match. The tests tell apart
 * copies of one input, which continue a single search, and inputs built separately, which each
 * have their own engine.
 */
#include "actions/SearchSubstringAction.h"

#include "actions/ActionHandler.h"
#include "screen/PrintingVisitors.h"
#include "screen/SubWindowInterface.h"
#include "search/SearchResultsController.h"
#include "tests/actions/ActionTestFixture.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ostrel::test
{
namespace
{
using action::SearchSubstringAction;
using action::SearchSubstringActionInput;
using utils::algorithm::SearchMatch;
using utils::algorithm::SearchResultsController;

class SearchSubstringActionTest : public ActionTest
{
protected:
    void SetUp() override
    {
        // Hits at 0, 8 and 16.
        open("foo bar foo baz foo\nend\n", {.bars = true});
        // The document is opened with bars so that there is a bottom bar id to take here.
        bottomBarId = *manager->getBottomBarWindow(window);
        halfFrameUpVisitor = std::make_unique<printer::HalfFrameUpVisitor>(orchestrator);
        // The timestamp is static and outlives a test, so it is reset to keep an earlier search
        // from affecting this one.
        SearchResultsController::resetLastSearchTimestamp();
    }

    void TearDown() override
    {
        // Results are kept per window id outside the fixture, so they are dropped before the base
        // class tears down.
        SearchResultsController::clearResults(window);
        halfFrameUpVisitor.reset();
        ActionTest::TearDown();
    }

    SearchSubstringActionInput makeInput(std::u32string pattern)
    {
        return SearchSubstringActionInput(window, std::move(pattern), factory, factory, orchestrator,
                                          main->getBufferFiller(), manager, visitor, halfFrameUpVisitor,
                                          manager->getSubWindow(bottomBarId), mode, utils::DOWN, VP{0, 0},
                                          breakPoints, currentBreakPoint, breakPointsAdded, false);
    }

    SearchMatch step(SearchSubstringActionInput& input)
    {
        // The mode has to agree with the input's direction before the action runs, so it is set
        // anew for each step.
        mode = input.direction == utils::DOWN ? OSTREL_MODE::SEARCHING_DOWN : OSTREL_MODE::SEARCHING_UP;
        return handler->handle(std::make_unique<SearchSubstringAction>(input));
    }

    Uuid bottomBarId{std::string()};
    std::unique_ptr<printer::PrintingVisitorInterface> halfFrameUpVisitor;
    OSTREL_MODE mode = OSTREL_MODE::READ;
    std::list<VP> breakPoints;
    // Initialised from breakPoints, which therefore has to stay declared above it.
    std::list<VP>::iterator currentBreakPoint = breakPoints.end();
    std::set<VP> breakPointsAdded;
};

// The search line keeps one input and runs every step over a copy of it:
// all copies drive the one engine the input created.
TEST_F(SearchSubstringActionTest, StepsOverCopiesOfOneInputContinueOneSearch)
{
    SearchSubstringActionInput stored = makeInput(U"foo");
    const std::vector<VP> hits = {{0, 0}, {8, 0}, {16, 0}};

    SearchSubstringActionInput first = stored;
    EXPECT_EQ(first.searchEngine, stored.searchEngine);
    const SearchMatch a = step(first);
    ASSERT_TRUE(a.found);
    EXPECT_EQ(a.status, utils::algorithm::SEARCH_FINISHED);
    EXPECT_EQ(a.length, 3U);

    SearchSubstringActionInput second = stored;
    // This input was copied from stored and not from first, so it can only know of the first step
    // through the shared engine.
    const SearchMatch b = step(second);
    ASSERT_TRUE(b.found);
    // The first hit is not pinned to an offset; it only needs a successor in the list. If a is at
    // 0, b must be at 8, and a at 16 fails the second assertion.
    const auto at = std::find(hits.begin(), hits.end(), a.position);
    ASSERT_NE(at, hits.end());
    ASSERT_NE(at + 1, hits.end());
    EXPECT_EQ(b.position, *(at + 1));

    // N: the stored input turned backward steps back from the last hit.
    stored.direction = utils::UP;
    SearchSubstringActionInput third = stored;
    const SearchMatch c = step(third);
    ASSERT_TRUE(c.found);
    // With hits at 0 and then 8, the backward step returns to 0.
    EXPECT_EQ(c.position, a.position);
}

TEST_F(SearchSubstringActionTest, EachInputHasAnEngineOfItsOwnAndMissesAreReported)
{
    // Both inputs use the same pattern, so the engines differ because the inputs were built
    // separately.
    SearchSubstringActionInput one = makeInput(U"foo");
    SearchSubstringActionInput other = makeInput(U"foo");
    EXPECT_NE(one.searchEngine, other.searchEngine);

    SearchSubstringActionInput missing = makeInput(U"absent");
    const SearchMatch none = step(missing);
    EXPECT_FALSE(none.found);
    // A miss ends with the same status as a hit, so callers have to look at found to tell them
    // apart.
    EXPECT_EQ(none.status, utils::algorithm::SEARCH_FINISHED);
}
} // namespace
} // namespace ostrel::test
