/*
 * Builds a temporary RegexSearch over the given text for each call and returns its matches.
 */
#include "search/RegexPatternMatcher.h"

#include "search/RegexSearch.h"

namespace ostrel::utils::algorithm
{
std::set<std::u32string> RegexPatternMatcher::search(const std::u32string& text, const std::u32string& pattern)
{
    return RegexSearch(text).search(pattern);
}
} // namespace ostrel::utils::algorithm
