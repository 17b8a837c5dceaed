// Reads a generated 1 GiB text file whole, in chunks of the configured size,
// through FileStorage and, for comparison, with a plain read(2) loop.
#include "core/Configuration.h"
#include "core/Globals.h"
#include "document/FileStorageFactory.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Measures read throughput for the same generated file along two paths. main creates a temporary
// directory, points HOME at it, builds the global configuration and writes the file before any
// benchmark runs, since both loops take the path and the chunk size from those globals. The
// directory is removed once the benchmarks have finished.
constexpr uint64_t FILE_SIZE = 1ULL << 30;

std::string benchDirectory;
std::string benchFile;

void generateFile()
{
    // Mixed one- to four-byte characters, so that chunk borders fall inside
    // characters and completion has work to do.
    std::string line;
    // The counter runs on through the block, so its records differ; the block ends with a whole
    // record at 64 KiB or slightly more.
    for (int i = 0; line.size() < 64 * 1024; ++i)
    {
        line += "línea " + std::to_string(i) + " — flecha ↓ emoji 😀 end of line\n";
    }
    std::ofstream out(benchFile, std::ios::binary);
    for (uint64_t written = 0; written < FILE_SIZE;)
    {
        // The last write is cut to the remaining bytes, which makes the file exactly FILE_SIZE
        // long even if a record is split.
        const uint64_t n = std::min<uint64_t>(line.size(), FILE_SIZE - written);
        out.write(line.data(), static_cast<std::streamsize>(n));
        written += n;
    }
}

void BM_FileStorageRead(benchmark::State& state)
{
    ostrel::utils::storage::FileStorageFactory factory;
    const uint64_t chunk = configuration->getMemoryBytesRelaxed();
    std::vector<char> buffer;
    buffer.reserve(chunk + 4);
    uint64_t total = 0;
    for (auto _ : state)
    {
        // A new storage for each iteration puts its creation inside the timed part, as the open is
        // in the plain loop.
        auto storage = factory.getStorageWithUtf8Check(benchFile);
        const uint64_t size = storage->getSize();
        for (uint64_t pos = 0; pos < size;)
        {
            const uint64_t n = std::min(chunk, size - pos);
            buffer.resize(n);
            storage->setCursor(pos);
            storage->readChunk(buffer, n, true);
            benchmark::DoNotOptimize(buffer.data());
            // Advances by the length the buffer has after the read, not by n, because completing a
            // character can change that length.
            pos += buffer.size();
        }
        total += size;
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

void BM_PlainReadLoop(benchmark::State& state)
{
    const uint64_t chunk = configuration->getMemoryBytesRelaxed();
    std::vector<char> buffer(chunk);
    uint64_t total = 0;
    for (auto _ : state)
    {
        const int fd = ::open(benchFile.c_str(), O_RDONLY);
        if (fd < 0)
        {
            state.SkipWithError("cannot open the file");
            return;
        }
        ssize_t got = 0;
        while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
        {
            benchmark::DoNotOptimize(buffer.data());
            // Counts what read returned, as a read may deliver less than the buffer holds.
            total += static_cast<uint64_t>(got);
        }
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(total));
}

// Warm the page cache once so that both loops read from memory.
BENCHMARK(BM_PlainReadLoop)->Unit(benchmark::kMillisecond)->Iterations(1)->Name("WarmUp_PlainReadLoop");
BENCHMARK(BM_PlainReadLoop)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_FileStorageRead)->Unit(benchmark::kMillisecond)->MinTime(3.0);
} // namespace

int main(int argc, char** argv)
{
    std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-bench-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so pattern then holds the real directory name.
    if (mkdtemp(pattern.data()) == nullptr)
    {
        return 1;
    }
    benchDirectory = pattern;
    benchFile = benchDirectory + "/big.txt";
    // Default settings: a HOME without a settings file.
    setenv("HOME", benchDirectory.c_str(), 1);
    // Must follow the HOME change, because the constructor looks there for settings. Finding none,
    // it keeps a memory relaxation of 1048576 bytes, so full plain reads cover the file in 1024
    // chunks.
    configuration = std::make_unique<const ostrel::config::Configuration>("ostrelConfig.json", nullptr);
    isHexMode = configuration->isHexMode();
    generateFile();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing after the results are out.
    std::filesystem::remove_all(benchDirectory, ignored);
    return 0;
}
