#pragma once

#include <atomic>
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
// A chunk is decoded into code points (Utf8Util::decodeElement) and the
// pattern, rewritten for PCRE2 (PcreTranslation) and compiled with its JIT
// compiler where the machine allows it, is matched over all of them in one
// pass: a hit, then the next search from its end, as a standard regex
// iterator steps (after an empty hit a non-empty one at the same place,
// else one code point on). Chunk edges are not line edges (PCRE2_NOTBOL,
// PCRE2_NOTEOL). The hits are those std::wregex gives with match_not_bol
// and match_not_eol over the same code points.
//
// A pattern that the rewriting cannot carry over keeps the standard engine
// (std::wregex) and its own iteration over the chunk.
//
// Nothing runs away: PCRE2 is asked for a hit among a bounded stretch of
// start positions at a time (its offset limit), the stretch growing while
// the calls are quick and shrinking when they are slow, and between two
// calls the interruption flags are looked at (ctrl+c, SIGBUS, the
// terminal's loss, the caller's stop flag). One attempt is bounded by
// PCRE2's match and depth limits and its JIT stack; reaching one ends the
// match with OstrelRuntimeException (Strings::PATTERN_TOO_COSTLY).
//
// Chunks that do not contain every required text of the pattern cannot hold
// a hit and are not matched at all; where every hit lies within one line,
// only the lines that contain them all are.
class ChunkMatcher
{
public:
    // Byte offset in the chunk -> length in code points; one entry per
    // position (the first hit at a position stays).
    using Hits = std::map<uint64_t, uint64_t>;
    // Stretches of start positions (first and last code point index).
    using StartRanges = std::vector<std::pair<std::size_t, std::size_t>>;

    // The pattern as the search line delivers it (packed characters, not
    // yet rewritten); hexMode: every byte of the text is one code point.
    // Throws std::regex_error when std::wregex refuses the pattern. Must
    // run on a large stack (SearchWorkers): the standard engine's
    // compilation recurses over the pattern.
    ChunkMatcher(const std::u32string& pattern, bool hexMode);
    ~ChunkMatcher();
    ChunkMatcher(const ChunkMatcher&) = delete;
    ChunkMatcher& operator=(const ChunkMatcher&) = delete;

    // The hits in the chunk, added to `hits`. Must run on a SearchWorkers
    // thread. Throws OstrelInterruptedException when a signal flag is set,
    // the terminal is lost or `stop` becomes true, OstrelRuntimeException
    // when an attempt reaches the engine's limits.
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

    // Whether PCRE2 matches this pattern (false: the standard engine does).
    bool usesPcre() const;

private:
    struct Engine;

    // Every hit over scratch.text that starts in one of the ranges, in
    // order, to add(index, length).
    template <typename Add>
    void run(MatchScratch& scratch, const std::atomic<bool>* stop, const StartRanges& ranges, Add add) const;

    std::unique_ptr<Engine> engine;
    std::vector<std::string> requiredBytes;
    bool hexMode;
};
} // namespace ostrel::utils::algorithm
