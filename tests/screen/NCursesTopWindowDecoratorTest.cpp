/*
 * Exercises the top bar, which shows a centred name on one row and keeps a table of keyword
 * colours that grows as new lines are printed. One test watches that table across repeated, new
 * and empty lines. The other prints a name on two terminal types and reads back the colour pair of
 * each cell, since the background chosen depends on the terminal's colour capabilities.
 */
#include "screen/NCursesTopWindowDecorator.h"

#include "tests/screen/SubWindowTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace ostrel::test;
using ostrel::utils::NCursesWrapper;
using ostrel::windows::NCursesTopWindowDecorator;
using ostrel::windows::SubWindowInterface;

// Both halves are rounded down: nine characters in 80 columns start at 40 - 4 = 36. The name must
// fit the width, because the offset is unsigned.
std::u32string centred(const std::u32string& name, std::size_t width)
{
    std::u32string line(width, U' ');
    line.replace(width / 2 - name.size() / 2, name.size(), name);
    return line;
}

TEST(NCursesTopWindowDecoratorTest, LearnsEachDistinctLineOnce)
{
    SettingsScope settings;
    PtyTerminal terminal("xterm-256color", 24, 80);
    NCursesTopWindowDecorator window(nullptr, shownWindow(0, 0, 1, 80));
    // The table has one entry before anything is printed, so the sizes below are one more than the
    // number of distinct lines seen.
    EXPECT_EQ(window.getKeywordColors().size(), 1u);
    window.print(oneRow(centred(U"notes.txt", 80)));
    EXPECT_EQ(window.getKeywordColors().size(), 2u);
    window.print(oneRow(centred(U"notes.txt", 80)));
    EXPECT_EQ(window.getKeywordColors().size(), 2u);
    window.print(oneRow(centred(U"other.log", 80)));
    EXPECT_EQ(window.getKeywordColors().size(), 3u);
    // An empty row counts as a line of its own and is stored under the empty string.
    window.print(oneRow(U""));
    EXPECT_EQ(window.getKeywordColors().size(), 4u);
    EXPECT_EQ(window.getKeywordColors().count(U""), 1u);
}

// A separate suite is needed because GoogleTest does not let TEST and TEST_P share one suite name.
class NCursesTopWindowColoursTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(NCursesTopWindowColoursTest, NameAndBlanksTakeTheWindowBackground)
{
    SettingsScope settings;
    PtyTerminal terminal(GetParam(), 24, 80);
    const bool limited = NCursesWrapper::hasTerminalLimitedColorsCapabilities();
    EXPECT_EQ(limited, std::string(GetParam()) == "tmux-256color");
    NCursesTopWindowDecorator window(nullptr, shownWindow(0, 0, 1, 80));
    window.print(oneRow(centred(U"notes.txt", 80)));
    const int expected = NCursesWrapper::getColorPairNumber(
        limited ? SubWindowInterface::windowBackgroundLimitedColors : SubWindowInterface::windowBackgroundColors);
    // Pair 0 is what uncoloured cells have, so without this check the loop could pass on a bar
    // that was never coloured.
    ASSERT_NE(expected, 0);
    WINDOW* handle = handleOf(window);
    EXPECT_EQ(rowText(handle, 0, 36, 9), L"notes.txt");
    // Covers the name in columns 36 to 44 as well as the blanks on both sides, so the bar has no
    // gap in its background.
    for (int column = 0; column < 80; ++column)
    {
        ASSERT_EQ(cellAt(handle, 0, column).pair, expected) << column;
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, NCursesTopWindowColoursTest, ::testing::Values("xterm-256color", "tmux-256color"));
} // namespace
