#include "search/ChunkMatcher.h"

#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "search/RegexSearch.h"
#include "search/SearchWorkers.h"
#include "search/TypedPattern.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <thread>

namespace ostrel::test
{
namespace
{
using utils::algorithm::ChunkMatcher;
using utils::algorithm::MatchScratch;
using utils::algorithm::RegexSearch;
using utils::algorithm::SearchWorkers;
using utils::algorithm::TypedPattern;
using Hits = ChunkMatcher::Hits;

std::u32string packed(const std::string& utf8)
{
    return utils::helpers::Lambda::mapStringToWideString(utf8);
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
    // In hex mode too a character is looked for by its UTF-8 bytes.
    EXPECT_EQ(requiredOf("a\xc3\xa9z", true), (std::set<std::string>{"a\xc3\xa9z"}));
    EXPECT_EQ(requiredOf("ab\xe2\x82\xac" "cd", true), (std::set<std::string>{"ab\xe2\x82\xac" "cd"}));
}

namespace
{
// Texts that show each rule the table below tries: ASCII and other letters,
// digits of other scripts, every kind of white space, line ends of all
// kinds, U+2028/U+2029, code points above U+FFFF, NUL, stray bytes (one
// that starts a sequence becomes NUL, another U+FFFFFFFF), runs for
// repetitions and back-references.
const std::vector<std::string> RULE_TEXTS = {
    "foo bar_baz 42 x9 _ é naïve ÉCOLE straße ǅ Ωmega 日本語 ٣٤ ２ ",
    "a\tb\nc\rd\r\ne\vf\fg h\xc2\xa0i\xe2\x80\x83j\xe3\x80\x80k\xe2\x80\xa8l\xe2\x80\xa9m\xc2\x85n",
    "😀x😀😀 \xf0\x9f\x98\x80\xf0\x9f\x98\x81 𝔸𝔹 emoji😀end",
    std::string("nul\0byte\xff" "stray\xc3" "cut\xe2\x82" "half\xc3\xa9ok\x80x\xfe", 31),
    "aaa aaaa abab ababab abba abcabc aabb xyzzy aXa a-b a]b a^b a$b a.b a\\b",
    "line one\nline two\n\nlast line no newline",
    "\n\nfoo\nbar\n",
    "2024-05-01T12:34:56 id=123456789 hex=DEADbeef01 tel=+49-30-1234567",
};

// Patterns that show each construct and the rules where the two engines
// could part: classes, \d \w \s \b \B, other letters and wide characters,
// look-ahead, back-references (also unset ones), lazy and counted
// repetition, the order of alternatives, '.' against line ends, '^' and '$'
// (which the search rewrites), code points above U+FFFF, stray bytes.
const std::vector<std::string> RULE_PATTERNS = {
    // Classes and their escapes, in and out of brackets.
    "\\d+", "\\D+", "\\w+", "\\W+", "\\s+", "\\S+", "[\\d]", "[\\D]", "[\\w-]", "[^\\s]+", "[\\s\\S]",
    "[\\W\\d]+", "[^\\W\\d]+", "[[:alpha:]]+", "[[:upper:][:digit:]]+", "[[:space:]]", "[[:punct:]]",
    "[^[:alnum:]]+", "[[:xdigit:]]{2,}", "[[:w:]]+", "[[:blank:]]", "[[:cntrl:]]", "[[:print:]]+",
    "[[:graph:]]+", "[[:lower:]]+", "[[=a=]]", "[[=e=]]+", "[[.a.]-c]+", "[[.a.]]", "[[.hyphen.]]",
    // Bracket syntax: ranges, dashes, ']' and escapes inside.
    "[a-c]+", "[a-c-e]+", "[--0]+", "[-a]", "[a-]", "[]a]", "[^]a]", "[]", "[^]", "[\\]]", "[\\b]", "[a\\-z]",
    "[\\x41-\\x5a]+", "[\\u00e0-\\u00ff]+", "[^a-z ]+", "[é-ǅ]+", "[😀-😁]+", "[^\\x00-\\x7f]+", "[\\0]",
    "[\\n\\r]", "[.]", "[$]", "[\\^]", "[a^]", "[\\\\]",
    // Word boundaries.
    "\\bfoo\\b", "\\b\\w", "\\w\\b", "\\B\\w+", "\\b", "\\B", "é\\b", "\\bé", "a\\Bb", "\\b\\d+\\b",
    // Letters beyond ASCII, wide characters, code points above U+FFFF.
    "é+", "naïve", "日本", "[日本]+", "😀+", "😀x", ".😀", "😀.", "𝔸|𝔹", "\\u00e9", "\\x41", "\\uD83D",
    // Stray bytes: NUL and U+FFFFFFFF.
    "\\0", "[^a-z]stray", ".stray", "[\\x00-\\xff]cut", "\\W+", "cut.", "half[^a-z]",
    // Look-ahead.
    "a(?=b)", "a(?!b)", "(?=\\w)\\d", "(?!\\d)\\w+", "foo(?=\\s)", "(?=(a+))a", "(?!(a))\\1b",
    "(?=(ab))\\1", "a(?=.*z)", "\\w+(?=😀)", "(?=)a*?\\b", "(?!a?)b*", "(?=\\s*)\\w*",
    // Back-references, also unset and to groups set in an earlier round.
    "(a)\\1", "(a+)\\1", "(ab|ba)\\1", "(a)|\\1b", "(x)?\\1a", "(?:(a)|b)\\1", "(a)(b)?\\2\\1",
    "(\\w)\\1", "(.)\\1+", "(a)\\1{2}", "(a(b)?)+\\2", "(a|(b))+\\2", "(?:(a)|(b))+\\1\\2",
    "(a|())+\\2", "(?:(a)|b)+\\1", "((a)|b)+\\2", "(a*)+\\1", "(?:(a)|(b)|c)*\\1\\2",
    // Repetition, lazy and counted.
    "a*", "a+?", "a*?b", "a??", "a{2}", "a{2,}", "a{1,3}", "a{1,3}?", "a{0}", "(ab){2,3}", "\\d{3,5}?",
    "a**", "a+*", "(a*)*", "(a|)+", "(a*)+b", "(a?)*?b", "a{2}{2}", "(?:a|ab)+?c", "x*y*",
    // Alternation order.
    "a|ab", "ab|a", "(a|ab)(c|bcd)", "(ab|a)(bc|c)", "|a", "a|", "foo|foobar|bar", "(|a)+",
    // '.' against line ends, '^' and '$' (at chunk and line edges).
    ".", ".+", "a.b", ".*", "\\n.", ".\\n", "\\r", "\\r?\\n", "^", "$", "^$", "^\\w+", "\\w+$", "^line",
    "line$", "^.*$", "foo|^bar", "a^b", "a$b", "\\$", "\\^", "x|$", "(^)", "($)", "^\\n", "^$", "\\s*$",
    "x[[:alpha:]$]", "[[:space:]$]+$", "^[^\\n]*$", "\\w$|\\n$",
    // Escapes as the standard library reads them.
    "\\cJ", "\\ca", "\\a", "\\q", "\\-", "\\/", "\\.", "\\f|\\v", "\\t", "]", "}", "a\\{2}",
};

// An iterator over code points that counts its steps and gives up (throws
// TooLong) after a bound: the standard engine backtracks for ages on some
// random patterns, which are then left out.
struct TooLong
{
};
thread_local uint64_t stepsLeft = 0;

class CountingIterator
{
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = wchar_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const wchar_t*;
    using reference = const wchar_t&;

