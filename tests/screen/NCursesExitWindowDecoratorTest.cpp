/*
 * Checks the fixed texts of the quit question, and that refreshing the window draws the border
 * after, and so over, the rows that the visitor prints.
 */
#include "screen/NCursesExitWindowDecorator.h"

#include "tests/screen/SubWindowTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace ostrel::test;
using ostrel::windows::NCursesExitWindowDecorator;

TEST(NCursesExitWindowDecoratorTest, TextsOfTheQuitQuestion)
{
    NCursesExitWindowDecorator window(nullptr, new FakeWindowImpl(std::make_shared<Log>()));
    EXPECT_EQ(window.getText(), (std::vector<std::u32string>{U"\n", U"          Quit: y/n"}));
    EXPECT_EQ(NCursesExitWindowDecorator::CHANGES_HAS_BEEN_MADE, U"   You have unsaved changes  ");
    EXPECT_EQ(NCursesExitWindowDecorator::NO_CHANGES_HAS_BEEN_MADE, U"   No changes has been made  ");
    EXPECT_EQ(NCursesExitWindowDecorator::CHANGES_HAS_BEEN_MADE.size(), 29u);
    EXPECT_EQ(NCursesExitWindowDecorator::NO_CHANGES_HAS_BEEN_MADE.size(), 29u);
}

TEST(NCursesExitWindowDecoratorTest, TheBorderIsDrawnOverTheComposedRows)
{
    SettingsScope settings;
    PtyTerminal terminal("xterm-256color", 24, 80);
    NCursesExitWindowDecorator window(nullptr, shownWindow(9, 25, 6, 30));
    auto log = std::make_shared<Log>();
    RecordingVisitor visitor(log);
    const std::u32string full(30, U'X');
    // The window is filled with X from edge to edge, so an edge cell that no longer holds X was
    // overwritten by the border.
    visitor.toPrint = rows({full, full, full, full, full, full});
    window.refreshBuffer(&visitor, std::nullopt);
    EXPECT_EQ(*log, (Log{"visit:exit"}));
    WINDOW* handle = handleOf(window);
    // The first element gives the list its type, which the plain braces after it rely on. The
    // cells are two opposite corners and three points on the edges.
    for (const auto& [row, column] : {std::pair{0, 0}, {0, 10}, {5, 29}, {3, 0}, {3, 29}})
    {
        EXPECT_NE(cellAt(handle, row, column).character, L'X') << row << "," << column;
    }
    EXPECT_EQ(rowText(handle, 2, 1, 28), std::wstring(28, L'X'));
}
} // namespace
