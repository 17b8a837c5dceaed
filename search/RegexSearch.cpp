/*
 * Finds a pattern's hits in a chunk of bytes or in one line of text, and places chunk hits in the
 * document. Text patterns run through a ChunkMatcher built inside a guarded worker job, while hex
 * patterns are found by a byte scan on the calling thread. The static search and searchHex
 * overloads chain two steps: matching yields offsets relative to the chunk, then placeInFile or
 * placeInBuffer turns each into a VirtualPosition. The placement functions let exceptions through,
 * and orNothing turns those into an empty result.
 */
#include "search/RegexSearch.h"

#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Signals.h"
#include "core/Utf8Util.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"
#include "search/ChunkMatcher.h"
#include "search/SearchWorkers.h"
#include "search/TypedPattern.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <regex>
#include <utility>

namespace ostrel::utils::algorithm
{
using helpers::Lambda;

namespace
{
// Runs the job on a search worker (a large stack: compiling and matching
// recurse); any failure gives false.
bool guarded(const std::function<void()>& job)
{
    try
    {
        // The jobs passed in capture their caller's locals by reference, so this call must not
        // return before the job has ended.
        SearchWorkers::instance().runAndWait(job);
        return true;
    }
    catch (...)
    {
        return false;
    }
}
} // namespace

// The inner name is the parameter, the outer one the member, so the code points are converted once
// and serve every later search.
RegexSearch::RegexSearch(const std::u32string& line) : line(TypedPattern::toCodePoints(line)) {}

std::map<uint64_t, uint64_t> RegexSearch::matchChunk(const std::string& chunk, const std::u32string& pattern)
{
    std::map<uint64_t, uint64_t> result;
    // Read before the job is handed over, so the worker uses the value the calling thread saw.
    const bool hexMode = isHexMode;
    if (!guarded([&]() {
            const ChunkMatcher matcher(pattern, hexMode);
            MatchScratch scratch;
            matcher.match(chunk, scratch, result);
        }))
    {
        // The job may fail after storing some hits; clearing them keeps a partial result from
        // looking complete.
        result.clear();
    }
    return result;
}

std::map<uint64_t, uint64_t> RegexSearch::matchHexChunk(std::string_view chunk, const std::string& hexPattern)
{
    ChunkHits found;
    matchHexChunk(chunk, hexPattern, found);
    const auto hits = found.take();
    return std::map<uint64_t, uint64_t>(hits.begin(), hits.end());
}

void RegexSearch::matchHexChunk(std::string_view chunk, const std::string& hexPattern, ChunkHits& hits)
{
    // For an empty needle memmem reports a match of length zero, so the loop below would not
    // advance.
    if (hexPattern.empty())
    {
        return;
    }
    std::size_t from = 0;
    while (from < chunk.size())
    {
        const void* found = ::memmem(chunk.data() + from, chunk.size() - from, hexPattern.data(), hexPattern.size());
        if (found == nullptr)
        {
            return;
        }
        const auto at = static_cast<std::size_t>(static_cast<const char*>(found) - chunk.data());
        if (!hits.add(at, hexPattern.size()))
        {
            return;
        }
        // Continuing after the whole hit keeps hits from overlapping: "aa" in "aaaaa" is found at
        // 0 and 2, and the single byte left at 4 cannot match.
        from = at + hexPattern.size();
    }
}

namespace
{
// The map iterates by ascending offset, which gives the order the placement functions are
// documented to receive.
std::vector<ChunkHits::Hit> inOrder(const std::map<uint64_t, uint64_t>& hits)
{
    return std::vector<ChunkHits::Hit>(hits.begin(), hits.end());
}

// A whole-chunk search's result: empty on any failure.
SearchHits orNothing(const std::function<SearchHits()>& search)
{
    try
    {
        return search();
    }
    catch (...)
    {
        return {};
    }
}
} // namespace

SearchHits RegexSearch::search(const std::string& chunk, const std::u32string& pattern, uint64_t fileOffset,
                               std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                               const Uuid& window)
{
    // matchChunk has already turned its own failures into no hits, so what is caught here is
    // mainly a failed placement, which drops all hits of the chunk.
    return orNothing([&]() { return placeInFile(inOrder(matchChunk(chunk, pattern)), fileOffset, *orchestrator, window); });
}

SearchHits RegexSearch::search(const std::string& chunk, const std::u32string& pattern, VirtualPosition start,
                               std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                               std::shared_ptr<storage::AbstractStorage> storage, const std::string& buffer,
                               const Uuid& window)
{
    return orNothing(
        [&]() { return placeInBuffer(inOrder(matchChunk(chunk, pattern)), start, orchestrator, storage, buffer, window); });
}

SearchHits RegexSearch::searchHex(const std::string& chunk, const std::string& hexPattern, uint64_t fileOffset,
                                  std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                  const Uuid& window)
{
    return orNothing(
        [&]() { return placeInFile(inOrder(matchHexChunk(chunk, hexPattern)), fileOffset, *orchestrator, window); });
}

SearchHits RegexSearch::searchHex(const std::string& chunk, const std::string& hexPattern, VirtualPosition start,
                                  std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                  std::shared_ptr<storage::AbstractStorage> storage, const std::string& buffer,
                                  const Uuid& window)
{
    return orNothing([&]() {
        return placeInBuffer(inOrder(matchHexChunk(chunk, hexPattern)), start, orchestrator, storage, buffer, window);
    });
}

SearchHits RegexSearch::placeInFile(const std::vector<ChunkHits::Hit>& hits, uint64_t fileOffset,
                                    printer::PrintingOrchestratorInterface& orchestrator, const Uuid& window)
{
    SearchHits result;
    for (const auto& [offset, length] : hits)
    {
        // With fileOffset 1000, a hit at chunk offset 24 is placed at file offset 1024.
        const uint64_t at = fileOffset + offset;
        result.emplace(VirtualPosition{at, orchestrator.getNumberOfChangesBytesAtPos(at, window)}, length);
    }
    return result;
}

SearchHits RegexSearch::placeInBuffer(const std::vector<ChunkHits::Hit>& hits, VirtualPosition start,
                                      const std::shared_ptr<printer::PrintingOrchestratorInterface>& orchestrator,
                                      const std::shared_ptr<storage::AbstractStorage>& storage,
                                      const std::string& buffer, const Uuid& window)
{
    SearchHits result;
    for (const auto& [offset, length] : hits)
    {
        // Each offset is converted from start, not from the previous hit. Should two hits reach
        // the same position, emplace keeps the first length.
        result.emplace(Lambda::convertBufferByteOffsetToPosition(start, offset, orchestrator, window, storage, buffer),
                       length);
    }
    return result;
}

bool RegexSearch::isValidRegex(const std::u32string& pattern)
{
    // Only whether the constructor throws matters, so any other failure in the job, such as lack
    // of memory, also reads as an invalid pattern.
    return guarded([&]() { std::wregex(TypedPattern::patternCodePoints(pattern), std::regex_constants::ECMAScript); });
}

std::set<std::u32string> RegexSearch::search(const std::u32string& pattern)
{
    std::set<std::u32string> texts;
    std::vector<std::wstring> matched;
    const bool hexMode = isHexMode;
    const bool ok = guarded([&]() {
        const ChunkMatcher matcher(pattern, hexMode);
        MatchScratch scratch;
        std::vector<std::pair<uint64_t, uint64_t>> hits;
        matcher.matchCodePoints(line, scratch, hits);
        for (const auto& [index, length] : hits)
        {
            // Index and length count elements of line, unlike the byte offsets matchChunk returns.
            matched.push_back(line.substr(index, length));
        }
    });
    if (!ok)
    {
        return texts;
    }
    for (const auto& text : matched)
    {
        // Caught per text, so one that cannot be converted does not lose the others; it is entered
        // as an empty string, and several such texts collapse into one entry.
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