    CountingIterator() = default;
    explicit CountingIterator(const wchar_t* at) : p(at) {}
    reference operator*() const { return *p; }
    CountingIterator& operator++()
    {
        ++p;
        step();
        return *this;
    }
    CountingIterator operator++(int)
    {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    CountingIterator& operator--()
    {
        --p;
        step();
        return *this;
    }
    CountingIterator operator--(int)
    {
        CountingIterator old = *this;
        --*this;
        return old;
    }
    friend bool operator==(const CountingIterator& a, const CountingIterator& b) { return a.p == b.p; }
    const wchar_t* get() const { return p; }

private:
    static void step()
    {
        if (stepsLeft == 0)
        {
            throw TooLong{};
        }
        --stepsLeft;
    }
    const wchar_t* p = nullptr;
};

// The reference: one standard regex iterator over the whole text with the
// standard form of the pattern; with a line start, the iterator's steps
// taken one start position at a time, the line start holding where a line
// begins. Nothing when the engine gives up or takes too long.
std::optional<Hits> plainHits(const std::string& chunk, const std::string& pattern,
                              ChunkMatcher::Edges edges = {false, false}, uint64_t steps = 2'000'000)
{
    std::optional<Hits> hits;
    SearchWorkers::instance().runAndWait([&]() {
        const auto [text, offsets] = utils::helpers::Lambda::charToWchar(chunk);
        using std::regex_constants::match_continuous;
        using std::regex_constants::match_not_bol;
        using std::regex_constants::match_not_null;
        using std::regex_constants::match_prev_avail;
        const auto noEnd = edges.endsFile ? std::regex_constants::match_default : std::regex_constants::match_not_eol;
        const auto noStart = edges.startsFile ? std::regex_constants::match_default : match_not_bol;
        auto byteOffset = [&](std::size_t index) { return index < offsets.size() ? offsets[index] : chunk.size(); };
        stepsLeft = steps;
        try
        {
            // A rewritten pattern the standard engine refuses has no
            // reference hits.
            const TypedPattern typed(packed(pattern));
            const std::wregex regex(typed.standard(), std::regex_constants::ECMAScript);
            Hits found;
            const CountingIterator begin(text.data());
            const CountingIterator end(text.data() + text.size());
            if (!typed.hasLineStart())
            {
                using Iterator = std::regex_iterator<CountingIterator>;
                for (Iterator it(begin, end, regex, noEnd | noStart), last; it != last; ++it)
                {
                    found.emplace(byteOffset(static_cast<std::size_t>((*it)[0].first.get() - text.data())),
                                  it->length(0));
                }
            }
            else
            {
                std::match_results<CountingIterator> match;
                bool afterEmpty = false;
                for (std::size_t at = 0; at <= text.size();)
                {
                    auto flags = noEnd | match_continuous | (afterEmpty ? match_not_null : std::regex_constants::match_default);
                    if (at == 0 ? !edges.startsFile : text[at - 1] != L'\n')
                    {
                        flags |= match_not_bol | (at > 0 ? match_prev_avail : std::regex_constants::match_default);
                    }
                    if (!std::regex_search(CountingIterator(text.data() + at), end, match, regex, flags))
                    {
                        ++at;
                        afterEmpty = false;
                        continue;
                    }
                    found.emplace(byteOffset(at), match.length(0));
                    afterEmpty = match.length(0) == 0;
                    at += static_cast<std::size_t>(match.length(0));
                }
            }
            hits = std::move(found);
        }
        catch (const TooLong&)
        {
        }
        catch (const std::regex_error&)
        {
        }
    });
    return hits;
}

struct Matched
{
    Hits hits;
    bool pcre = false;
    bool blocks = false;
};

Matched matcherHits(const std::string& chunk, const std::string& pattern,
                    ChunkMatcher::Edges edges = {false, false})
{
    Matched matched;
    SearchWorkers::instance().runAndWait([&]() {
        const ChunkMatcher matcher(packed(pattern), false);
        MatchScratch scratch;
        matcher.match(chunk, scratch, matched.hits, nullptr, edges);
        matched.pcre = matcher.usesPcre();
        matched.blocks = matcher.matchesByBlocks();
    });
    return matched;
}

// A text that is the start and the end of the file, and one that is neither.
const std::vector<ChunkMatcher::Edges> EDGES = {{false, false}, {true, true}};

bool isValid(const std::string& pattern)
{
    return RegexSearch::isValidRegex(packed(pattern));
}

// Patterns that keep the standard engine: they may match an empty text and
// hold a look-ahead that may too (after an empty hit the standard engine
// asks its look-aheads for a non-empty match of their own).
const std::set<std::string> STANDARD_ENGINE_PATTERNS = {"(?=)a*?\\b", "(?!a?)b*", "(?=\\s*)\\w*"};

// A random pattern over the grammar: atoms (characters of the texts,
// classes, escapes, brackets, '.', back-references, groups and
// look-aheads), repetitions of every kind, alternatives and anchors.
class PatternGenerator
{
public:
    explicit PatternGenerator(unsigned seed) : random(seed) {}

