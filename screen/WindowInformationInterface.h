#pragma once

#include <cstdint>
#include <memory>
#include <tuple>
#include <utility>

namespace ostrel::windows
{
class NCursesMainWindowDecorator;
class NCursesBottomBarWindowDecorator;
class NCursesProgressWindowDecorator;
} // namespace ostrel::windows

namespace ostrel::utils::windows
{
// (number of cells, last cell is LF) of one screen row; (0, false) for a
// row that does not exist or is empty.
using LineInformation = std::pair<uint64_t, bool>;
// The row above the cursor row, the cursor row and the row below it.
using LinesAround = std::tuple<LineInformation, LineInformation, LineInformation>;

// Facts about a window's current screen contents, handed to a visitor.
class WindowInformationInterface
{
public:
    virtual LinesAround getInformation() = 0;
    virtual ~WindowInformationInterface() = default;
};

// Asks a window for information about its contents.
class WindowInformationVisitorInterface
{
public:
    virtual std::unique_ptr<WindowInformationInterface> visit(ostrel::windows::NCursesMainWindowDecorator* window) = 0;
    virtual std::unique_ptr<WindowInformationInterface> visit(
        ostrel::windows::NCursesBottomBarWindowDecorator* window) = 0;
    virtual std::unique_ptr<WindowInformationInterface> visit(
        ostrel::windows::NCursesProgressWindowDecorator* window) = 0;
    virtual ~WindowInformationVisitorInterface() = default;
};
} // namespace ostrel::utils::windows
