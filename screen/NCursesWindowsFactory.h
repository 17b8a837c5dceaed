#pragma once

#include "screen/WindowsAbstractFactory.h"

#include <cstdint>
#include <memory>
#include <optional>

namespace ostrel::windows
{
// Lays the screen out over the terminal library: each window gets a
// terminal-library window at its place, a terminal window over it and the
// decorator of its kind on top.
//
// Screen layout (rows x cols of the terminal): the top bar on row 0, the
// document on rows 1 to rows - 3, the help line on the row before last and
// the bottom bar on the last row; the progress area over the last 20
// columns of the bottom bar, the shortcuts box over the right-hand 35
// columns of the document rows and the exit box in the middle. In hex mode
// the document rows are split into the hex pane, a gap and the text pane.
// Below 40 columns or 11 rows every place is ((0, 0), (0, 0)).
class NCursesWindowsFactory : public WindowsAbstractFactory
{
public:
    // A new factory on every call; the caller owns it. The log handle is not kept.
    static NCursesWindowsFactory* getInstance(std::shared_ptr<utils::logger::FileLogPolicy> log);

    std::shared_ptr<MainWindowInterface> createMainWindow(std::unique_ptr<utils::BufferFillerInterface> filler,
                                                          const std::optional<utils::datatypes::Uuid>& id) override;
    WindowDimensions getMainWindowDimensions() override;
    std::unique_ptr<MainWindowInterface> createSecondaryHexModeMainWindow(
        std::unique_ptr<utils::BufferFillerInterface> filler,
        const std::optional<utils::datatypes::Uuid>& hexWindowId) override;
    WindowDimensions getSecondaryHexModeMainWindowDimensions() override;
    std::unique_ptr<SubWindowInterface> createBottomBarWindow(std::shared_ptr<MainWindowInterface> parent) override;
    WindowDimensions getBottomBarWidowDimensions() override;
    std::unique_ptr<SubWindowInterface> createExitWindow(std::shared_ptr<MainWindowInterface> parent) override;
    WindowDimensions getExitWidowDimensions() override;
    std::unique_ptr<SubWindowInterface> createInfoWindow(std::shared_ptr<MainWindowInterface> parent) override;
    WindowDimensions getInfoWidowDimensions() override;
    std::unique_ptr<SubWindowInterface> createProgressWindow(std::shared_ptr<MainWindowInterface> parent) override;
    WindowDimensions getProgressWidowDimensions() override;
    std::unique_ptr<SubWindowInterface> createShortcutsWindow(std::shared_ptr<MainWindowInterface> parent) override;
    WindowDimensions getShortcutsWidowDimensions() override;
    std::unique_ptr<SubWindowInterface> createTopWindow(std::shared_ptr<MainWindowInterface> parent) override;
    WindowDimensions getTopWidowDimensions() override;
    std::shared_ptr<utils::logger::FileLogPolicy> getLog() override;

    ~NCursesWindowsFactory() override;

private:
    NCursesWindowsFactory();

    // Stores the current terminal size; false when it is below the minimum.
    bool readScreenSize();

    std::shared_ptr<utils::logger::FileLogPolicy> log;
    uint64_t screenRows = 0;
    uint64_t screenColumns = 0;
};
} // namespace ostrel::windows
