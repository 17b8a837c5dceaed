#pragma once

#include "screen/SubWindowInterface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ostrel::windows
{
// The framed key list on the right edge of the main window area, for read
// mode or for write mode, scrolled one row at a time.
class NCursesShortcutsWindowDecorator : public SubWindowInterface
{
public:
    using Shortcuts = std::vector<std::u32string>;

    NCursesShortcutsWindowDecorator(std::shared_ptr<MainWindowInterface> parentWindow, WindowImplInterface* window);
    ~NCursesShortcutsWindowDecorator() override;

    // The read-mode list while the pane was opened from read mode, else the
    // write-mode list.
    const Shortcuts& getShortcuts() const;
    uint64_t getFirstLineNumber() const { return firstLineNumber; }
    // One row further down, until the rest of the list fits the pane.
    void incrementFirstLineNumber();
    void decrementFirstLineNumber();
    void resetFirstLineNumber() { firstLineNumber = 0; }

    void print(const utils::ScreenBuffer& buffer) override;
    // The visit composes the rows; the border is drawn over them afterwards.
    void refreshBuffer(printer::PrintingVisitorInterface* visitor, printer::OptionalFrame frame) override;

    static const Shortcuts readModeShortcuts;
    static const Shortcuts writeModeShortcuts;

private:
    uint64_t firstLineNumber = 0;
};
} // namespace ostrel::windows
