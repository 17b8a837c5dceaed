#include "screen/MessageFit.h"

#include <algorithm>
#include <vector>

namespace ostrel::utils
{
namespace
{
const std::u32string ELLIPSIS = U"...";
// A path is never made shorter than this: the ellipsis and the last
// characters of its name.
constexpr std::size_t SHORTEST_PATH = 7;

bool isPath(const std::u32string& word)
{
    return word.size() > SHORTEST_PATH && word.find(U'/') != std::u32string::npos;
}

// The path made `length` long: the start of its folders, the ellipsis and
// its name; or, when even its name is longer, the ellipsis and the end of
// its name.
std::u32string shortened(const std::u32string& path, std::size_t length)
{
    const std::size_t slash = path.find_last_of(U'/', path.size() - 2);
    const std::u32string name = slash == std::u32string::npos ? path : path.substr(slash);
    if (length >= name.size() + ELLIPSIS.size() + 1)
    {
        return path.substr(0, length - name.size() - ELLIPSIS.size()) + ELLIPSIS + name;
    }
    return ELLIPSIS + path.substr(path.size() - (length - ELLIPSIS.size()));
}
} // namespace

std::u32string MessageFit::fit(const std::u32string& message, uint64_t columns)
{
    if (message.size() <= columns)
    {
        return message;
    }
    std::vector<std::u32string> words;
    for (std::size_t start = 0; start <= message.size();)
    {
        const std::size_t blank = std::min(message.find(U' ', start), message.size());
        words.push_back(message.substr(start, blank - start));
        start = blank + 1;
    }
    // The paths lose one character at a time, the longest first, so that
    // two long paths end up alike in length.
    std::vector<std::size_t> lengths;
    for (const std::u32string& word : words)
    {
        lengths.push_back(isPath(word) ? word.size() : 0);
    }
    for (std::size_t excess = message.size() - columns; excess > 0; --excess)
    {
        const auto longest = std::max_element(lengths.begin(), lengths.end());
        if (*longest <= SHORTEST_PATH)
        {
            break;
        }
        --*longest;
    }
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        if (lengths[i] != 0 && lengths[i] < words[i].size())
        {
            words[i] = shortened(words[i], lengths[i]);
        }
    }
    std::u32string fitted;
    for (std::size_t i = 0; i < words.size(); ++i)
    {
        fitted += (i == 0 ? U"" : U" ") + words[i];
    }
    return fitted;
}
} // namespace ostrel::utils
