#pragma once

#include "search/PatternAnalysis.h"

#include <atomic>
#include <cstdint>
#include <locale>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::utils::algorithm
{
// The standard regex traits with the locale facets looked up once instead
// of for every character: a bracket expression asks the traits about every
// character it does not list, and each question otherwise looks the facet
// up in the locale again. The answers are those of std::regex_traits.
// With `primaryKeys` false the primary sort key of a character is not
// computed (it is only compared against equivalence classes, [[=x=]], which
// such a pattern must not name).
template <bool primaryKeys>
class SearchRegexTraits : public std::regex_traits<wchar_t>
{
public:
    using Base = std::regex_traits<wchar_t>;

    SearchRegexTraits() { cacheFacets(); }

    locale_type imbue(locale_type locale)
    {
        locale_type previous = Base::imbue(locale);
        cacheFacets();
        return previous;
    }

    bool isctype(wchar_t c, char_class_type mask) const
    {
        // A bracket expression without a class name asks with an empty
        // mask for every character it does not list.
        if (mask._M_base == 0 && (mask._M_extended & char_class_type::_S_under) == 0)
        {
            return false;
        }
        return ctype->is(mask._M_base, c) || ((mask._M_extended & char_class_type::_S_under) && c == ctype->widen('_'));
    }

    template <typename Iterator>
    string_type transform_primary(Iterator first, Iterator last) const
    {
        if constexpr (!primaryKeys)
        {
            return string_type();
        }
        else
        {
            string_type lowered(first, last);
            ctype->tolower(lowered.data(), lowered.data() + lowered.size());
            return collate->transform(lowered.data(), lowered.data() + lowered.size());
        }
    }

private:
    void cacheFacets()
    {
        ctype = &std::use_facet<std::ctype<wchar_t>>(getloc());
        collate = &std::use_facet<std::collate<wchar_t>>(getloc());
    }

    const std::ctype<wchar_t>* ctype = nullptr;
    const std::collate<wchar_t>* collate = nullptr;
};

// Reusable buffers of one thread's chunk matching: the code points of the
// window being matched and the byte offset of each.
struct MatchScratch
{
    std::wstring text;
    std::vector<uint32_t> offsets;
};

// A text pattern compiled once for a whole search, matched against byte
// chunks by any number of threads at once (each with its own scratch).
//
// A chunk is decoded into code points (Utf8Util::decodeElement) window by
// window and each window is handed to the regex engine, whose backtracking
// recurses once per character it takes: no window holds more code points
// than a worker's stack allows for this pattern (PatternFacts::matcherNodes),
// so no call can overflow it. The engine is watched while it runs: a search
// that never reached the window's end is final, and the next window starts
// where this one ended, so every character is matched once; a failed
// attempt that ran into the end is tried again in the next window, which
// starts a little before the end; a hit that ran into the end is matched
// again over a window that starts at the search position and, as long as
// it still runs into the end, is twice as large, up to the largest window.
// Hits therefore equal those of one pass of a standard regex iterator over
// the whole chunk whenever every hit is shorter than the largest window and
// every failed attempt spans less than the rematched stretch.
//
// Chunks (and windows) that do not contain every required text of the
// pattern cannot hold a hit and are not matched at all.
class ChunkMatcher
{
public:
    // Byte offset in the chunk -> length in code points; one entry per
    // position (the first hit at a position stays).
    using Hits = std::map<uint64_t, uint64_t>;

    // The pattern as the search line delivers it (packed characters, not
    // yet rewritten); hexMode: every byte of the text is one code point;
    // windowLimit: the most code points a window may hold (0: as many as a
    // worker's stack allows). Throws std::regex_error when the pattern does
    // not compile. Must run on a large stack (SearchWorkers): compiling
    // recurses over the pattern.
    ChunkMatcher(const std::u32string& pattern, bool hexMode, std::size_t windowLimit = 0);
    ~ChunkMatcher();
    ChunkMatcher(const ChunkMatcher&) = delete;
    ChunkMatcher& operator=(const ChunkMatcher&) = delete;

    // The hits in the chunk, added to `hits`. Must run on a SearchWorkers
    // thread. Throws OstrelInterruptedException when a signal flag is set
    // or `stop` becomes true between windows; regex errors propagate.
    void match(std::string_view chunk, MatchScratch& scratch, Hits& hits,
               const std::atomic<bool>* stop = nullptr) const;

    // The same over code points (a line already decoded): every hit in
    // order as (index of its first code point, length), two at one place
    // included (an empty hit, then the longer one the iterator finds there).
    // No required text is looked for.
    void matchCodePoints(const std::wstring& text, MatchScratch& scratch,
                         std::vector<std::pair<uint64_t, uint64_t>>& hits) const;

    // Whether the bytes contain every required text; true when the pattern
    // has none.
    bool mayMatch(std::string_view bytes) const;

    // The required texts as bytes of the chunk (UTF-8, or the byte values
    // in hex mode), longest first; empty when there is none.
    const std::vector<std::string>& getRequiredBytes() const { return requiredBytes; }

private:
    struct Engine;

    std::unique_ptr<Engine> engine;
    std::vector<std::string> requiredBytes;
    std::size_t window;
    std::size_t baseWindow;
    std::size_t rematch;
    bool hexMode;
};
} // namespace ostrel::utils::algorithm
