/*
 * Rewrites a wide-character pattern of the standard library's ECMAScript regular expressions as a
 * UTF-32 pattern for PCRE2, and gives up with nullopt on whatever it cannot carry over. A
 * Translator walks the pattern once by recursive descent, disjunction to alternative to term to
 * atom, appending PCRE2 text as it reads; a false from a method on that path ends the whole
 * translation. Classes and bracket expressions become sorted sets of code units, asked of the
 * locale's traits and cached for the process, then written out by appendSet(). On the way the walk
 * notes line anchors, look-ahead contents and whether a line feed can be taken, which run() hands
 * over with the pattern.
 */
#include "search/PcreTranslation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <locale>
#include <map>
#include <mutex>
#include <regex>
#include <utility>
#include <vector>

namespace ostrel::utils::algorithm
{
namespace
{
using Traits = std::regex_traits<wchar_t>;
// Sorted, disjoint, non-adjacent ranges of 32-bit code units.
using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

constexpr uint32_t LAST_CODE_POINT = 0x10FFFF;
// The largest 32-bit unit. A range that ends here is open upward, and appendSet() can write it
// only by negating the rest of the set.
constexpr uint32_t TOP = 0xFFFFFFFF;
// A class of no code unit (without UCP, \S takes every unit above 255).
const std::u32string NOTHING = U"[^\\s\\S]";
// PCRE2's largest repetition count.
constexpr uint64_t MAX_COUNT = 65535;

// Brings ranges into the form that Ranges promises: after sorting by the low end, a range that
// overlaps or touches the one before it is merged into it. 'a'-'c' and 'd'-'f' become 'a'-'f'. The
// test for TOP comes first because TOP + 1 would wrap to 0.
void normalize(Ranges& ranges)
{
    std::sort(ranges.begin(), ranges.end());
    Ranges merged;
    for (const auto& range : ranges)
    {
        if (!merged.empty() && (merged.back().second == TOP || range.first <= merged.back().second + 1))
        {
            // The larger end is taken because a range may lie wholly inside the one before:
            // 'a'-'z' followed by 'c'-'d' must stay 'a'-'z'.
            merged.back().second = std::max(merged.back().second, range.second);
        }
        else
        {
            merged.push_back(range);
        }
    }
    ranges = std::move(merged);
}

// Lists the gaps between the ranges, so its input must be normalized already. For {10-10, 13-13}
// the result is 0-9, 11-12 and 14-TOP; for an empty set it is the single range 0-TOP.
Ranges complement(const Ranges& ranges)
{
    Ranges result;
    // 64 bits wide, so that the step past a range ending at TOP gives 2^32 instead of wrapping to
    // 0; the test after the loop then adds no last range.
    uint64_t next = 0;
    for (const auto& [low, high] : ranges)
    {
        if (low > next)
        {
            result.emplace_back(static_cast<uint32_t>(next), low - 1);
        }
        next = uint64_t{high} + 1;
    }
    if (next <= TOP)
    {
        result.emplace_back(static_cast<uint32_t>(next), TOP);
    }
    return result;
}

void unite(Ranges& into, const Ranges& more)
{
    into.insert(into.end(), more.begin(), more.end());
    normalize(into);
}

// The code units for which `holds` answers true: every code point, and all
// values above the last one as 0xFFFFFFFF (wchar_t -1) answers, the only
// such value the search's decoding gives.
Ranges collect(const std::function<bool(wchar_t)>& holds)
{
    Ranges ranges;
    auto add = [&ranges](uint32_t low, uint32_t high) {
        if (!ranges.empty() && ranges.back().second + 1 == low)
        {
            ranges.back().second = high;
        }
        else
        {
            ranges.emplace_back(low, high);
        }
    };
    for (uint32_t c = 0; c <= LAST_CODE_POINT; ++c)
    {
        if (holds(static_cast<wchar_t>(c)))
        {
            add(c, c);
        }
    }
    // Asked after the loop so that the ranges stay in ascending order; when the last code point
    // belongs to the set too, add() joins both into one range.
    if (holds(static_cast<wchar_t>(TOP)))
    {
        add(LAST_CODE_POINT + 1, TOP);
    }
    return ranges;
}

// Sets are costly to collect (a question per code point), so each is kept
// for the process, under the name of the locale it was asked of.
const Ranges& cachedSet(const std::wstring& key, const std::function<Ranges()>& make)
{
    static std::mutex mutex;
    static std::map<std::pair<std::string, std::wstring>, Ranges> sets;
    // The locale is part of the key because the same class name can cover other characters after
    // the global locale changes.
    const auto fullKey = std::make_pair(std::locale().name(), key);
    {
        std::lock_guard<std::mutex> guard(mutex);
        if (const auto found = sets.find(fullKey); found != sets.end())
        {
            return found->second;
        }
    }
    // Made without holding the mutex, so that a slow collection does not block lookups of other
    // sets. Two threads may then make the same set; emplace() keeps the one stored first and both
    // get that one.
    Ranges made = make();
    std::lock_guard<std::mutex> guard(mutex);
    // The reference stays valid after the lock is released: entries are never changed or erased,
    // and a std::map does not move its nodes when others are added.
    return sets.emplace(fullKey, std::move(made)).first->second;
}

const Ranges& classSet(const Traits& traits, const std::wstring& name)
{
    // The ':' here and the '=' in equivalenceSet() keep a class name and a sort key with the same
    // characters apart in the shared cache.
    return cachedSet(L":" + name, [&traits, &name]() {
        const auto mask = traits.lookup_classname(name.begin(), name.end());
        return collect([&traits, mask](wchar_t c) { return traits.isctype(c, mask); });
    });
}

// All units whose primary sort key equals `key`, which is a result of transform_primary() and not
// the symbol written in the pattern.
const Ranges& equivalenceSet(const Traits& traits, const std::wstring& key)
{
    return cachedSet(L"=" + key, [&traits, &key]() {
        return collect([&traits, &key](wchar_t c) { return traits.transform_primary(&c, &c + 1) == key; });
    });
}

bool isPlainLetterOrDigit(uint32_t c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Writes one unit so that PCRE2 reads it as itself both inside and outside a class: anything but
// an ASCII letter or digit becomes a hex escape. A '-' gives \x{2d}, which cannot be taken for a
// range, and a '*' gives \x{2a}, which cannot be taken for a quantifier.
void appendUnit(std::u32string& out, uint32_t c)
{
    if (isPlainLetterOrDigit(c))
    {
        out.push_back(c);
        return;
    }
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string hex;
    // The body runs before the test so that a NUL still gets a digit and is written \x{0}.
    do
    {
        hex.insert(hex.begin(), DIGITS[c % 16]);
        c /= 16;
    } while (c != 0);
    out += U"\\x{";
    out.append(hex.begin(), hex.end());
    out.push_back(U'}');
}

// A class of the ranges; false when PCRE2 cannot write it (a range beyond
// the code points that does not run to the top).
bool appendSet(std::u32string& out, const Ranges& ranges)
{
    if (ranges.empty())
    {
        out += NOTHING;
        return true;
    }
    Ranges listed = ranges;
    bool negated = false;
    // A set that runs to the top is written as the negation of what it lacks, since its upper end
    // has no escape of its own. The set of '.' thus becomes [^\x{a}\x{d}\x{2028}-\x{2029}].
    if (ranges.back().second == TOP)
    {
        listed = complement(ranges);
        negated = true;
        // Nothing is lacking, so the set is every unit. An empty negated class would not do, as
        // PCRE2 by default reads a ']' right after "[^" as a member; (?s:.) takes any unit, line
        // feeds included.
        if (listed.empty())
        {
            out += U"(?s:.)";
            return true;
        }
    }
    if (listed.back().second > LAST_CODE_POINT)
    {
        return false;
    }
    out += negated ? U"[^" : U"[";
    for (const auto& [low, high] : listed)
    {
        appendUnit(out, low);
        if (high != low)
        {
            out.push_back(U'-');
            appendUnit(out, high);
        }
    }
    out.push_back(U']');
    return true;
}

// Normalized like the cached sets, so that wordBoundary() can compare the two with ==.
Ranges asciiWordCharacters()
{
    Ranges ranges{{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}};
    normalize(ranges);
    return ranges;
}

// One object serves for one walk: the position, the flags and the look-aheads carry over and are
// not reset, which is why translate() makes a new one for each form. It keeps a reference to the
// pattern, which must outlive it.
class Translator
{
public:
    explicit Translator(const std::wstring& pattern)
        : p(pattern), ctype(std::use_facet<std::ctype<wchar_t>>(traits.getloc()))
    {
    }

    // retry: the form matched right after an empty hit (see
    // PcreTranslation::Result::retryPattern).
    std::optional<PcreTranslation::Result> run(bool retry)
    {
        retryForm = retry;
        PcreTranslation::Result result;
        std::u32string& out = result.pattern;
        // disjunction() also stops at a ')' that no group has opened; the position is then short
        // of the end and the pattern is refused.
        if (!disjunction(out) || at != p.size())
        {
            return std::nullopt;
        }
        result.lookaheads = std::move(lookaheads);
        // Both flags are cautious: a set that merely contains the line feed, such as that of \s or
        // [^a], clears them, whether or not a match would ever take one.
        result.withinLines = !takesLineFeed;
        result.readsWithinLines = !takesLineFeed && !lookaheadTakesLineFeed;
        result.lineStart = lineStart;
        result.lineEnd = lineEnd;
        return result;
    }

private:
    bool more() const { return at < p.size(); }
    bool next(wchar_t c) const { return more() && p[at] == c; }

    // Leaves the position at the end of the pattern or at a ')', which the caller must check. An
    // empty alternative is accepted, so "a|" gives "a|".
    bool disjunction(std::u32string& out)
    {
        if (!alternative(out))
        {
            return false;
        }
        while (next(L'|'))
        {
            ++at;
            out.push_back(U'|');
            if (!alternative(out))
            {
                return false;
            }
        }
        return true;
    }

    bool alternative(std::u32string& out)
    {
        while (more() && p[at] != L'|' && p[at] != L')')
        {
            if (!term(out))
            {
                return false;
            }
        }
        return true;
    }

    // Reads the assertions first and returns at once, without looking for a quantifier. One that
    // follows, as in "$*", is met by the next call, where atom() refuses it.
    bool term(std::u32string& out)
    {
        const wchar_t c = p[at];
        if (c == L'^' && at == 0)
        {
            // The line start: the start of the text (which the matcher
            // marks as no line start unless it is the file's) or right
            // after a line feed. A quantifier cannot follow it.
            ++at;
            if (more() && (p[at] == L'*' || p[at] == L'+' || p[at] == L'?' || p[at] == L'{'))
            {
                return false;
            }
            lineStart = true;
            out += U"(?:^|(?<=\\x{a}))";
            return true;
        }
        if (c == L'$')
        {
            // The line end: right before a line feed, or at the end of the
            // text where the matcher lets it be one (the file's end; the
            // pattern is compiled with PCRE2_DOLLAR_ENDONLY). The standard
            // engine reads it as the look-ahead "(?=\n|$)", and right after
            // an empty hit that look-ahead needs a non-empty match of its
            // own (see Result::lookaheads): the end of the text is then no
            // line end.
            ++at;
            lineEnd = true;
            out += retryForm ? U"(?=\\x{a})" : U"(?:(?=\\x{a})|$)";
            return true;
        }
        if (c == L'^')
        {
            // Anywhere else never true: as a character that never matches
            // (which no quantifier can follow), the shortest match that
            // PCRE2 works out stays that of the rest.
            ++at;
            out += NOTHING;
            return true;
        }
        // Read here and not in escape(), which refuses word boundaries, because a boundary is an
        // assertion and takes no quantifier. A lone backslash at the end of the pattern falls
        // through to atom() and is refused there.
        if (c == L'\\' && at + 1 < p.size() && (p[at + 1] == L'b' || p[at + 1] == L'B'))
        {
            at += 2;
            return wordBoundary(out, p[at - 1] == L'B');
        }
        if (c == L'(' && at + 2 < p.size() && p[at + 1] == L'?' && (p[at + 2] == L'=' || p[at + 2] == L'!'))
        {
            out += p[at + 2] == L'=' ? U"(?=" : U"(?!";
            at += 3;
            std::u32string content;
            // What a look-ahead reads is not taken into the hit.
            ++lookaheadDepth;
            const bool read = disjunction(content);
            --lookaheadDepth;
            if (!read || !next(L')'))
            {
                return false;
            }
            ++at;
            out += content + U")";
            // Added once its own content is read, so an inner look-ahead comes before the one
            // around it: (?=a(?=b)) yields "b", then "a(?=b)".
            lookaheads.push_back(std::move(content));
            return true;
        }
        std::u32string atomText;
        if (!atom(atomText))
        {
            return false;
        }
        // Several quantifiers may follow one another, each repeating all that came before. The
        // group around the atom keeps them apart: "a*+" becomes (?:(?:a)*)+, while PCRE2 would
        // read the bare "a*+" as a possessive quantifier. The added group does not capture, so the
        // numbers that back-references use do not shift.
        while (more() && (p[at] == L'*' || p[at] == L'+' || p[at] == L'?' || p[at] == L'{'))
        {
            std::u32string quantifier;
            if (!readQuantifier(quantifier))
            {
                return false;
            }
            atomText = U"(?:" + atomText + U")" + quantifier;
        }
        out += atomText;
        return true;
    }

    // Writes \b, or \B when negated. With the plain ASCII word set the short escape serves;
    // otherwise the boundary is spelled out with look-behinds and look-aheads on the locale's own
    // set.
    bool wordBoundary(std::u32string& out, bool negated)
    {
        const Ranges& word = classSet(traits, L"w");
        if (word == asciiWordCharacters())
        {
            // PCRE2's own \b tests the same characters without UTF and UCP.
            out += negated ? U"\\B" : U"\\b";
            return true;
        }
        // The boundary holds where exactly one neighbour is a word character, its negation where
        // both or neither are. The negative forms (?<! and (?! also succeed at the edges of the
        // text, so an edge counts as a non-word neighbour.
        std::u32string set;
        if (!appendSet(set, word))
        {
            return false;
        }
        if (negated)
        {
            out += U"(?:(?<=" + set + U")(?=" + set + U")|(?<!" + set + U")(?!" + set + U"))";
        }
        else
        {
            out += U"(?:(?<=" + set + U")(?!" + set + U")|(?<!" + set + U")(?=" + set + U"))";
        }
        return true;
    }

    // Called with the position on the quantifier's first character. Counts are read as numbers and
    // written anew, so "{007}" becomes "{7}"; a '{' that is not followed by a digit is refused
    // rather than taken as a literal.
    bool readQuantifier(std::u32string& out)
    {
        const wchar_t c = p[at++];
        if (c == L'{')
        {
            uint64_t least = 0;
            if (!number(least))
            {
                return false;
            }
            out = U"{" + decimal(least);
            if (next(L','))
            {
                ++at;
                out.push_back(U',');
                if (more() && ctype.is(std::ctype_base::digit, p[at]))
                {
                    uint64_t most = 0;
                    if (!number(most))
                    {
                        return false;
                    }
                    out += decimal(most);
                }
            }
            if (!next(L'}'))
            {
                return false;
            }
            ++at;
            out.push_back(U'}');
        }
        else
        {
            out.push_back(static_cast<char32_t>(c));
        }
        // The '?' of a lazy quantifier belongs to it and must be taken here, or the loop in term()
        // would read it as a second quantifier.
        if (next(L'?'))
        {
            ++at;
            out.push_back(U'?');
        }
        return true;
    }

    // Fails when there is no digit at the position or the value passes MAX_COUNT. The limit is
    // tested after each digit, so the value never grows beyond 655359 and cannot overflow, however
    // many digits follow.
    bool number(uint64_t& value)
    {
        if (!more() || !ctype.is(std::ctype_base::digit, p[at]))
        {
            return false;
        }
        value = 0;
        while (more() && ctype.is(std::ctype_base::digit, p[at]))
        {
            value = value * 10 + static_cast<uint64_t>(traits.value(p[at++], 10));
            if (value > MAX_COUNT)
            {
                return false;
            }
        }
        return true;
    }

    static std::u32string decimal(uint64_t value)
    {
        const std::string digits = std::to_string(value);
        return std::u32string(digits.begin(), digits.end());
    }

    // Reads one element that a quantifier may follow. The special characters left to the default
    // case have nothing to stand for here, such as a '*' with nothing before it to repeat, and the
    // pattern is refused.
    bool atom(std::u32string& out)
    {
        const wchar_t c = p[at];
        if (!isSpecial(c))
        {
            ++at;
            return literal(out, c);
        }
        switch (c)
        {
        case L'.':
            ++at;
            return characterSet(out, complement({{'\n', '\n'}, {'\r', '\r'}, {0x2028, 0x2029}}));
        case L'(':
            return group(out);
        case L'[':
            ++at;
            return bracket(out);
        case L'\\':
            return escape(out);
        case L']':
        case L'}':
            ++at;
            return literal(out, c);
        default:
            return false;
        }
    }

    // Capturing groups stay capturing and in the same order, so that a back-reference keeps its
    // number. Of the "(?" forms only "(?:" is accepted here; term() has already dealt with the
    // look-aheads.
    bool group(std::u32string& out)
    {
        ++at;
        if (next(L'?'))
        {
            if (at + 1 >= p.size() || p[at + 1] != L':')
            {
                return false;
            }
            at += 2;
            out += U"(?:";
        }
        else
        {
            ++groups;
            out.push_back(U'(');
        }
        if (!disjunction(out) || !next(L')'))
        {
            return false;
        }
        ++at;
        out.push_back(U')');
        return true;
    }

    // A set that a match takes a character of.
    bool characterSet(std::u32string& out, const Ranges& set)
    {
        noteTaken(std::any_of(set.begin(), set.end(),
                              [](const auto& range) { return range.first <= '\n' && '\n' <= range.second; }));
        return appendSet(out, set);
    }

    // A character or set that may take the line feed: in a hit, or only
    // in what a look-ahead reads.
    void noteTaken(bool lineFeed)
    {
        if (lineFeed)
        {
            (lookaheadDepth == 0 ? takesLineFeed : lookaheadTakesLineFeed) = true;
        }
    }

    // A character that the standard scanner takes as more than itself
    // outside brackets (']' and '}' stand for themselves, and so does NUL).
    bool isSpecial(wchar_t c) const
    {
        // A character with no narrow form becomes a space, which is not in the list. NUL needs its
        // own test because strchr() also finds the terminator of the list.
        const char narrow = ctype.narrow(c, ' ');
        return narrow != '\0' && std::strchr("^$\\.*+?()[]{}|", narrow) != nullptr;
    }

    bool literal(std::u32string& out, wchar_t c)
    {
        const auto unit = static_cast<uint32_t>(c);
        noteTaken(c == L'\n');
        if (unit > LAST_CODE_POINT)
        {
            return false;
        }
        appendUnit(out, unit);
        return true;
    }

    // What an escape stands for, as the standard scanner reads it.
    struct Escape
    {
        // Invalid is the starting value, so each early return in readEscape() is a refusal; the
        // other fields count only for the kind they belong to.
        enum class Kind
        {
            Character,
            Class,
            BackReference,
            WordBoundary,
            Invalid
        } kind = Kind::Invalid;
        wchar_t character = 0;
        Ranges set;
        uint32_t group = 0;
    };

    // Starts just after the backslash and moves past the whole escape. The answer depends on
    // inBracket for 'b' alone: a backspace inside brackets, a word boundary outside.
    Escape readEscape(bool inBracket)
    {
        Escape escape;
        if (!more())
        {
            return escape;
        }
        const wchar_t c = p[at++];
        static constexpr std::pair<char, wchar_t> TABLE[] = {{'0', L'\0'}, {'b', L'\b'}, {'f', L'\f'},
                                                             {'n', L'\n'}, {'r', L'\r'}, {'t', L'\t'},
                                                             {'v', L'\v'}};
        // A character with no narrow form gives '\0', which the loop's first test keeps from
        // matching any entry.
        const char narrow = ctype.narrow(c, '\0');
        // Tried before the digits, so \0 is a NUL and never a back-reference, and it takes no
        // further digits: \012 is a NUL followed by the characters '1' and '2'.
        for (const auto& [letter, character] : TABLE)
        {
            if (narrow != '\0' && narrow == letter && (letter != 'b' || inBracket))
            {
                escape.kind = Escape::Kind::Character;
                escape.character = character;
                return escape;
            }
        }
        if (c == L'b' || c == L'B')
        {
            escape.kind = Escape::Kind::WordBoundary;
            return escape;
        }
        if (c == L'd' || c == L'D' || c == L's' || c == L'S' || c == L'w' || c == L'W')
        {
            const std::wstring name(1, static_cast<wchar_t>(ctype.tolower(c)));
            escape.kind = Escape::Kind::Class;
            escape.set = classSet(traits, name);
            // An upper-case letter negates the class: \D is the complement of the set cached for
            // "d", so only the lower-case names are collected.
            if (ctype.is(std::ctype_base::upper, c))
            {
                escape.set = complement(escape.set);
            }
            return escape;
        }
        if (c == L'c')
        {
            if (!more())
            {
                return escape;
            }
            // The standard library takes the letter itself, not its control
            // character.
            escape.kind = Escape::Kind::Character;
            escape.character = p[at++];
            return escape;
        }
        if (c == L'x' || c == L'u')
        {
            // The number of digits is fixed: \x41 gives 4 * 16 + 1 = 65, the letter A, and \x4
            // followed by something other than a hex digit is refused.
            const int count = c == L'x' ? 2 : 4;
            long value = 0;
            for (int i = 0; i < count; ++i)
            {
                if (!more() || !ctype.is(std::ctype_base::xdigit, p[at]))
                {
                    return escape;
                }
                value = value * 16 + traits.value(p[at++], 16);
            }
            escape.kind = Escape::Kind::Character;
            escape.character = static_cast<wchar_t>(value);
            return escape;
        }
        if (ctype.is(std::ctype_base::digit, c))
        {
            // All digits that follow belong to the number, so \12 refers to group 12. The same
            // limit as for counts keeps the value from overflowing.
            uint64_t value = static_cast<uint64_t>(traits.value(c, 10));
            while (more() && ctype.is(std::ctype_base::digit, p[at]))
            {
                value = value * 10 + static_cast<uint64_t>(traits.value(p[at++], 10));
                if (value > MAX_COUNT)
                {
                    return escape;
                }
            }
            escape.kind = Escape::Kind::BackReference;
            escape.group = static_cast<uint32_t>(value);
            return escape;
        }
        escape.kind = Escape::Kind::Character;
        escape.character = c;
        return escape;
    }

    bool escape(std::u32string& out)
    {
        ++at;
        const Escape escape = readEscape(false);
        switch (escape.kind)
        {
        case Escape::Kind::Character:
            return literal(out, escape.character);
        case Escape::Kind::Class:
            return characterSet(out, escape.set);
        case Escape::Kind::BackReference:
            // The braces end the number, so that a digit which follows as a literal is not drawn
            // into it: \1 followed by \x32 becomes \g{1}2.
            out += U"\\g{" + decimal(escape.group) + U"}";
            return true;
        default:
            return false;
        }
    }

    // What the last element of a bracket expression was: a character that
    // may still start a range, a class, or nothing to go on.
    struct Last
    {
        enum class Kind
        {
            None,
            Character,
            Class
        } kind = Kind::None;
        wchar_t character = 0;
    };

    // One token of a bracket expression, as the standard scanner reads it.
    struct BracketToken
    {
        enum class Kind
        {
            End,
            Dash,
            Character,
            Collating,
            ClassName,
            Equivalence,
            QuotedClass,
            Invalid
        } kind = Kind::Invalid;
        wchar_t character = 0;
        std::wstring name;
        Ranges set;
    };

    // Reads the next token and moves past it; the caller may go back by restoring the position.
    // Early returns leave the kind Invalid, and so do \B and back-references, which have no
    // meaning inside brackets.
    BracketToken bracketToken()
    {
        BracketToken token;
        if (!more())
        {
            return token;
        }
        const wchar_t c = p[at++];
        if (c == L'-')
        {
            token.kind = BracketToken::Kind::Dash;
        }
        else if (c == L'[' && more() && (p[at] == L'.' || p[at] == L':' || p[at] == L'='))
        {
            const wchar_t kind = p[at++];
            // The name ends at the first character equal to the opening one, and a ']' must follow
            // directly. "[:alpha:]" gives "alpha"; "[:a:b:]" is refused.
            while (more() && p[at] != kind)
            {
                token.name.push_back(p[at++]);
            }
            if (!more() || at + 1 >= p.size() || p[at + 1] != L']')
            {
                return token;
            }
            at += 2;
            token.kind = kind == L'.'   ? BracketToken::Kind::Collating
                         : kind == L':' ? BracketToken::Kind::ClassName
                                        : BracketToken::Kind::Equivalence;
        }
        else if (c == L']')
        {
            token.kind = BracketToken::Kind::End;
        }
        else if (c == L'\\')
        {
            Escape escape = readEscape(true);
            if (escape.kind == Escape::Kind::Character)
            {
                token.kind = BracketToken::Kind::Character;
                token.character = escape.character;
            }
            else if (escape.kind == Escape::Kind::Class)
            {
                token.kind = BracketToken::Kind::QuotedClass;
                token.set = std::move(escape.set);
            }
        }
        else
        {
            token.kind = BracketToken::Kind::Character;
            token.character = c;
        }
        return token;
    }

    // After "[" (and "^"), up to and with the closing "]", as the standard
    // compiler builds its bracket matcher.
    bool bracket(std::u32string& out)
    {
        bool negated = false;
        if (next(L'^'))
        {
            ++at;
            negated = true;
        }
        // Filled in pattern order, possibly with duplicates and overlaps, and normalized at the
        // end.
        Ranges set;
        auto addCharacter = [&set](wchar_t c) {
            const auto unit = static_cast<uint32_t>(c);
            set.emplace_back(unit, unit);
            return unit <= LAST_CODE_POINT;
        };
        Last last;
        // A character is held back in `last` instead of being added at once, because a dash may
        // follow and make it the low end of a range. The one held before it is added now.
        auto pushCharacter = [&](wchar_t c) {
            const bool ok = last.kind != Last::Kind::Character || addCharacter(last.character);
            last.kind = Last::Kind::Character;
            last.character = c;
            return ok;
        };
        // Adds the character held back and remembers that a class came last: a dash after it is
        // refused unless it ends the bracket, so [\w-] is accepted and [\w-a] is not.
        auto pushClass = [&]() {
            const bool ok = last.kind != Last::Kind::Character || addCharacter(last.character);
            last.kind = Last::Kind::Class;
            return ok;
        };
        // Both ends are included. The low end was the pending character and lies in the range, so
        // clearing `last` loses nothing; a reversed range such as [f-a] is refused.
        auto range = [&](wchar_t low, wchar_t high) {
            if (low > high || low < 0 || static_cast<uint32_t>(high) > LAST_CODE_POINT)
            {
                return false;
            }
            set.emplace_back(static_cast<uint32_t>(low), static_cast<uint32_t>(high));
            last.kind = Last::Kind::None;
            return true;
        };

        // A first character or dash only becomes the pending character.
        const std::size_t firstAt = at;
        BracketToken token = bracketToken();
        if (token.kind == BracketToken::Kind::Character)
        {
            last = {Last::Kind::Character, token.character};
        }
        else if (token.kind == BracketToken::Kind::Dash)
        {
            last = {Last::Kind::Character, L'-'};
        }
        else
        {
            // Any other token is read again by the loop, which has the cases for it. A ']' thus
            // closes the bracket at once: [] gives the class that never matches and [^] one that
            // takes any unit.
            at = firstAt;
        }
        for (bool going = true; going;)
        {
            token = bracketToken();
            bool ok = true;
            switch (token.kind)
            {
            case BracketToken::Kind::End:
                going = false;
                break;
            case BracketToken::Kind::Collating:
            {
                const std::wstring symbol = traits.lookup_collatename(token.name.begin(), token.name.end());
                if (symbol.empty())
                {
                    return false;
                }
                // The character is added and also held back, so that it can start a range as well;
                // normalize() later merges the duplicate. Of a symbol with several characters only
                // the first is added, and it cannot start a range.
                ok = addCharacter(symbol[0]) && (symbol.size() == 1 ? pushCharacter(symbol[0]) : pushClass());
                break;
            }
            case BracketToken::Kind::Equivalence:
            {
                const std::wstring symbol = traits.lookup_collatename(token.name.begin(), token.name.end());
                if (symbol.empty() || !pushClass())
                {
                    return false;
                }
                unite(set, equivalenceSet(traits, traits.transform_primary(symbol.begin(), symbol.end())));
                break;
            }
            case BracketToken::Kind::ClassName:
                // An unknown class name yields an empty mask and refuses the pattern, before
                // classSet() would collect and cache a set for it.
                if (traits.lookup_classname(token.name.begin(), token.name.end()) == Traits::char_class_type() ||
                    !pushClass())
                {
                    return false;
                }
                unite(set, classSet(traits, token.name));
                break;
            case BracketToken::Kind::QuotedClass:
                ok = pushClass();
                unite(set, token.set);
                break;
            case BracketToken::Kind::Character:
                ok = pushCharacter(token.character);
                break;
            case BracketToken::Kind::Dash:
            {
                const std::size_t dashAt = at;
                // What a dash means depends on the token after it, so that token is read ahead. As
                // the high end of a range only a character or another dash will do: [+--] runs
                // from '+' to '-'.
                const BracketToken after = bracketToken();
                if (after.kind == BracketToken::Kind::End)
                {
                    ok = pushCharacter(L'-');
                    going = false;
                }
                else if (last.kind == Last::Kind::Class)
                {
                    return false;
                }
                else if (last.kind == Last::Kind::Character)
                {
                    if (after.kind == BracketToken::Kind::Character)
                    {
                        ok = range(last.character, after.character);
                    }
                    else if (after.kind == BracketToken::Kind::Dash)
                    {
                        ok = range(last.character, L'-');
                    }
                    else
                    {
                        return false;
                    }
                }
                else
                {
                    // Right after a range the dash stands for itself. The token read ahead is
                    // given back for the loop to read: [a-c-e] holds 'a' to 'c', '-' and 'e'.
                    at = dashAt;
                    ok = pushCharacter(L'-');
                }
                break;
            }
            default:
                return false;
            }
            if (!ok)
            {
                return false;
            }
        }
        // The last character is still held back when the bracket closes; without this step [abc]
        // would lose its 'c'.
        if (last.kind == Last::Kind::Character && !addCharacter(last.character))
        {
            return false;
        }
        // Must come before complement(), which relies on sorted and disjoint ranges, and before
        // appendSet(), which looks at the last range to see whether the set runs to the top.
        normalize(set);
        return characterSet(out, negated ? complement(set) : set);
    }

    const std::wstring& p;
    // Must stay declared before ctype: members are initialized in this order, and the constructor
    // takes the facet from this object's locale, which also keeps the facet alive.
    Traits traits;
    const std::ctype<wchar_t>& ctype;
    // The next character to read. Each method leaves it just past what it has accepted; after a
    // failure its value has no meaning, except where bracket() restores it.
    std::size_t at = 0;
    uint32_t groups = 0;
    std::vector<std::u32string> lookaheads;
    // Set by noteTaken() and never cleared during a walk, as one such character anywhere in the
    // pattern is enough.
    bool takesLineFeed = false;
    bool lookaheadTakesLineFeed = false;
    bool lineStart = false;
    bool lineEnd = false;
    bool retryForm = false;
    // Above 0 while the content of a look-ahead is read. It is a count and not a flag because
    // look-aheads can nest.
    uint32_t lookaheadDepth = 0;
};
} // namespace

// Only '$' is written differently in the two forms, so the second walk is made just for patterns
// that contain one. If it fails, the whole translation does, since a result with a line end needs
// both forms.
std::optional<PcreTranslation::Result> PcreTranslation::translate(const std::wstring& pattern)
{
    try
    {
        auto result = Translator(pattern).run(false);
        if (result && result->lineEnd)
        {
            if (const auto retry = Translator(pattern).run(true))
            {
                result->retryPattern = retry->pattern;
            }
            else
            {
                return std::nullopt;
            }
        }
        return result;
    }
    catch (...)
    {
        return std::nullopt;
    }
}
} // namespace ostrel::utils::algorithm
