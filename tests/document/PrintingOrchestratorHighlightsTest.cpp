/*
 * Pins down the highlight state a PrintingOrchestrator keeps for a window: the current selection
 * with its colours, the highlighted strings, the coloured ranges with their order numbers, and the
 * searched text. The fixture gives each test a new 16-byte document, so state carries over only
 * between the calls inside one test. Order matters there: the first selection fixes the colours
 * that later selections reuse, and coloured ranges take those colours when they are made.
 */
#include "document/PrintingOrchestrator.h"
#include "tests/document/OrchestratorTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace ostrel::test
{
namespace
{
using utils::datatypes::COLOR;
using ColorSet = std::set<COLOR>;
using Range = printer::PrintingOrchestrator::Range;

class HighlightsTest : public ::testing::Test
{
protected:
    DocumentModel model{"0123456789abcdef"};
    // Bound to the orchestrator inside model, so model has to be declared first: members are
    // initialised in the order of declaration.
    TestOrchestrator& orchestrator = *model.orchestrator;
    const Uuid& window = model.window;
    Uuid other{std::string("fedcba9876543210fedcba9876543210")};
};

TEST_F(HighlightsTest, FirstSelectionWithoutColoursDrawsThreeDifferentBackgroundsPlusWhite)
{
    const auto& pool = printer::PrintingOrchestrator::BACKGROUND_COLORS;
    ASSERT_EQ(pool.size(), 8u);
    EXPECT_EQ(std::count(pool.begin(), pool.end(), COLOR::ORANGE_BACKGROUND), 0);
    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        // Colours are chosen once per window, so reusing one id would hand back the first seed's
        // colours in later rounds.
        Uuid fresh(Uuid::WINDOW_ID_BYTES);
        srand(seed);
        auto colors = orchestrator.highlightSelection({{0, 0}, {3, 0}}, fresh, {});
        // The set would merge repeated colours, so a size of 4 shows that the three backgrounds
        // differ from one another and from white.
        ASSERT_EQ(colors.size(), 4u) << "seed " << seed;
        EXPECT_TRUE(colors.contains(COLOR::WHITE));
        for (COLOR color : colors)
        {
            if (color != COLOR::WHITE)
            {
                EXPECT_NE(std::find(pool.begin(), pool.end(), color), pool.end());
            }
        }
    }
}

TEST_F(HighlightsTest, SelectionColoursAreChosenOnceAndWhiteIsAlwaysAdded)
{
    auto first = orchestrator.highlightSelection({{1, 0}, {4, 0}}, window, {COLOR::RED_BACKGROUND});
    EXPECT_EQ(first, (ColorSet{COLOR::RED_BACKGROUND, COLOR::WHITE}));

    auto second = orchestrator.highlightSelection({{2, 0}, {6, 0}}, window, {COLOR::GREEN_BACKGROUND});
    // The range moves to the new selection while the requested green is ignored: red and white
    // stay from the first call.
    EXPECT_EQ(second, first);
    EXPECT_EQ(orchestrator.getTextHighlight(window), (Range{{2, 0}, {6, 0}}));

    // Asking for the colours of a window without any makes an empty entry,
    // which a later selection keeps: it gets white alone.
    EXPECT_TRUE(orchestrator.getTextHighlightColor(other).empty());
    EXPECT_EQ(orchestrator.highlightSelection({{0, 0}, {1, 0}}, other, {COLOR::RED_BACKGROUND}),
              ColorSet{COLOR::WHITE});

    // Dropping the selection also drops its colours, which is why the next selection accepts blue.
    orchestrator.unhighlightSelection(window);
    EXPECT_FALSE(orchestrator.getTextHighlight(window));
    EXPECT_EQ(orchestrator.highlightSelection({{0, 0}, {1, 0}}, window, {COLOR::BLUE_BACKGROUND}),
              (ColorSet{COLOR::BLUE_BACKGROUND, COLOR::WHITE}));
}

TEST_F(HighlightsTest, HighlightedTextsKeepOneEntryPerColourSet)
{
    orchestrator.highlightText(U"ab", {COLOR::RED_BACKGROUND}, window);
    // The same text with the same colours adds no entry and uses up no order number, so blue gets
    // 1 and "cd" gets 2.
    orchestrator.highlightText(U"ab", {COLOR::RED_BACKGROUND}, window);
    orchestrator.highlightText(U"ab", {COLOR::BLUE_BACKGROUND}, window);
    orchestrator.highlightText(U"cd", {COLOR::RED_BACKGROUND}, window);

    const auto& strings = orchestrator.getHighlightedStrings(window);
    ASSERT_EQ(strings.size(), 3u);
    std::multiset<std::pair<std::u32string, uint64_t>> orders;
    for (const auto& [text, colors] : strings)
    {
        orders.insert({text, colors.first});
    }
    EXPECT_EQ(orders, (std::multiset<std::pair<std::u32string, uint64_t>>{{U"ab", 0}, {U"ab", 1}, {U"cd", 2}}));

    // Removal goes by text alone: both colour sets of "ab" leave. The strings reference still
    // shows the live container, so the checks below read it without asking again.
    orchestrator.unhighlightText(U"ab", window);
    ASSERT_EQ(strings.size(), 1u);
    EXPECT_EQ(strings.begin()->first, U"cd");
    // The order number never goes back.
    orchestrator.highlightText(U"ab", {COLOR::RED_BACKGROUND}, window);
    EXPECT_EQ(strings.find(U"ab")->second.first, 3u);
    EXPECT_TRUE(orchestrator.getHighlightedStrings(other).empty());
}

TEST_F(HighlightsTest, ColouredRangesGetOrdersAndAreRemovedByRangeAndOrder)
{
    orchestrator.highlightSelection({{0, 0}, {1, 0}}, window, {COLOR::RED_BACKGROUND});
    auto first = orchestrator.highlightTextChunk({{2, 0}, {5, 0}}, window);
    auto second = orchestrator.highlightTextChunk({{2, 0}, {5, 0}}, window);
    EXPECT_EQ(first.second.first + 1, second.second.first);
    EXPECT_EQ(first.second.second, (ColorSet{COLOR::RED_BACKGROUND, COLOR::WHITE}));

    // An entry put back with the same range and order but other colours goes
    // with the first one.
    orchestrator.highlightSelection({first.first, {first.second.first, {COLOR::CYAN_BACKGROUND}}}, window);
    // Matching ignores colours: the red and white entry and the cyan one share range and order, so
    // both go and one of three entries remains.
    orchestrator.unhighlightSelection(first, window);
    const auto& chunks = orchestrator.getHighlitedTextChunks(window);
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks.begin()->first, second.first);
    EXPECT_EQ(chunks.begin()->second, second.second);

    // Without selection colours a coloured range gets an empty set.
    auto plain = orchestrator.highlightTextChunk({{7, 0}, {8, 0}}, other);
    EXPECT_TRUE(plain.second.second.empty());
    EXPECT_EQ(plain.second.first, 0u);

    // This overload ends the current selection and leaves coloured ranges in place; clearing those
    // takes unhighlightAllSelection.
    orchestrator.unhighlightSelection(window);
    EXPECT_EQ(orchestrator.getHighlitedTextChunks(window).size(), 1u);
    orchestrator.unhighlightAllSelection(window);
    EXPECT_TRUE(orchestrator.getHighlitedTextChunks(window).empty());
}

