#pragma once

#include "core/Uuid.h"
#include "core/VirtualPosition.h"
#include "search/ChunkHits.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel::printer
{
class PrintingOrchestratorInterface;
}
namespace ostrel::utils::storage
{
class AbstractStorage;
}

namespace ostrel::utils::algorithm
{
using datatypes::Uuid;
using datatypes::VirtualPosition;

// Hits of one search: document position -> length (code points for a text
// pattern, bytes for a hex pattern), ordered by position.
using SearchHits = std::map<VirtualPosition, uint64_t>;

// Matching of search patterns against chunks of a document.
//
// A text pattern is an ECMAScript regular expression over code points
// (case-sensitive), its line anchors as TypedPattern reads them. The edges
// of a chunk searched here are no line edges: a leading '^' only matches
// right after a line feed inside the chunk (the hit starts on the line's
// first character), '$' only right before a line feed inside the chunk. A
// hex pattern is a byte sequence matched literally.
//
// The chunk searches here (search, searchHex) never throw: any failure (a
// pattern that does not compile, one that reaches the engine's limits, lack
// of memory, a signal flag set while matching) gives an empty hit map for
// the chunk. The search driver (FastSearch) matches through ChunkMatcher
// and the parts below (matchHexChunk into ChunkHits, the placements), which
// throw their failures, so that a search that could not look at some text
// says so. Matching runs on a
// search worker (SearchWorkers), whose large stack the standard engine
// needs where it still compiles or matches a pattern. The matching itself
// is ChunkMatcher's; a search compiles its pattern once into one and uses
// it for every chunk, while these operations compile anew at every call.
//
// The static operations may run on several threads at once. The instance
// belongs to one thread.
class RegexSearch
{
public:
    // The line to search, as packed characters.
    explicit RegexSearch(const std::u32string& line);

    // A chunk read from the file on disk, placed at its file offset: a hit
    // at file offset o lies at (o, bytes inserted before o).
    static SearchHits search(const std::string& chunk, const std::u32string& pattern, uint64_t fileOffset,
                             std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                             const Uuid& window);

    // A chunk read from the merged document starting at `start`; a hit's
    // position is reached by walking its byte offset through the buffer.
    static SearchHits search(const std::string& chunk, const std::u32string& pattern, VirtualPosition start,
                             std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                             std::shared_ptr<storage::AbstractStorage> storage, const std::string& buffer,
                             const Uuid& window);

    // As above for a hex pattern (its byte values); hits are the exact,
    // non-overlapping occurrences, leftmost first.
    static SearchHits searchHex(const std::string& chunk, const std::string& hexPattern, uint64_t fileOffset,
                                std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                const Uuid& window);
    static SearchHits searchHex(const std::string& chunk, const std::string& hexPattern, VirtualPosition start,
                                std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                std::shared_ptr<storage::AbstractStorage> storage, const std::string& buffer,
                                const Uuid& window);

    // Hits (byte offset, length; in order) placed in the document: of a
    // chunk read from the file on disk at fileOffset, or of a buffer read
    // from the merged document at start. A position that cannot be worked
    // out throws.
    static SearchHits placeInFile(const std::vector<ChunkHits::Hit>& hits, uint64_t fileOffset,
                                  printer::PrintingOrchestratorInterface& orchestrator, const Uuid& window);
    static SearchHits placeInBuffer(const std::vector<ChunkHits::Hit>& hits, VirtualPosition start,
                                    const std::shared_ptr<printer::PrintingOrchestratorInterface>& orchestrator,
                                    const std::shared_ptr<storage::AbstractStorage>& storage,
                                    const std::string& buffer, const Uuid& window);

    // Whether the pattern (not rewritten) compiles. Never throws.
    static bool isValidRegex(const std::u32string& pattern);

    // The distinct texts (packed characters) the pattern matches in the
    // line; empty when the pattern does not compile.
    std::set<std::u32string> search(const std::u32string& pattern);

    // Byte offsets in the chunk and lengths (code points) of the hits of a
    // text pattern; empty on any failure.
    static std::map<uint64_t, uint64_t> matchChunk(const std::string& chunk, const std::u32string& pattern);
    // Byte offsets of the hex pattern's non-overlapping occurrences.
    static std::map<uint64_t, uint64_t> matchHexChunk(std::string_view chunk, const std::string& hexPattern);
    // The same into a bounded collection: the search ends once it wants no
    // more hits.
    static void matchHexChunk(std::string_view chunk, const std::string& hexPattern, ChunkHits& hits);

private:
    std::wstring line;
};
} // namespace ostrel::utils::algorithm
