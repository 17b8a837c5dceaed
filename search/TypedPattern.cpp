#include "search/TypedPattern.h"

#include "core/Utf8Util.h"

#include <vector>

namespace ostrel::utils::algorithm
{
namespace
{
// Copies the bracket expression that starts at `at` ('[') to `out`, as the
// standard scanner reads it: an escape takes the next element, "[:", "[."
// and "[=" open a name that runs to the matching ":]", ".]" or "=]", and the
// first other ']' ends it (right after "[" or "[^" too: "[]" is empty).
// Returns the index after it (the end when it is not closed).
std::size_t copyBracket(const std::wstring& pattern, std::size_t at, std::wstring& out)
{
    const std::size_t size = pattern.size();
    out.push_back(pattern[at++]);
    if (at < size && pattern[at] == L'^')
    {
        out.push_back(pattern[at++]);
    }
    while (at < size)
    {
        const wchar_t c = pattern[at];
        if (c == L'\\' && at + 1 < size)
        {
            out.append(pattern, at, 2);
            at += 2;
            continue;
        }
        if (c == L'[' && at + 1 < size && (pattern[at + 1] == L':' || pattern[at + 1] == L'.' || pattern[at + 1] == L'='))
        {
            const wchar_t kind = pattern[at + 1];
            std::size_t end = at + 2;
            while (end + 1 < size && !(pattern[end] == kind && pattern[end + 1] == L']'))
            {
                ++end;
            }
            end = end + 1 < size ? end + 2 : size;
            out.append(pattern, at, end - at);
            at = end;
            continue;
        }
        out.push_back(c);
        ++at;
        if (c == L']')
        {
            break;
        }
    }
    return at;
}
} // namespace

TypedPattern::TypedPattern(const std::u32string& packed) : typedPattern(patternCodePoints(packed))
{
    const std::wstring& p = typedPattern;
    std::wstring& out = standardPattern;
    out.reserve(p.size() + 16);
    std::size_t at = 0;
    if (!p.empty() && p[0] == L'^')
    {
        // Kept: the matcher tells the engine at which start positions it
        // holds.
        out.push_back(L'^');
        lineStart = true;
        at = 1;
    }
    while (at < p.size())
    {
        const wchar_t c = p[at];
        if (c == L'\\' && at + 1 < p.size())
        {
            out.append(p, at, 2);
            at += 2;
            continue;
        }
        if (c == L'[')
        {
            at = copyBracket(p, at, out);
            continue;
        }
        if (c == L'^')
        {
            out += L"\\b\\B";
        }
        else if (c == L'$')
        {
            out += L"(?=\n|$)";
        }
        else
        {
            out.push_back(c);
        }
        ++at;
    }
}

std::wstring TypedPattern::toCodePoints(const std::u32string& units)
{
    std::wstring result;
    result.reserve(units.size());
    for (const char32_t unit : units)
    {
        result.push_back(static_cast<wchar_t>(Utf8Util::getCodePoint(unit, true)));
    }
    return result;
}

std::wstring TypedPattern::patternCodePoints(const std::u32string& units)
{
    const std::vector<char> bytes = Utf8Util::flatterUtf8String(units, false);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::wstring result;
    result.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();)
    {
        uint16_t taken = 1;
        result.push_back(static_cast<wchar_t>(Utf8Util::decodeElement(data + at, bytes.size() - at, false, &taken)));
        at += taken;
    }
    return result;
}
} // namespace ostrel::utils::algorithm
