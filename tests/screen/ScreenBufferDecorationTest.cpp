/*
 * Checks how ScreenBuffer turns cells into what the screen shows: hex or text columns, colours,
 * search hits and bracket pairs. SettingsScope opens each test because hex mode, switched on by
 * its true argument, changes the result. Two kinds of coordinates occur: source cells, and
 * decorated columns, which lie further right once a character before them is shown as hex digits.
 */
#include "screen/ScreenBuffer.h"

#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using ostrel::test::SettingsScope;
using ostrel::utils::ScreenBuffer;
using ostrel::utils::datatypes::ColorSet;
using namespace ostrel::utils::datatypes;
using Cells = std::vector<char32_t>;

ScreenBuffer decorate(const ScreenBuffer& source, bool secondary)
{
    ScreenBuffer decorated(source.getFilledRows(), source.getNoRows(), 100);
    decorated.decorateBuffer(source, secondary);
    return decorated;
}

ScreenBuffer rows(std::initializer_list<std::u32string> lines)
{
    ScreenBuffer buffer(lines.size());
    for (const auto& line : lines)
    {
        // line is const, so the overload by reference runs: an empty string would give a row
        // without cells, not one with an LF cell.
        buffer.fillBufferLine(line);
    }
    return buffer;
}

// The hex pane spends three columns on a byte, two digits and a blank, and the blank counts as hex
// too, so all 12 positions are mapped. The text pane spends one column on a byte.
TEST(ScreenBufferDecorationTest, HexModePanes)
{
    SettingsScope settings(true);
    ScreenBuffer source(Cells{0x41, 0x21, 0x0A, 0xE2}, 1);

    ScreenBuffer hex = decorate(source, false);
    EXPECT_EQ(hex[0], (Cells{U'4', U'1', U' ', U'2', U'1', U' ', U'0', U'A', U' ', U'E', U'2', U' '}));
    EXPECT_EQ(hex.getBufferAsString(), U"41 21 0A E2 ");
    for (uint64_t i = 0; i < 12; ++i)
    {
        EXPECT_TRUE(hex.isPosMappedToHex({0, i})) << i;
    }

    ScreenBuffer text = decorate(source, true);
    EXPECT_EQ(text[0], (Cells{U'A', U' ', U' ', U' '}));
    EXPECT_FALSE(text.isPosMappedToHex({0, 0}));
}

TEST(ScreenBufferDecorationTest, TextModeShowsExceptionalCharactersAsHex)
{
    SettingsScope settings;
    // a, BEL, Hebrew alef, TAB, LF
    ScreenBuffer source(Cells{U'a', 7, 0x90D7, U'\t', U'\n'}, 1);
    ScreenBuffer decorated = decorate(source, false);
    EXPECT_EQ(decorated[0], (Cells{U'a', U'0', U'7', U'D', U'7', U'9', U'0', U'\t', U'\n'}));
    std::vector<bool> mapped;
    for (uint64_t i = 0; i < decorated[0].size(); ++i)
    {
        mapped.push_back(decorated.isPosMappedToHex({0, i}));
    }
    EXPECT_EQ(mapped, (std::vector<bool>{false, true, true, true, true, true, true, false, false}));
}

// Hex mode is on, yet o and k stay characters; the BEL alone becomes 0 7, at columns 2 and 3.
// Unlike decorateBuffer, this call leaves the string form empty.
TEST(ScreenBufferDecorationTest, BottomBarDecorationIgnoresHexMode)
{
    SettingsScope settings(true);
    ScreenBuffer source(Cells{U'o', U'k', 7}, 1);
    ScreenBuffer decorated(1, 1, 10);
    decorated.decorateAsBottomBarWindowBuffer(source);
    EXPECT_EQ(decorated[0], (Cells{U'o', U'k', U'0', U'7'}));
    EXPECT_TRUE(decorated.isPosMappedToHex({0, 3}));
    EXPECT_FALSE(decorated.isPosMappedToHex({0, 1}));
    EXPECT_TRUE(decorated.getBufferAsString().empty());
}

