/*
 * Checks how typed patterns are rewritten for the standard regex engine, and that a leading ^ is
 * reported.
 */
#include "search/TypedPattern.h"

#include <gtest/gtest.h>

namespace ostrel::test
{
using utils::algorithm::TypedPattern;

// The standard engine's form of typed patterns: the line anchors outside
// bracket expressions, nested classes and escapes.
TEST(TypedPatternTest, StandardFormRewritesOnlyTheLineAnchors)
{
    // A leading ^ stays as it is. One further in becomes \b\B, which can match nowhere, and $
    // becomes a lookahead for a newline or the end.
    const std::vector<std::pair<std::u32string, std::wstring>> cases = {
        {U"^a$", L"^a(?=\n|$)"},
        {U"a^b", L"a\\b\\Bb"},
        {U"a\\$b", L"a\\$b"},
        {U"\\\\$", L"\\\\(?=\n|$)"},
        {U"[$]$", L"[$](?=\n|$)"},
        {U"x[[:alpha:]$]", L"x[[:alpha:]$]"},
        {U"x[^[.a.][=e=]$^]$", L"x[^[.a.][=e=]$^](?=\n|$)"},
        {U"[\\]$]", L"[\\]$]"},
        {U"[]$", L"[](?=\n|$)"},
        {U"^(a)\\1^", L"^(a)\\1\\b\\B"},
        {U"(a)\\1", L"(a)\\1"},
        {U"", L""},
    };
    for (const auto& [typed, standard] : cases)
    {
        const TypedPattern pattern(typed);
        EXPECT_EQ(pattern.standard(), standard);
        EXPECT_EQ(pattern.hasLineStart(), !typed.empty() && typed[0] == U'^');
    }
}
} // namespace ostrel::test
