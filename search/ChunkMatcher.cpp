#include "search/ChunkMatcher.h"

#include "core/Exceptions.h"
#include "core/Signals.h"
#include "core/Strings.h"
#include "core/Utf8Util.h"
#include "search/PatternAnalysis.h"
#include "search/PcreTranslation.h"
#include "search/TypedPattern.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <pthread.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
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
// reached within a fraction of a second by one that backtracks without
// end.
constexpr uint32_t MATCH_LIMIT = 20'000'000;
constexpr uint32_t DEPTH_LIMIT = 5'000'000;
constexpr uint32_t HEAP_LIMIT_KIB = 256 * 1024;
constexpr std::size_t JIT_STACK_START = 64 * 1024;
constexpr std::size_t JIT_STACK_MAX = 256 * 1024 * 1024;
// The match limit counts the steps of one start position; one call that
// tries a stretch of start positions gets CALL_STEPS shared out over them
// (at least MIN_STEPS each), so that no call runs much longer than one
// attempt at the full limit, and the interruption flags are looked at
// between calls. A call that runs out of its share is made again over
// fewer start positions, each with a larger share, down to one start at
// the full limit.
constexpr uint32_t CALL_STEPS = MATCH_LIMIT;
constexpr uint32_t MIN_STEPS = 64;
// Start positions one call to PCRE2 may try: the first call's, and the
// bounds of the stretch. It doubles after a call quicker than FAST and is
// halved after one slower than SLOW, so that the interruption flags are
// looked at a few times in every SLOW while a plain scan runs in long
// calls.
constexpr std::size_t FIRST_STARTS = 256;
constexpr std::size_t MOST_STARTS = CALL_STEPS / MIN_STEPS;
constexpr auto FAST = std::chrono::microseconds(500);
constexpr auto SLOW = std::chrono::milliseconds(4);
// A block of whole lines is about this long (a longer line is a block of
// its own): its code points stay in the cache between decoding and
// matching.
constexpr std::size_t BLOCK_BYTES = 64 * 1024;
// The decoding of a chunk looks at the interruption flags every so many
// bytes.
constexpr std::size_t DECODE_SLICE = 256 * 1024;
// The standard engine's reader looks at the flags and the clock every so
// many characters read, and stops once the stack left is below
// STACK_RESERVE (a quarter of the thread's stack, at least).
constexpr uint32_t READS_BETWEEN_LOOKS = 4096;
constexpr std::size_t STACK_RESERVE = std::size_t{4} << 20;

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

[[noreturn]] void throwTooCostly()
{
    throw exception::OstrelPatternTooCostlyException(datatypes::Strings::PATTERN_TOO_COSTLY);
}

// Why a match must end.
enum class StopReason
{
    None,
    Interrupted,
    TooCostly
};

// OstrelInterruptedException or OstrelPatternTooCostlyException, as the
// reason says; nothing for None.
void throwFor(StopReason why)
{
    if (why == StopReason::Interrupted)
    {
        throwInterrupted();
    }
    if (why == StopReason::TooCostly)
    {
        throwTooCostly();
    }
}

// The UTF-8 bytes of a code point; false when the text can hold no byte
// sequence that decodes to it for sure.
bool appendBytes(wchar_t codePoint, std::string& bytes)
{
    const auto c = static_cast<uint32_t>(codePoint);
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF))
    {
        return false;
    }
    return Utf8Util::encodeCodePoint(c, bytes);
}

