#include "search/PatternAnalysis.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <utility>

namespace ostrel::utils::algorithm
{
namespace
{
// Deeper nesting than this is not followed (the pattern then has no
// required texts); it also bounds this parser's own recursion.
constexpr uint32_t MAX_NESTING = 200;
// Texts are kept to this many code points; a piece of a required text is
// required as well.
constexpr std::size_t MAX_TEXT = 256;

// What one part of a pattern says about the text it matches.
struct Facts
{
    // The part always matches exactly `text` (zero-width parts match "").
    bool exact = false;
    std::wstring text;
    // Otherwise: every match of the part begins with `prefix`, ends with
    // `suffix` and contains each of `required`.
    std::wstring prefix;
    std::wstring suffix;
    std::vector<std::wstring> required;

    static Facts ofText(std::wstring text)
    {
        Facts facts;
        facts.exact = true;
        facts.text = std::move(text);
        return facts;
    }
    // Text of any length, nothing known about it.
    static Facts unknown() { return Facts{}; }
};

void keep(std::vector<std::wstring>& texts, const std::wstring& text)
{
    if (!text.empty())
    {
        texts.push_back(text.substr(0, MAX_TEXT));
    }
}

// Facts of a sequence, built part after part: consecutive exact parts join
// into one run, which a part that is not exact closes (its prefix still
// belongs to the run, its suffix starts the next one).
class Sequence
{
public:
    void add(const Facts& part)
    {
        if (part.exact)
        {
            run += part.text;
            return;
        }
        run += part.prefix;
        if (allExact)
        {
            facts.prefix = run;
            allExact = false;
        }
        keep(facts.required, run);
        for (const auto& text : part.required)
        {
            keep(facts.required, text);
        }
        run = part.suffix;
    }

    Facts finish()
    {
        if (allExact)
        {
            return Facts::ofText(std::move(run));
        }
        keep(facts.required, run);
        facts.suffix = std::move(run);
        return std::move(facts);
    }

private:
    Facts facts;
    std::wstring run;
    bool allExact = true;
};

// A part repeated at least `least` times (at most `most`).
Facts repeated(const Facts& part, uint64_t least, uint64_t most)
{
    if (least == 0)
    {
        return Facts::unknown();
    }
    if (!part.exact)
    {
        Facts facts;
        facts.prefix = part.prefix;
        facts.suffix = part.suffix;
        facts.required = part.required;
        return facts;
    }
    if (part.text.empty())
    {
        return Facts::ofText({});
    }
    const uint64_t fits = MAX_TEXT / part.text.size() + 1;
    std::wstring text;
    for (uint64_t i = 0; i < std::min(least, fits); ++i)
    {
        text += part.text;
    }
    if (least == most && least <= fits)
    {
        return Facts::ofText(std::move(text));
    }
    Facts facts;
    facts.prefix = text.substr(0, MAX_TEXT);
    facts.suffix = text.size() > MAX_TEXT ? text.substr(text.size() - MAX_TEXT) : text;
    keep(facts.required, text);
    return facts;
}

bool isAsciiAlnum(wchar_t c)
{
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z');
}

class Parser
{
public:
    explicit Parser(const std::wstring& pattern) : p(pattern) {}

    // False when the pattern is not understood.
    bool run(PatternFacts& out)
    {
        Facts facts;
        if (!disjunction(facts, 0) || at != p.size())
        {
            return false;
        }
        if (facts.exact)
        {
            keep(out.requiredTexts, facts.text);
        }
        else
        {
            out.requiredTexts = facts.required;
        }
        return true;
    }

private:
    bool more() const { return at < p.size(); }
    wchar_t peek() const { return p[at]; }

    bool disjunction(Facts& out, uint32_t depth)
    {
        if (depth > MAX_NESTING || !alternative(out, depth))
        {
            return false;
        }
        while (more() && peek() == L'|')
        {
            ++at;
            Facts next;
            if (!alternative(next, depth))
            {
                return false;
            }
            // Alternatives that are all one and the same text keep it.
            if (!(out.exact && next.exact && out.text == next.text))
            {
                out = Facts::unknown();
            }
        }
        return true;
    }

    bool alternative(Facts& out, uint32_t depth)
    {
        Sequence sequence;
        while (more() && peek() != L'|' && peek() != L')')
        {
            Facts part;
            if (!term(part, depth))
            {
                return false;
            }
            sequence.add(part);
        }
        out = sequence.finish();
        return true;
    }

    // An assertion, or an atom with its quantifiers.
    bool term(Facts& out, uint32_t depth)
    {
        bool zeroWidth = false;
        if (!atom(out, depth, zeroWidth))
        {
            return false;
        }
        if (zeroWidth)
        {
            // The standard library refuses a quantifier here; so does this.
            return !(more() && isQuantifierStart(peek()));
        }
        while (more() && isQuantifierStart(peek()))
        {
            uint64_t least = 0;
            uint64_t most = std::numeric_limits<uint64_t>::max();
            if (!quantifier(least, most))
            {
                return false;
            }
            out = repeated(out, least, most);
        }
        return true;
    }

    static bool isQuantifierStart(wchar_t c) { return c == L'*' || c == L'+' || c == L'?' || c == L'{'; }

