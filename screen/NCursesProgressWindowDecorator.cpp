/*
 * Passes drawing on to the terminal window and refreshing on to the visitor, and keeps no state of
 * its own.
 */
#include "screen/NCursesProgressWindowDecorator.h"

#include "screen/WindowImplInterface.h"

namespace ostrel::windows
{
NCursesProgressWindowDecorator::NCursesProgressWindowDecorator(std::shared_ptr<MainWindowInterface> parentWindow,
                                                               WindowImplInterface* window)
    : SubWindowInterface(std::move(parentWindow), window)
{
}

NCursesProgressWindowDecorator::~NCursesProgressWindowDecorator() = default;

void NCursesProgressWindowDecorator::print(const utils::ScreenBuffer& buffer) { impl->print(buffer, false); }

void NCursesProgressWindowDecorator::refreshBuffer(printer::PrintingVisitorInterface* visitor,
                                                   printer::OptionalFrame frame)
{
    // The visitor works on a local copy; the caller's frame is out of its reach, as it was already
    // passed by value.
    printer::OptionalFrame copy = frame;
    visitor->visit(this, copy);
}
} // namespace ostrel::windows
