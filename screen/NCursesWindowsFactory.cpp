/*
 * Works out where each window goes on the terminal and builds it in three layers: a wrapper, a
 * terminal window that owns it, and a decorator on top. Each create method asks the matching
 * dimensions method, which reads the terminal size again, so a place fits the terminal as it is at
 * that moment. Windows already built do not follow a later change of size by themselves; the
 * caller has to fetch the dimensions again and move or resize them.
 */
#include "screen/NCursesWindowsFactory.h"

#include "core/Configuration.h"
#include "core/Globals.h"
#include "screen/BufferFillerInterface.h"
#include "screen/NCursesBottomBarWindowDecorator.h"
#include "screen/NCursesExitWindowDecorator.h"
#include "screen/NCursesInfoWindowDecorator.h"
#include "screen/NCursesMainWindowDecorator.h"
#include "screen/NCursesProgressWindowDecorator.h"
#include "screen/NCursesShortcutsWindowDecorator.h"
#include "screen/NCursesTopWindowDecorator.h"
#include "screen/NCursesWindow.h"
#include "screen/NCursesWrapper.h"

namespace ostrel::windows
{
using utils::NCursesWrapper;
using utils::datatypes::Uuid;

namespace
{
// The answer for a terminal below the minimum size. A window can still be created with it: newwin
// takes zero rows and columns as reaching to the lower right corner of the screen.
constexpr WindowsAbstractFactory::WindowDimensions NO_PLACE{{0, 0}, {0, 0}};

// a - b, or 0 where b is larger: no size or place may wrap around.
constexpr uint64_t minus(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// A terminal window at the given place. The wrapper is released only once
// the terminal window has its memory, and the terminal window owns it from
// the start of its construction, so a failure at any step frees both.
std::unique_ptr<WindowImplInterface> buildTerminalWindow(const WindowsAbstractFactory::WindowDimensions& place,
                                                         std::shared_ptr<utils::logger::FileLogPolicy> log,
                                                         const std::optional<Uuid>& id)
{
    auto wrapper = std::make_unique<NCursesWrapper>(place, std::move(log));
    return std::unique_ptr<WindowImplInterface>(new NCursesWindow(wrapper.release(), id));
}

// Shared by the six sub-windows. A Decorator needs a constructor that takes the parent and a raw
// terminal window. No id is passed on, so each sub-window gets a fresh one.
template <typename Decorator>
std::unique_ptr<SubWindowInterface> buildSubWindow(const WindowsAbstractFactory::WindowDimensions& place,
                                                   std::shared_ptr<utils::logger::FileLogPolicy> log,
                                                   std::shared_ptr<MainWindowInterface> parent)
{
    auto window = buildTerminalWindow(place, std::move(log), std::nullopt);
    return std::unique_ptr<SubWindowInterface>(new Decorator(std::move(parent), window.release()));
}
} // namespace

NCursesWindowsFactory::NCursesWindowsFactory() { readScreenSize(); }

NCursesWindowsFactory::~NCursesWindowsFactory() = default;

NCursesWindowsFactory* NCursesWindowsFactory::getInstance(std::shared_ptr<utils::logger::FileLogPolicy> /*log*/)
{
    return new NCursesWindowsFactory();
}

std::shared_ptr<utils::logger::FileLogPolicy> NCursesWindowsFactory::getLog() { return log; }

// Before the terminal library has started, both values arrive as the largest uint64_t and pass the
// test, so true does not prove that there is a screen.
bool NCursesWindowsFactory::readScreenSize()
{
    const auto [rows, columns] = NCursesWrapper::getScreenDimenstions();
    screenRows = rows;
    screenColumns = columns;
    // Every size below is computed from these two values alone, so the test
    // and the sizes cannot disagree about the terminal.
    return screenRows >= MIN_ACCEPTABLE_WINDOW_HEIGHT && screenColumns >= MIN_ACCEPTABLE_WINDOW_WIDTH;
}

WindowsAbstractFactory::WindowDimensions NCursesWindowsFactory::getTopWidowDimensions()
{
    if (!readScreenSize())
    {
        return NO_PLACE;
    }
    return {{0, 0}, {1, screenColumns}};
}

// Three rows are set aside for the top bar, the help line and the bottom bar: 24 rows by 80
// columns give 21 rows from row 1 on, 80 columns wide. In hex mode the pane takes two of three
// whole thirds, 2 * (80 / 3) = 52 columns. Without a configuration the full width is used.
WindowsAbstractFactory::WindowDimensions NCursesWindowsFactory::getMainWindowDimensions()
{
    if (!readScreenSize())
    {
        return NO_PLACE;
    }
    const bool hex = configuration && configuration->isHexMode();
    const uint64_t columns = hex ? NCursesWrapper::getHexWindowsScreenSplitRatio().first : screenColumns;
    return {{1, 0}, {minus(screenRows, 3), columns}};
}

WindowsAbstractFactory::WindowDimensions NCursesWindowsFactory::getSecondaryHexModeMainWindowDimensions()
{
    if (!readScreenSize())
    {
        return NO_PLACE;
    }
    // The gap is the remainder of the division by 3, or 1 when there is none. With 80 columns the
    // split is 52, a gap of 2 and 26 from column 54 on; with 81 it is 54, 1 and 26.
    const auto [hexColumns, gap] = NCursesWrapper::getHexWindowsScreenSplitRatio();
    return {{1, hexColumns + gap}, {minus(screenRows, 3), minus(screenColumns, hexColumns + gap)}};
}

WindowsAbstractFactory::WindowDimensions NCursesWindowsFactory::getShortcutsWidowDimensions()
{
    if (!readScreenSize())
    {
        return NO_PLACE;
    }
    // Placed against the right edge over the document rows, whose own width is not reduced for it.
    return {{1, minus(screenColumns, SHORTCUTS_WINDOW_WIDTH)}, {minus(screenRows, 3), SHORTCUTS_WINDOW_WIDTH}};
}

WindowsAbstractFactory::WindowDimensions NCursesWindowsFactory::getInfoWidowDimensions()
{
    if (!readScreenSize())
    {
        return NO_PLACE;
    }
    return {{minus(screenRows, 2), 0}, {1, screenColumns}};
}

WindowsAbstractFactory::WindowDimensions NCursesWindowsFactory::getBottomBarWidowDimensions()
{
    if (!readScreenSize())
    {
        return NO_PLACE;
    }
    return {{minus(screenRows, 1), 0}, {1, screenColumns}};
}

WindowsAbstractFactory::WindowDimensions NCursesWindowsFactory::getProgressWidowDimensions()
{
    if (!readScreenSize())
    {
        return NO_PLACE;
    }
    // Shares the last row with the bottom bar: on 24 rows it starts on row 23, the bar's own row.
    return {{minus(screenRows, 1), minus(screenColumns, PROGRESS_WINDOW_WIDTH)},
            {PROGRESS_WINDOW_HEIGHT, PROGRESS_WINDOW_WIDTH}};
}

WindowsAbstractFactory::WindowDimensions NCursesWindowsFactory::getExitWidowDimensions()
{
    if (!readScreenSize())
    {
        return NO_PLACE;
    }
    // Half the box is taken from half the screen on each axis, so on 24 rows the box starts half
    // its height above row 12. The halves are rounded down, which can put it one cell off the
    // centre, and a box larger than the screen starts at 0 instead of wrapping around.
    return {{minus(screenRows / 2, EXIT_WINDOW_HEIGHT / 2), minus(screenColumns / 2, EXIT_WINDOW_WIDTH / 2)},
            {EXIT_WINDOW_HEIGHT, EXIT_WINDOW_WIDTH}};
}

std::shared_ptr<MainWindowInterface> NCursesWindowsFactory::createMainWindow(
    std::unique_ptr<utils::BufferFillerInterface> filler, const std::optional<Uuid>& id)
{
    auto window = buildTerminalWindow(getMainWindowDimensions(), log, id);
    return std::shared_ptr<MainWindowInterface>(
        new NCursesMainWindowDecorator(std::move(filler), window.release(), false, std::nullopt));
}

// The terminal window gets an id of its own; hexWindowId goes to the decorator only, next to the
// flag that sets this pane apart from the one made by createMainWindow.
std::unique_ptr<MainWindowInterface> NCursesWindowsFactory::createSecondaryHexModeMainWindow(
    std::unique_ptr<utils::BufferFillerInterface> filler, const std::optional<Uuid>& hexWindowId)
{
    auto window = buildTerminalWindow(getSecondaryHexModeMainWindowDimensions(), log, std::nullopt);
    return std::unique_ptr<MainWindowInterface>(
        new NCursesMainWindowDecorator(std::move(filler), window.release(), true, hexWindowId));
}

std::unique_ptr<SubWindowInterface> NCursesWindowsFactory::createBottomBarWindow(
    std::shared_ptr<MainWindowInterface> parent)
{
    return buildSubWindow<NCursesBottomBarWindowDecorator>(getBottomBarWidowDimensions(), log, std::move(parent));
}

std::unique_ptr<SubWindowInterface> NCursesWindowsFactory::createExitWindow(std::shared_ptr<MainWindowInterface> parent)
{
    return buildSubWindow<NCursesExitWindowDecorator>(getExitWidowDimensions(), log, std::move(parent));
}

std::unique_ptr<SubWindowInterface> NCursesWindowsFactory::createInfoWindow(std::shared_ptr<MainWindowInterface> parent)
{
    return buildSubWindow<NCursesInfoWindowDecorator>(getInfoWidowDimensions(), log, std::move(parent));
}

// A new panel goes on top of the others, so this window covers its part of the bottom bar only
// when it is created or shown after the bar.
std::unique_ptr<SubWindowInterface> NCursesWindowsFactory::createProgressWindow(
    std::shared_ptr<MainWindowInterface> parent)
{
    return buildSubWindow<NCursesProgressWindowDecorator>(getProgressWidowDimensions(), log, std::move(parent));
}

std::unique_ptr<SubWindowInterface> NCursesWindowsFactory::createShortcutsWindow(
    std::shared_ptr<MainWindowInterface> parent)
{
    return buildSubWindow<NCursesShortcutsWindowDecorator>(getShortcutsWidowDimensions(), log, std::move(parent));
}

std::unique_ptr<SubWindowInterface> NCursesWindowsFactory::createTopWindow(std::shared_ptr<MainWindowInterface> parent)
{
    return buildSubWindow<NCursesTopWindowDecorator>(getTopWidowDimensions(), log, std::move(parent));
}
} // namespace ostrel::windows
