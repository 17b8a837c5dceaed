// A window's rows moved by one row: the terminal scrolls them in the next
// update, which writes only the row that came in besides, in one write,
// while what the screen library believes the terminal shows stays what the
// windows hold.
#include "screen/ScreenScroll.h"

#include "screen/NCursesWrapper.h"
#include "tests/screen/ScreenTestSupport.h"
#include "tests/support/ProcessIo.h"

#include <gtest/gtest.h>

#include <ncursesw/curses.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using ostrel::test::cellAt;
using ostrel::test::PtyTerminal;
using ostrel::test::rowText;
using ostrel::test::SettingsScope;
using ostrel::utils::NCursesWrapper;

NCursesWrapper::Geometry windowAt(uint64_t row, uint64_t column, uint64_t rows, uint64_t columns)
{
    return {{row, column}, {rows, columns}};
}

// "line NN" from the first line on, as many as the window has rows.
std::vector<NCursesWrapper::RowRuns> numberedLines(int first, int count)
{
    std::vector<NCursesWrapper::RowRuns> rows;
    for (int line = first; line < first + count; ++line)
    {
        const std::wstring text = L"line " + std::wstring(line < 10 ? L"0" : L"") + std::to_wstring(line);
        rows.push_back({NCursesWrapper::RowRun{0, {}, false, text}});
    }
    return rows;
}

std::string regionSequence(int top, int bottom) { return tiparm(tigetstr("csr"), top, bottom); }

// Whether the tests run under valgrind, whose own writes (the lock its
// threads hand over) count as this process's.
bool underValgrind()
{
    const char* preloaded = std::getenv("LD_PRELOAD");
    return preloaded != nullptr && std::strstr(preloaded, "vgpreload") != nullptr;
}

// The write calls this process has made so far.
uint64_t writeCalls() { return ostrel::test::processIoCount("syscw:"); }

class ScreenScrollTest : public ::testing::TestWithParam<const char*>
{
protected:
    ScreenScrollTest() : terminal(GetParam(), 24, 80) {}

    // What the library believes the terminal shows is what the window
    // holds, cell for cell.
    void expectScreenShowsWindow(NCursesWrapper& wrapper, const std::string& step)
    {
        WINDOW* window = wrapper.getWindowHandle();
        for (int row = 0; row < getmaxy(window); ++row)
        {
            for (int column = 0; column < getmaxx(window); ++column)
            {
                const auto want = cellAt(window, row, column);
                const auto got = cellAt(curscr, getbegy(window) + row, getbegx(window) + column);
                ASSERT_EQ(got.character, want.character) << step << " at " << row << "," << column;
                ASSERT_EQ(got.attributes, want.attributes) << step << " at " << row << "," << column;
                ASSERT_EQ(got.pair, want.pair) << step << " at " << row << "," << column;
            }
        }
    }

    SettingsScope settings;
    PtyTerminal terminal;
};

TEST_P(ScreenScrollTest, ARowScrolledEitherWayGoesOutInOneWriteWithTheUpdateThatDrawsTheNewRowAlone)
{
    NCursesWrapper main(windowAt(1, 0, 10, 80), nullptr);
    NCursesWrapper bar(windowAt(11, 0, 1, 80), nullptr);
    main.showPanel();
    bar.showPanel();
    main.printRows(numberedLines(0, 10));
    bar.printRows({{NCursesWrapper::RowRun{0, {}, false, L"the bar"}}});
    main.refreshWindow();
    bar.refreshWindow();
    NCursesWrapper::applyRefresh();
    terminal.takeOutput();

    struct Step
    {
        const char* name;
        int first;
        const char* cameIn;
    };
    const Step steps[] = {{"up", 1, "line 10"}, {"up again", 2, "line 11"}, {"down", 1, "line 01"}};
    for (const Step& step : steps)
    {
        main.printRows(numberedLines(step.first, 10));
        // Nothing reaches the terminal before the update.
        EXPECT_EQ(terminal.takeOutput(), "") << step.name;
        main.refreshWindow();
        const uint64_t writesBefore = writeCalls();
        NCursesWrapper::applyRefresh();
        if (!underValgrind())
        {
            EXPECT_EQ(writeCalls() - writesBefore, 1U) << step.name;
        }
        const std::string update = terminal.takeOutput();
        const auto scrolledAt = update.find(regionSequence(1, 10));
        ASSERT_NE(scrolledAt, std::string::npos) << step.name;
        EXPECT_LT(scrolledAt, update.find(step.cameIn)) << step.name;
        EXPECT_NE(update.find(step.cameIn), std::string::npos) << step.name;
        for (int line = step.first; line < step.first + 10; ++line)
        {
            const std::string text = std::string("line ") + (line < 10 ? "0" : "") + std::to_string(line);
            if (text != step.cameIn)
            {
                EXPECT_EQ(update.find(text), std::string::npos) << step.name << ": " << text;
            }
        }
        expectScreenShowsWindow(main, step.name);
        EXPECT_EQ(rowText(curscr, 11, 0, 7), L"the bar") << step.name;
    }
}

TEST_P(ScreenScrollTest, RowsSharedWithAnotherWindowOrNarrowerThanTheScreenAreLeftToTheLibrary)
{
    struct Case
    {
        const char* name;
        uint64_t columns;
        bool otherOnTheLastRow;
    };
    const Case cases[] = {{"another window on its last row", 80, true}, {"narrower than the screen", 79, false}};
    for (const Case& c : cases)
    {
        NCursesWrapper main(windowAt(1, 0, 10, c.columns), nullptr);
        std::unique_ptr<NCursesWrapper> other;
        main.showPanel();
        if (c.otherOnTheLastRow)
        {
            other = std::make_unique<NCursesWrapper>(windowAt(10, 60, 1, 20), nullptr);
            other->showPanel();
        }
        // Drawn as the key loop draws: the window on top after the one below.
        const auto update = [&] {
            main.refreshWindow();
            if (other)
            {
                other->printRows({{NCursesWrapper::RowRun{0, {}, false, L"on top"}}});
                other->refreshWindow();
            }
            NCursesWrapper::applyRefresh();
            terminal.takeOutput();
        };
        main.printRows(numberedLines(0, 10));
        update();

        main.printRows(numberedLines(1, 10));
        EXPECT_EQ(terminal.takeOutput(), "") << c.name;
        update();
        EXPECT_EQ(rowText(curscr, 1, 0, 7), L"line 01") << c.name;
        EXPECT_EQ(rowText(curscr, 9, 0, 7), L"line 09") << c.name;
        if (other)
        {
            EXPECT_EQ(rowText(curscr, 10, 60, 6), L"on top") << c.name;
        }
        else
        {
            EXPECT_EQ(rowText(curscr, 10, 0, 7), L"line 10") << c.name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, ScreenScrollTest, ::testing::Values("xterm-256color", "tmux-256color"),
                         [](const auto& info) { return std::string(info.param) == "xterm-256color" ? "Xterm" : "Tmux"; });
} // namespace
