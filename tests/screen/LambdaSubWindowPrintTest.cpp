/*
 * Checks which window, cursor and pause calls the message printing helpers make, and in which
 * order. The fake windows and a replaced pause function append to one shared Log, so an expected
 * value is a single sequence that shows how the calls interleave. The fixture swaps the global
 * pause hook during a test, which keeps these cases from sleeping. The final test does without the
 * fixture and measures a real sleep interrupted by signals.
 */
#include "core/Lambda.h"

#include "screen/MessagePause.h"
#include "tests/screen/SubWindowTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sys/time.h>

namespace
{
using namespace ostrel::test;
using ostrel::utils::helpers::Lambda;
using ostrel::windows::SubWindowInterface;

// A sub window that logs what it prints and its refreshes.
class LoggingSubWindow : public SubWindowInterface
{
public:
    LoggingSubWindow(const std::string& windowName, std::shared_ptr<Log> calls, FakeWindowImpl* window)
        : SubWindowInterface(nullptr, window), name(windowName), log(std::move(calls))
    {
    }
    void print(const ostrel::utils::ScreenBuffer& buffer) override
    {
        // Only row 0 is logged and each cell is narrowed to char, so test messages must be ASCII
        // and fit in one row.
        const auto& cells = buffer[0];
        log->push_back(name + ".print:" + std::string(cells.begin(), cells.end()));
    }
    void refreshBuffer(ostrel::printer::PrintingVisitorInterface* visitor, ostrel::printer::OptionalFrame frame) override
    {
        // Suffixes mark a missing visitor or a given frame, so a plain progress.refresh in an
        // expectation also proves that a visitor arrived and no frame did.
        log->push_back(name + ".refresh" + (visitor != nullptr ? "" : ":no visitor") + (frame ? ":frame" : ""));
    }

private:
    std::string name;
    std::shared_ptr<Log> log;
};

// Pauses are logged instead of slept.
std::shared_ptr<Log> pauses;
// A free function cannot reach the fixture, so it finds the log through the global pauses, which
// SetUp fills and TearDown empties.
void logPause(const struct timespec& duration)
{
    pauses->push_back("pause:" + std::to_string(duration.tv_sec) + "s" + std::to_string(duration.tv_nsec) + "ns");
}

class LambdaSubWindowPrintTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pauses = log;
        ostrel::windows::messagePause = &logPause;
        barImpl = new FakeWindowImpl(log);
        bar = std::make_unique<LoggingSubWindow>("bar", log, barImpl);
        progress = std::make_unique<LoggingSubWindow>("progress", log, new FakeWindowImpl(log));
        visitor = std::make_unique<RecordingVisitor>(log);
    }
    void TearDown() override
    {
        // The hook is global: left in place, a later pause in the same process would reach
        // logPause after the reset below and dereference null.
        ostrel::windows::messagePause = &ostrel::windows::pauseForMessage;
        pauses.reset();
    }
    void cursorOn()
    {
        barImpl->cursorEnabled = true;
    }

    std::shared_ptr<Log> log = std::make_shared<Log>();
    FakeWindowImpl* barImpl = nullptr;
    std::unique_ptr<SubWindowInterface> bar;
    std::unique_ptr<SubWindowInterface> progress;
    std::unique_ptr<ostrel::printer::PrintingVisitorInterface> visitor;
};

TEST_F(LambdaSubWindowPrintTest, PrintRedrawsTheDependentWindowAndPausesOnlyWhenAskedForAWholeSecond)
{
    // A pause needs both a true flag and a count above zero, so {0, true} and {-1, true} print and
    // refresh but do not wait.
    const std::pair<std::pair<int64_t, bool>, Log> cases[] = {
        {{2, false}, {"bar.print:msg", "progress.refresh"}},
        {{0, true}, {"bar.print:msg", "progress.refresh"}},
        {{-1, true}, {"bar.print:msg", "progress.refresh"}},
        {{2, true}, {"bar.print:msg", "progress.refresh", "pause:2s0ns"}},
    };
    for (const auto& [seconds, expected] : cases)
    {
        log->clear();
        Lambda::subWindowPrint(U"msg", seconds, bar, progress, visitor);
        EXPECT_EQ(*log, expected) << seconds.first << "," << seconds.second;
    }
}

TEST_F(LambdaSubWindowPrintTest, TheCursorIsHiddenWhilePrintingOnlyWhenItWasOn)
{
    cursorOn();
    Lambda::subWindowPrint(U"msg", {1, true}, bar, progress, visitor);
    // The cursor comes back before the pause, so it is visible while the message is held.
    EXPECT_EQ(*log, (Log{"disableCursor", "bar.print:msg", "progress.refresh", "enableCursor", "pause:1s0ns"}));
}

TEST_F(LambdaSubWindowPrintTest, MillisecondsAreSplitIntoSecondsAndNanoseconds)
{
    // 1500 ms becomes 1 s and 500 * 1000000 = 500000000 ns. Whole seconds must be split off
    // because nanosleep rejects a tv_nsec of a full second or more.
    const std::pair<std::pair<int64_t, bool>, Log> cases[] = {
        {{1500, true}, {"bar.print:msg", "progress.refresh", "pause:1s500000000ns"}},
        {{999, true}, {"bar.print:msg", "progress.refresh", "pause:0s999000000ns"}},
        {{1500, false}, {"bar.print:msg", "progress.refresh"}},
        {{0, true}, {"bar.print:msg", "progress.refresh"}},
    };
    for (const auto& [milliseconds, expected] : cases)
    {
        log->clear();
        Lambda::subWindowPrintMs(U"msg", milliseconds, bar, progress, visitor);
        EXPECT_EQ(*log, expected) << milliseconds.first;
    }
}

