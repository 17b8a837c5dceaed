/*
 * Copies a part out of a byte vector or a string, shortening a request that runs past the end
 * instead of failing. The three functions differ only in their input and result types; each gets
 * its bounds from the same clipping step.
 */
#include "core/Lambda.h"

#include <algorithm>

namespace ostrel::utils::helpers
{
namespace
{
// Start and length of the cut [pos, pos + n) clipped to a sequence of
// the given size, without overflowing pos + n.
std::pair<uint64_t, uint64_t> clipSlice(uint64_t size, uint64_t pos, uint64_t n)
{
    // The start is pinned to size, not left at pos: substr throws for a start beyond the end, and
    // an iterator must not pass end().
    if (pos >= size)
    {
        return {size, 0};
    }
    // size - pos cannot wrap after the check above: size 10, pos 8, n 5 gives {8, 2}.
    return {pos, std::min(n, size - pos)};
}
} // namespace

std::function<std::vector<char>(const std::vector<char>&, uint64_t, uint64_t)> Lambda::getSubVector =
    [](const std::vector<char>& bytes, uint64_t pos, uint64_t n) {
        auto [start, length] = clipSlice(bytes.size(), pos, n);
        return std::vector<char>(bytes.begin() + start, bytes.begin() + start + length);
    };

std::function<std::string(const std::string&, uint64_t, uint64_t)> Lambda::getSubString =
    [](const std::string& text, uint64_t pos, uint64_t n) {
        auto [start, length] = clipSlice(text.size(), pos, n);
        return text.substr(start, length);
    };

std::function<std::vector<char>(const std::string&, uint64_t, uint64_t)> Lambda::getSubVectorFromString =
    [](const std::string& text, uint64_t pos, uint64_t n) {
        auto [start, length] = clipSlice(text.size(), pos, n);
        return std::vector<char>(text.begin() + start, text.begin() + start + length);
    };
} // namespace ostrel::utils::helpers
