// Matches 1 MiB chunks of a log (one line of mixed ASCII and two-byte
// characters repeated) with patterns that have no required text, on one
// search worker: the per-core throughput of the regular-expression engine
// with the chunk's decoding, as the file search runs it.
#include "search/ChunkMatcher.h"
#include "search/SearchWorkers.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{
using ostrel::utils::algorithm::ChunkMatcher;
using ostrel::utils::algorithm::MatchScratch;
using ostrel::utils::algorithm::SearchWorkers;

const std::string& logChunk()
{
    static const std::string chunk = [] {
        const std::string line =
            "2024-05-01T12:00:00.000Z INFO  [worker-17] request handled in 12 ms, status=200, bytes=5120, "
            "za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87\n";
        std::string text;
        while (text.size() < (1u << 20))
        {
            text += line;
        }
        text.resize(1u << 20);
        return text;
    }();
    return chunk;
}

void matchChunks(benchmark::State& state, const std::u32string& pattern)
{
    const std::string& chunk = logChunk();
    SearchWorkers::instance().runAndWait([&]() {
        const ChunkMatcher matcher(pattern, false);
        MatchScratch scratch;
        for (auto _ : state)
        {
            ChunkMatcher::Hits hits;
            matcher.match(chunk, scratch, hits);
            benchmark::DoNotOptimize(hits);
        }
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * chunk.size()));
}

void BM_NineDigitsNoHit(benchmark::State& state)
{
    matchChunks(state, U"[0-9]{9}");
}
BENCHMARK(BM_NineDigitsNoHit);

void BM_ClassesNoHit(benchmark::State& state)
{
    matchChunks(state, U"[A-Z]{6}-[0-9a-f]{4} [a-z]{2}97");
}
BENCHMARK(BM_ClassesNoHit);

void BM_EveryStatusHit(benchmark::State& state)
{
    matchChunks(state, U"status=[0-9]+");
}
BENCHMARK(BM_EveryStatusHit);
} // namespace

BENCHMARK_MAIN();
