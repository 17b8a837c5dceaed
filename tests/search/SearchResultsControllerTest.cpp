/*
 * Checks how search hits are stored, merged, capped, rebased and cleared, and which hit a step
 * forwards or backwards shows. Hits are kept by pattern and window, outside any one controller, so
 * a controller made later in a test steps over the hits that an earlier one added. Most tests
 * build a controller at a cursor, add hits, and compare the positions that steps() gives back with
 * the expected ones. The tests of early steps also set the global mode, and put it back
 * afterwards.
 */
#include "search/SearchResultsController.h"

#include "core/Globals.h"
#include "tests/document/OrchestratorTestSupport.h"

#include <gtest/gtest.h>

namespace ostrel::test
{
using utils::algorithm::SearchHits;
using utils::algorithm::SearchResultsController;
using Hit = SearchResultsController::Hit;
using Limit = SearchResultsController::Limit;

class SearchResultsControllerTest : public ::testing::Test
{
protected:
    // The document is 40 dashes, so offsets 0 to 39 exist and the text pattern matches at each of
    // them. Hits are reached through static calls and outlive a controller, so a window id of the
    // test's own keeps them apart from those of other tests.
    SearchResultsControllerTest() : model(std::string(40, '-')) { model.window = Uuid(16u); }

    SearchResultsController controller(VirtualPosition cursor)
    {
        return SearchResultsController(pattern, model.storage, model.orchestrator, model.window, cursor);
    }

    // Makes one step per character and collects the position shown, or nullopt when the step
    // offers nothing; the length of the hit is dropped. Only 'n' steps forwards: any other
    // character, by custom 'N', steps backwards. The limits count in the early tests, which pass
    // how far each search has got.
    std::vector<std::optional<VirtualPosition>> steps(SearchResultsController& c, const std::string& directions,
                                                      bool early = false, Limit b = {}, Limit f = {})
    {
        std::vector<std::optional<VirtualPosition>> out;
        for (const char d : directions)
        {
            const auto hit = d == 'n' ? c.getNextSearchResult(pattern, model.window, early, b, f)
                                      : c.getPrevSearchResult(pattern, model.window, early, b, f);
            out.push_back(hit ? std::optional<VirtualPosition>(hit->first) : std::nullopt);
        }
        return out;
    }

