#pragma once

#include "core/VirtualPosition.h"
#include "screen/FramePositions.h"

#include <optional>
#include <utility>

namespace ostrel::windows
{
class NCursesMainWindowDecorator;
class NCursesBottomBarWindowDecorator;
class NCursesExitWindowDecorator;
class NCursesInfoWindowDecorator;
class NCursesProgressWindowDecorator;
class NCursesShortcutsWindowDecorator;
class NCursesTopWindowDecorator;
} // namespace ostrel::windows

namespace ostrel::printer
{
// The frame of the main window a sub-window belongs to, with its cursor position.
using OptionalFrame = std::optional<std::pair<utils::windows::FramePositions, utils::datatypes::VirtualPosition>>;

// Refreshes a window; each window kind calls the visit for its own kind.
class PrintingVisitorInterface
{
public:
    virtual void visit(windows::NCursesMainWindowDecorator* window) = 0;
    virtual void visit(windows::NCursesBottomBarWindowDecorator* window, OptionalFrame frame) = 0;
    virtual void visit(windows::NCursesExitWindowDecorator* window, OptionalFrame frame) = 0;
    virtual void visit(windows::NCursesInfoWindowDecorator* window, OptionalFrame frame) = 0;
    virtual void visit(windows::NCursesProgressWindowDecorator* window, OptionalFrame frame) = 0;
    virtual void visit(windows::NCursesShortcutsWindowDecorator* window, OptionalFrame frame) = 0;
    virtual void visit(windows::NCursesTopWindowDecorator* window, OptionalFrame frame) = 0;
    virtual ~PrintingVisitorInterface() = default;
};
} // namespace ostrel::printer
