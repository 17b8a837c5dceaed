#pragma once

#include "screen/PatternMatcherInterface.h"

#include <set>
#include <string>

namespace ostrel::utils::algorithm
{
// Lets the main window colour the texts a regular expression matches in its
// shown text: NCursesMainWindowDecorator::setPatternMatcher(
// std::make_shared<RegexPatternMatcher>()). Main thread only.
class RegexPatternMatcher : public ::ostrel::windows::PatternMatcherInterface
{
public:
    std::set<std::u32string> search(const std::u32string& text, const std::u32string& pattern) override;
};
} // namespace ostrel::utils::algorithm
