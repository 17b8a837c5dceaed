#include "search/ChunkMatcher.h"

#include "core/Exceptions.h"
#include "core/Signals.h"
#include "core/Strings.h"
#include "core/Utf8Util.h"
#include "search/PatternAnalysis.h"
#include "search/PcreTranslation.h"
#include "search/RegexSearch.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <regex>

namespace ostrel::utils::algorithm
{
namespace
{
// Bounds of one attempt: PCRE2's count of backtracking steps, its depth of
// nested backtracking points and the memory the interpreter may take for
// them (KiB), and the JIT's stack. Far above what a sensible pattern needs
// on any line (a greedy group over a mebibyte line stays well within),
// reached within a second by one that backtracks without end.
constexpr uint32_t MATCH_LIMIT = 20'000'000;
constexpr uint32_t DEPTH_LIMIT = 5'000'000;
constexpr uint32_t HEAP_LIMIT_KIB = 256 * 1024;
constexpr std::size_t JIT_STACK_START = 64 * 1024;
constexpr std::size_t JIT_STACK_MAX = 256 * 1024 * 1024;
// Start positions one call to PCRE2 may try: the first call's, and the
// bounds of the stretch. It doubles after a call quicker than FAST and is
// halved after one slower than SLOW, so that the interruption flags are
// looked at a few times in every SLOW while a plain scan runs in long
// calls.
constexpr std::size_t FIRST_STARTS = 256;
constexpr std::size_t MOST_STARTS = std::size_t{1} << 22;
constexpr auto FAST = std::chrono::microseconds(500);
constexpr auto SLOW = std::chrono::milliseconds(4);

bool interruptionRequested(const std::atomic<bool>* stop)
{
    return helpers::sigIntReceived.load(std::memory_order_relaxed) != 0 ||
           helpers::sigBusReceived.load(std::memory_order_relaxed) != 0 || helpers::isTerminalLost() ||
           (stop != nullptr && stop->load(std::memory_order_relaxed));
}

[[noreturn]] void throwInterrupted()
{
    throw exception::OstrelInterruptedException("");
}

// The UTF-8 bytes (or in hex mode the byte values) of a code point; false
// when the text can hold no byte sequence that decodes to it for sure.
bool appendBytes(wchar_t codePoint, bool hexMode, std::string& bytes)
{
    const auto c = static_cast<uint32_t>(codePoint);
    if (c == 0)
    {
        return false;
    }
    if (hexMode)
    {
        if (c > 0xFF)
        {
            return false;
        }
        bytes.push_back(static_cast<char>(c));
        return true;
    }
    if (c >= 0xD800 && c <= 0xDFFF)
    {
        return false;
    }
    return Utf8Util::encodeCodePoint(c, bytes);
}

// The byte strings of the required texts, longest first, at most four.
std::vector<std::string> requiredByteStrings(const std::vector<std::wstring>& texts, bool hexMode)
{
    std::vector<std::string> pieces;
    for (const auto& text : texts)
    {
        std::string bytes;
        for (const wchar_t c : text)
        {
            // A code point without bytes splits the text; each side is
            // still required.
            if (!appendBytes(c, hexMode, bytes))
            {
                pieces.push_back(std::move(bytes));
                bytes.clear();
            }
        }
        pieces.push_back(std::move(bytes));
    }
    std::sort(pieces.begin(), pieces.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    // A piece inside a longer one says nothing more.
    std::vector<std::string> kept;
    for (auto& piece : pieces)
    {
        if (!piece.empty() && std::none_of(kept.begin(), kept.end(), [&](const std::string& longer) {
                return longer.find(piece) != std::string::npos;
            }))
        {
            kept.push_back(std::move(piece));
        }
    }
    pieces = std::move(kept);
    if (pieces.size() > 4)
    {
        pieces.resize(4);
    }
    return pieces;
}

bool containsAll(std::string_view bytes, const std::vector<std::string>& pieces)
{
    for (const auto& piece : pieces)
    {
        if (::memmem(bytes.data(), bytes.size(), piece.data(), piece.size()) == nullptr)
        {
            return false;
        }
    }
    return true;
}
} // namespace

namespace
{
bool mayMatchEmpty(const pcre2_code* code)
{
    uint32_t shortest = 0;
    return pcre2_pattern_info(code, PCRE2_INFO_MINLENGTH, &shortest) != 0 || shortest == 0;
}

// Whether the rewritten pattern may match an empty text; true when it does
// not compile alone (a back-reference to a group outside it).
bool mayMatchEmpty(const std::u32string& pattern)
{
    const std::vector<PCRE2_UCHAR> units(pattern.begin(), pattern.end());
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(units.data(), units.size(), PCRE2_NEVER_UTF | PCRE2_NEVER_UCP, &error,
                                     &errorOffset, nullptr);
    if (code == nullptr)
    {
        return true;
    }
    const bool result = mayMatchEmpty(code);
    pcre2_code_free(code);
    return result;
}
} // namespace

struct MatchScratch::EngineState
{
    EngineState()
        : data(pcre2_match_data_create(1, nullptr)), context(pcre2_match_context_create(nullptr)),
          stack(pcre2_jit_stack_create(JIT_STACK_START, JIT_STACK_MAX, nullptr))
    {
        if (data == nullptr || context == nullptr)
        {
            release();
            throw std::bad_alloc();
        }
        pcre2_set_match_limit(context, MATCH_LIMIT);
        pcre2_set_depth_limit(context, DEPTH_LIMIT);
        pcre2_set_heap_limit(context, HEAP_LIMIT_KIB);
        // Without a stack of its own the JIT uses a small one on the
        // machine stack (and reports its limit sooner).
        if (stack != nullptr)
        {
            pcre2_jit_stack_assign(context, nullptr, stack);
        }
    }
    ~EngineState() { release(); }
    EngineState(const EngineState&) = delete;
    EngineState& operator=(const EngineState&) = delete;