    std::string pattern() { groups = 0; return disjunction(0); }

private:
    std::size_t pick(std::size_t n) { return random() % n; }

    std::string disjunction(int depth)
    {
        std::string text = alternative(depth);
        while (pick(5) == 0)
        {
            text += "|" + alternative(depth);
        }
        return text;
    }

    std::string alternative(int depth)
    {
        std::string text;
        const std::size_t terms = 1 + pick(4);
        for (std::size_t i = 0; i < terms; ++i)
        {
            text += term(depth);
        }
        return text;
    }

    std::string term(int depth)
    {
        static const std::vector<std::string> assertions = {"^", "$", "\\b", "\\B"};
        if (pick(12) == 0)
        {
            return assertions[pick(assertions.size())];
        }
        if (depth < 3 && pick(10) == 0)
        {
            return std::string(pick(2) == 0 ? "(?=" : "(?!") + disjunction(depth + 1) + ")";
        }
        std::string text = atom(depth);
        if (pick(3) == 0)
        {
            static const std::vector<std::string> quantifiers = {"*", "+", "?", "{2}", "{1,3}", "{0,2}", "{2,}", "{0}"};
            text += quantifiers[pick(quantifiers.size())];
            if (pick(3) == 0)
            {
                text += "?";
            }
        }
        return text;
    }

