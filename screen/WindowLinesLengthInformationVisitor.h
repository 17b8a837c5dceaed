#pragma once

#include "screen/WindowInformationInterface.h"

#include <memory>

namespace ostrel::utils::windows
{
// The lengths of the rows around a main window's cursor row, in buffer
// cells, each with whether its last cell is LF.
class LinesAroundPositionInformation : public WindowInformationInterface
{
public:
    explicit LinesAroundPositionInformation(const LinesAround& lines) : lines(lines) {}
    LinesAround getInformation() override { return lines; }

private:
    LinesAround lines;
};

// Reads the rows around a main window's cursor from the buffer its buffer
// filler filled last; the other windows have no such information.
class WindowLinesLengthInformationVisitor : public WindowInformationVisitorInterface
{
public:
    std::unique_ptr<WindowInformationInterface> visit(ostrel::windows::NCursesMainWindowDecorator* window) override;
    std::unique_ptr<WindowInformationInterface> visit(
        ostrel::windows::NCursesBottomBarWindowDecorator* window) override;
    std::unique_ptr<WindowInformationInterface> visit(ostrel::windows::NCursesProgressWindowDecorator* window) override;
};
} // namespace ostrel::utils::windows
