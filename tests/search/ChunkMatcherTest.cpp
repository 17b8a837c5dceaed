#include "search/ChunkMatcher.h"

#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "search/RegexSearch.h"
#include "search/SearchWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <thread>

namespace ostrel::test
{
namespace
{
using utils::algorithm::ChunkMatcher;
using utils::algorithm::MatchScratch;
using utils::algorithm::RegexSearch;
using utils::algorithm::SearchRegexTraits;
using utils::algorithm::SearchWorkers;
using Hits = ChunkMatcher::Hits;

std::u32string packed(const std::string& utf8)
{
    return utils::helpers::Lambda::mapStringToWideString(utf8);
}

// The plain path: the whole chunk decoded at once and one standard regex
// iterator (standard traits) over it.
Hits plainHits(const std::string& chunk, const std::string& pattern)
{
    Hits hits;
    SearchWorkers::instance().runAndWait([&]() {
        const auto [text, offsets] = utils::helpers::Lambda::charToWchar(chunk);
        const std::wregex regex(RegexSearch::toCodePoints(RegexSearch::preprocess(packed(pattern))),
                                std::regex_constants::ECMAScript);
        const auto flags = std::regex_constants::match_not_bol | std::regex_constants::match_not_eol;
        for (std::wsregex_iterator it(text.begin(), text.end(), regex, flags), end; it != end; ++it)
        {
            const auto index = static_cast<std::size_t>(it->position(0));
            hits.emplace(index < offsets.size() ? offsets[index] : chunk.size(), it->length(0));
        }
    });
    return hits;
}

Hits matcherHits(const std::string& chunk, const std::string& pattern, std::size_t windowLimit = 0)
{
    Hits hits;
    SearchWorkers::instance().runAndWait([&]() {
        const ChunkMatcher matcher(packed(pattern), false, windowLimit);
        MatchScratch scratch;
        matcher.match(chunk, scratch, hits);
    });
    return hits;
}

std::set<std::string> requiredOf(const std::string& pattern, bool hexMode = false)
{
    std::set<std::string> texts;
    SearchWorkers::instance().runAndWait([&]() {
        const ChunkMatcher matcher(packed(pattern), hexMode);
        texts.insert(matcher.getRequiredBytes().begin(), matcher.getRequiredBytes().end());
    });
    return texts;
}

// Lines of words, numbers, multi-byte characters, stray bytes that decode
// to no character, tabs and empty lines, every line shorter than 60 bytes.
std::string generatedDocument(unsigned seed, std::size_t size)
{
    static const std::vector<std::string> words = {
        "needle", "neeedle", "nedle", "haystack", "ne", "edle", "123456789z", "42", "2024-05-01", "é",
        "€5",     "日本",    "naïve", "x",        "xx", "ab",   "a.b",        "\t", "\xff",       "\xc3",
        "need",   "le",      "ba",    "_w_",      "zz", "(",    "[n]",        "CAPS"};
    std::mt19937 random(seed);
    std::string text;
    std::string line;
    while (text.size() < size)
    {
        const std::string& word = words[random() % words.size()];
        if (line.size() + word.size() > 50 || random() % 9 == 0)
        {
            text += line + "\n";
            line.clear();
            continue;
        }
        line += word;
        if (random() % 3 != 0)
        {
            line += ' ';
        }
    }
    return text + line;
}

// The same with only every tenth "needle" left, so that many windows hold
// none of the texts a pattern requires.
std::string sparseDocument(unsigned seed, std::size_t size)
{
    std::string text = generatedDocument(seed, size);
    std::size_t count = 0;
    for (auto at = text.find("needle"); at != std::string::npos; at = text.find("needle", at + 1))
    {
        if (count++ % 10 != 0)
        {
            text.replace(at, 6, "noodle");
        }
    }
    return text;
}
} // namespace

TEST(ChunkMatcherTest, RequiredTextsAreOnlyWhatEveryMatchContains)
{
    const std::vector<std::pair<std::string, std::set<std::string>>> cases = {
        {"needle", {"needle"}},
        {"ne+dle", {"ne", "edle"}},
        {"[n]eedle", {"eedle"}},
        {"ne?edle", {"n", "edle"}},
        {"(ne){2}", {"nene"}},
        {"(ne){2,}x", {"nenex"}},
        {"(needle|needle)", {"needle"}},
        {"needle|haystack", {}},
        {"a{0}b", {"b"}},
        {"(needle){0}x", {"x"}},
        {"(?=abc)d", {"d"}},
        {"a(?!b)c", {"ac"}},
        {"\\bfoo\\b", {"foo"}},
        {"\\d{9}z", {"z"}},
        {"[0-9]{9}", {}},
        {"a\\.b\\*", {"a.b*"}},
        {"a\\nb", {"a\nb"}},
        {"a\\qb", {"a", "b"}},
        {"\\x41b", {"b"}},
        {"(a)\\1", {"a"}},
        {"^ab", {"ab"}},
        {"ab$", {"ab"}},
        {"[[:alpha:]]x", {"x"}},
        {"[]a]b", {"a]b"}},
        {"x*", {}},
        {".*", {}},
        {"é+t", {"ét"}},
    };
    for (const auto& [pattern, expected] : cases)
    {
        EXPECT_EQ(requiredOf(pattern), expected) << pattern;
    }
    // In hex mode a code point is one byte value; one above 255 matches no
    // byte and splits the text.
    EXPECT_EQ(requiredOf("a\xc3\xa9z", true), (std::set<std::string>{"a\xe9z"}));
    EXPECT_EQ(requiredOf("ab\xe2\x82\xac" "cd", true), (std::set<std::string>{"ab", "cd"}));
}

// The differential check: the windowed, filtered matcher against one plain
// iterator pass, over generated documents, with windows far smaller than a
// chunk (many window edges) and with the normal ones.
TEST(ChunkMatcherTest, HitsEqualThoseOfThePlainRegexPath)
{
    const std::vector<std::string> patterns = {
        "needle", "ne+dle", "[n]eedle", "ne?edle", "(ne)+edle", "needle|haystack", "^needle", "needle$",
        "^$", "$", "^", "[0-9]{3}", "[0-9]{2,4}z", "\\d{9}z", "\\d+", "\\bne\\w*", "é+", "日本",
        "€\\d", ".", ".*needle", "x*", "(a|b)*c", "[^ ]+le$", "(?=needle)n", "(?!needle)ne", "a{0}b",
        "\\.", "[[:alpha:]]+", "[[:digit:]]z", "é|e", "(n)\\1?e", "[[=a=]]b", "[^\\x00-\\x7f]", "\\s\\S",
    };
    for (unsigned seed : {1u, 2u, 3u, 4u})
    {
        const std::string document = seed % 2 == 0 ? sparseDocument(seed, 12000) : generatedDocument(seed, 6000);
        for (const auto& pattern : patterns)
        {
            const Hits expected = plainHits(document, pattern);
            for (std::size_t window : {256u, 1000u, 0u})
            {
                EXPECT_EQ(matcherHits(document, pattern, window), expected)
                    << "pattern " << pattern << " seed " << seed << " window " << window;
            }
        }
    }
}

TEST(ChunkMatcherTest, AChunkWithoutTheRequiredTextIsNotMatched)
{
    SearchWorkers::instance().runAndWait([]() {
        const ChunkMatcher matcher(packed("ne+dle"), false);
        EXPECT_FALSE(matcher.mayMatch("nedl ne edl"));
        EXPECT_TRUE(matcher.mayMatch("xx nedle"));
        EXPECT_TRUE(ChunkMatcher(packed("[0-9]+"), false).mayMatch("no digits"));
    });
}

// A hit is as long as the match, whatever the window: no cut at a window edge.
TEST(ChunkMatcherTest, LongHitsKeepTheirWholeLength)
{
    // Longer than the window a search starts with (which then grows).
    const std::string run = "b" + std::string(40000, 'a') + "b";
    EXPECT_EQ(matcherHits(run, "a+"), (Hits{{1, 40000}}));
    const std::string between = "x" + std::string(6000, '-') + "y" + std::string(3000, '-') + "y";
    EXPECT_EQ(matcherHits(between, "x.*y"), (Hits{{0, 9003}}));
}

// The engine recurses once per character: a greedy match over a whole long
// line must not overflow a worker's stack.
TEST(ChunkMatcherTest, GreedyMatchOverAMebibyteLineDoesNotCrash)
{
    // A nested group takes more stack per character: its windows are smaller.
    for (const auto& [pattern, size] : {std::pair<std::string, std::size_t>{".*", 1 << 20}, {"((q)|r)*", 1 << 18}})
    {
        const std::string line(size, 'q');
        const Hits hits = matcherHits(line, pattern);
        ASSERT_FALSE(hits.empty()) << pattern;
        uint64_t covered = 0;
        for (const auto& [offset, length] : hits)
        {
            covered = std::max(covered, offset + length);
        }
        EXPECT_EQ(covered, line.size()) << pattern;
    }
}

TEST(ChunkMatcherTest, TraitsAnswerAsTheStandardOnes)
{
    const SearchRegexTraits<true> fast;
    const std::regex_traits<wchar_t> standard;
    for (const wchar_t* name : {L"alnum", L"alpha", L"blank", L"cntrl", L"digit", L"graph", L"lower", L"print",
                                L"punct", L"space", L"upper", L"xdigit", L"w", L"s", L"d", L"none"})
    {
        const std::wstring className(name);
        // An unknown name gives the empty mask.
        const auto mask = standard.lookup_classname(className.begin(), className.end());
        for (wchar_t c = 0; c < 0x3100; ++c)
        {
            ASSERT_EQ(fast.isctype(c, mask), standard.isctype(c, mask)) << int(c);
        }
    }
    for (wchar_t c = 0; c < 0x3100; ++c)
    {
        ASSERT_EQ(fast.transform_primary(&c, &c + 1), standard.transform_primary(&c, &c + 1)) << int(c);
    }
}

// A pattern that backtracks for ages inside one window still stops soon
// after it is asked to.
TEST(ChunkMatcherTest, ALongRegexCallStopsWhenAsked)
{
    const std::string chunk = std::string(40, 'a') + "bc";
    std::atomic<bool> stop{false};
    std::thread asker([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
    });
    bool interrupted = false;
    SearchWorkers::instance().runAndWait([&]() {
        const ChunkMatcher matcher(packed("(a|aa)*c"), false);
        MatchScratch scratch;
        Hits hits;
        try
        {
            matcher.match(chunk, scratch, hits, &stop);
        }
        catch (const utils::exception::OstrelInterruptedException&)
        {
            interrupted = true;
        }
    });
    asker.join();
    EXPECT_TRUE(interrupted);
}
} // namespace ostrel::test