    void release()
    {
        pcre2_match_data_free(data);
        pcre2_match_context_free(context);
        pcre2_jit_stack_free(stack);
    }

    pcre2_match_data* data;
    pcre2_match_context* context;
    pcre2_jit_stack* stack;
    // Start positions the next call may try.
    std::size_t starts = FIRST_STARTS;
};

MatchScratch::MatchScratch() = default;
MatchScratch::~MatchScratch() = default;
MatchScratch::MatchScratch(MatchScratch&&) noexcept = default;
MatchScratch& MatchScratch::operator=(MatchScratch&&) noexcept = default;

uint32_t* MatchScratch::textRoom(std::size_t count)
{
    if (count > textCapacity)
    {
        // Not value-initialised: a chunk's worth of zeros would be written
        // only to be overwritten.
        text.reset(new uint32_t[count]);
        textCapacity = count;
    }
    return text.get();
}

struct ChunkMatcher::Engine
{
    ~Engine()
    {
        pcre2_code_free(code);
    }

    pcre2_code* code = nullptr;
    // Every hit lies within one line (PcreTranslation::Result::withinLines).
    bool withinLines = false;
    // Only for a pattern PCRE2 does not match.
    std::optional<std::wregex> standard;
};

ChunkMatcher::ChunkMatcher(const std::u32string& pattern, bool hexMode) : hexMode(hexMode)
{
    const std::wstring codePoints = RegexSearch::toCodePoints(RegexSearch::preprocess(pattern));
    engine = std::make_unique<Engine>();
    // The standard engine is the judge of what is a pattern.
    std::wregex standard(codePoints, std::regex_constants::ECMAScript);
    requiredBytes = requiredByteStrings(analysePattern(codePoints).requiredTexts, hexMode);
    if (const auto translated = PcreTranslation::translate(codePoints))
    {
        std::vector<PCRE2_UCHAR> units(translated->pattern.begin(), translated->pattern.end());
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        engine->code = pcre2_compile(units.data(), units.size(),
                                     PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C | PCRE2_USE_OFFSET_LIMIT,
                                     &error, &errorOffset, nullptr);
        if (engine->code != nullptr && mayMatchEmpty(engine->code) &&
            std::any_of(translated->lookaheads.begin(), translated->lookaheads.end(),
                        [](const std::u32string& content) { return mayMatchEmpty(content); }))
        {
            // After an empty hit the standard engine's look-aheads answer
            // otherwise (PcreTranslation).
            pcre2_code_free(engine->code);
            engine->code = nullptr;
        }
        if (engine->code != nullptr)
        {
            engine->withinLines = translated->withinLines;
            // Where the machine has no JIT the interpreter matches.
            pcre2_jit_compile(engine->code, PCRE2_JIT_COMPLETE);
            return;
        }
    }
    engine->standard.emplace(std::move(standard));
}

ChunkMatcher::~ChunkMatcher() = default;

bool ChunkMatcher::usesPcre() const
{
    return engine->code != nullptr;
}

bool ChunkMatcher::mayMatch(std::string_view bytes) const
{
    return containsAll(bytes, requiredBytes);
}

namespace
{
// Decodes the chunk into scratch.text; scratch.steps gets the index and the
// byte offset of the code point after each one of more than one byte. Two-
// and three-byte characters are decoded here; longer ones and malformed
// bytes as Utf8Util::decodeElement decodes them.
void decode(std::string_view chunk, bool hexMode, MatchScratch& scratch)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
    const std::size_t size = chunk.size();
    uint32_t* out = scratch.textRoom(size);
    scratch.steps.clear();
    if (hexMode)
    {
        std::copy(bytes, bytes + size, out);
        scratch.textSize = size;
        return;
    }
    const auto isContinuation = [](unsigned char byte) { return (byte & 0xC0) == 0x80; };
    std::size_t count = 0;
    std::size_t at = 0;
    while (at < size)
    {
        // Eight ASCII bytes at a time.
        uint64_t word = 0;
        while (at + 8 <= size && (std::memcpy(&word, bytes + at, 8), (word & 0x8080808080808080ull) == 0))
        {
            for (int i = 0; i < 8; ++i)
            {
                out[count + i] = bytes[at + i];
            }
            count += 8;
            at += 8;
        }
        if (at >= size)
        {
            break;
        }
        const unsigned char lead = bytes[at];
        if (lead < 0x80)
        {
            out[count++] = lead;
            ++at;
            continue;
        }
        std::size_t taken = 0;
        if (lead >= 0xC2 && lead <= 0xDF && at + 1 < size && isContinuation(bytes[at + 1]))
        {
            out[count++] = (static_cast<uint32_t>(lead & 0x1F) << 6) | (bytes[at + 1] & 0x3F);
            taken = 2;
        }
        else if ((lead & 0xF0) == 0xE0 && at + 2 < size && isContinuation(bytes[at + 1]) &&
                 isContinuation(bytes[at + 2]))
        {
            const uint32_t codePoint = (static_cast<uint32_t>(lead & 0x0F) << 12) |
                                       (static_cast<uint32_t>(bytes[at + 1] & 0x3F) << 6) | (bytes[at + 2] & 0x3F);
            // Overlong forms and surrogates are malformed.
            if (codePoint >= 0x800 && (codePoint < 0xD800 || codePoint > 0xDFFF))
            {
                out[count++] = codePoint;
                taken = 3;
            }
        }
        if (taken == 0)
        {
            uint16_t length = 1;
            out[count++] = static_cast<uint32_t>(Utf8Util::decodeElement(bytes + at, size - at, false, &length));
            taken = length;
        }
        at += taken;
        if (taken > 1)
        {
            scratch.steps.emplace_back(static_cast<uint32_t>(count), static_cast<uint32_t>(at));
        }
    }
    scratch.textSize = count;
}

// The byte offset of a code point's index, and the index of a byte offset
// (at the start of a code point).
std::size_t byteOf(const std::vector<std::pair<uint32_t, uint32_t>>& steps, std::size_t index)
{
    auto after = std::upper_bound(steps.begin(), steps.end(), index,
                                  [](std::size_t i, const std::pair<uint32_t, uint32_t>& step) { return i < step.first; });
    return after == steps.begin() ? index : std::prev(after)->second + (index - std::prev(after)->first);
}

std::size_t indexOf(const std::vector<std::pair<uint32_t, uint32_t>>& steps, std::size_t byte)
{
    auto after = std::upper_bound(steps.begin(), steps.end(), byte,
                                  [](std::size_t b, const std::pair<uint32_t, uint32_t>& step) { return b < step.second; });
    return after == steps.begin() ? byte : std::prev(after)->first + (byte - std::prev(after)->second);
}

// Every hit of the standard engine over the text, as its iterator steps.
template <typename Add>
void runStandard(const std::wregex& regex, const uint32_t* units, std::size_t size, const std::atomic<bool>* stop,
                 Add add)
{
    const std::wstring text(units, units + size);
    const auto flags = std::regex_constants::match_not_bol | std::regex_constants::match_not_eol;
    for (std::wsregex_iterator it(text.begin(), text.end(), regex, flags), end; it != end; ++it)
    {
        if (interruptionRequested(stop))
        {
            throwInterrupted();
        }
        add(static_cast<uint64_t>(it->position(0)), static_cast<uint64_t>(it->length(0)));
    }
}
} // namespace

template <typename Add>
void ChunkMatcher::run(MatchScratch& scratch, const std::atomic<bool>* stop, const StartRanges& ranges, Add add) const
{
    if (interruptionRequested(stop))
    {
        throwInterrupted();
    }
    if (engine->standard)
    {
        runStandard(*engine->standard, scratch.text.get(), scratch.textSize, stop, add);
        return;
    }
    if (!scratch.engine)
    {
        scratch.engine = std::make_unique<MatchScratch::EngineState>();
    }
    auto& state = *scratch.engine;
    const PCRE2_SPTR subject = scratch.text.get();
    const std::size_t size = scratch.textSize;
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(state.data);
    std::size_t from = 0;
    for (const auto& [firstStart, lastStart] : ranges)
    {
        from = std::max(from, firstStart);
        uint32_t extra = 0;
        while (from <= lastStart)
        {
            // The attempts of the calls for this stretch start at most here.
            const std::size_t last = std::min(lastStart, from + (state.starts - 1));
            pcre2_set_offset_limit(state.context, last);
            // A stretch that a short range cuts below both is not timed:
            // it holds too few start positions to run long (a line).
            const bool timed = last - from + 1 >= std::min(state.starts, FIRST_STARTS);
            const auto began = timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
            while (from <= last)
            {
                const int rc = pcre2_match(engine->code, subject, size, from, PCRE2_NOTBOL | PCRE2_NOTEOL | extra,
                                           state.data, state.context);
                if (interruptionRequested(stop))
                {
                    throwInterrupted();
                }
                if (rc == PCRE2_ERROR_NOMATCH)
                {
                    if (extra == 0)
                    {
                        from = last + 1;
                        break;
                    }
                    if (from >= size)
                    {
                        return;
                    }
                    // No non-empty hit where the empty one was: one step on.
                    from += 1;
                    extra = 0;
                    continue;
                }
                if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
                    rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY)
                {
                    throw exception::OstrelRuntimeException(datatypes::Strings::PATTERN_TOO_COSTLY);
                }
                if (rc < 0)
                {
                    PCRE2_UCHAR message[256];
                    pcre2_get_error_message(rc, message, 256);
                    throw exception::OstrelRuntimeException(
                        std::u32string(std::begin(message), std::find(std::begin(message), std::end(message), 0u)));
                }
                const std::size_t start = ovector[0];
                const std::size_t end = ovector[1];
                add(start, end - start);
                from = end;
                // As the standard iterator does after an empty hit: a
                // non-empty hit at the same place first, else one step on.
                extra = end == start ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
                if (end == start && start == size)
                {
                    return;
                }
            }
            if (!timed)
            {
                continue;
            }
            const auto took = std::chrono::steady_clock::now() - began;
            if (took < FAST)
            {
                state.starts = std::min(state.starts * 2, MOST_STARTS);
            }
            else if (took > SLOW)
            {
                state.starts = std::max<std::size_t>(state.starts / 2, 1);
            }
        }
    }
}