// Rows are searched as one text without a separator. In "xxxy" the attempt from column 0 fails at
// column 2 and the search does not go back to column 1, so the xxy at columns 1 to 3 stays
// uncoloured. The empty keyword matches nothing.
TEST(ScreenBufferDecorationTest, KeywordsAreFoundAcrossRowsWithoutOverlapRestarts)
{
    SettingsScope settings;
    ScreenBuffer buffer = rows({U"xxxy ab", U"cd xxy"});
    ScreenBuffer::KeywordColors keywords{{U"bc", {1, {RED}}}, {U"xxy", {2, {GREEN}}}, {U"", {3, {BLUE}}}};
    buffer.applyColors(keywords);
    // "bc" runs from the end of row 0 into row 1; "xxy" in "xxxy" is missed.
    EXPECT_EQ(buffer.getColor(0, 6), ColorSet{RED});
    EXPECT_EQ(buffer.getColor(1, 0), ColorSet{RED});
    EXPECT_TRUE(buffer.getColor(1, 1).empty());
    EXPECT_TRUE(buffer.getColor(0, 1).empty());
    EXPECT_EQ(buffer.getColor(1, 5), ColorSet{GREEN});
    EXPECT_EQ(buffer.getKeywordMatches().size(), 2u);
    // Matches are added to those already collected, so a second pass over the same text doubles
    // the count.
    buffer.applyColors(keywords);
    EXPECT_EQ(buffer.getKeywordMatches().size(), 4u);
}

TEST(ScreenBufferDecorationTest, ColourRanking)
{
    SettingsScope settings;
    struct Case
    {
        const char* name;
        std::optional<std::pair<ScreenBuffer::Range, ColorSet>> selection;
        ScreenBuffer::ChunkColors chunks;
        ScreenBuffer::KeywordColors keywords;
        ScreenBuffer::Position cell;
        ColorSet expected;
    };
    // The selection beats a keyword even of order 5. Among ranges, and among keywords, the higher
    // order wins, and ranges of equal order keep the first in the list. A keyword inside a range
    // gives {RED} + {WHITE, BLUE_BACKGROUND} = {RED, BLUE_BACKGROUND}: WHITE goes, the background
    // stays. The marker also merges with the range under it and does not replace its RED.
    const std::vector<Case> cases = {
        {"empty selection colours nothing", std::make_pair(ScreenBuffer::Range{{0, 1}, {0, 1}}, ColorSet{RED}), {}, {},
         {0, 1}, {}},
        {"selection end is exclusive", std::make_pair(ScreenBuffer::Range{{0, 0}, {0, 2}}, ColorSet{RED}), {}, {},
         {0, 2}, {}},
        {"selection over a keyword", std::make_pair(ScreenBuffer::Range{{0, 0}, {0, 4}}, ColorSet{RED}), {},
         {{U"bc", {5, {GREEN}}}}, {0, 1}, {RED}},
        {"keyword inside a range loses white", std::nullopt, {{{{0, 0}, {0, 5}}, {0, {WHITE, BLUE_BACKGROUND}}}},
         {{U"bc", {1, {RED}}}}, {0, 2}, {RED, BLUE_BACKGROUND}},
        {"range end is exclusive", std::nullopt, {{{{0, 0}, {0, 2}}, {0, {GREEN}}}}, {}, {0, 2}, {}},
        {"higher range order wins", std::nullopt,
         {{{{0, 0}, {0, 5}}, {7, {GREEN}}}, {{{0, 1}, {0, 3}}, {3, {RED}}}}, {}, {0, 1}, {GREEN}},
        {"equal orders keep the first", std::nullopt,
         {{{{0, 0}, {0, 5}}, {2, {GREEN}}}, {{{0, 1}, {0, 3}}, {2, {RED}}}}, {}, {0, 2}, {GREEN}},
        {"higher keyword order wins", std::nullopt, {}, {{U"abc", {1, {RED}}}, {U"bc", {9, {BLUE}}}}, {0, 2},
         {BLUE}},
        {"marker over a range", std::nullopt,
         {{{{0, 0}, {0, 5}}, {0, {WHITE, RED}}}, {{{0, 2}, {0, 3}}, {ScreenBuffer::HEX_MARKER_ORDER, {MARKER_BACKGROUND}}}},
         {}, {0, 2}, {RED, MARKER_BACKGROUND}},
        {"marker alone", std::nullopt, {{{{0, 2}, {0, 3}}, {ScreenBuffer::HEX_MARKER_ORDER, {MARKER_BACKGROUND}}}}, {},
         {0, 2}, {MARKER_BACKGROUND}},
    };
    for (const Case& c : cases)
    {
        ScreenBuffer buffer = rows({U"abcdef"});
        if (c.selection)
        {
            buffer.setHighlightedText(c.selection->first, c.selection->second);
        }
        buffer.setHighlightedTextChunks(c.chunks);
        buffer.applyColors(c.keywords);
        EXPECT_EQ(buffer.getColor(c.cell.first, c.cell.second), c.expected) << c.name;
    }
}