    std::string atom(int depth)
    {
        static const std::vector<std::string> characters = {
            "a", "b", "c", "x", "o", " ", "é", "Ω", "日", "😀", "\\n", "\\r", "\\.", "-", "_", "1", "2",
            "\\x41", "\\u00e9", "\\0", "\\t", "\\cJ", "]", "}", ","};
        static const std::vector<std::string> classes = {
            ".", "\\d", "\\D", "\\w", "\\W", "\\s", "\\S", "[ab]", "[^ab]", "[a-z]", "[^a-z\\s]", "[\\w-]",
            "[[:alpha:]]", "[[:digit:][:space:]]", "[^[:alnum:]]", "[é-😀]", "[\\x00-\\x7f]", "[\\d\\W]",
            "[]", "[^]", "[-a]", "[a-]"};
        const std::size_t kind = pick(10);
        if (kind < 4)
        {
            return characters[pick(characters.size())];
        }
        if (kind < 7)
        {
            return classes[pick(classes.size())];
        }
        if (kind == 7 && groups > 0)
        {
            return "\\" + std::to_string(1 + pick(groups));
        }
        if (depth < 3)
        {
            if (pick(3) == 0)
            {
                return "(?:" + disjunction(depth + 1) + ")";
            }
            // Numbered when it opens; a back-reference to it is valid
            // once it has closed.
            const std::string inner = disjunction(depth + 1);
            ++groups;
            return "(" + inner + ")";
        }
        return characters[pick(characters.size())];
    }

