#pragma once

#include <string>

namespace ostrel::utils::algorithm
{
// A text pattern as the search line delivers it (packed characters, an
// ECMAScript regular expression), made into what the engines match.
//
// The line anchors mean: a '^' that is the pattern's first element is the
// line start (the start of the file, or right after a line feed; the hit
// begins on the line's first character), any other '^' outside a bracket
// expression never matches; a '$' outside a bracket expression and not
// escaped is the line end (right before a line feed, or at the end of the
// file). The start and the end of a chunk inside the file are no line
// edges. In a bracket expression, nested classes ("[:alpha:]", "[.a.]",
// "[=e=]") included, '^' and '$' are what the bracket expression makes of
// them.
//
// PCRE2 takes the typed code points (PcreTranslation reads the anchors so).
// The standard engine, which judges what is a pattern and matches those
// PCRE2 cannot, takes the rewritten form below, matched with
// match_not_bol unless the text starts the file and match_not_eol unless
// it ends it.
class TypedPattern
{
public:
    explicit TypedPattern(const std::u32string& packed);

    // The code points of packed characters (in hex mode the units as they are).
    static std::wstring toCodePoints(const std::u32string& units);

    // The code points of a typed pattern, in either mode those of the UTF-8
    // bytes the units hold together (hex mode packs a pasted character one
    // byte a unit, a typed one whole): what is typed is looked for as text
    // mode finds it.
    static std::wstring patternCodePoints(const std::u32string& units);

    const std::wstring& typed() const { return typedPattern; }

    // For std::wregex: the line start stays "^", which the matcher lets
    // the engine see only at the start positions that begin a line (it
    // asks for a hit at each start position in turn, with match_not_bol
    // where the position begins no line); any other '^' becomes "\b\B",
    // which never holds; the line end becomes "(?=\n|$)".
    const std::wstring& standard() const { return standardPattern; }

    // The pattern begins with the line start.
    bool hasLineStart() const { return lineStart; }

private:
    std::wstring typedPattern;
    std::wstring standardPattern;
    bool lineStart = false;
};
} // namespace ostrel::utils::algorithm