namespace
{
// The lines (first and last code point index, the line feed included)
// that contain every required text, in order.
ChunkMatcher::StartRanges linesWithRequired(std::string_view chunk, const std::vector<std::string>& required,
                                            const std::vector<std::pair<uint32_t, uint32_t>>& steps)
{
    ChunkMatcher::StartRanges ranges;
    auto toIndex = [&steps](std::size_t byte) { return indexOf(steps, byte); };
    const std::string& rarest = required.front();
    std::size_t from = 0;
    while (from < chunk.size())
    {
        const void* found = ::memmem(chunk.data() + from, chunk.size() - from, rarest.data(), rarest.size());
        if (found == nullptr)
        {
            break;
        }
        const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - chunk.data());
        const void* before = ::memrchr(chunk.data(), '\n', at);
        const std::size_t lineStart = before == nullptr ? 0 : static_cast<const char*>(before) - chunk.data() + 1;
        const void* after = std::memchr(chunk.data() + at, '\n', chunk.size() - at);
        const std::size_t lineEnd = after == nullptr ? chunk.size() : static_cast<const char*>(after) - chunk.data();
        if (containsAll(chunk.substr(lineStart, lineEnd - lineStart), required))
        {
            ranges.emplace_back(toIndex(lineStart), toIndex(lineEnd));
        }
        from = lineEnd + 1;
    }
    return ranges;
}
} // namespace

void ChunkMatcher::match(std::string_view chunk, MatchScratch& scratch, Hits& hits, const std::atomic<bool>* stop) const
{
    if (!mayMatch(chunk))
    {
        return;
    }
    decode(chunk, hexMode, scratch);
    const auto& steps = scratch.steps;
    // A hit within one line holds the required texts in that line: only
    // the lines that do are tried.
    const StartRanges ranges = engine->withinLines && !requiredBytes.empty()
                                   ? linesWithRequired(chunk, requiredBytes, steps)
                                   : StartRanges{{0, scratch.textSize}};
    run(scratch, stop, ranges, [&hits, &steps](uint64_t index, uint64_t length) {
        hits.emplace(byteOf(steps, index), length);
    });
}

void ChunkMatcher::matchCodePoints(const std::wstring& text, MatchScratch& scratch,
                                   std::vector<std::pair<uint64_t, uint64_t>>& hits) const
{
    std::copy(text.begin(), text.end(), scratch.textRoom(text.size()));
    scratch.textSize = text.size();
    scratch.steps.clear();
    run(scratch, nullptr, {{0, scratch.textSize}},
        [&hits](uint64_t index, uint64_t length) { hits.emplace_back(index, length); });
}
} // namespace ostrel::utils::algorithm