// The byte strings of the required texts, longest first, at most four.
std::vector<std::string> requiredByteStrings(const std::vector<std::wstring>& texts)
{
    std::vector<std::string> pieces;
    for (const auto& text : texts)
    {
        std::string bytes;
        for (const wchar_t c : text)
        {
            // A code point without bytes splits the text; each side is
            // still required.
            if (!appendBytes(c, bytes))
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

bool containsAll(std::string_view bytes, const std::vector<LiteralFinder>& pieces)
{
    return std::all_of(pieces.begin(), pieces.end(),
                       [bytes](const LiteralFinder& piece) { return piece.foundIn(bytes); });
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
    // Start positions the next call may try, and the most it may grow to
    // again after a call ran out of its share of steps.
    std::size_t starts = FIRST_STARTS;
    std::size_t mostStarts = MOST_STARTS;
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
        pcre2_code_free(retryCode);
    }

    pcre2_code* code = nullptr;
    // The form for the attempt right after an empty hit where the text
    // ends the file (PcreTranslation::Result::retryPattern); null without
    // a line end.
    pcre2_code* retryCode = nullptr;
    // Every hit lies within one line (PcreTranslation::Result::withinLines).
    bool withinLines = false;
    // Every attempt reads within its line (readsWithinLines): matched by
    // blocks of whole lines.
    bool byBlocks = false;
    // Only for a pattern PCRE2 does not match.
    std::optional<std::wregex> standard;
    // The standard form begins with the line start.
    bool lineStart = false;
};

namespace
{
pcre2_code* compilePcre(const std::u32string& pattern)
{
    std::vector<PCRE2_UCHAR> units(pattern.begin(), pattern.end());
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    pcre2_code* code = pcre2_compile(units.data(), units.size(),
                                     PCRE2_NEVER_UTF | PCRE2_NEVER_UCP | PCRE2_NEVER_BACKSLASH_C |
                                         PCRE2_USE_OFFSET_LIMIT | PCRE2_DOLLAR_ENDONLY,
                                     &error, &errorOffset, nullptr);
    if (code != nullptr)
    {
        // Where the machine has no JIT the interpreter matches.
        pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
    }
    return code;
}
} // namespace

ChunkMatcher::ChunkMatcher(const std::u32string& pattern, bool hexMode) : lengthsInBytes(hexMode)
{
    const TypedPattern typed(pattern);
    engine = std::make_unique<Engine>();
    // The standard engine is the judge of what is a pattern.
    std::wregex standard(typed.standard(), std::regex_constants::ECMAScript);
    requiredBytes = requiredByteStrings(analysePattern(typed.standard()).requiredTexts);
    for (const auto& bytes : requiredBytes)
    {
        requiredFinders.emplace_back(bytes);
    }
    if (const auto translated = PcreTranslation::translate(typed.typed()))
    {
        engine->code = compilePcre(translated->pattern);
        if (engine->code != nullptr && !translated->retryPattern.empty())
        {
            engine->retryCode = compilePcre(translated->retryPattern);
            if (engine->retryCode == nullptr)
            {
                pcre2_code_free(engine->code);
                engine->code = nullptr;
            }
        }
        if (engine->code != nullptr && mayMatchEmpty(engine->code) &&
            std::any_of(translated->lookaheads.begin(), translated->lookaheads.end(),
                        [](const std::u32string& content) { return mayMatchEmpty(content); }))
        {
            // After an empty hit the standard engine's look-aheads answer
            // otherwise (PcreTranslation).
            pcre2_code_free(engine->code);
            pcre2_code_free(engine->retryCode);
            engine->code = nullptr;
            engine->retryCode = nullptr;
        }
        if (engine->code != nullptr)
        {
            engine->withinLines = translated->withinLines;
            engine->byBlocks = translated->readsWithinLines;
            return;
        }
    }
    engine->standard.emplace(std::move(standard));
    engine->lineStart = typed.hasLineStart();
}

ChunkMatcher::~ChunkMatcher() = default;

bool ChunkMatcher::usesPcre() const
{
    return engine->code != nullptr;
}

bool ChunkMatcher::matchesByBlocks() const
{
    return engine->byBlocks;
}

bool ChunkMatcher::mayMatch(std::string_view bytes) const
{
    return containsAll(bytes, requiredFinders);
}

// What one match may still do: the interruption flags, and the time budget
// of its text (the thread's own time: on a busy machine the waits for a
// processor are not the pattern's cost).
class ChunkMatcher::Watch
{
public:
    Watch(const std::atomic<bool>* stop, std::size_t bytes)
        : stop(stop), began(std::chrono::steady_clock::now()), processorAtStart(processorTime()),
          budget(std::chrono::duration_cast<std::chrono::nanoseconds>(COST_BUDGET) +
                 std::chrono::duration_cast<std::chrono::nanoseconds>(COST_BUDGET_PER_MIB) *
                     static_cast<int64_t>(bytes >> 20))
    {
    }

    // Whether the match must end, and why; throws nothing, so that the
    // standard engine's deepest frames may ask.
    StopReason reason() const
    {
        if (interruptionRequested(stop))
        {
            return StopReason::Interrupted;
        }
        if (std::chrono::steady_clock::now() - began >= budget && processorTime() - processorAtStart >= budget)
        {
            return StopReason::TooCostly;
        }
        return StopReason::None;
    }

    // Throws OstrelInterruptedException when a stop is asked for,
    // OstrelPatternTooCostlyException once the budget is spent.
    void look() const { throwFor(reason()); }

private:
    static std::chrono::nanoseconds processorTime()
    {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    }

    const std::atomic<bool>* stop;
    std::chrono::steady_clock::time_point began;
    std::chrono::nanoseconds processorAtStart;
    std::chrono::nanoseconds budget;
};

namespace
{
// Decodes the chunk into scratch.text; scratch.steps gets the index and the
// byte offset of the code point after each one of more than one byte. Two-
// and three-byte characters are decoded here; longer ones and malformed
// bytes as Utf8Util::decodeElement decodes them.
template <typename Look>
void decode(std::string_view chunk, MatchScratch& scratch, Look look)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
    const std::size_t size = chunk.size();
    uint32_t* out = scratch.textRoom(size);
    scratch.steps.clear();
    const auto isContinuation = [](unsigned char byte) { return (byte & 0xC0) == 0x80; };
    std::size_t count = 0;
    std::size_t at = 0;
    std::size_t nextLook = DECODE_SLICE;
    while (at < size)
    {
        if (at >= nextLook)
        {
            // A long chunk's decoding stops when asked to, too.
            look();
            nextLook = at + DECODE_SLICE;
        }
#if defined(__SSE2__)
        // Sixteen ASCII bytes at a time, widened to code points (the text
        // has room for as many code points as the chunk has bytes, and never
        // more code points than bytes were decoded).
        const __m128i zero = _mm_setzero_si128();
        while (at + 16 <= size && at < nextLook)
        {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
            if (_mm_movemask_epi8(block) != 0)
            {
                break;
            }
            const __m128i low = _mm_unpacklo_epi8(block, zero);
            const __m128i high = _mm_unpackhi_epi8(block, zero);
            auto* to = reinterpret_cast<__m128i*>(out + count);
            _mm_storeu_si128(to, _mm_unpacklo_epi16(low, zero));
            _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(low, zero));
            _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(high, zero));
            _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(high, zero));
            count += 16;
            at += 16;
        }
#endif
        // Eight ASCII bytes at a time.
        uint64_t word = 0;
        while (at + 8 <= size && at < nextLook &&
               (std::memcpy(&word, bytes + at, 8), (word & 0x8080808080808080ull) == 0))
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
        if (at >= nextLook)
        {
            continue;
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

// A hit's length: its code points, or in bytes.
uint64_t hitLength(const std::vector<std::pair<uint32_t, uint32_t>>& steps, std::size_t index, uint64_t length,
                   bool inBytes)
{
    return inBytes ? byteOf(steps, index + length) - byteOf(steps, index) : length;
}

std::size_t indexOf(const std::vector<std::pair<uint32_t, uint32_t>>& steps, std::size_t byte)
{
    auto after = std::upper_bound(steps.begin(), steps.end(), byte,
                                  [](std::size_t b, const std::pair<uint32_t, uint32_t>& step) { return b < step.second; });
    return after == steps.begin() ? byte : std::prev(after)->first + (byte - std::prev(after)->second);
}

// The lowest address the standard engine's recursion may reach on this
// thread: STACK_RESERVE, or a quarter of the stack, above its end.
const char* stackFloor()
{
    thread_local const char* floor = [] {
        pthread_attr_t attributes;
        void* low = nullptr;
        std::size_t size = 0;
        if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        {
            return static_cast<const char*>(nullptr);
        }
        pthread_attr_getstack(&attributes, &low, &size);
        pthread_attr_destroy(&attributes);
        return static_cast<const char*>(low) + std::max(STACK_RESERVE, size / 4);
    }();
    return floor;
}

// What stops the standard engine: the reader below looks at it.
struct StandardGuard
{
    // Called for every character read: once stopped, every reader compares
    // equal to every other (the end included), so the engine's recursion
    // unwinds at once by plain returns and its result is thrown away; what
    // stopped it is thrown at the top (throwIfStopped). Nothing is thrown
    // from here: an exception thrown that deep takes long to unwind, and
    // the address sanitizer gives up clearing the stack under it (past 64
    // MiB), so that later frames there would trip over stale poison.
    void read()
    {
        if (reason != StopReason::None)
        {
            return;
        }
        if (static_cast<const char*>(__builtin_frame_address(0)) < floor)
        {
            reason = StopReason::TooCostly;
            return;
        }
        if (--readsLeft == 0)
        {
            readsLeft = READS_BETWEEN_LOOKS;
            reason = probe();
        }
    }

    // After the engine returned: what stopped it, thrown.
    void throwIfStopped() const { throwFor(reason); }

    std::function<StopReason()> probe;
    const char* floor = stackFloor();
    uint32_t readsLeft = READS_BETWEEN_LOOKS;
    StopReason reason = StopReason::None;
};

// The text as the standard engine reads it: the code points as wchar_t,
// every read told to the guard.
class GuardedReader
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = wchar_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const wchar_t*;
    using reference = wchar_t;

    GuardedReader() = default;
    GuardedReader(const uint32_t* at, StandardGuard* guard) : at(at), guard(guard) {}

    wchar_t operator*() const
    {
        guard->read();
        return static_cast<wchar_t>(*at);
    }
    wchar_t operator[](difference_type n) const { return *(*this + n); }
    GuardedReader& operator++()
    {
        ++at;
        return *this;
    }
    GuardedReader operator++(int)
    {
        GuardedReader old = *this;
        ++at;
        return old;
    }
    GuardedReader& operator--()
    {
        --at;
        return *this;
    }
    GuardedReader operator--(int)
    {
        GuardedReader old = *this;
        --at;
        return old;
    }
    GuardedReader& operator+=(difference_type n)
    {
        at += n;
        return *this;
    }
    GuardedReader& operator-=(difference_type n)
    {
        at -= n;
        return *this;
    }
    friend GuardedReader operator+(GuardedReader reader, difference_type n) { return reader += n; }
    friend GuardedReader operator+(difference_type n, GuardedReader reader) { return reader += n; }
    friend GuardedReader operator-(GuardedReader reader, difference_type n) { return reader -= n; }
    friend difference_type operator-(const GuardedReader& a, const GuardedReader& b) { return a.at - b.at; }
    friend bool operator==(const GuardedReader& a, const GuardedReader& b)
    {
        return a.at == b.at || stopped(a) || stopped(b);
    }
    friend auto operator<=>(const GuardedReader& a, const GuardedReader& b) { return a.at <=> b.at; }

    const uint32_t* get() const { return at; }

private:
    static bool stopped(const GuardedReader& reader)
    {
        return reader.guard != nullptr && reader.guard->reason != StopReason::None;
    }

    const uint32_t* at = nullptr;
    StandardGuard* guard = nullptr;
};

// Every hit of the standard engine over the text, as its iterator steps.
template <typename Add>
void runStandard(const std::wregex& regex, bool lineStart, const uint32_t* units, std::size_t size,
                 const std::function<StopReason()>& probe, ChunkMatcher::Edges edges, Add add)
{
    StandardGuard guard;
    guard.probe = probe;
    const auto watch = [&probe]() { throwFor(probe()); };
    const auto edgeFlags = edges.endsFile ? std::regex_constants::match_default : std::regex_constants::match_not_eol;
    const GuardedReader begin(units, &guard);
    const GuardedReader end(units + size, &guard);
    if (!lineStart)
    {
        const auto flags = edgeFlags | (edges.startsFile ? std::regex_constants::match_default
                                                         : std::regex_constants::match_not_bol);
        using Iterator = std::regex_iterator<GuardedReader, wchar_t>;
        for (Iterator it(begin, end, regex, flags), last; it != last; ++it)
        {
            guard.throwIfStopped();
            watch();
            if (!add(static_cast<uint64_t>((*it)[0].first.get() - units), static_cast<uint64_t>(it->length(0))))
            {
                return;
            }
        }
        guard.throwIfStopped();
        return;
    }
    // The line start holds where a line begins: each start position is
    // asked for a hit of its own, where it begins no line with
    // match_not_bol (and the character before it in view), where it does
    // without (the line feed before it is no word character, as the start
    // of the text is not). The iterator's steps otherwise.
    std::match_results<GuardedReader> found;
    bool afterEmptyHit = false;
    for (std::size_t at = 0; at <= size;)
    {
        const bool beginsLine = at == 0 ? edges.startsFile : units[at - 1] == '\n';
        auto flags = edgeFlags | std::regex_constants::match_continuous;
        if (!beginsLine)
        {
            flags |= std::regex_constants::match_not_bol;
            if (at > 0)
            {
                flags |= std::regex_constants::match_prev_avail;
            }
        }
        if (afterEmptyHit)
        {
            flags |= std::regex_constants::match_not_null;
        }
        const bool hit = std::regex_search(begin + static_cast<std::ptrdiff_t>(at), end, found, regex, flags);
        guard.throwIfStopped();
        if (!hit)
        {
            at += 1;
            afterEmptyHit = false;
            if ((at & 0xFFF) == 0)
            {
                watch();
            }
            continue;
        }
        watch();
        const auto length = static_cast<std::size_t>(found.length(0));
        if (!add(at, length))
        {
            return;
        }
        afterEmptyHit = length == 0;
        at += length;
    }
}
} // namespace

