/*
 * Draws the quit box: print passes the rows to impl unchanged, and a refresh lets the visitor do
 * its work before the frame is drawn.
 */
#include "screen/NCursesExitWindowDecorator.h"

#include "screen/WindowImplInterface.h"

namespace ostrel::windows
{
NCursesExitWindowDecorator::NCursesExitWindowDecorator(std::shared_ptr<MainWindowInterface> parentWindow,
                                                       WindowImplInterface* window)
    : SubWindowInterface(std::move(parentWindow), window)
{
}

NCursesExitWindowDecorator::~NCursesExitWindowDecorator() = default;

void NCursesExitWindowDecorator::print(const utils::ScreenBuffer& buffer) { impl->print(buffer, false); }

void NCursesExitWindowDecorator::refreshBuffer(printer::PrintingVisitorInterface* visitor,
                                               printer::OptionalFrame frame)
{
    // The visitor gets a local copy of the frame, so the parameter itself is not touched.
    printer::OptionalFrame copy = frame;
    visitor->visit(this, copy);
    impl->drawWindowFrame();
}
} // namespace ostrel::windows
