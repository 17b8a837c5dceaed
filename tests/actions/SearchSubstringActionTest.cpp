#include "actions/SearchSubstringAction.h"

#include "actions/ActionHandler.h"
#include "screen/PrintingVisitors.h"
#include "screen/SubWindowInterface.h"
#include "search/SearchResultsController.h"
#include "tests/actions/ScreenDocumentFixture.h"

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
using action::ActionHandler;
using action::SearchSubstringAction;
using action::SearchSubstringActionInput;
using utils::algorithm::SearchMatch;
using utils::algorithm::SearchResultsController;
using utils::datatypes::OSTREL_MODE;
using VP = utils::datatypes::VirtualPosition;

class SearchSubstringActionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Hits at 0, 8 and 16.
        document = std::make_unique<ScreenDocument>("foo bar foo baz foo\nend\n");
        document->manager->addNCursesBottomBarWindow(document->main);
        document->manager->addNCursesProgressWindow(document->main);
        bottomBarId = *document->manager->getBottomBarWindow(document->window);
        currFrameVisitor = std::make_unique<printer::CurrFrameVisitor>(document->orchestrator);
        halfFrameUpVisitor = std::make_unique<printer::HalfFrameUpVisitor>(document->orchestrator);
        SearchResultsController::resetLastSearchTimestamp();
    }

    void TearDown() override
    {
        SearchResultsController::clearResults(document->window);
        currFrameVisitor.reset();
        halfFrameUpVisitor.reset();
        document.reset();
    }

    SearchSubstringActionInput makeInput(std::u32string pattern)
    {
        return SearchSubstringActionInput(document->window, std::move(pattern), document->factory, document->factory,
                                          document->orchestrator, document->main->getBufferFiller(),
                                          document->manager, currFrameVisitor, halfFrameUpVisitor,
                                          document->manager->getSubWindow(bottomBarId), mode, utils::DOWN, VP{0, 0},
                                          breakPoints, currentBreakPoint, breakPointsAdded, false);
    }

    SearchMatch step(SearchSubstringActionInput& input)
    {
        mode = input.direction == utils::DOWN ? OSTREL_MODE::SEARCHING_DOWN : OSTREL_MODE::SEARCHING_UP;
        ActionHandler handler(document->orchestrator, document->manager);
        return handler.handle(std::make_unique<SearchSubstringAction>(input));
    }

    std::unique_ptr<ScreenDocument> document;
    utils::datatypes::Uuid bottomBarId{std::string()};
    std::unique_ptr<printer::PrintingVisitorInterface> currFrameVisitor;
    std::unique_ptr<printer::PrintingVisitorInterface> halfFrameUpVisitor;
    OSTREL_MODE mode = OSTREL_MODE::READ;
    std::list<VP> breakPoints;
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
    const SearchMatch b = step(second);
    ASSERT_TRUE(b.found);
    const auto at = std::find(hits.begin(), hits.end(), a.position);
    ASSERT_NE(at, hits.end());
    ASSERT_NE(at + 1, hits.end());
    EXPECT_EQ(b.position, *(at + 1));

    // N: the stored input turned backward steps back from the last hit.
    stored.direction = utils::UP;
    SearchSubstringActionInput third = stored;
    const SearchMatch c = step(third);
    ASSERT_TRUE(c.found);
    EXPECT_EQ(c.position, a.position);
}

TEST_F(SearchSubstringActionTest, EachInputHasAnEngineOfItsOwnAndMissesAreReported)
{
    SearchSubstringActionInput one = makeInput(U"foo");
    SearchSubstringActionInput other = makeInput(U"foo");
    EXPECT_NE(one.searchEngine, other.searchEngine);

    SearchSubstringActionInput missing = makeInput(U"absent");
    const SearchMatch none = step(missing);
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.status, utils::algorithm::SEARCH_FINISHED);
}
} // namespace
} // namespace ostrel::test