TEST(ScreenBufferDecorationTest, SearchHitRanges)
{
    SettingsScope settings;
    ScreenBuffer buffer = rows({U"abcdef", U"gh"});
    // The start is included and the end is not, also across rows: (0, 4) to (1, 1) covers e, f and
    // g. The later call replaces this range.
    buffer.applyBlinking({{0, 4}, {1, 1}});
    EXPECT_FALSE(buffer.isSearchedTextPos({0, 3}));
    EXPECT_TRUE(buffer.isSearchedTextPos({0, 4}));
    EXPECT_TRUE(buffer.isSearchedTextPos({1, 0}));
    EXPECT_FALSE(buffer.isSearchedTextPos({1, 1}));
    buffer.applyBlinking({{0, 4}, {0, 5}});
    EXPECT_FALSE(buffer.isSearchedTextPos({1, 0}));
}

TEST(ScreenBufferDecorationTest, MatchingBrackets)
{
    SettingsScope settings;
    struct Case
    {
        ScreenBuffer::Position at;
        bool found;
        ScreenBuffer::PositionSet cells;
    };
    // The position asked for counts source cells, the result counts decorated columns: in row 2
    // the BEL takes two columns, so the [ at cell 2 is reported at column 3. Nested pairs are
    // skipped, so the first ( pairs with the ) at 6. Other kinds in between are ignored: the ] at
    // (1, 0) finds the [ at (0, 7) past the {. The second ] has no partner left.
    const std::vector<Case> cases = {
        {{0, 0}, true, {{0, 0}, {0, 6}}},
        {{0, 4}, true, {{0, 4}, {0, 2}}},
        {{0, 1}, false, {}},
        {{1, 0}, true, {{1, 0}, {0, 7}}},
        {{0, 7}, true, {{0, 7}, {1, 0}}},
        {{1, 1}, false, {}},
        {{1, 3}, false, {}},
        {{0, 8}, false, {}},
        // a BEL before the brackets takes two decorated columns
        {{2, 2}, true, {{2, 3}, {2, 4}}},
        {{2, 3}, true, {{2, 4}, {2, 3}}},
    };
    for (const Case& c : cases)
    {
        ScreenBuffer buffer = rows({U"(a(b)c)[{", U"]]x<", std::u32string{U'x', 7, U'[', U']'}});
        EXPECT_EQ(buffer.highlightBrackets(c.at, false), c.found) << c.at.first << "," << c.at.second;
        EXPECT_EQ(buffer.getHighlightedBrackets(), c.cells) << c.at.first << "," << c.at.second;
        for (const auto& cell : c.cells)
        {
            EXPECT_TRUE(buffer.isBracket(cell));
        }
        buffer.unhighlightBrackets();
        EXPECT_TRUE(buffer.getHighlightedBrackets().empty());
    }
}

TEST(ScreenBufferDecorationTest, NoBracketsInHexMode)
{
    SettingsScope settings(true);
    ScreenBuffer buffer(Cells{U'(', U')'}, 1);
    EXPECT_FALSE(buffer.highlightBrackets({0, 0}, false));
    EXPECT_TRUE(buffer.getHighlightedBrackets().empty());
}
} // namespace