template <typename Add>
void ChunkMatcher::run(MatchScratch& scratch, std::size_t size, Watch& watch, const StartRanges& ranges, Edges edges,
                       Add add) const
{
    watch.look();
    if (engine->standard)
    {
        runStandard(
            *engine->standard, engine->lineStart, scratch.text.get(), size,
            [&watch]() { return watch.reason(); }, edges, add);
        return;
    }
    runPcre(scratch, size, watch, ranges, edges, add);
}

template <typename Add>
void ChunkMatcher::runPcre(MatchScratch& scratch, std::size_t size, Watch& watch, const StartRanges& ranges,
                           Edges edges, Add add) const
{
    if (!scratch.engine)
    {
        scratch.engine = std::make_unique<MatchScratch::EngineState>();
    }
    auto& state = *scratch.engine;
    const PCRE2_SPTR subject = scratch.text.get();
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(state.data);
    const uint32_t edgeFlags = (edges.startsFile ? 0 : PCRE2_NOTBOL) | (edges.endsFile ? 0 : PCRE2_NOTEOL);
    // After an empty hit at the end of the file the line end holds only
    // before a line feed, as for the standard engine.
    const pcre2_code* retryCode = edges.endsFile && engine->retryCode != nullptr ? engine->retryCode : engine->code;
    std::size_t from = 0;
    uint32_t extra = 0;
    for (const auto& [firstStart, lastStart] : ranges)
    {
        if (extra == 0)
        {
            from = std::max(from, firstStart);
        }
        while (from <= lastStart)
        {
            // One start position right after an empty hit (anchored), else
            // a stretch of them.
            const std::size_t starts = extra != 0 ? 1 : state.starts;
            const std::size_t last = std::min(lastStart, from + (starts - 1));
            pcre2_set_offset_limit(state.context, last);
            pcre2_set_match_limit(state.context, std::clamp<uint32_t>(static_cast<uint32_t>(CALL_STEPS / starts),
                                                                      MIN_STEPS, MATCH_LIMIT));
            const auto began = std::chrono::steady_clock::now();
            const int rc = pcre2_match(extra != 0 ? retryCode : engine->code, subject, size, from,
                                       edgeFlags | extra, state.data, state.context);
            const auto took = std::chrono::steady_clock::now() - began;
            watch.look();
            if (rc == PCRE2_ERROR_MATCHLIMIT && starts > 1)
            {
                // Some start position of the stretch needs more steps than
                // its share: again over fewer, each with a larger share, and
                // the stretch grows no longer than that again.
                state.starts = std::max<std::size_t>(starts / 8, 1);
                state.mostStarts = std::max<std::size_t>(state.starts, starts / 2);
                continue;
            }
            if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
                rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY)
            {
                throwTooCostly();
            }
            if (rc < 0 && rc != PCRE2_ERROR_NOMATCH)
            {
                PCRE2_UCHAR message[256];
                pcre2_get_error_message(rc, message, 256);
                throw exception::OstrelRuntimeException(
                    std::u32string(std::begin(message), std::find(std::begin(message), std::end(message), 0u)));
            }
            // A stretch of full length tells how quick a call is.
            if (extra == 0 && last - from + 1 == starts)
            {
                if (took < FAST)
                {
                    state.starts = std::min(state.starts * 2, state.mostStarts);
                }
                else if (took > SLOW)
                {
                    state.starts = std::max<std::size_t>(state.starts / 2, 1);
                }
            }
            if (rc == PCRE2_ERROR_NOMATCH)
            {
                if (extra == 0)
                {
                    from = last + 1;
                    continue;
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
            const std::size_t start = ovector[0];
            const std::size_t end = ovector[1];
            if (!add(start, end - start))
            {
                return;
            }
            from = end;
            // As the standard iterator does after an empty hit: a
            // non-empty hit at the same place first, else one step on.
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
ChunkMatcher::StartRanges linesWithRequired(std::string_view chunk, const std::vector<LiteralFinder>& required,
                                            const std::vector<std::pair<uint32_t, uint32_t>>& steps)
{
    ChunkMatcher::StartRanges ranges;
    auto toIndex = [&steps](std::size_t byte) { return indexOf(steps, byte); };
    const LiteralFinder& longest = required.front();
    std::size_t from = 0;
    while (from < chunk.size())
    {
        const std::size_t at = longest.find(chunk, from);
        if (at == std::string_view::npos)
        {
            break;
        }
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

void ChunkMatcher::match(std::string_view chunk, MatchScratch& scratch, Hits& hits, const std::atomic<bool>* stop,
                         Edges edges) const
{
    ChunkHits found;
    match(chunk, scratch, found, stop, edges);
    for (const auto& hit : found.take())
    {
        hits.insert(hit);
    }
}

void ChunkMatcher::match(std::string_view chunk, MatchScratch& scratch, ChunkHits& hits,
                         const std::atomic<bool>* stop, Edges edges) const
{
    if (!mayMatch(chunk))
    {
        return;
    }
    Watch watch(stop, chunk.size());
    if (engine->byBlocks)
    {
        matchBlocks(chunk, scratch, hits, watch, edges);
        return;
    }
    decode(chunk, scratch, [&watch]() { watch.look(); });
    const auto& steps = scratch.steps;
    // A hit within one line holds the required texts in that line: only
    // the lines that do are tried.
    const StartRanges ranges = engine->withinLines && !requiredBytes.empty()
                                   ? linesWithRequired(chunk, requiredFinders, steps)
                                   : StartRanges{{0, scratch.textSize}};
    run(scratch, scratch.textSize, watch, ranges, edges, [this, &hits, &steps](uint64_t index, uint64_t length) {
        return hits.add(byteOf(steps, index), hitLength(steps, index, length, lengthsInBytes));
    });
}

void ChunkMatcher::matchBlocks(std::string_view chunk, MatchScratch& scratch, ChunkHits& hits, Watch& watch,
                               Edges edges) const
{
    // Every attempt reads within its line, the line feeds on either side
    // included: a block of whole lines, with the line feed before it, is
    // the whole text its attempts read. Its hits are those of the chunk.
    std::size_t at = 0;
    while (at < chunk.size() && hits.wantsMore())
    {
        std::size_t end = chunk.size();
        if (chunk.size() - at > BLOCK_BYTES)
        {
            const void* lastFeed = ::memrchr(chunk.data() + at, '\n', BLOCK_BYTES);
            if (lastFeed == nullptr)
            {
                lastFeed = std::memchr(chunk.data() + at + BLOCK_BYTES, '\n', chunk.size() - at - BLOCK_BYTES);
            }
            if (lastFeed != nullptr)
            {
                end = static_cast<std::size_t>(static_cast<const char*>(lastFeed) - chunk.data()) + 1;
            }
        }
        const bool last = end == chunk.size();
        // From the line feed before the block on (none before the chunk's
        // first block).
        const std::size_t decodedFrom = at == 0 ? 0 : at - 1;
        const std::string_view block = chunk.substr(decodedFrom, end - decodedFrom);
        if (mayMatch(block))
        {
            decode(block, scratch, [&watch]() { watch.look(); });
            const auto& steps = scratch.steps;
            const std::size_t first = at == 0 ? 0 : 1;
            // The start after the block's last line feed is the next
            // block's; the chunk's end is a start of its own.
            const std::size_t lastStart = last ? scratch.textSize : scratch.textSize - 1;
            StartRanges ranges;
            if (engine->withinLines && !requiredBytes.empty())
            {
                ranges = linesWithRequired(block, requiredFinders, steps);
                if (!ranges.empty() && ranges.front().first < first)
                {
                    ranges.front().first = first;
                }
            }
            else
            {
                ranges = {{first, lastStart}};
            }
            const Edges blockEdges{edges.startsFile && at == 0, edges.endsFile && last};
            run(scratch, scratch.textSize, watch, ranges, blockEdges,
                [this, &hits, &steps, decodedFrom](uint64_t index, uint64_t length) {
                    return hits.add(decodedFrom + byteOf(steps, index),
                                    hitLength(steps, index, length, lengthsInBytes));
                });
        }
        at = end;
    }
}

void ChunkMatcher::matchCodePoints(const std::wstring& text, MatchScratch& scratch,
                                   std::vector<std::pair<uint64_t, uint64_t>>& hits) const
{
    std::copy(text.begin(), text.end(), scratch.textRoom(text.size()));
    scratch.textSize = text.size();
    scratch.steps.clear();
    Watch watch(nullptr, text.size());
    run(scratch, scratch.textSize, watch, {{0, scratch.textSize}}, Edges{false, false},
        [&hits](uint64_t index, uint64_t length) {
            hits.emplace_back(index, length);
            return true;
        });
}
} // namespace ostrel::utils::algorithm
