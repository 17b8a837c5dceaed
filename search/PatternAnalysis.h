#pragma once

#include <string>
#include <vector>

namespace ostrel::utils::algorithm
{
// What the search learns from a text pattern (as it is compiled, code
// points) before it reads any text.
struct PatternFacts
{
    // Texts of code points that every match contains as a contiguous piece.
    // Empty when there is none or the pattern is not understood: a text is
    // listed only when it is certain.
    std::vector<std::wstring> requiredTexts;
};

// Reads the pattern with the ECMAScript grammar of the standard library's
// regular expressions: alternatives, groups and lookaheads, quantifiers
// (*, +, ?, {n}, {n,}, {n,m}, each possibly lazy), bracket expressions, '.',
// the anchors and escapes. Every match contains each required text:
// alternatives that are not all the same text, optional and repeated-zero
// parts, classes, '.', back-references and escapes other than those of
// punctuation and of \f \n \r \t \v count as unknown text of any length.
PatternFacts analysePattern(const std::wstring& pattern);
} // namespace ostrel::utils::algorithm