TEST_F(HighlightsTest, InsertionsMoveColouredRangesKeepingTheOrderOfEqualRanges)
{
    struct Case
    {
        VirtualPosition at;
        uint64_t n;
        Range expected;
    };
    const Case cases[] = {
        {{7, 0}, 3, {{7, 3}, {9, 0}}}, // at the start: the inserted bytes stay uncoloured
        {{8, 0}, 3, {{7, 0}, {9, 0}}}, // inside: the range grows over them
        {{9, 0}, 3, {{7, 0}, {9, 0}}}, // at the end: outside the range
        {{3, 0}, 2, {{7, 0}, {9, 0}}}, // another offset
    };
    for (const auto& c : cases)
    {
        Uuid fresh(Uuid::WINDOW_ID_BYTES);
        // Order 4 is stored before order 2, so the checks below show that equal ranges stay in the
        // sequence they were added, not sorted by number.
        orchestrator.highlightSelection({{{7, 0}, {9, 0}}, {4, {COLOR::RED_BACKGROUND}}}, fresh);
        orchestrator.highlightSelection({{{7, 0}, {9, 0}}, {2, {COLOR::BLUE_BACKGROUND}}}, fresh);
        // For 3 bytes at (7, 0) the start becomes (7, 3), because the inserted bytes take (7, 0)
        // to (7, 2) and the file's byte 7 now follows them; the end at offset 9 is unaffected.
        orchestrator.updateHighlightedTextChunks(c.at, c.n, fresh);
        const auto& chunks = orchestrator.getHighlitedTextChunks(fresh);
        ASSERT_EQ(chunks.size(), 2u);
        EXPECT_EQ(chunks.begin()->first, c.expected);
        EXPECT_EQ(chunks.begin()->second.first, 4u);
        EXPECT_EQ(std::next(chunks.begin())->second.first, 2u);
    }
}

TEST_F(HighlightsTest, AnInsertionThroughTheDocumentMovesColouredRanges)
{
    orchestrator.highlightSelection({{{7, 0}, {9, 0}}, {0, {COLOR::RED_BACKGROUND}}}, window);
    std::vector<char> bytes{'x', 'y', 'z'};
    // No explicit update call is made here: addChanges itself has to shift the range by the 3
    // inserted bytes.
    orchestrator.addChanges(window, model.storage, {7, 0}, bytes, 3, false, std::nullopt, std::nullopt);
    EXPECT_EQ(orchestrator.getHighlitedTextChunks(window).begin()->first, (Range{{7, 3}, {9, 0}}));
}

TEST_F(HighlightsTest, SearchedTextIsSetAndCleared)
{
    EXPECT_FALSE(orchestrator.getSearchedText(window));
    auto& stored = orchestrator.setSearchedText(window, std::pair<VirtualPosition, uint64_t>{{4, 0}, 3});
    EXPECT_EQ(stored, (std::pair<VirtualPosition, uint64_t>{{4, 0}, 3}));
    EXPECT_EQ(orchestrator.getSearchedText(window), stored);
    orchestrator.setSearchedText(window, std::nullopt);
    EXPECT_FALSE(orchestrator.getSearchedText(window));
    EXPECT_FALSE(orchestrator.getSearchedText(other));
}
} // namespace
} // namespace ostrel::test
