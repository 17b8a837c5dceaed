#include "search/ChunkMatcher.h"

#include "core/Exceptions.h"
#include "core/Signals.h"
#include "core/Utf8Util.h"
#include "search/RegexSearch.h"
#include "search/SearchWorkers.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <variant>

namespace ostrel::utils::algorithm
{
namespace
{
// Stack one matched character may take per matcher node, measured with some
// margin (the sanitizers' frames are several times larger), and the part of
// a worker's stack that one window may use.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t BYTES_PER_NODE = 2000;
#elif defined(__SANITIZE_THREAD__)
constexpr std::size_t BYTES_PER_NODE = 800;
#else
constexpr std::size_t BYTES_PER_NODE = 400;
#endif
constexpr std::size_t WINDOW_STACK_BYTES = SearchWorkers::STACK_BYTES / 4 * 3;
constexpr std::size_t MIN_WINDOW = 256;
constexpr std::size_t MAX_WINDOW = std::size_t{1} << 20;
// The window searching starts with: an attempt never runs further, so a
// pattern that tries long at many places stays cheap, and the engine's
// recursion stays shallow. Only a hit that runs into the window's end gets
// a window twice as large, again and again up to the largest one.
constexpr std::size_t BASE_WINDOW = std::size_t{1} << 15;
// After a window whose search ran into its end without a hit, the next one
// starts this many code points (at most a quarter window) before that end.
constexpr std::size_t REMATCH = 4096;

// How many times, during one regex call, an iterator stepped onto the end
// of the window: the call's own last start position does so once; any
// further step there is an attempt that wanted to read past the window.
thread_local const wchar_t* windowEnd = nullptr;
thread_local uint32_t stepsOntoEnd = 0;

// A regex call can run for long (a pattern that backtracks a lot), so its
// steps look at the interruption flags now and then and end the call by
// throwing OstrelInterruptedException.
constexpr uint32_t STEPS_BETWEEN_LOOKS = 4096;
thread_local const std::atomic<bool>* stopFlag = nullptr;
thread_local uint32_t stepsUntilLook = STEPS_BETWEEN_LOOKS;

bool interruptionRequested()
{
    return helpers::sigIntReceived.load() || helpers::sigBusReceived.load() || (stopFlag != nullptr && *stopFlag);
}

void lookForInterruption()
{
    if (--stepsUntilLook == 0)
    {
        stepsUntilLook = STEPS_BETWEEN_LOOKS;
        if (interruptionRequested())
        {
            throw exception::OstrelInterruptedException("");
        }
    }
}

// A random-access iterator over the window's code points that counts the
// steps onto the window's end (see above).
class WatchedIterator
{
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = wchar_t;
    using difference_type = std::ptrdiff_t;
    using pointer = const wchar_t*;
    using reference = const wchar_t&;

    WatchedIterator() = default;
    explicit WatchedIterator(const wchar_t* at) : p(at) {}

    reference operator*() const { return *p; }
    pointer operator->() const { return p; }
    reference operator[](difference_type n) const { return p[n]; }

    WatchedIterator& operator++()
    {
        if (++p == windowEnd)
        {
            ++stepsOntoEnd;
        }
        lookForInterruption();
        return *this;
    }
    WatchedIterator operator++(int)
    {
        WatchedIterator old = *this;
        ++*this;
        return old;
    }
    WatchedIterator& operator--()
    {
        --p;
        lookForInterruption();
        return *this;
    }
    WatchedIterator operator--(int)
    {
        WatchedIterator old = *this;
        --*this;
        return old;
    }
    WatchedIterator& operator+=(difference_type n)
    {
        p += n;
        if (n > 0 && p == windowEnd)
        {
            ++stepsOntoEnd;
        }
        return *this;
    }
    WatchedIterator& operator-=(difference_type n) { return *this += -n; }
    friend WatchedIterator operator+(WatchedIterator it, difference_type n) { return it += n; }
    friend WatchedIterator operator+(difference_type n, WatchedIterator it) { return it += n; }
    friend WatchedIterator operator-(WatchedIterator it, difference_type n) { return it -= n; }
    friend difference_type operator-(const WatchedIterator& a, const WatchedIterator& b) { return a.p - b.p; }
    friend bool operator==(const WatchedIterator& a, const WatchedIterator& b) { return a.p == b.p; }
    friend auto operator<=>(const WatchedIterator& a, const WatchedIterator& b) { return a.p <=> b.p; }

