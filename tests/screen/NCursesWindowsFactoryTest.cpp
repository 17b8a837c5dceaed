/*
 * Checks where the window factory places each window for a given terminal size and hex or text
 * mode, and that the windows it builds really sit at those places. A table pairs a terminal size
 * and mode with eight expected rectangles; the parameterized test sets the mode, opens a
 * pseudo-terminal of that size, asks the factory for its dimensions and compares them one by one.
 * A second test builds the windows on a 24x80 hex screen and reads their positions back from the
 * wrapper beneath. In both, the settings and the terminal have to exist before the factory is
 * asked for anything.
 */
#include "screen/NCursesWindowsFactory.h"

#include "screen/BufferFillerInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesProgressWindowDecorator.h"
#include "screen/NCursesWindow.h"
#include "screen/SubWindowInterface.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace ostrel::test
{
namespace
{
using windows::NCursesWindowsFactory;
using windows::WindowsAbstractFactory;
using Dimensions = WindowsAbstractFactory::WindowDimensions;

// Reads as {{row, column}, {rows, columns}}; a rectangle of zero size at the origin stands for a
// window that gets no place.
constexpr Dimensions NONE{{0, 0}, {0, 0}};

struct Layout
{
    // The order matters: the table and layoutOf fill these by position, and as they share one
    // type, a swapped pair would still compile.
    Dimensions top, main, secondary, shortcuts, info, bottom, progress, exit;
};

struct LayoutCase
{
    // Becomes the suffix of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    unsigned short rows;
    unsigned short columns;
    bool hex;
    Layout expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name on failure instead
// of the raw bytes of the struct.
void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

Layout layoutOf(WindowsAbstractFactory& factory)
{
    return {factory.getTopWidowDimensions(),       factory.getMainWindowDimensions(),
            factory.getSecondaryHexModeMainWindowDimensions(), factory.getShortcutsWidowDimensions(),
            factory.getInfoWidowDimensions(),      factory.getBottomBarWidowDimensions(),
            factory.getProgressWidowDimensions(),  factory.getExitWidowDimensions()};
}

const Layout NOTHING{NONE, NONE, NONE, NONE, NONE, NONE, NONE, NONE};

// Worked through for hex_24x80: the top, info and bottom bars take one row each, leaving 24 - 3 =
// 21 for the panes. A third of 80 is 26, so the main pane gets 2 * 26 = 52 columns and the
// secondary one the last 26, from column 54, with a gap of two. Shortcuts are 35 wide and end at
// the right edge, 80 - 35 = 45, over the panes. Progress covers the last 20 columns of the bottom
// bar. Exit is centred: (24 - 6) / 2 = 9 and (80 - 30) / 2 = 25, rounded down for odd sizes.
const LayoutCase layoutCases[] = {
    {"hex_24x80", 24, 80, true,
     {{{0, 0}, {1, 80}}, {{1, 0}, {21, 52}}, {{1, 54}, {21, 26}}, {{1, 45}, {21, 35}}, {{22, 0}, {1, 80}},
      {{23, 0}, {1, 80}}, {{23, 60}, {1, 20}}, {{9, 25}, {6, 30}}}},
    // 81 mod 3 is 0: the gap between the panes is still one column.
    {"hex_24x81", 24, 81, true,
     {{{0, 0}, {1, 81}}, {{1, 0}, {21, 54}}, {{1, 55}, {21, 26}}, {{1, 46}, {21, 35}}, {{22, 0}, {1, 81}},
      {{23, 0}, {1, 81}}, {{23, 61}, {1, 20}}, {{9, 25}, {6, 30}}}},
    // Text mode: the document takes the whole width; the secondary pane is still computed.
    {"text_30x100", 30, 100, false,
     {{{0, 0}, {1, 100}}, {{1, 0}, {27, 100}}, {{1, 67}, {27, 33}}, {{1, 65}, {27, 35}}, {{28, 0}, {1, 100}},
      {{29, 0}, {1, 100}}, {{29, 80}, {1, 20}}, {{12, 35}, {6, 30}}}},
    {"text_minimum_11x40", 11, 40, false,
     {{{0, 0}, {1, 40}}, {{1, 0}, {8, 40}}, {{1, 27}, {8, 13}}, {{1, 5}, {8, 35}}, {{9, 0}, {1, 40}},
      {{10, 0}, {1, 40}}, {{10, 20}, {1, 20}}, {{2, 5}, {6, 30}}}},
    {"hex_minimum_11x40", 11, 40, true,
     {{{0, 0}, {1, 40}}, {{1, 0}, {8, 26}}, {{1, 27}, {8, 13}}, {{1, 5}, {8, 35}}, {{9, 0}, {1, 40}},
      {{10, 0}, {1, 40}}, {{10, 20}, {1, 20}}, {{2, 5}, {6, 30}}}},
    // Below the minimum every place is empty, also where a width or height
    // minus a constant would wrap around.
    {"text_24x39", 24, 39, false, NOTHING},
    {"hex_10x80", 10, 80, true, NOTHING},
    {"text_1x1", 1, 1, false, NOTHING},
    {"hex_2x10", 2, 10, true, NOTHING},
    {"text_24x19", 24, 19, false, NOTHING},
    {"text_3x200", 3, 200, false, NOTHING},
};

class NCursesWindowsFactoryLayoutTest : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(NCursesWindowsFactoryLayoutTest, PlacesEveryWindow)
{
    const LayoutCase& c = GetParam();
    SettingsScope settings(c.hex);
    PtyTerminal terminal("xterm-256color", c.rows, c.columns);
    // Declared last, so it is destroyed first, while the terminal and settings it was made under
    // still exist.
    std::unique_ptr<NCursesWindowsFactory> factory(NCursesWindowsFactory::getInstance(nullptr));
    const Layout actual = layoutOf(*factory);
    // EXPECT rather than ASSERT, so one run reports every rectangle that is off, not just the
    // first.
    EXPECT_EQ(actual.top, c.expected.top);
    EXPECT_EQ(actual.main, c.expected.main);
    EXPECT_EQ(actual.secondary, c.expected.secondary);
    EXPECT_EQ(actual.shortcuts, c.expected.shortcuts);
    EXPECT_EQ(actual.info, c.expected.info);
    EXPECT_EQ(actual.bottom, c.expected.bottom);
    EXPECT_EQ(actual.progress, c.expected.progress);
    EXPECT_EQ(actual.exit, c.expected.exit);
}

INSTANTIATE_TEST_SUITE_P(Sizes, NCursesWindowsFactoryLayoutTest, ::testing::ValuesIn(layoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The place of the terminal-library window under a built window.
Dimensions placeOf(windows::WindowImplInterface* window)
{
    // The cast result is used unchecked: the window passed in must be an NCursesWindow underneath.
    auto* wrapper = dynamic_cast<windows::NCursesWindow*>(window)->getWrapper();
    return {{wrapper->getRow(), wrapper->getColumn()}, {wrapper->getNoRows(), wrapper->getNoColumns()}};
}

TEST(NCursesWindowsFactoryTest, BuildsWindowsAtTheirPlacesWithTheirIds)
{
    // Hex mode gives the main window 52 columns here; in text mode it would take all 80.
    SettingsScope settings(true);
    PtyTerminal terminal("xterm-256color", 24, 80);
    std::unique_ptr<NCursesWindowsFactory> factory(NCursesWindowsFactory::getInstance(nullptr));

    const utils::datatypes::Uuid id("0123456789abcdef0123456789abcdef");
    auto main = factory->createMainWindow(nullptr, id);
    EXPECT_EQ(main->getUUID(true), id);
    EXPECT_FALSE(main->isSecondaryHexModeMainWindow());
    EXPECT_EQ(placeOf(main->getLibraryWindowHandler()), Dimensions({{1, 0}, {21, 52}}));

    auto secondary = factory->createSecondaryHexModeMainWindow(nullptr, id);
    EXPECT_TRUE(secondary->isSecondaryHexModeMainWindow());
    // The same id goes to both panes, but the flag works the other way round here: the main window
    // answers with it for true, the secondary one for false.
    EXPECT_EQ(secondary->getUUID(false), id);
    EXPECT_NE(secondary->getUUID(true), id);
    EXPECT_EQ(placeOf(secondary->getLibraryWindowHandler()), Dimensions({{1, 54}, {21, 26}}));

    auto progress = factory->createProgressWindow(main);
    EXPECT_NE(dynamic_cast<windows::NCursesProgressWindowDecorator*>(progress.get()), nullptr);
    EXPECT_EQ(progress->getParentWindowHandler(), main);
    EXPECT_EQ(placeOf(progress->getLibraryWindowHandler()), Dimensions({{23, 60}, {1, 20}}));
    // The window is a temporary that lives until the end of the full expression, long enough for
    // placeOf to copy the numbers out.
    EXPECT_EQ(placeOf(factory->createExitWindow(main)->getLibraryWindowHandler()), Dimensions({{9, 25}, {6, 30}}));
    EXPECT_EQ(placeOf(factory->createShortcutsWindow(main)->getLibraryWindowHandler()),
              Dimensions({{1, 45}, {21, 35}}));
    EXPECT_EQ(placeOf(factory->createTopWindow(main)->getLibraryWindowHandler()), Dimensions({{0, 0}, {1, 80}}));
    EXPECT_EQ(placeOf(factory->createInfoWindow(main)->getLibraryWindowHandler()), Dimensions({{22, 0}, {1, 80}}));
    EXPECT_EQ(placeOf(factory->createBottomBarWindow(main)->getLibraryWindowHandler()),
              Dimensions({{23, 0}, {1, 80}}));
}
} // namespace
} // namespace ostrel::test
