#include "search/LiteralFinder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace
{
using ostrel::utils::algorithm::LiteralFinder;

// The finder's answer against std::string_view::find for every start offset.
void expectLikeFind(const std::string& needle, const std::string& text)
{
    const LiteralFinder finder(needle);
    const std::string_view view(text);
    for (std::size_t from = 0; from <= text.size() + 1; ++from)
    {
        const std::size_t expected = from > text.size() ? std::string_view::npos : view.find(needle, from);
        ASSERT_EQ(finder.find(view, from), expected) << "needle '" << needle << "' from " << from;
    }
}

TEST(LiteralFinderTest, FindsWhatStringFindFindsFromEveryOffset)
{
    // Hits at the text's start, at its very end, across the 16-byte steps,
    // near misses that share the two probed bytes, and repeated bytes.
    const std::string log = "2024-05-01 INFO request handled in 12 ms; found the needle, id=1;"
                            " neeedle needl handled\nneedle";
    const struct
    {
        std::string needle;
        std::string text;
    } cases[] = {
        {"needle", log},
        {"dl", log},
        {"e", log},
        {"needle, id=1;", log},
        {"absent", log},
        {"aaab", std::string(40, 'a') + "aaab" + std::string(17, 'a') + "aaab"},
        {"zz", std::string(33, 'z')},
        {"\xc3\xb3\xc5\x82", "za\xc5\xbc\xc3\xb3\xc5\x82\xc4\x87 " + std::string(20, 'x') + "\xc3\xb3\xc5\x82"},
        {std::string("a\0b", 3), std::string("xxa\0bxx", 7) + std::string(30, '\0') + std::string("a\0b", 3)},
        {"longer than the text", "short"},
        {"ab", "ab"},
    };
    for (const auto& c : cases)
    {
        expectLikeFind(c.needle, c.text);
    }
}

TEST(LiteralFinderTest, EveryPlaceInALongTextIsFound)
{
    // One hit at each offset of a text longer than several steps, so that
    // every lane of a step and the tail after the last step hold one.
    const std::string needle = "x=9;";
    for (std::size_t at = 0; at + needle.size() <= 70; ++at)
    {
        std::string text(70, '-');
        text.replace(at, needle.size(), needle);
        const LiteralFinder finder(needle);
        EXPECT_EQ(finder.find(text), at);
        EXPECT_TRUE(finder.foundIn(text));
        EXPECT_FALSE(finder.foundIn(std::string_view(text).substr(0, at + needle.size() - 1)));
    }
}

TEST(LiteralFinderTest, ProbesTheRarerBytesOfDifferentValues)
{
    const LiteralFinder finder("eeze");
    EXPECT_EQ(finder.firstProbe(), 0u);
    EXPECT_EQ(finder.secondProbe(), 2u);
    const LiteralFinder punctuation("the [id]");
    EXPECT_EQ(std::string(1, punctuation.text()[punctuation.firstProbe()]) +
                  punctuation.text()[punctuation.secondProbe()],
              "[]");
}
} // namespace
