#pragma once

#include "core/Uuid.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ostrel::printer
{
class PrintingVisitorInterface;
}
namespace ostrel::windows
{
class WindowsManager;
}

namespace ostrel::action
{
// Screen chores shared by the long actions (paste, save) that run on the key
// thread in pieces and keep the terminal alive between them.
class LongActionScreen
{
public:
    static constexpr int RESIZE_KEY = 410;

    // Shows the text in the window's bottom bar, with its progress area
    // redrawn over the bar's end, and with wait pauses that many seconds.
    // Does nothing when the window has no bottom bar or progress area.
    static void printInBottomBar(windows::WindowsManager& manager, const utils::datatypes::Uuid& window,
                                 const std::u32string& text, int64_t seconds, bool wait,
                                 std::unique_ptr<printer::PrintingVisitorInterface>& visitor);

    // Reads one key of the window's terminal window without waiting; the
    // input goes back to blocking reads before this returns.
    static int pollKey(windows::WindowsManager& manager, const utils::datatypes::Uuid& window);

    // After a terminal resize: rebuilds and redraws every window and shows
    // the text in the bottom bar again.
    static void redrawAfterResize(windows::WindowsManager& manager, const utils::datatypes::Uuid& window,
                                  const std::u32string& text,
                                  std::unique_ptr<printer::PrintingVisitorInterface>& visitor);
};
} // namespace ostrel::action
