#pragma once

#include "screen/SubWindowInterface.h"

namespace ostrel::windows
{
// The last columns of the last row: the share of the document seen so far
// and the byte offset of the cursor or of a long operation.
class NCursesProgressWindowDecorator : public SubWindowInterface
{
public:
    NCursesProgressWindowDecorator(std::shared_ptr<MainWindowInterface> parentWindow, WindowImplInterface* window);
    ~NCursesProgressWindowDecorator() override;

    void print(const utils::ScreenBuffer& buffer) override;
    void refreshBuffer(printer::PrintingVisitorInterface* visitor, printer::OptionalFrame frame) override;
};
} // namespace ostrel::windows