TEST_F(LambdaSubWindowPrintTest, WithoutDependentLeavesOtherWindowsAlone)
{
    cursorOn();
    Lambda::subWindowPrintWithoutDependent(U"msg", {3, true}, bar);
    EXPECT_EQ(*log, (Log{"disableCursor", "bar.print:msg", "enableCursor", "pause:3s0ns"}));
}

TEST_F(LambdaSubWindowPrintTest, WithoutDelayAlwaysEnablesTheCursorAndNeverPauses)
{
    Lambda::subWindowPrintWithoutDelay(U"msg", bar, progress, visitor);
    // The cursor starts off, yet this helper still switches it on, so enableCursor appears without
    // a disableCursor before it.
    EXPECT_EQ(*log, (Log{"bar.print:msg", "progress.refresh", "enableCursor"}));
    EXPECT_TRUE(barImpl->cursorEnabled);
}

TEST_F(LambdaSubWindowPrintTest, AMissingDependentWindowOrVisitorIsSkipped)
{
    std::unique_ptr<SubWindowInterface> none;
    std::unique_ptr<ostrel::printer::PrintingVisitorInterface> noVisitor;
    Lambda::subWindowPrint(U"a", {0, false}, bar, none, visitor);
    Lambda::subWindowPrint(U"b", {0, false}, bar, progress, noVisitor);
    Lambda::subWindowPrintWithoutDelay(U"c", bar, none, visitor);
    // Without the target window nothing happens, not even the dependent refresh, so d leaves no
    // entry.
    Lambda::subWindowPrint(U"d", {0, false}, none, progress, visitor);
    EXPECT_EQ(*log, (Log{"bar.print:a", "bar.print:b", "bar.print:c", "enableCursor"}));
}

TEST_F(LambdaSubWindowPrintTest, BlinkShowsTheTextPausesAndPutsTheCursorBack)
{
    cursorOn();
    barImpl->cursor = {0, 5};
    Lambda::blinkPrint(U"Added breakpoint", U"-- SEARCH DOWN MODE --", 1, bar);
    // The position is read before the first print and restored after the second, while the cursor
    // is still hidden. The pause sits between the two texts, so the first one stays on screen for
    // that second.
    EXPECT_EQ(*log, (Log{"getCursorPosition:checked", "disableCursor", "bar.print:Added breakpoint", "pause:1s0ns",
                         "bar.print:-- SEARCH DOWN MODE --", "setCursorAtPos:0,5:checked", "enableCursor"}));
}

TEST_F(LambdaSubWindowPrintTest, BlinkWithTheCursorOffTouchesNoCursor)
{
    Lambda::blinkPrint(U"x", U"", 0, bar);
    EXPECT_EQ(*log, (Log{"bar.print:x", "bar.print:"}));
}

TEST_F(LambdaSubWindowPrintTest, NothingIsDrawnOrAwaitedOnATooSmallTerminal)
{
    SettingsScope settings;
    PtyTerminal terminal("xterm-256color", 24, 39);
    // With the cursor on, a helper that checked the terminal size too late would leave a
    // disableCursor entry.
    cursorOn();
    Lambda::subWindowPrint(U"msg", {2, true}, bar, progress, visitor);
    Lambda::subWindowPrintMs(U"msg", {2000, true}, bar, progress, visitor);
    Lambda::subWindowPrintWithoutDelay(U"msg", bar, progress, visitor);
    Lambda::subWindowPrintWithoutDependent(U"msg", {2, true}, bar);
    Lambda::blinkPrint(U"msg", U"", 2, bar);
    EXPECT_TRUE(log->empty());
}

// An empty handler is needed: SIG_IGN would not interrupt the sleep, and the default action of
// SIGALRM ends the process.
void ignoreAlarm(int) {}

TEST(MessagePauseTest, ASleepCutShortByASignalIsResumed)
{
    struct sigaction action{};
    struct sigaction previous{};
    action.sa_handler = &ignoreAlarm;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no restart: the signal interrupts nanosleep
    ASSERT_EQ(sigaction(SIGALRM, &action, &previous), 0);
    struct itimerval timer{};
    timer.it_value.tv_usec = 20000;
    // The timer repeats every 20 ms, so a 150 ms sleep is cut about seven times and has to be
    // resumed after each cut, not just once.
    timer.it_interval.tv_usec = 20000;
    ASSERT_EQ(setitimer(ITIMER_REAL, &timer, nullptr), 0);

    const auto start = std::chrono::steady_clock::now();
    ostrel::windows::sleepWhole({0, 150000000});
    const auto slept = std::chrono::steady_clock::now() - start;

    // A zero it_value disarms the timer. This comes before the old handler is put back, or a late
    // SIGALRM could end the test process.
    struct itimerval off{};
    setitimer(ITIMER_REAL, &off, nullptr);
    sigaction(SIGALRM, &previous, nullptr);
    EXPECT_GE(slept, std::chrono::milliseconds(150));
}
} // namespace
