#include "search/RegexSearch.h"

#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Signals.h"
#include "core/Utf8Util.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

#include <pthread.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <utility>

namespace ostrel::utils::algorithm
{
using helpers::Lambda;

namespace
{
// libstdc++'s ECMAScript executor recurses for every character a match
// attempt consumes, about 1 to 8 KiB of stack per character depending on
// the pattern and the build. One regex call therefore never sees more than
// kWindow code points past where it resumes, and the calls run on a thread
// whose stack holds kWindow characters of even a deeply nested pattern. A
// hit of up to kWindow / 2 characters is found exactly; longer ones are cut
// at the window's end.
constexpr std::size_t kWindow = 8192;
constexpr std::size_t kStackBytes = 256UL << 20;

// Runs the job on a fresh thread with a kStackBytes stack and waits for it.
// False when no such thread can be made (the job then does not run).
bool runOnLargeStack(const std::function<void()>& job)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
    {
        return false;
    }
    bool ok = pthread_attr_setstacksize(&attributes, kStackBytes) == 0;
    pthread_t thread;
    auto body = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ok = ok && pthread_create(&thread, &attributes, body, const_cast<std::function<void()>*>(&job)) == 0;
    pthread_attr_destroy(&attributes);
    if (ok)
    {
        pthread_join(thread, nullptr);
    }
    return ok;
}

std::wstring toCodePoints(const std::u32string& units)
{
    std::wstring result;
    result.reserve(units.size());
    for (const char32_t unit : units)
    {
        result.push_back(static_cast<wchar_t>(Utf8Util::getCodePoint(unit, true)));
    }
    return result;
}

std::wregex compile(const std::u32string& pattern)
{
    return std::wregex(toCodePoints(RegexSearch::preprocess(pattern)), std::regex_constants::ECMAScript);
}

// (start index, length) of the successive hits in the text, as a standard
// regex iterator gives them, with every call bounded to kWindow elements.
// Runs on the calling thread; may throw.
std::vector<std::pair<std::size_t, std::size_t>> matchAll(const std::wstring& text, const std::wregex& expression)
{
    namespace rc = std::regex_constants;
    std::vector<std::pair<std::size_t, std::size_t>> hits;
    const std::size_t size = text.size();
    const auto begin = text.begin();
    const auto flagsAt = [&](std::size_t from) {
        rc::match_flag_type flags = rc::match_not_bol | rc::match_not_eol;
        if (from > 0)
        {
            flags |= rc::match_prev_avail;
        }
        return flags;
    };
    std::wsmatch match;
    std::size_t pos = 0;
    while (pos <= size)
    {
        if (helpers::sigIntReceived.load() || helpers::sigBusReceived.load())
        {
            throw std::runtime_error("interrupted");
        }
        const std::size_t windowEnd = std::min(size, pos + kWindow);
        if (!std::regex_search(begin + pos, begin + windowEnd, match, expression, flagsAt(pos)))
        {
            if (windowEnd == size)
            {
                break;
            }
            // Starts in the second half of the window get a full window next.
            pos = std::max(pos + 1, windowEnd - kWindow / 2);
            continue;
        }
        const std::size_t start = pos + static_cast<std::size_t>(match.position(0));
        std::size_t length = static_cast<std::size_t>(match.length(0));
        hits.emplace_back(start, length);
        std::size_t next = start + length;
        if (length == 0)
        {
            // As the iterator does: a non-empty hit at the same place first,
            // else move on by one element.
            if (next == size)
            {
                break;
            }
            const std::size_t end = std::min(size, next + kWindow);
            if (std::regex_search(begin + next, begin + end, match, expression,
                                  flagsAt(next) | rc::match_not_null | rc::match_continuous))
            {
                length = static_cast<std::size_t>(match.length(0));
                hits.emplace_back(next, length);
                next += length;
            }
            else
            {
                next += 1;
            }
        }
        pos = next;
    }
    return hits;
}

// Runs the job on a large stack; any failure, or no thread, gives false.
bool guarded(const std::function<void()>& job)
{
    bool succeeded = false;
    const bool ran = runOnLargeStack([&]() {
        try
        {
            job();
            succeeded = true;
        }
        catch (...)
        {
            succeeded = false;
        }
    });
    return ran && succeeded;
}

template <typename PositionOf>
SearchHits placeHits(const std::map<uint64_t, uint64_t>& hits, PositionOf positionOf)
{
    SearchHits result;
    try
    {
        for (const auto& [offset, length] : hits)
        {
            result.emplace(positionOf(offset), length);
        }
    }
    catch (...)
    {
        return {};
    }
    return result;
}
} // namespace