    bool quantifier(uint64_t& least, uint64_t& most)
    {
        const wchar_t c = p[at++];
        if (c == L'*')
        {
            least = 0;
        }
        else if (c == L'+')
        {
            least = 1;
        }
        else if (c == L'?')
        {
            least = 0;
            most = 1;
        }
        else
        {
            if (!number(least))
            {
                return false;
            }
            most = least;
            if (more() && peek() == L',')
            {
                ++at;
                most = std::numeric_limits<uint64_t>::max();
                if (more() && peek() >= L'0' && peek() <= L'9' && !number(most))
                {
                    return false;
                }
            }
            if (!more() || peek() != L'}' || most < least)
            {
                return false;
            }
            ++at;
        }
        // A '?' after a quantifier makes it lazy: the same texts match.
        if (more() && peek() == L'?')
        {
            ++at;
        }
        return true;
    }

    bool number(uint64_t& value)
    {
        if (!more() || peek() < L'0' || peek() > L'9')
        {
            return false;
        }
        value = 0;
        while (more() && peek() >= L'0' && peek() <= L'9')
        {
            value = std::min<uint64_t>(value * 10 + static_cast<uint64_t>(peek() - L'0'), 1u << 30);
            ++at;
        }
        return true;
    }

    bool atom(Facts& out, uint32_t depth, bool& zeroWidth)
    {
        const wchar_t c = p[at];
        switch (c)
        {
        case L'^':
        case L'$':
            ++at;
            zeroWidth = true;
            out = Facts::ofText({});
            return true;
        case L'.':
            ++at;
            out = Facts::unknown();
            return true;
        case L'[':
            ++at;
            out = Facts::unknown();
            return bracket();
        case L'(':
            return group(out, depth, zeroWidth);
        case L'\\':
            return escape(out, zeroWidth);
        case L'*':
        case L'+':
        case L'?':
        case L'{':
        case L'|':
        case L')':
            return false;
        default:
            ++at;
            // A NUL is also what undecodable bytes of the text become.
            out = c == 0 ? Facts::unknown() : Facts::ofText(std::wstring(1, c));
            return true;
        }
    }

    bool group(Facts& out, uint32_t depth, bool& zeroWidth)
    {
        ++at;
        bool lookahead = false;
        if (more() && peek() == L'?')
        {
            ++at;
            if (!more())
            {
                return false;
            }
            const wchar_t kind = p[at++];
            if (kind == L'=' || kind == L'!')
            {
                lookahead = true;
            }
            else if (kind != L':')
            {
                return false;
            }
        }
        Facts inside;
        if (!disjunction(inside, depth + 1) || !more() || peek() != L')')
        {
            return false;
        }
        ++at;
        if (lookahead)
        {
            // What a lookahead looks at is not part of the match.
            zeroWidth = true;
            out = Facts::ofText({});
        }
        else
        {
            out = std::move(inside);
        }
        return true;
    }

    bool escape(Facts& out, bool& zeroWidth)
    {
        ++at;
        if (!more())
        {
            return false;
        }
        const wchar_t c = p[at++];
        out = Facts::unknown();
        switch (c)
        {
        case L'b':
        case L'B':
            zeroWidth = true;
            out = Facts::ofText({});
            return true;
        case L'c':
            // The next element belongs to the escape.
            if (!more())
            {
                return false;
            }
            ++at;
            return true;
        case L'x':
        case L'u':
            return hexDigits(c == L'x' ? 2 : 4);
        default:
            break;
        }
        static constexpr std::pair<wchar_t, wchar_t> CONTROL_ESCAPES[] = {
            {L'f', L'\f'}, {L'n', L'\n'}, {L'r', L'\r'}, {L't', L'\t'}, {L'v', L'\v'}};
        for (const auto& [letter, control] : CONTROL_ESCAPES)
        {
            if (c == letter)
            {
                out = Facts::ofText(std::wstring(1, control));
                return true;
            }
        }
        if (c >= L'0' && c <= L'9')
        {
            // A back-reference (or \0): all its digits belong to it.
            while (more() && peek() >= L'0' && peek() <= L'9')
            {
                ++at;
            }
            return true;
        }
        if (c < 0x80 && !isAsciiAlnum(c) && c != 0)
        {
            // An escaped punctuation character stands for itself.
            out = Facts::ofText(std::wstring(1, c));
        }
        return true;
    }

    bool hexDigits(int count)
    {
        for (int i = 0; i < count; ++i)
        {
            if (!more() || !((peek() >= L'0' && peek() <= L'9') || (peek() >= L'a' && peek() <= L'f') ||
                             (peek() >= L'A' && peek() <= L'F')))
            {
                return false;
            }
            ++at;
        }
        return true;
    }

    // Skips a bracket expression up to its closing ']' (at is just after
    // the opening '['). In ECMAScript a ']' right after "[" or "[^" closes
    // it at once.
    bool bracket()
    {
        if (more() && peek() == L'^')
        {
            ++at;
        }
        while (more())
        {
            const wchar_t c = p[at++];
            if (c == L']')
            {
                return true;
            }
            if (c == L'\\')
            {
                if (!more())
                {
                    return false;
                }
                ++at;
            }
            else if (c == L'[' && more() && (peek() == L':' || peek() == L'.' || peek() == L'='))
            {
                const wchar_t kind = p[at++];
                // Up to the matching ":]", ".]" or "=]".
                while (more() && !(p[at] == kind && at + 1 < p.size() && p[at + 1] == L']'))
                {
                    ++at;
                }
                if (!more())
                {
                    return false;
                }
                at += 2;
            }
        }
        return false;
    }

    const std::wstring& p;
    std::size_t at = 0;
};
} // namespace

PatternFacts analysePattern(const std::wstring& pattern)
{
    PatternFacts facts;
    Parser parser(pattern);
    if (!parser.run(facts))
    {
        // Not understood: no required text.
        facts = PatternFacts{};
    }
    return facts;
}
} // namespace ostrel::utils::algorithm