    SearchResultsController::PatternKey pattern{"-"};
    DocumentModel model;
};

using Steps = std::vector<std::optional<VirtualPosition>>;

TEST_F(SearchResultsControllerTest, NoHitsGiveNothing)
{
    auto c = controller({20, 0});
    EXPECT_EQ(steps(c, "nNn"), (Steps{std::nullopt, std::nullopt, std::nullopt}));
    // Steps that find nothing must not leave a current position behind.
    EXPECT_TRUE(c.isCurrPositionNotSet(pattern, model.window));
}

TEST_F(SearchResultsControllerTest, SteppingWrapsBothWays)
{
    auto c = controller({20, 0});
    c.addResult(pattern, SearchHits{{{10, 0}, 1}, {{20, 0}, 1}, {{30, 0}, 1}}, model.window);
    // The first step forwards may show the hit on the cursor itself, so it gives 20 and not 30;
    // after 30 it wraps to 10.
    EXPECT_EQ(steps(c, "nnnn"), (Steps{{{20, 0}}, {{30, 0}}, {{10, 0}}, {{20, 0}}}));
    // No hits are added here: this controller finds those stored above under the same pattern and
    // window. Backwards, the hit on the cursor does not count, so from 20 the first step gives 10
    // and the next wraps to 30.
    auto back = controller({20, 0});
    EXPECT_EQ(steps(back, "NN"), (Steps{{{10, 0}}, {{30, 0}}}));
    EXPECT_EQ(steps(back, "n"), (Steps{{{10, 0}}}));
}

// A search begun again after the file changed (its hits forgotten and
// found anew) steps on from the cursor: past the hit it stands on when that
// hit was shown, from it otherwise; backwards, to the hit before it.
TEST_F(SearchResultsControllerTest, SteppingBegunAgainGoesOnFromTheCursor)
{
    const SearchHits hits{{{10, 0}, 1}, {{20, 0}, 1}, {{30, 0}, 1}};
    struct Case
    {
        bool pastHit;
        std::string directions;
        Steps expected;
    };
    const std::vector<Case> cases{
        {true, "n", Steps{{{30, 0}}}},
        {true, "N", Steps{{{10, 0}}}},
        {false, "n", Steps{{{20, 0}}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.directions + (c.pastHit ? " past the hit" : " from the hit"));
        auto search = controller({0, 0});
        // The hits are copied, as the same set is added again below and in the next case.
        search.addResult(pattern, SearchHits(hits), model.window);
        EXPECT_EQ(steps(search, "nn"), (Steps{{{10, 0}}, {{20, 0}}}));
        // Clearing takes away the hits that the current position referred to, so startFrom gives
        // the controller a new place to go on from before the same hits come back.
        SearchResultsController::clearResults(model.window);
        search.startFrom({20, 0}, c.pastHit);
        search.addResult(pattern, SearchHits(hits), model.window);
        EXPECT_EQ(steps(search, c.directions), c.expected);
    }
}

TEST_F(SearchResultsControllerTest, OneHitRepeats)
{
    auto c = controller({0, 0});
    c.addResult(pattern, SearchHits{{{5, 0}, 1}}, model.window);
    // With a single hit each step wraps round to that same hit, whichever way it goes.
    EXPECT_EQ(steps(c, "nnNN"), (Steps{{{5, 0}}, {{5, 0}}, {{5, 0}}, {{5, 0}}}));
}

TEST_F(SearchResultsControllerTest, HitsPastTheEndAreErased)
{
    auto c = controller({0, 0});
    // The last byte is at 39, so 39 is still a good hit while 45 and 50 lie past the end. The
    // third step drops both and wraps to 10, which leaves two stored hits.
    c.addResult(pattern, SearchHits{{{10, 0}, 1}, {{39, 0}, 1}, {{45, 0}, 1}, {{50, 0}, 1}}, model.window);
    EXPECT_EQ(steps(c, "nnn"), (Steps{{{10, 0}}, {{39, 0}}, {{10, 0}}}));
    EXPECT_EQ(SearchResultsController::getInitialResults(pattern, model.window).size(), 2u);

    auto gone = controller({0, 0});
    const SearchResultsController::PatternKey plus{"+"};
    gone.addResult(plus, SearchHits{{{60, 0}, 1}}, model.window);
    // When the only hit lies past the end, the step erases it and has nothing to wrap to.
    EXPECT_FALSE(gone.getNextSearchResult(plus, model.window, false, {}, {}));
    EXPECT_TRUE(SearchResultsController::getInitialResults(plus, model.window).empty());
}

TEST_F(SearchResultsControllerTest, StaleHitsAreSkippedAndAllStaleGivesNothing)
{
    model.remove({10, 0}, {11, 0});
    auto c = controller({0, 0});
    c.addResult(pattern, SearchHits{{{10, 0}, 1}, {{20, 0}, 1}}, model.window);
    // The removal touched offset 10, so the hit there no longer fits the text. The first step
    // passes over it to 20, and the second wraps, passes over it again and comes back to 20.
    EXPECT_EQ(steps(c, "nn"), (Steps{{{20, 0}}, {{20, 0}}}));

    // The insertion at 20 makes the last fitting hit stale as well.
    model.insert(20, 0, "x");
    auto stale = controller({0, 0});
    EXPECT_EQ(steps(stale, "nN"), (Steps{std::nullopt, std::nullopt}));
    // Unlike with no hits at all, the current position is set after these failed steps, so the
    // next step starts from a set position and must still find the hit added below.
    ASSERT_FALSE(stale.isCurrPositionNotSet(pattern, model.window));
    // A secondary hit at an edited place is shown.
    SearchResultsController::addToSecondaryResults(pattern, {{20, 1}, 1}, model.window);
    EXPECT_EQ(steps(stale, "n"), (Steps{{{20, 1}}}));
}

// The hits of the edited regions are dropped whenever the document changed
// (an edit, an undo, a redo): what is left is every hit of the file's own
// text, also one that a hit of the edited regions had stood in for (with
// its own length) and one a step had erased past the end of the document.
TEST_F(SearchResultsControllerTest, DroppingTheEditedRegionsHitsLeavesEveryFileHit)
{
    auto c = controller({0, 0});
    c.addResult(pattern, SearchHits{{{4, 0}, 11}, {{20, 0}, 11}, {{45, 0}, 1}}, model.window);
    SearchResultsController::addToSecondaryResults(pattern, {{4, 0}, 10}, model.window);
    SearchResultsController::addToSecondaryResults(pattern, {{30, 0}, 2}, model.window);
    // Read back, the two kinds of hits are merged: at 4 the length 10 of the edited region stands
    // in for 11, and 30 joins the set. The hit at 45 is still there because no step has come to it
    // yet.
    EXPECT_EQ(SearchResultsController::getInitialResults(pattern, model.window),
              (SearchHits{{{4, 0}, 10}, {{20, 0}, 11}, {{30, 0}, 2}, {{45, 0}, 1}}));
    // The fourth step meets 45, past the 40 bytes, erases it and wraps to 4.
    EXPECT_EQ(steps(c, "nnnn"), (Steps{{{4, 0}}, {{20, 0}}, {{30, 0}}, {{4, 0}}}));

    // Brings back length 11 at 4 and the erased 45, and takes out 30, which only the edited region
    // had.
    SearchResultsController::clearSecondaryResults(pattern, model.window, model.orchestrator);
    EXPECT_EQ(SearchResultsController::getInitialResults(pattern, model.window),
              (SearchHits{{{4, 0}, 11}, {{20, 0}, 11}, {{45, 0}, 1}}));
    EXPECT_TRUE(SearchResultsController::getSecondaryResults(pattern, model.window).empty());
}

TEST_F(SearchResultsControllerTest, EarlySteppingStaysInsideSearchedStretch)
{
    auto c = controller({20, 0});
    c.addResult(pattern, SearchHits{{{16, 0}, 1}, {{22, 0}, 1}, {{24, 0}, 1}}, model.window);
    // The searched stretch runs from 15 to 25 around the cursor. After 24 a step would have to
    // wrap to 16 across bytes not searched yet, so it offers nothing, although 16 itself is a
    // known hit.
    const Limit b = std::make_pair(VirtualPosition{15, 0}, uint64_t{0});
    const Limit f = std::make_pair(VirtualPosition{25, 0}, uint64_t{0});
    const auto savedMode = currentOstrelMode;
    currentOstrelMode = utils::datatypes::OSTREL_MODE::READ;
    EXPECT_EQ(steps(c, "nnn", true, b, f), (Steps{{{22, 0}}, {{24, 0}}, std::nullopt}));

    auto back = controller({20, 0});
    // A current position at the end means that no hit is current, so the next step starts from the
    // cursor at 20 and gives 22 rather than wrapping to 16.
    back.updateCurrPosition(pattern, back.getEndPosition(pattern, model.window), model.window);
    EXPECT_EQ(steps(back, "n", true, b, f), (Steps{{{22, 0}}}));
    EXPECT_EQ(steps(back, "NN", true, b, f), (Steps{{{16, 0}}, std::nullopt}));
    // Without limits an early step offers nothing.
    EXPECT_EQ(steps(back, "n", true, {}, {}), (Steps{std::nullopt}));
    currentOstrelMode = savedMode;
}

// Early steps once one search or both have wrapped round an end of the
// document, with the cursor at 20 and hits at 10, 20 and 30.
TEST_F(SearchResultsControllerTest, EarlySteppingAfterASearchWrapped)
{
    using utils::datatypes::OSTREL_MODE;
    struct Case
    {
        const char* name;
        // A backward limit above the cursor's 20 means that this search passed the start of the
        // document and goes on from its end; a forward limit below 20 means that the other one
        // passed the end.
        uint64_t backward;
        uint64_t forward;
        int current; // index of the current hit
        char key;
        OSTREL_MODE mode;
        std::optional<VirtualPosition> expected;
    };
    const OSTREL_MODE browsing = OSTREL_MODE::BROWSE_SEARCH_DOWN;
    // A hit right at a limit is not offered yet: from 20 with the forward limit at 30, 'n' gives
    // nothing, while from 10 with the limit at 28 it gives 20. With both wrapped, at 25 and 15,
    // 'n' from 30 wraps to 10, which lies below 15.
    const std::vector<Case> cases{
        {"both_wrapped", 25, 15, 2, 'n', browsing, VirtualPosition{10, 0}},
        {"backward_at_cursor_forward_wrapped", 20, 15, 0, 'N', browsing, VirtualPosition{30, 0}},
        {"backward_wrapped_next_before_forward_limit", 25, 28, 0, 'n', browsing, VirtualPosition{20, 0}},
        {"backward_wrapped_next_at_forward_limit", 25, 30, 1, 'n', browsing, std::nullopt},
        {"forward_wrapped_gap_before_next", 12, 15, 0, 'n', browsing, std::nullopt},
        {"forward_wrapped_next_wraps_into_searched", 12, 15, 2, 'n', browsing, VirtualPosition{10, 0}},
        {"forward_wrapped_previous_below_backward_limit", 12, 15, 1, 'N', browsing, std::nullopt},
        // While the search runs the other way the hit a step wraps to is offered.
        {"searching_up_next", 15, 25, 1, 'n', OSTREL_MODE::SEARCHING_UP, VirtualPosition{10, 0}},
        {"searching_down_previous", 15, 25, 1, 'N', OSTREL_MODE::SEARCHING_DOWN, VirtualPosition{30, 0}},
    };
    const auto savedMode = currentOstrelMode;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto store = controller({20, 0});
        store.addResult(pattern, SearchHits{{{10, 0}, 1}, {{20, 0}, 1}, {{30, 0}, 1}}, model.window);
        // Adding the same three positions in each round leaves three hits, so index 0, 1 or 2 is
        // the hit at 10, 20 or 30.
        store.updateCurrPosition(pattern, std::next(store.getBeginPosition(pattern, model.window), c.current),
                                 model.window);
        currentOstrelMode = c.mode;
        EXPECT_EQ(steps(store, std::string(1, c.key), true, std::make_pair(VirtualPosition{c.backward, 0}, uint64_t{0}),
                        std::make_pair(VirtualPosition{c.forward, 0}, uint64_t{0})),
                  Steps{c.expected});
    }
    currentOstrelMode = savedMode;
}

TEST_F(SearchResultsControllerTest, CapAndMergeKeepStoredLength)
{
    auto c = controller({0, 0});
    SearchHits hits;
    for (uint64_t i = 0; i < 5000; ++i)
    {
        hits.emplace(VirtualPosition{i, 0}, 1);
    }
    c.addResult(pattern, std::move(hits), model.window);
    // Exactly 5000 hits do not count as capped; the new one at 5000 goes over. The hit at 7 is
    // already stored, so it adds nothing and keeps its length of 1, not 3.
    EXPECT_FALSE(SearchResultsController::isSearchCapped(pattern, model.window));
    c.addResult(pattern, SearchHits{{{5000, 0}, 1}, {{7, 0}, 3}}, model.window);
    EXPECT_TRUE(SearchResultsController::isSearchCapped(pattern, model.window));
    EXPECT_EQ(SearchResultsController::getInitialResults(pattern, model.window).at({7, 0}), 1u);
    // Each Uuid(16u) is another id, so this asks about a window without hits.
    EXPECT_FALSE(SearchResultsController::isSearchCapped(pattern, Uuid(16u)));
}

TEST_F(SearchResultsControllerTest, SaveRebasesKeptHitsAndDropsStaleOnes)
{
    model.insert(0, 0, "abc").insert(7, 0, "de");
    auto c = controller({0, 0});
    c.addResult(pattern, SearchHits{{{3, 0}, 1}, {{20, 0}, 2}, {{41, 0}, 1}}, model.window);
    SearchResultsController::addToSecondaryResults(pattern, {{7, 2}, 4}, model.window);
    c.markSecondarySearchResult(pattern, model.window);
    SearchResultsController::normalizeResultsAfterSave(model.window, model.orchestrator, model.storage);
    // Three bytes now stand before offset 3 and five before 20, so 3 becomes 6 and 20 becomes 25.
    // The hit at {7, 2} lies two places into the edit at 7 and becomes 7 + 3 + 2 = 12, now as a
    // hit of the file itself. The hit at 41 was past the 40 bytes and is dropped.
    EXPECT_EQ(SearchResultsController::getInitialResults(pattern, model.window),
              (SearchHits{{{6, 0}, 1}, {{12, 0}, 4}, {{25, 0}, 2}}));
    EXPECT_TRUE(SearchResultsController::getSecondaryResults(pattern, model.window).empty());
    EXPECT_FALSE(c.isSecondarySearchAlreadyPerformed(pattern, model.window));
}

TEST_F(SearchResultsControllerTest, ClearingForgetsHitsAndFlags)
{
    auto c = controller({0, 0});
    c.addResult(pattern, SearchHits{{{3, 0}, 1}}, model.window);
    c.markInitialSearchResult(pattern, model.window);
    EXPECT_TRUE(c.isSearchAlreadyPerformed(pattern, model.window));
    SearchResultsController::clearResults(model.window);
    EXPECT_FALSE(c.isSearchAlreadyPerformed(pattern, model.window));
    // Clearing the results drops hits and marks but keeps the pattern in the list of searched
    // ones; only clearAllSearches takes it out.
    EXPECT_EQ(SearchResultsController::getAllSearchedStrings(model.window),
              std::vector<SearchResultsController::PatternKey>{pattern});
    c.clearAllSearches(pattern, model.window);
    EXPECT_TRUE(SearchResultsController::getAllSearchedStrings(model.window).empty());
}

// A text search and a hex search over the same bytes keep hits and marks of
// their own.
TEST_F(SearchResultsControllerTest, TextAndHexSearchesOfTheSameBytesAreApart)
{
    // Same bytes, but the second member tells the keys apart.
    const SearchResultsController::PatternKey hex{pattern.bytes, true};
    auto text = controller({0, 0});
    text.addResult(pattern, SearchHits{{{3, 0}, 1}, {{4, 0}, 1}}, model.window);
    text.markInitialSearchResult(pattern, model.window);
    SearchResultsController bytes(hex, model.storage, model.orchestrator, model.window, {0, 0});
    EXPECT_FALSE(bytes.isSearchAlreadyPerformed(hex, model.window));
    EXPECT_TRUE(SearchResultsController::getInitialResults(hex, model.window).empty());
    bytes.addResult(hex, SearchHits{{{4, 0}, 1}}, model.window);
    EXPECT_EQ(SearchResultsController::getInitialResults(pattern, model.window).size(), 2u);
    // The hex search steps to its own hit at 4, not to the text hit at 3.
    const auto hit = bytes.getNextSearchResult(hex, model.window, false, {}, {});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->first, (VirtualPosition{4, 0}));
}
} // namespace ostrel::test
