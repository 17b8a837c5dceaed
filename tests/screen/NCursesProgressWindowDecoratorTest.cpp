/*
 * Checks that refreshing the progress window calls the visitor once, hands it the caller's frame
 * and leaves the visitor's text in the window in the default colour pair.
 */
#include "screen/NCursesProgressWindowDecorator.h"

#include "tests/screen/SubWindowTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace ostrel::test;
using ostrel::windows::NCursesProgressWindowDecorator;

TEST(NCursesProgressWindowDecoratorTest, DrawsTheFiguresItIsGivenWithTheFrameOfTheRefresh)
{
    SettingsScope settings;
    PtyTerminal terminal("xterm-256color", 24, 80);
    NCursesProgressWindowDecorator window(nullptr, shownWindow(23, 60, 1, 20));
    auto log = std::make_shared<Log>();
    RecordingVisitor visitor(log);
    visitor.toPrint = oneRow(U"42%, 1048576 B");
    // The printed text is fixed beforehand and not worked out from these numbers; only the second
    // member, {1048576, 0}, is compared, to show that the frame reaches the visitor unchanged.
    const ostrel::printer::OptionalFrame frame{{{{0, 0}, {500, 0}}, {1048576, 0}}};
    window.refreshBuffer(&visitor, frame);
    EXPECT_EQ(*log, (Log{"visit:progress"}));
    ASSERT_EQ(visitor.frames.size(), 1u);
    ASSERT_TRUE(visitor.frames[0].has_value());
    EXPECT_EQ(visitor.frames[0]->second, (ostrel::utils::datatypes::VirtualPosition{1048576, 0}));
    WINDOW* handle = handleOf(window);
    EXPECT_EQ(rowText(handle, 0, 0, 14), L"42%, 1048576 B");
    EXPECT_EQ(cellAt(handle, 0, 0).pair, 0);
}
} // namespace
