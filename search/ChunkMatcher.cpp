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
// What the callout answers at a start position past the last one asked for
// (a value of its own, apart from PCRE2's error codes).
constexpr int PAST_LAST_START = -100000;
// Start positions between two looks at the interruption flags.
constexpr uint32_t STARTS_BETWEEN_LOOKS = 256;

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
        pcre2_set_callout(context, &EngineState::onCallout, this);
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

    // The pattern starts with a callout: PCRE2 calls it at every start
    // position, where the flags are looked at now and then.
    static int onCallout(pcre2_callout_block* block, void* self)
    {
        auto& state = *static_cast<EngineState*>(self);
        if (block->start_match > state.lastStart)
        {
            return PAST_LAST_START;
        }
        if (--state.startsUntilLook == 0)
        {
            state.startsUntilLook = STARTS_BETWEEN_LOOKS;
            if (interruptionRequested(state.stop))
            {
                return PCRE2_ERROR_CALLOUT;
            }
        }
        return 0;
    }

    pcre2_match_data* data;
    pcre2_match_context* context;
    pcre2_jit_stack* stack;
    const std::atomic<bool>* stop = nullptr;
    uint32_t startsUntilLook = STARTS_BETWEEN_LOOKS;
    // Attempts start at most here.
    std::size_t lastStart = SIZE_MAX;
};

MatchScratch::MatchScratch() = default;
MatchScratch::~MatchScratch() = default;
MatchScratch::MatchScratch(MatchScratch&&) noexcept = default;
MatchScratch& MatchScratch::operator=(MatchScratch&&) noexcept = default;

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
        const std::u32string withCallout = U"(?C1)" + translated->pattern;
        std::vector<PCRE2_UCHAR> units(withCallout.begin(), withCallout.end());
        int error = 0;
        PCRE2_SIZE errorOffset = 0;
        engine->code = pcre2_compile(units.data(), units.size(), PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C,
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
// byte offset of the code point after each one of more than one byte.
void decode(std::string_view chunk, bool hexMode, MatchScratch& scratch)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
    const std::size_t size = chunk.size();
    auto& text = scratch.text;
    text.resize(size);
    scratch.steps.clear();
    if (hexMode)
    {
        std::copy(bytes, bytes + size, text.begin());
        return;
    }
    uint32_t* out = text.data();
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
        if (at < size && bytes[at] < 0x80)
        {
            out[count++] = bytes[at++];
            continue;
        }
        if (at >= size)
        {
            break;
        }
        uint16_t taken = 1;
        out[count++] = static_cast<uint32_t>(Utf8Util::decodeElement(bytes + at, size - at, false, &taken));
        at += taken;
        if (taken > 1)
        {
            scratch.steps.emplace_back(static_cast<uint32_t>(count), static_cast<uint32_t>(at));
        }
    }
    text.resize(count);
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
void runStandard(const std::wregex& regex, const std::vector<uint32_t>& units, const std::atomic<bool>* stop, Add add)
{
    const std::wstring text(units.begin(), units.end());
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
        runStandard(*engine->standard, scratch.text, stop, add);
        return;
    }
    if (!scratch.engine)
    {
        scratch.engine = std::make_unique<MatchScratch::EngineState>();
    }
    auto& state = *scratch.engine;
    state.stop = stop;
    const PCRE2_SPTR subject = scratch.text.data();
    const std::size_t size = scratch.text.size();
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(state.data);
    std::size_t from = 0;
    for (const auto& [firstStart, lastStart] : ranges)
    {
        from = std::max(from, firstStart);
        state.lastStart = lastStart;
        uint32_t extra = 0;
        while (from <= lastStart)
        {
            const int rc = pcre2_match(engine->code, subject, size, from, PCRE2_NOTBOL | PCRE2_NOTEOL | extra,
                                       state.data, state.context);
            if (rc == PCRE2_ERROR_NOMATCH || rc == PAST_LAST_START)
            {
                if (extra == 0 || from >= size)
                {
                    break;
                }
                // No non-empty hit where the empty one was: one step on.
                from += 1;
                extra = 0;
                continue;
            }
            if (rc == PCRE2_ERROR_CALLOUT)
            {
                throwInterrupted();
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
            // As the standard iterator does after an empty hit: a non-empty
            // hit at the same place first, else one step on.
            extra = end == start ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
            if (end == start && start == size)
            {
                return;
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
                                   : StartRanges{{0, scratch.text.size()}};
    run(scratch, stop, ranges, [&hits, &steps](uint64_t index, uint64_t length) {
        hits.emplace(byteOf(steps, index), length);
    });
}

void ChunkMatcher::matchCodePoints(const std::wstring& text, MatchScratch& scratch,
                                   std::vector<std::pair<uint64_t, uint64_t>>& hits) const
{
    scratch.text.assign(text.begin(), text.end());
    scratch.steps.clear();
    run(scratch, nullptr, {{0, scratch.text.size()}},
        [&hits](uint64_t index, uint64_t length) { hits.emplace_back(index, length); });
}
} // namespace ostrel::utils::algorithm
