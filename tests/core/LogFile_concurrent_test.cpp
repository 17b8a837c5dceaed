#include "core/LogFile.h"

#include "tests/document/StorageTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
using ostrel::utils::LogFile;

// Runs appending to one log at once, as the editors of one terminal that
// hang up together: every line that one run writes is in the log at the
// end, unless newer lines pushed it out. Each run appends its lines in
// order, so in the log the lines of a run are a run of its newest ones,
// none missing between them; the log holds as many of the newest lines as
// its limit takes, each whole and once.
TEST(LogFileConcurrentTest, LinesOfRunsAppendingAtOnceAreLostOnlyToNewerLines)
{
    constexpr int RUNS = 8;
    constexpr int LINES = 40;
    constexpr size_t LINE_BYTES = 50;
    // Room for 60 lines: the log is trimmed over and over while the runs
    // append.
    constexpr uint64_t LIMIT = 60 * LINE_BYTES;
    const auto lineOf = [](int run, int number) {
        char text[LINE_BYTES + 1];
        std::snprintf(text, sizeof text, "run %d line %03d %*s\n", run, number, 34, "stashed somewhere");
        return std::string(text);
    };
    ASSERT_EQ(lineOf(7, 39).size(), LINE_BYTES);

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE(round);
        ostrel::test::StorageTempDir folder;
        const std::string path = folder.file("ostrel.log");
        std::vector<std::thread> runs;
        std::vector<std::string> failures(RUNS);
        for (int run = 0; run < RUNS; ++run)
        {
            runs.emplace_back([&, run] {
                try
                {
                    for (int number = 0; number < LINES; ++number)
                        LogFile::append(path, lineOf(run, number), LIMIT);
                }
                catch (const std::exception& error)
                {
                    failures[run] = error.what();
                }
            });
        }
        for (auto& run : runs)
            run.join();
        for (const auto& failure : failures)
            EXPECT_EQ(failure, "");

        std::ifstream file(path, std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        const std::string text = content.str();
        EXPECT_EQ(text.size(), LIMIT);
        // The numbers of each run's lines in the log, in the log's order.
        std::map<int, std::vector<int>> kept;
        std::istringstream lines(text);
        std::string line;
        while (std::getline(lines, line))
        {
            int run = -1;
            int number = -1;
            ASSERT_EQ(std::sscanf(line.c_str(), "run %d line %d", &run, &number), 2) << line;
            ASSERT_EQ(line + "\n", lineOf(run, number));
            kept[run].push_back(number);
        }
        for (const auto& [run, numbers] : kept)
        {
            // The newest lines of the run, each once, none missing.
            std::vector<int> newest;
            for (int number = LINES - static_cast<int>(numbers.size()); number < LINES; ++number)
                newest.push_back(number);
            EXPECT_EQ(numbers, newest) << "run " << run;
        }
    }
}
} // namespace