    const wchar_t* get() const { return p; }

private:
    const wchar_t* p = nullptr;
};

using FastRegex = std::basic_regex<wchar_t, SearchRegexTraits<false>>;
using KeyedRegex = std::basic_regex<wchar_t, SearchRegexTraits<true>>;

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

struct ChunkMatcher::Engine
{
    std::variant<FastRegex, KeyedRegex> regex;
};

ChunkMatcher::ChunkMatcher(const std::u32string& pattern, bool hexMode, std::size_t windowLimit) : hexMode(hexMode)
{
    const std::wstring codePoints = RegexSearch::toCodePoints(RegexSearch::preprocess(pattern));
    const PatternFacts facts = analysePattern(codePoints);
    requiredBytes = requiredByteStrings(facts.requiredTexts, hexMode);
    const std::size_t perCharacter = BYTES_PER_NODE * std::max<std::size_t>(1, facts.matcherNodes);
    window = std::clamp(WINDOW_STACK_BYTES / perCharacter, MIN_WINDOW, MAX_WINDOW);
    if (windowLimit > 0)
    {
        window = std::min(window, std::max<std::size_t>(windowLimit, 8));
    }
    baseWindow = std::min(window, BASE_WINDOW);
    rematch = std::min(REMATCH, baseWindow / 4);
    engine = std::make_unique<Engine>();
    if (facts.equivalenceClasses)
    {
        engine->regex.emplace<KeyedRegex>(codePoints, std::regex_constants::ECMAScript);
    }
    else
    {
        engine->regex.emplace<FastRegex>(codePoints, std::regex_constants::ECMAScript);
    }
}

ChunkMatcher::~ChunkMatcher() = default;

bool ChunkMatcher::mayMatch(std::string_view bytes) const
{
    return containsAll(bytes, requiredBytes);
}

namespace
{
// The text of a pass: bytes decoded as the search decodes a chunk, the
// required texts looked for in its bytes.
class ByteSource
{
public:
    ByteSource(std::string_view chunk, bool hexMode, const std::vector<std::string>& required)
        : chunk(chunk), hexMode(hexMode), required(required)
    {
    }
    uint64_t size() const { return chunk.size(); }
    wchar_t decode(uint64_t at, uint16_t* taken) const
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
        return static_cast<wchar_t>(Utf8Util::decodeElement(bytes + at, chunk.size() - at, hexMode, taken));
    }
    bool holdsRequired(uint64_t from, uint64_t to) const
    {
        return containsAll(chunk.substr(from, to - from), required);
    }

private:
    std::string_view chunk;
    bool hexMode;
    const std::vector<std::string>& required;
};

// The text of a pass: code points, one unit each.
class CodePointSource
{
public:
    explicit CodePointSource(const std::wstring& line) : line(line) {}
    uint64_t size() const { return line.size(); }
    wchar_t decode(uint64_t at, uint16_t* taken) const
    {
        *taken = 1;
        return line[at];
    }
    bool holdsRequired(uint64_t, uint64_t) const { return true; }

private:
    const std::wstring& line;
};

// One pass of a regex iterator over a text, window by window (see
// ChunkMatcher); hits are keyed by the offset of their first code point in
// the source's units. Positions are indices into the scratch window:
// `first` is the window's first search position (index 1 when the code
// point before it is kept at index 0 for the engine to look back at),
// end() its size.
template <typename Regex, typename Source>
class WindowedPass
{
public:
    WindowedPass(const Source& source, const Regex& regex, MatchScratch& scratch, std::size_t baseWindow,
                 std::size_t largestWindow, std::size_t rematch)
        : source(source), size(source.size()), regex(regex), text(scratch.text), offsets(scratch.offsets),
          baseWindow(baseWindow), largestWindow(largestWindow), rematch(rematch)
    {
    }

    // Hands every hit, in order, to add(offset, length).
    template <typename Add>
    void run(Add add, const std::atomic<bool>* stop)
    {
        struct StopScope
        {
            explicit StopScope(const std::atomic<bool>* stop) { stopFlag = stop; }
            ~StopScope() { stopFlag = nullptr; }
        } scope(stop);
        fill(0, false, 0, baseWindow);
        std::size_t pos = first;
        for (;;)
        {
            if (interruptionRequested())
            {
                throw exception::OstrelInterruptedException("");
            }
            pos = roomAt(pos);
            Found found = search(pos, false);
            // A hit that might have come out otherwise with more text: again
            // over a larger window from the search position.
            for (std::size_t grown = baseWindow; found.matched && found.ranIntoEnd && !atChunkEnd &&
                                                 (pos != first || grown < largestWindow);)
            {
                if (pos == first)
                {
                    grown = std::min(2 * grown, largestWindow);
                }
                pos = refillAt(pos, grown);
                found = search(pos, false);
            }
            if (!found.matched || (found.ranIntoEnd && !atChunkEnd && found.start == end()))
            {
                if (atChunkEnd)
                {
                    return;
                }
                // Starts that could only fail for lack of text are tried again.
                pos = found.attemptsRanIntoEnd ? std::max(pos + 1, end() - rematch) : end();
                continue;
            }
            add(offsets[found.start], found.length);
            pos = found.start + found.length;
            if (found.length == 0)
            {
                // As the iterator does after an empty hit: a non-empty hit
                // at the same place first, else one step on.
                if (pos == end() && atChunkEnd)
                {
                    return;
                }
                pos = roomAt(pos);
                const Found next = search(pos, true);
                if (next.matched)
                {
                    add(offsets[next.start], next.length);
                    pos = next.start + next.length;
                }
                else
                {
                    pos += 1;
                }
            }
        }
    }

private:
    struct Found
    {
        bool matched = false;
        std::size_t start = 0;
        std::size_t length = 0;
        // The call took a step onto the window's end: a hit it returns
        // might have come out otherwise with more text.
        bool ranIntoEnd = false;
        // An attempt (not just the last start position) reached the end.
        bool attemptsRanIntoEnd = false;
    };

