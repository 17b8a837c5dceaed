#pragma once

#include <set>
#include <string>

namespace ostrel::windows
{
// Finds the distinct texts a regular expression matches in one line of
// text; the main window uses it to colour the user's highlighted patterns.
class PatternMatcherInterface
{
public:
    virtual std::set<std::u32string> search(const std::u32string& text, const std::u32string& pattern) = 0;
    virtual ~PatternMatcherInterface() = default;
};
} // namespace ostrel::windows
