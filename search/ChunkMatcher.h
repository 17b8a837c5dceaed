#pragma once

#include "search/ChunkHits.h"
#include "search/LiteralFinder.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::utils::algorithm
{
// Reusable buffers of one thread's chunk matching: the code points of the
// text being matched, where their byte offsets step (after each code point
// of more than one byte: the index of the next code point and its byte
// offset) and the regex engine's own per-thread state (its match data and
// stack). Used by one thread at a time.
struct MatchScratch
{
    MatchScratch();
    ~MatchScratch();
    MatchScratch(const MatchScratch&) = delete;
    MatchScratch& operator=(const MatchScratch&) = delete;
    MatchScratch(MatchScratch&&) noexcept;
    MatchScratch& operator=(MatchScratch&&) noexcept;

    struct EngineState;

    // Room for `count` code points in `text`, kept from one chunk to the
    // next and never cleared (the decoding writes every one it counts).
    uint32_t* textRoom(std::size_t count);

    // The code points: the first `textSize` of `text` are the text.
    std::unique_ptr<uint32_t[]> text;
    std::size_t textSize = 0;
    std::size_t textCapacity = 0;
    std::vector<std::pair<uint32_t, uint32_t>> steps;
    std::unique_ptr<EngineState> engine;
};

// A text pattern compiled once for a whole search, matched against byte
// chunks by any number of threads at once (each with its own scratch).
//
// The pattern (TypedPattern), rewritten for PCRE2 (PcreTranslation) and
// compiled with its JIT compiler where the machine allows it, is matched
// over the code points of the chunk (Utf8Util::decodeElement's decoding):
// a hit, then the next search from its end, as a standard regex iterator
// steps (after an empty hit a non-empty one at the same place, else one
// code point on). The chunk's edges are line edges only where they are the
// file's (Edges). The hits are those std::wregex gives for the standard
// form of the pattern over the same code points (a hit that took the line
// feed before its line beginning one code point later).
//
// A pattern whose every attempt reads within one line (its line feed
// included) is decoded and matched a block of whole lines at a time, so
// that the code points stay in the cache between decoding and matching;
// any other over the whole chunk at once. Chunks, and blocks, that do not
// contain every required text of the pattern cannot hold a hit and are not
// matched at all; where every hit lies within one line, only the lines
// that contain them all are.
//
// A pattern that the rewriting cannot carry over keeps the standard engine
// (std::wregex) and its own iteration over the chunk.
//
// Nothing runs away, and every match can be stopped within a fraction of a
// second: PCRE2 is asked for a hit among a stretch of start positions at a
// time (its offset limit), each call bounded as a whole by its match limit
// shared out over the stretch; the standard engine reads the text through
// an iterator that looks at the interruption flags and at the stack it
// has left. Between two calls, and every few thousand characters the
// standard engine reads, the interruption flags are looked at (ctrl+c,
// SIGBUS, the terminal's loss, the caller's stop flag). A match that runs
// out of a limit of the engine (one attempt's steps, depth or memory, the
// stack), or whose chunk takes longer than its time budget (COST_BUDGET,
// and COST_BUDGET_PER_MIB for every mebibyte of the chunk, of the thread's
// own time), ends with OstrelPatternTooCostlyException
// (Strings::PATTERN_TOO_COSTLY).
class ChunkMatcher
{
public:
    // Byte offset in the chunk -> length in code points (in bytes in hex
    // mode); one entry per position (the first hit at a position stays).
    using Hits = std::map<uint64_t, uint64_t>;
    // Stretches of start positions (first and last code point index).
    using StartRanges = std::vector<std::pair<std::size_t, std::size_t>>;

    // Which edges of the text are the file's: only there do the line
    // anchors see a line start or a line end.
    struct Edges
    {
        bool startsFile;
        bool endsFile;
    };

    static constexpr std::chrono::milliseconds COST_BUDGET{4000};
    static constexpr std::chrono::milliseconds COST_BUDGET_PER_MIB{1000};

    // The pattern as the search line delivers it (packed characters, not
    // yet rewritten, in either mode the UTF-8 bytes of what was typed: see
    // TypedPattern). hexMode: the document shows every byte as a character;
    // the text is matched as in text mode, and the hits' lengths count
    // bytes.
    // Throws std::regex_error when std::wregex refuses the pattern. Must
    // run on a large stack (SearchWorkers): the standard engine's
    // compilation recurses over the pattern.
    ChunkMatcher(const std::u32string& pattern, bool hexMode);
    ~ChunkMatcher();
    ChunkMatcher(const ChunkMatcher&) = delete;
    ChunkMatcher& operator=(const ChunkMatcher&) = delete;

    // The hits in the chunk, added to `hits`. Must run on a SearchWorkers
    // thread. Throws OstrelInterruptedException when a signal flag is set,
    // the terminal is lost or `stop` becomes true,
    // OstrelPatternTooCostlyException when the engine's limits or the
    // time budget are reached.
    void match(std::string_view chunk, MatchScratch& scratch, Hits& hits, const std::atomic<bool>* stop = nullptr,
               Edges edges = Edges{false, false}) const;
    // The same into a bounded collection: the matching ends once it wants
    // no more hits.
    void match(std::string_view chunk, MatchScratch& scratch, ChunkHits& hits,
               const std::atomic<bool>* stop = nullptr, Edges edges = Edges{false, false}) const;

    // The same over code points (a whole line already decoded, its edges
    // no line edges): every hit in order as (index of its first code
    // point, length in code points), two at one place included (an empty
    // hit, then the longer one the iterator finds there). No required text
    // is looked for.
    void matchCodePoints(const std::wstring& text, MatchScratch& scratch,
                         std::vector<std::pair<uint64_t, uint64_t>>& hits) const;

    // Whether the bytes contain every required text; true when the pattern
    // has none.
    bool mayMatch(std::string_view bytes) const;

    // The required texts as bytes of the chunk (UTF-8), longest first;
    // empty when there is none.
    const std::vector<std::string>& getRequiredBytes() const { return requiredBytes; }

    // Whether PCRE2 matches this pattern (false: the standard engine does).
    bool usesPcre() const;

    // Whether the pattern is matched a block of whole lines at a time.
    bool matchesByBlocks() const;

private:
    struct Engine;
    class Watch;

    // Every hit over the first `size` code points of scratch.text that
    // starts in one of the ranges, in order, to add(index, length), until
    // add returns false.
    template <typename Add>
    void run(MatchScratch& scratch, std::size_t size, Watch& watch, const StartRanges& ranges, Edges edges,
             Add add) const;
    template <typename Add>
    void runPcre(MatchScratch& scratch, std::size_t size, Watch& watch, const StartRanges& ranges, Edges edges,
                 Add add) const;
    // The chunk a block of whole lines at a time.
    void matchBlocks(std::string_view chunk, MatchScratch& scratch, ChunkHits& hits, Watch& watch,
                     Edges edges) const;

    std::unique_ptr<Engine> engine;
    std::vector<std::string> requiredBytes;
    // A finder for each of requiredBytes, in the same order.
    std::vector<LiteralFinder> requiredFinders;
    bool lengthsInBytes;
};
} // namespace ostrel::utils::algorithm
