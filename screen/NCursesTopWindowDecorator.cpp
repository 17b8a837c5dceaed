/*
 * Draws a one-row window by registering the full text of row 0 as a colour keyword, so that the
 * whole row takes the window's background colours. refreshBuffer leaves the composing to the
 * visitor; print then colours the buffer and hands it to the terminal window.
 */
#include "screen/NCursesTopWindowDecorator.h"

#include "screen/WindowImplInterface.h"

#include <stdexcept>

namespace ostrel::windows
{
NCursesTopWindowDecorator::NCursesTopWindowDecorator(std::shared_ptr<MainWindowInterface> parentWindow,
                                                     WindowImplInterface* window)
    : SubWindowInterface(std::move(parentWindow), window)
{
    keywordColors.emplace(U" ", utils::ScreenBuffer::OrderedColors{0, getBackgroundColors()});
}

NCursesTopWindowDecorator::~NCursesTopWindowDecorator() = default;

void NCursesTopWindowDecorator::print(const utils::ScreenBuffer& buffer)
{
    std::u32string line;
    try
    {
        const auto& cells = buffer[0];
        line.assign(cells.begin(), cells.end());
    }
    catch (const std::out_of_range&)
    {
        // A buffer without rows prints as an empty line.
    }
    // The map outlives the print, so a text seen before is not added again and a new one joins the
    // older entries.
    if (keywordColors.find(line) == keywordColors.end())
    {
        keywordColors.emplace(std::move(line), utils::ScreenBuffer::OrderedColors{0, getBackgroundColors()});
    }
    buffer.applyColors(keywordColors);
    impl->print(buffer, false);
}

void NCursesTopWindowDecorator::refreshBuffer(printer::PrintingVisitorInterface* visitor,
                                              printer::OptionalFrame frame)
{
    printer::OptionalFrame copy = frame;
    visitor->visit(this, copy);
}
} // namespace ostrel::windows
