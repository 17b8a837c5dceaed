#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ostrel::utils::algorithm
{
// Rewrites a text pattern of the ECMAScript grammar, as the standard
// library's std::wregex reads it, into a PCRE2 pattern (32-bit code units,
// no UTF mode) that finds the same
// hits when matched with PCRE2_NOTBOL | PCRE2_NOTEOL, as the search does.
//
// The standard engine reads a pattern in its own way, and each construct is
// written out so that PCRE2 has no room to read it otherwise: every
// character other than an ASCII letter or digit becomes \x{...}; '.', the
// class escapes and bracket expressions become explicit sets of code points
// taken from the same std::regex_traits<wchar_t> (so the locale's
// classification, equivalence classes and collating names answer as they do
// for the standard engine), '.' excluding \n, \r, U+2028 and U+2029; \b and
// \B test that set of word characters on both sides; \cX is X, as the
// standard library reads it; each quantifier repeats a group of its own, so
// "a**" stays a repetition of a repetition; back-references become \g{N}.
//
// The pattern is the one typed on the search line, whose line anchors mean
// what TypedPattern gives the standard engine: a '^' that is the pattern's
// first element is the line start (the start of the text unless matched
// with PCRE2_NOTBOL, or right after a line feed: a look-behind, so the hit
// begins on the line's first character), every other '^' never matches;
// every '$' is the line end (right before a line feed, or the end of the
// text unless matched with PCRE2_NOTEOL; compiled with
// PCRE2_DOLLAR_ENDONLY).
//
// The translation refuses (nullopt) what PCRE2 would match otherwise: a
// counted repetition beyond PCRE2's limit of 65535, a character of the
// pattern outside 0..0x10FFFF and a set that PCRE2 cannot write. Such a
// pattern is matched by the standard engine. The pattern must be one
// std::wregex accepts.
//
// A back-reference to a group that took no part in the match fails, as in
// the standard library (not as ECMAScript says). One more difference is the
// caller's to judge: the standard engine checks match_not_null inside a
// look-ahead too, so after an empty hit, where its iterator asks for a
// non-empty hit at the same place, a look-ahead holds only where its own
// content matches a non-empty text.
class PcreTranslation
{
public:
    struct Result
    {
        std::u32string pattern;
        // The form for the attempt right after an empty hit at the end of
        // the file, where the standard engine's line end (a look-ahead
        // that must then match a non-empty text) holds only before a line
        // feed; empty when the pattern has no line end.
        std::u32string retryPattern;
        // The rewritten content of each look-ahead, a pattern of its own.
        std::vector<std::u32string> lookaheads;
        // No character or set the pattern takes text with holds the line
        // feed (a back-reference repeats text taken so): every hit lies
        // within one line.
        bool withinLines = false;
        // Nor does any that a look-ahead reads: an attempt reads no further
        // than the line feed that ends its line (the line anchors look at
        // one character beside them), nor before the one that starts it.
        bool readsWithinLines = false;
        // The pattern has the line start, the line end.
        bool lineStart = false;
        bool lineEnd = false;
    };

    static std::optional<Result> translate(const std::wstring& pattern);
};
} // namespace ostrel::utils::algorithm
