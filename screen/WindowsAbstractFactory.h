#pragma once

#include "core/Uuid.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace ostrel::utils
{
class BufferFillerInterface;
}
namespace ostrel::utils::logger
{
class FileLogPolicy;
}

namespace ostrel::windows
{
class MainWindowInterface;
class SubWindowInterface;

// Builds every window of the screen and decides where each one lies.
// The layout constants are shared by every class that sizes or draws a window.
class WindowsAbstractFactory
{
public:
    // ((first row, first column), (rows, columns)), counted from the
    // terminal's top left corner.
    using WindowDimensions = std::pair<std::pair<uint64_t, uint64_t>, std::pair<uint64_t, uint64_t>>;

    // Fewest terminal rows and columns at which windows are laid out and drawn.
    static constexpr uint64_t MIN_ACCEPTABLE_WINDOW_HEIGHT = 11;
    static constexpr uint64_t MIN_ACCEPTABLE_WINDOW_WIDTH = 40;
    static constexpr uint64_t EXIT_WINDOW_HEIGHT = 6;
    static constexpr uint64_t EXIT_WINDOW_WIDTH = 30;
    static constexpr uint64_t PROGRESS_WINDOW_HEIGHT = 1;
    // The bottom bar and the input lines keep their text out of these last columns.
    static constexpr uint64_t PROGRESS_WINDOW_WIDTH = 20;
    static constexpr uint64_t SHORTCUTS_WINDOW_WIDTH = 35;

    // The document window; under the given id, or a new one.
    virtual std::shared_ptr<MainWindowInterface> createMainWindow(
        std::unique_ptr<utils::BufferFillerInterface> filler,
        const std::optional<utils::datatypes::Uuid>& id) = 0;
    virtual WindowDimensions getMainWindowDimensions() = 0;
    // The text pane beside a hex window; the id is the hex window's.
    virtual std::unique_ptr<MainWindowInterface> createSecondaryHexModeMainWindow(
        std::unique_ptr<utils::BufferFillerInterface> filler,
        const std::optional<utils::datatypes::Uuid>& hexWindowId) = 0;
    virtual WindowDimensions getSecondaryHexModeMainWindowDimensions() = 0;
    virtual std::unique_ptr<SubWindowInterface> createBottomBarWindow(std::shared_ptr<MainWindowInterface> parent) = 0;
    virtual WindowDimensions getBottomBarWidowDimensions() = 0;
    virtual std::unique_ptr<SubWindowInterface> createExitWindow(std::shared_ptr<MainWindowInterface> parent) = 0;
    virtual WindowDimensions getExitWidowDimensions() = 0;
    virtual std::unique_ptr<SubWindowInterface> createInfoWindow(std::shared_ptr<MainWindowInterface> parent) = 0;
    virtual WindowDimensions getInfoWidowDimensions() = 0;
    virtual std::unique_ptr<SubWindowInterface> createProgressWindow(std::shared_ptr<MainWindowInterface> parent) = 0;
    virtual WindowDimensions getProgressWidowDimensions() = 0;
    virtual std::unique_ptr<SubWindowInterface> createShortcutsWindow(std::shared_ptr<MainWindowInterface> parent) = 0;
    virtual WindowDimensions getShortcutsWidowDimensions() = 0;
    virtual std::unique_ptr<SubWindowInterface> createTopWindow(std::shared_ptr<MainWindowInterface> parent) = 0;
    virtual WindowDimensions getTopWidowDimensions() = 0;
    virtual std::shared_ptr<utils::logger::FileLogPolicy> getLog() = 0;

    virtual ~WindowsAbstractFactory() = default;
};
} // namespace ostrel::windows