    std::mt19937 random;
    std::size_t groups = 0;
};
} // namespace

// Every hit (position and length) of the rewritten pattern equals that of
// the standard engine on the same text, for a table of patterns that shows
// each construct; all of them but the few listed run on PCRE2.
TEST(ChunkMatcherTest, HitsEqualThoseOfTheStandardEngine)
{
    std::string all;
    for (const auto& text : RULE_TEXTS)
    {
        all += text + "\n";
    }
    std::vector<std::string> texts = RULE_TEXTS;
    texts.push_back(all);
    for (const auto& pattern : RULE_PATTERNS)
    {
        ASSERT_TRUE(isValid(pattern)) << pattern;
        for (const auto& text : texts)
        {
            for (const auto edges : EDGES)
            {
                const Matched matched = matcherHits(text, pattern, edges);
                const auto expected = plainHits(text, pattern, edges);
                ASSERT_TRUE(expected) << pattern;
                EXPECT_EQ(matched.hits, *expected)
                    << "pattern " << pattern << " text " << text << " file edges " << edges.startsFile;
                EXPECT_EQ(matched.pcre, !STANDARD_ENGINE_PATTERNS.contains(pattern)) << pattern;
            }
        }
    }
}

// A chunk of many blocks: the hits of the patterns matched a block of
// lines at a time are those of the whole chunk, at the blocks' edges too
// (lines of every length, one longer than a block).
TEST(ChunkMatcherTest, BlocksOfLinesHitAsTheWholeChunk)
{
    std::string chunk;
    for (std::size_t round = 0; chunk.size() < 100'000; ++round)
    {
        for (const auto& text : RULE_TEXTS)
        {
            chunk += text.substr(0, (round * 7) % (text.size() + 1)) + "\n" + text + "\n";
        }
        if (round == 10)
        {
            for (int i = 0; i < 22'000; ++i)
            {
                chunk += "xy ";
            }
            chunk += "42\n";
        }
    }
    // Every other pattern of the table, with and without the file's edges.
    std::size_t compared = 0;
    for (std::size_t i = 0; i < RULE_PATTERNS.size(); i += 2)
    {
        const std::string& pattern = RULE_PATTERNS[i];
        const ChunkMatcher::Edges edges = EDGES[(i / 2) % EDGES.size()];
        Matched matched;
        try
        {
            matched = matcherHits(chunk, pattern, edges);
        }
        catch (const utils::exception::OstrelPatternTooCostlyException&)
        {
            // Quadratic over the longest line: left out.
            continue;
        }
        if (!matched.blocks)
        {
            continue;
        }
        // Left out when the standard engine takes too long.
        if (const auto expected = plainHits(chunk, pattern, edges, 50'000'000))
        {
            EXPECT_EQ(matched.hits, *expected) << "pattern " << pattern << " file edges " << edges.startsFile;
            ++compared;
        }
    }
    EXPECT_GT(compared, RULE_PATTERNS.size() / 5);
}

// The same for seeded random patterns over the grammar.
TEST(ChunkMatcherTest, RandomPatternsHitAsWithTheStandardEngine)
{
    std::string text;
    for (const auto& rule : RULE_TEXTS)
    {
        text += rule + "\n";
    }
    PatternGenerator generator(20240501);
    std::size_t compared = 0;
    std::size_t onPcre = 0;
    while (compared < 1500)
    {
        const std::string pattern = generator.pattern();
        if (!isValid(pattern))
        {
            continue;
        }
        // Left out when the standard engine takes too long.
        const ChunkMatcher::Edges edges = EDGES[compared % EDGES.size()];
        const auto expected = plainHits(text, pattern, edges);
        if (!expected)
        {
            continue;
        }
        const Matched matched = matcherHits(text, pattern, edges);
        ASSERT_EQ(matched.hits, *expected) << "pattern " << pattern << " file edges " << edges.startsFile;
        ++compared;
        onPcre += matched.pcre ? 1 : 0;
    }
    // Nearly all of them run on PCRE2.
    EXPECT_GT(onPcre, compared * 9 / 10) << onPcre << " of " << compared;
}

// Every two- and three-byte form, well formed or not (overlong, surrogate,
// cut short, a stray lead), decodes to the code points the standard engine
// is given; one scratch serves chunks of falling sizes, so that what a
// longer chunk left behind is never matched.
TEST(ChunkMatcherTest, MultiByteFormsDecodeAsForTheStandardEngine)
{
    std::string forms;
    for (const int lead : {0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF})
    {
        for (const int second : {0x41, 0x80, 0x9F, 0xA0, 0xBF, 0xC3})
        {
            for (const int third : {0x7A, 0x80, 0xBF})
            {
                forms += {static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third), '|'};
            }
        }
    }
    const std::vector<std::string> chunks = {forms + forms, forms, forms.substr(0, forms.size() / 3),
                                             forms.substr(0, 5)};
    for (const std::string pattern : {"[\\s\\S]", "[^|]+", "[\\u0080-\\uffff]{2}"})
    {
        SearchWorkers::instance().runAndWait([&]() {
            const ChunkMatcher matcher(packed(pattern), false);
            ASSERT_TRUE(matcher.usesPcre());
            MatchScratch scratch;
            for (const auto& chunk : chunks)
            {
                Hits hits;
                matcher.match(chunk, scratch, hits);
                const auto expected = plainHits(chunk, pattern);
                ASSERT_TRUE(expected);
                EXPECT_EQ(hits, *expected) << pattern << " over " << chunk.size() << " bytes";
            }
        });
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

TEST(ChunkMatcherTest, LongHitsKeepTheirWholeLength)
{
    const std::string run = "b" + std::string(40000, 'a') + "b";
    EXPECT_EQ(matcherHits(run, "a+").hits, (Hits{{1, 40000}}));
    const std::string between = "x" + std::string(6000, '-') + "y" + std::string(3000, '-') + "y";
    EXPECT_EQ(matcherHits(between, "x.*y").hits, (Hits{{0, 9003}}));
}

// In hex mode a typed text is looked for by its UTF-8 bytes, as text mode
// finds it, whether the search line holds a character in one unit (typed)
// or a byte a unit (pasted); the hits' lengths count bytes, as hex mode
// counts characters.
TEST(ChunkMatcherTest, HexModeFindsTheBytesOfTypedText)
{
    const std::string chunk = "a \xc3\xa9 b\nc \xc3\xa9 \xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab\n";
    const std::vector<std::pair<std::string, Hits>> cases = {
        {"\xc3\xa9", {{2, 2}, {9, 2}}},
        {"\xe3\x83\x95\xe3\x82\xa1\xe3\x82\xa4\xe3\x83\xab", {{12, 12}}},
        {"\xc3\xa9 b", {{2, 4}}},
        {"[\xc3\xa9]+", {{2, 2}, {9, 2}}},
        {"c .", {{7, 4}}},
        {"\xe3\x82.\xe3", {}},
    };
    const bool wasHexMode = isHexMode;
    for (const auto& [pattern, expected] : cases)
    {
        isHexMode = false;
        const std::u32string typed = packed(pattern);
        isHexMode = true;
        const std::u32string pasted = packed(pattern);
        for (const auto& units : {typed, pasted})
        {
            Hits hits;
            SearchWorkers::instance().runAndWait([&]() {
                const ChunkMatcher matcher(units, true);
                MatchScratch scratch;
                matcher.match(chunk, scratch, hits);
            });
            EXPECT_EQ(hits, expected) << pattern << (units == typed ? " typed" : " pasted");
        }
    }
    isHexMode = wasHexMode;
}

// Greedy groups over a whole long line: found whole, on either engine.
TEST(ChunkMatcherTest, GreedyMatchOverAMebibyteLineIsFoundWhole)
{
    for (const auto& [pattern, size] :
         {std::pair<std::string, std::size_t>{".*", 1 << 20}, {"((q)|r)*", 1 << 18}, {"(q|r)+(?=\\n)", 1 << 20}})
    {
        const std::string line = std::string(size, 'q') + "\n";
        EXPECT_EQ(matcherHits(line, pattern).hits.at(0), size) << pattern;
    }
}

// The long line of the benchmark: 100,000 "ab" pairs, then a line feed
// and a line that holds the pattern's required text.
TEST(ChunkMatcherTest, PatternsOverALongLineEndSoon)
{
    std::string line;
    for (int i = 0; i < 100000; ++i)
    {
        line += "ab";
    }
    const std::string text = line + "\nx\n";
    EXPECT_EQ(matcherHits(text, "(a|b)+$").hits, (Hits{{0, 200000}}));
    EXPECT_EQ(matcherHits(text, "(ab|ba)*$").hits.at(0), 200000u);
    // Only the lines that hold the required "x" are tried.
    EXPECT_TRUE(matcherHits(text, "[ab]+x").hits.empty());
    EXPECT_EQ(matcherHits(text + "abx\n", "[ab]+x").hits, (Hits{{200003, 3}}));
}

// Patterns that keep the standard engine, over long lines: the match ends
// with its hits or with the message, never with the process (the engine's
// recursion grows with the text it takes).
TEST(ChunkMatcherTest, TheStandardEngineNeverOverflowsItsStack)
{
    const std::string longWords = [] {
        std::string text;
        for (int i = 0; i < 1100; ++i)
        {
            text += std::string(999, 'a') + " ";
        }
        return text + "\n";
    }();
    const std::string letters = std::string(1'000'000, 'a');
    for (const auto& [pattern, chunk] : {std::pair<std::string, std::string>{"(?=b?).*", longWords},
                                         {"(?=\\s*)\\w*", letters}})
    {
        SearchWorkers::instance().runAndWait([&]() {
            const ChunkMatcher matcher(packed(pattern), false);
            EXPECT_FALSE(matcher.usesPcre()) << pattern;
            MatchScratch scratch;
            Hits hits;
            try
            {
                matcher.match(chunk, scratch, hits);
                EXPECT_EQ(hits.at(0), chunk.size() - (pattern[4] == '.' ? 1 : 0)) << pattern;
            }
            catch (const utils::exception::OstrelPatternTooCostlyException&)
            {
            }
        });
    }
}

// The start and the end of the file are a line's; those of a chunk inside
// the file are not.
TEST(ChunkMatcherTest, LineAnchorsMeetTheFileEdgesOnly)
{
    const std::string json = "{\"a\": [1, 2]}";
    const std::string lines = "MA-L,1\nxyz\nMA-L,2";
    EXPECT_EQ(matcherHits(json, "\\}$", {false, true}).hits, (Hits{{12, 1}}));
    EXPECT_EQ(matcherHits(json, "\\}$", {false, false}).hits, Hits{});
    EXPECT_EQ(matcherHits(lines, "^MA", {true, false}).hits, (Hits{{0, 2}, {11, 2}}));
    EXPECT_EQ(matcherHits(lines, "^MA", {false, false}).hits, (Hits{{11, 2}}));
    EXPECT_EQ(matcherHits(lines, "[0-9]$", {false, true}).hits, (Hits{{5, 1}, {16, 1}}));
}

// The message a match of the pattern over the chunk ends with, on the
// engine named (PCRE2 or the standard one); empty when it ends without one.
std::string tooCostlyMessage(const std::string& chunk, const char* pattern, bool pcre)
{
    std::string message;
    SearchWorkers::instance().runAndWait([&]() {
        const ChunkMatcher matcher(packed(pattern), false);
        ASSERT_EQ(matcher.usesPcre(), pcre);
        MatchScratch scratch;
        Hits hits;
        try
        {
            matcher.match(chunk, scratch, hits);
        }
        catch (const utils::exception::OstrelPatternTooCostlyException& failure)
        {
            message = failure.what();
        }
    });
    return message;
}

// A pattern that backtracks without end on a text reaches the engine's
// limits: the match ends with the message, never hangs, never misses
// silently.
TEST(ChunkMatcherTest, ARunawayPatternEndsWithAMessage)
{
    const std::string message = tooCostlyMessage(std::string(80, 'a') + "bc", "(a|aa)*c", true);
    EXPECT_EQ(message.rfind("The pattern is too costly on this text", 0), 0u) << message;
}

// The standard engine recurses once per letter the group takes, then tries
// the backtracking tail at every step back: its budget runs out while the
// recursion is deep (past 64 MiB of stack in the sanitizer build). The
// match ends with the message, by returns: the address sanitizer, which
// cannot clear the stack under an exception thrown that deep, sees no
// overflow.
TEST(ChunkMatcherTest, AStandardMatchStoppedDeepInItsRecursionEndsWithTheMessage)
{
    const std::string message = tooCostlyMessage(std::string(40000, 'a'), "(?=b?)(?:[^!]*(?:(?:a+a+)+c))?", false);
    EXPECT_EQ(message.rfind("The pattern is too costly on this text", 0), 0u) << message;
}

// A search that tries long at every start position stops soon after it is
// asked to.
TEST(ChunkMatcherTest, ALongSearchStopsWhenAsked)
{
    std::string chunk;
    for (int i = 0; i < 100000; ++i)
    {
        chunk += "ab";
    }
    chunk += "\nx\n";
    std::atomic<bool> stop{false};
    std::thread asker([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
    });
    bool interrupted = false;
    SearchWorkers::instance().runAndWait([&]() {
        const ChunkMatcher matcher(packed("[ab]+[xy]"), false);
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
    // A stop that is not seen lets the match run on until its time budget
    // is spent: it then ends as too costly, not as interrupted.
    EXPECT_TRUE(interrupted);
}
} // namespace ostrel::test

namespace ostrel::test
{
// A character of two or three bytes at every place of the first runs of
// ASCII bytes, which the decoding takes many bytes at a time: every hit
// keeps its byte offset and its length.
TEST(ChunkMatcherTest, HitsAroundAWideCharacterAtEveryPlaceOfAnAsciiRun)
{
    for (const std::string wide : {"\xc5\xbc", "\xe2\x82\xac"})
    {
        for (std::size_t k = 0; k <= 40; ++k)
        {
            const std::string chunk =
                std::string(k, 'a') + wide + std::string(40 - k, 'b') + "x\n" + std::string(33, 'c') + "y";
            const std::vector<std::string> patterns = {"[^a-c\\n]", "b*x", ".x", "c{3}y", "a" + wide};
            for (const auto& pattern : patterns)
            {
                const auto expected = plainHits(chunk, pattern);
                ASSERT_TRUE(expected);
                EXPECT_EQ(matcherHits(chunk, pattern).hits, *expected) << pattern << " with the character at " << k;
            }
        }
    }
}
} // namespace ostrel::test
