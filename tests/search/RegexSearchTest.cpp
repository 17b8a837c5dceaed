#include "search/RegexSearch.h"

#include "core/Signals.h"
#include "tests/document/OrchestratorTestSupport.h"

#include <gtest/gtest.h>

namespace ostrel::test
{
using utils::algorithm::RegexSearch;
using utils::algorithm::SearchHits;

// (pattern, chunk) -> byte offset => length in code points.
TEST(RegexSearchTest, TextMatchTable)
{
    struct Case
    {
        std::u32string pattern;
        std::string chunk;
        std::map<uint64_t, uint64_t> hits;
    };
    const std::vector<Case> cases = {
        {U"b", "abcb", {{1, 1}, {3, 1}}},
        {std::u32string(1, char32_t(0xC3 | (0xA9 << 8))), "x\xc3\xa9", {{1, 1}}}, // two bytes, one character
        {U".", "\xe2\x82\xac\xc3\xa9", {{0, 1}, {3, 1}}}, // '.' takes whole characters
        {U"^ab", "ab\nab", {{3, 2}}},                     // chunk start is no line start
        {U"ab$", "ab\nab", {{0, 2}}},                     // chunk end is no line end
        {U"a^b", "a^b", {}},
        {U"a|ab", "xab", {{1, 1}}}, // ECMAScript: first alternative wins
        {U"x*", "axxb", {{0, 0}, {1, 2}, {3, 0}, {4, 0}}},
        {U"(", "((((", {}},
        {U"[", "[", {}},
        {U"a", "", {}},
        // Only the typed groups count: the line start is no group.
        {U"^(a)\\1", "x\naa", {{2, 2}}},
        // '$' in a bracket expression or after an escaped '\\' keeps its
        // meaning there.
        {U"[$]", "(a$b?=|", {{2, 1}}},
        {U"\\\\$", "a\\\nb\\", {{1, 1}}},
        {U"[\\]$]", "]\n", {{0, 1}}},
        // Nested classes too: the '$' is one of the bracket's characters.
        {U"x[[:alpha:]$]", "x(x|x$xa", {{4, 2}, {6, 2}}},
        {U"x[[.a.][:digit:]$]y", "x$yx|yx1y", {{0, 3}, {6, 3}}},
        // The hit of a line start begins on the line's first character.
        {U"^MA", "abc\nMA-L,123\nxyz\nMA-L,456\n", {{4, 2}, {17, 2}}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(RegexSearch::matchChunk(c.chunk, c.pattern), c.hits) << c.chunk;
    }
}

TEST(RegexSearchTest, PackedPatternCharactersAreDecoded)
{
    // The pattern arrives as packed characters, not code points.
    const std::u32string packedEuro(1, static_cast<char32_t>(0xE2 | (0x82 << 8) | (0xAC << 16)));
    EXPECT_EQ(RegexSearch::matchChunk("a\xe2\x82\xac", packedEuro), (std::map<uint64_t, uint64_t>{{1, 1}}));
}

TEST(RegexSearchTest, HexMatchTable)
{
    EXPECT_EQ(RegexSearch::matchHexChunk("\x41\x2e\x41", "\x2e\x41"), (std::map<uint64_t, uint64_t>{{1, 2}}));
    EXPECT_EQ(RegexSearch::matchHexChunk("AAAA", "AA"), (std::map<uint64_t, uint64_t>{{0, 2}, {2, 2}}));
    EXPECT_EQ(RegexSearch::matchHexChunk("a.*(", ".*("), (std::map<uint64_t, uint64_t>{{1, 3}}));
    EXPECT_EQ(RegexSearch::matchHexChunk(std::string("\0\xff\0", 3), std::string("\xff\0", 2)),
              (std::map<uint64_t, uint64_t>{{1, 2}}));
    EXPECT_TRUE(RegexSearch::matchHexChunk("abc", "").empty());
}

TEST(RegexSearchTest, FileChunkHitsArePlacedAfterInsertedBytes)
{
    DocumentModel model(std::string(100, '-') + "abcb");
    EXPECT_EQ(RegexSearch::search("abcb", U"b", 100, model.orchestrator, model.window),
              (SearchHits{{{101, 0}, 1}, {{103, 0}, 1}}));
    model.insert(101, 0, "xy");
    EXPECT_EQ(RegexSearch::search("abcb", U"b", 100, model.orchestrator, model.window),
              (SearchHits{{{101, 2}, 1}, {{103, 0}, 1}}));
    EXPECT_EQ(RegexSearch::searchHex("abcb", "cb", 100, model.orchestrator, model.window),
              (SearchHits{{{102, 0}, 2}}));
}

TEST(RegexSearchTest, EditedRegionHitsWalkTheMergedDocument)
{
    // Merged document "abXYcdef": the chunk "XYcd" starts at (2, 0).
    DocumentModel model("abcdef");
    model.insert(2, 0, "XY");
    const std::string chunk = "XYcd";
    EXPECT_EQ(RegexSearch::search(chunk, U"Yc", {2, 0}, model.orchestrator, model.storage, chunk, model.window),
              (SearchHits{{{2, 1}, 2}}));
    EXPECT_EQ(RegexSearch::searchHex(chunk, "d", {2, 0}, model.orchestrator, model.storage, chunk, model.window),
              (SearchHits{{{3, 0}, 1}}));
}

TEST(RegexSearchTest, InvalidPatternsAndInterruptionGiveNoHits)
{
    DocumentModel model("a(b");
    EXPECT_TRUE(RegexSearch::search("a(b", U"(", 0, model.orchestrator, model.window).empty());
    EXPECT_FALSE(RegexSearch::isValidRegex(U"("));
    EXPECT_TRUE(RegexSearch::isValidRegex(U"a+"));
    EXPECT_FALSE(RegexSearch::isValidRegex(U"a{2,1}"));

    utils::helpers::sigIntReceived = 1;
    const auto hits = RegexSearch::search("aaa", U"a", 0, model.orchestrator, model.window);
    utils::helpers::sigIntReceived = 0;
    EXPECT_TRUE(hits.empty());
}

TEST(RegexSearchTest, InstanceSearchGivesDistinctTexts)
{
    EXPECT_EQ(RegexSearch(U"cat hat cat").search(U".at"), (std::set<std::u32string>{U"cat", U"hat"}));
    EXPECT_TRUE(RegexSearch(U"cat").search(U"(").empty());
    // Matched texts come back as packed characters.
    const char32_t packedE = 0xC3 | (0xA9 << 8);
    const std::u32string line = {U'x', packedE, U'y'};
    EXPECT_EQ(RegexSearch(line).search(U"x.y"), (std::set<std::u32string>{line}));
}

TEST(RegexSearchTest, LongHitsAreBoundedButFound)
{
    // A greedy match over a long line is cut into pieces no call overflows on.
    const std::string chunk(100000, 'a');
    const auto hits = RegexSearch::matchChunk(chunk, U"a+");
    ASSERT_FALSE(hits.empty());
    uint64_t covered = 0;
    for (const auto& [offset, length] : hits)
    {
        EXPECT_EQ(offset, covered);
        covered += length;
    }
    EXPECT_EQ(covered, chunk.size());
}
} // namespace ostrel::test