    std::size_t end() const { return text.size(); }

    // Decodes the window: the code point before `fromByte` when `withPrevious`
    // (it starts at previousByte), then up to `window` code points.
    void fill(uint64_t fromByte, bool withPrevious, uint64_t previousByte, std::size_t window)
    {
        text.clear();
        offsets.clear();
        first = 0;
        if (withPrevious)
        {
            uint16_t taken = 1;
            text.push_back(source.decode(previousByte, &taken));
            offsets.push_back(static_cast<uint32_t>(previousByte));
            first = 1;
        }
        uint64_t at = fromByte;
        while (at < size && text.size() < window + first)
        {
            uint16_t taken = 1;
            text.push_back(source.decode(at, &taken));
            offsets.push_back(static_cast<uint32_t>(at));
            at += taken;
        }
        offsets.push_back(static_cast<uint32_t>(at));
        atChunkEnd = at >= size;
        windowHasRequired = source.holdsRequired(fromByte, at);
    }

    std::size_t refillAt(std::size_t pos, std::size_t window)
    {
        const bool withPrevious = pos > 0;
        fill(offsets[pos], withPrevious, withPrevious ? offsets[pos - 1] : 0, window);
        return first;
    }

    // The position, in a window that holds at least half a base window
    // after it unless the text ends first.
    std::size_t roomAt(std::size_t pos)
    {
        if (!atChunkEnd && end() - pos < baseWindow / 2)
        {
            return refillAt(pos, baseWindow);
        }
        return pos;
    }

    Found search(std::size_t pos, bool continuation)
    {
        Found found;
        if (!windowHasRequired)
        {
            // No hit lies wholly in this window, and an attempt may have
            // needed the text after it (whose required text it would then
            // take in): as if one had run into the end.
            found.attemptsRanIntoEnd = true;
            return found;
        }
        namespace rc = std::regex_constants;
        rc::match_flag_type flags = rc::match_not_bol | rc::match_not_eol;
        if (pos > 0)
        {
            flags |= rc::match_prev_avail;
        }
        if (continuation)
        {
            flags |= rc::match_not_null | rc::match_continuous;
        }
        const wchar_t* base = text.data();
        windowEnd = base + end();
        stepsOntoEnd = 0;
        std::match_results<WatchedIterator> match;
        found.matched = std::regex_search(WatchedIterator(base + pos), WatchedIterator(base + end()), match, regex, flags);
        const uint32_t steps = stepsOntoEnd;
        windowEnd = nullptr;
        found.ranIntoEnd = steps > 0;
        // Without a hit the search itself steps onto the end once, to try
        // its last start position.
        found.attemptsRanIntoEnd = steps > (found.matched || continuation ? 0u : 1u);
        if (found.matched)
        {
            found.start = static_cast<std::size_t>(match[0].first.get() - base);
            found.length = static_cast<std::size_t>(match[0].second.get() - match[0].first.get());
        }
        return found;
    }

    const Source& source;
    uint64_t size;
    const Regex& regex;
    std::wstring& text;
    std::vector<uint32_t>& offsets;
    std::size_t baseWindow;
    std::size_t largestWindow;
    std::size_t rematch;
    std::size_t first = 0;
    bool atChunkEnd = false;
    bool windowHasRequired = true;
};
} // namespace

void ChunkMatcher::match(std::string_view chunk, MatchScratch& scratch, Hits& hits, const std::atomic<bool>* stop) const
{
    if (!mayMatch(chunk))
    {
        return;
    }
    const ByteSource source(chunk, hexMode, requiredBytes);
    std::visit(
        [&](const auto& regex) {
            WindowedPass pass(source, regex, scratch, baseWindow, window, rematch);
            pass.run([&hits](uint64_t offset, uint64_t length) { hits.emplace(offset, length); }, stop);
        },
        engine->regex);
}

void ChunkMatcher::matchCodePoints(const std::wstring& text, MatchScratch& scratch,
                                   std::vector<std::pair<uint64_t, uint64_t>>& hits) const
{
    const CodePointSource source(text);
    std::visit(
        [&](const auto& regex) {
            WindowedPass pass(source, regex, scratch, baseWindow, window, rematch);
            pass.run([&hits](uint64_t index, uint64_t length) { hits.emplace_back(index, length); }, nullptr);
        },
        engine->regex);
}
} // namespace ostrel::utils::algorithm
