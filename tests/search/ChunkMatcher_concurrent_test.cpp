#include "search/ChunkMatcher.h"

#include "core/Exceptions.h"
#include "core/Lambda.h"
#include "search/SearchWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>

namespace ostrel::test
{
namespace
{
using utils::algorithm::ChunkMatcher;
using utils::algorithm::MatchScratch;
using utils::algorithm::SearchWorkers;

enum class Outcome
{
    Finished,
    Interrupted,
    TooCostly
};

struct MatchRun
{
    Outcome outcome = Outcome::Finished;
    bool pcre = false;
    // The processor time the worker spent on the match: unlike the time on
    // the clock, it does not grow when a busy machine makes the worker wait.
    std::chrono::nanoseconds worked{0};
};

std::chrono::nanoseconds threadTime()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// Matches the chunk on a search worker until it ends or `stop` is set.
MatchRun matchOnWorker(const std::string& pattern, const std::string& chunk, const std::atomic<bool>* stop)
{
    MatchRun run;
    SearchWorkers::instance().runAndWait([&]() {
        const auto began = threadTime();
        const ChunkMatcher matcher(utils::helpers::Lambda::mapStringToWideString(pattern), false);
        run.pcre = matcher.usesPcre();
        MatchScratch scratch;
        ChunkMatcher::Hits hits;
        try
        {
            matcher.match(chunk, scratch, hits, stop);
        }
        catch (const utils::exception::OstrelInterruptedException&)
        {
            run.outcome = Outcome::Interrupted;
        }
        catch (const utils::exception::OstrelPatternTooCostlyException&)
        {
            run.outcome = Outcome::TooCostly;
        }
        run.worked = threadTime() - began;
    });
    return run;
}

std::string words(std::size_t count, std::size_t letters)
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
    {
        text += std::string(letters, 'a') + " ";
    }
    return text + "\n";
}

struct Case
{
    std::string pattern;
    std::string chunk;
    bool pcre;
};

// Each attempt of the first runs long (and tries many start positions per
// call to PCRE2); the second backtracks without end on the standard engine.
const std::vector<Case> COSTLY = {
    {"\\w*\\w*\\d", words(10, 6000), true},
    {"(?=b?)(?:(?:a+a+)+c)?", std::string(29, 'a'), false},
};
} // namespace

// A stop asked for while a costly match runs ends it, on either engine: a
// stop that is not seen between the engine's steps lets the match run on
// until its time budget is spent, and it then ends as too costly.
TEST(ChunkMatcherConcurrentTest, AStopEndsACostlyMatchSoon)
{
    for (const auto& c : COSTLY)
    {
        std::atomic<bool> stop{false};
        MatchRun run;
        std::thread matching([&]() { run = matchOnWorker(c.pattern, c.chunk, &stop); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        stop = true;
        matching.join();
        EXPECT_EQ(run.pcre, c.pcre) << c.pattern;
        EXPECT_EQ(run.outcome, Outcome::Interrupted) << c.pattern;
    }
}

// A match whose cost runs away ends with the message once its time budget
// is spent, on either engine.
TEST(ChunkMatcherConcurrentTest, ARunawayMatchEndsWithTheMessage)
{
    for (const auto& c : {Case{"\\w*\\w*\\d", words(1, 6000), true},
                          Case{"(?=b?)(?:(?:a+a+)+c)?", std::string(40, 'a'), false}})
    {
        const MatchRun run = matchOnWorker(c.pattern, c.chunk, nullptr);
        EXPECT_EQ(run.pcre, c.pcre) << c.pattern;
        EXPECT_EQ(run.outcome, Outcome::TooCostly) << c.pattern;
        // The budget counts the worker's own time: the match ends soon after
        // the worker spent it, however long it waited for a processor.
        EXPECT_LT(run.worked, ChunkMatcher::COST_BUDGET * 2) << c.pattern;
    }
}
} // namespace ostrel::test