RegexSearch::RegexSearch(const std::u32string& line) : line(toCodePoints(line)) {}

std::u32string RegexSearch::preprocess(const std::u32string& pattern)
{
    static const std::u32string lineStart = U"(^|\n)";
    static const std::u32string lineEnd = U"(?=\n|$)";
    std::u32string result;
    result.reserve(pattern.size() + 8);
    for (std::size_t i = 0; i < pattern.size(); ++i)
    {
        if (pattern[i] == U'^' && i == 0)
        {
            result += lineStart;
        }
        else if (pattern[i] == U'$' && (i == 0 || pattern[i - 1] != U'\\'))
        {
            result += lineEnd;
        }
        else
        {
            result.push_back(pattern[i]);
        }
    }
    return result;
}

std::map<uint64_t, uint64_t> RegexSearch::matchChunk(const std::string& chunk, const std::u32string& pattern)
{
    std::map<uint64_t, uint64_t> result;
    const bool ok = guarded([&]() {
        const std::wregex expression = compile(pattern);
        const auto [text, offsets] = Lambda::charToWchar(chunk);
        for (const auto& [index, length] : matchAll(text, expression))
        {
            const uint64_t byteOffset = index < offsets.size() ? offsets[index] : chunk.size();
            result.emplace(byteOffset, length);
        }
    });
    if (!ok)
    {
        result.clear();
    }
    return result;
}

std::map<uint64_t, uint64_t> RegexSearch::matchHexChunk(const std::string& chunk, const std::string& hexPattern)
{
    std::map<uint64_t, uint64_t> result;
    if (hexPattern.empty())
    {
        return result;
    }
    try
    {
        std::size_t from = 0;
        while ((from = chunk.find(hexPattern, from)) != std::string::npos)
        {
            result.emplace(from, hexPattern.size());
            from += hexPattern.size();
        }
    }
    catch (...)
    {
        result.clear();
    }
    return result;
}

SearchHits RegexSearch::search(const std::string& chunk, const std::u32string& pattern, uint64_t fileOffset,
                               std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                               const Uuid& window)
{
    return placeHits(matchChunk(chunk, pattern), [&](uint64_t offset) {
        const uint64_t at = fileOffset + offset;
        return VirtualPosition{at, orchestrator->getNumberOfChangesBytesAtPos(at, window)};
    });
}

SearchHits RegexSearch::search(const std::string& chunk, const std::u32string& pattern, VirtualPosition start,
                               std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                               std::shared_ptr<storage::AbstractStorage> storage, const std::string& buffer,
                               const Uuid& window)
{
    return placeHits(matchChunk(chunk, pattern), [&](uint64_t offset) {
        return Lambda::convertBufferByteOffsetToPosition(start, offset, orchestrator, window, storage, buffer);
    });
}

SearchHits RegexSearch::searchHex(const std::string& chunk, const std::string& hexPattern, uint64_t fileOffset,
                                  std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                  const Uuid& window)
{
    return placeHits(matchHexChunk(chunk, hexPattern), [&](uint64_t offset) {
        const uint64_t at = fileOffset + offset;
        return VirtualPosition{at, orchestrator->getNumberOfChangesBytesAtPos(at, window)};
    });
}

SearchHits RegexSearch::searchHex(const std::string& chunk, const std::string& hexPattern, VirtualPosition start,
                                  std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                  std::shared_ptr<storage::AbstractStorage> storage, const std::string& buffer,
                                  const Uuid& window)
{
    return placeHits(matchHexChunk(chunk, hexPattern), [&](uint64_t offset) {
        return Lambda::convertBufferByteOffsetToPosition(start, offset, orchestrator, window, storage, buffer);
    });
}

bool RegexSearch::isValidRegex(const std::u32string& pattern)
{
    return guarded([&]() { std::wregex(toCodePoints(pattern), std::regex_constants::ECMAScript); });
}

std::set<std::u32string> RegexSearch::search(const std::u32string& pattern)
{
    std::set<std::u32string> texts;
    std::vector<std::wstring> matched;
    const bool ok = guarded([&]() {
        const std::wregex expression = compile(pattern);
        for (const auto& [index, length] : matchAll(line, expression))
        {
            matched.push_back(line.substr(index, length));
        }
    });
    if (!ok)
    {
        return texts;
    }
    for (const auto& text : matched)
    {
        try
        {
            texts.insert(Lambda::mapStringToWideString(toUtf8BytesConverter.to_bytes(text)));
        }
        catch (...)
        {
            texts.insert(std::u32string());
        }
    }
    return texts;
}
} // namespace ostrel::utils::algorithm
