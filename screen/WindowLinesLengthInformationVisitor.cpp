/*
 * Measures the rows above, at and below a main window's cursor in the screen buffer its filler
 * holds. The counts are copied into the returned object, so a later refill of the buffer does not
 * change them. Bottom bar and progress windows yield a null pointer, which a caller has to check
 * for.
 */
#include "screen/WindowLinesLengthInformationVisitor.h"

#include "core/Lambda.h"
#include "screen/BufferFillerInterface.h"
#include "screen/NCursesMainWindowDecorator.h"
#include "screen/ScreenBuffer.h"

namespace ostrel::utils::windows
{
namespace
{
constexpr LineInformation NO_LINE{0, false};
}

std::unique_ptr<WindowInformationInterface> WindowLinesLengthInformationVisitor::visit(
    ostrel::windows::NCursesMainWindowDecorator* window)
{
    const auto cursorRow = window->getCursorPosition().first;
    const uint64_t windowRows = window->getWindowDimensions().first;
    const ScreenBuffer* buffer = window->getBufferFiller()->getScreenBuffer();
    if (buffer == nullptr || buffer->isBufferEmpty())
    {
        return std::make_unique<LinesAroundPositionInformation>(LinesAround{NO_LINE, NO_LINE, NO_LINE});
    }
    // The filled rows as the buffer filler left them: one cell per
    // character, a row that ends a line ends with its LF.
    auto line = [buffer](uint64_t row) -> LineInformation {
        if (row >= buffer->getNoRows())
        {
            return NO_LINE;
        }
        const auto& cells = (*buffer)[row];
        // back() needs at least one cell, so an empty row leaves before it.
        if (cells.empty())
        {
            return NO_LINE;
        }
        return {cells.size(), helpers::Lambda::isNewLineChar(cells.back())};
    };
    // Rows are unsigned: at row 0 the subtraction would wrap to a huge number.
    const LineInformation above = cursorRow > 0 ? line(cursorRow - 1) : NO_LINE;
    // With 10 window rows and the cursor on row 9, 10 < 10 fails and nothing is below.
    const LineInformation below = cursorRow + 1 < windowRows ? line(cursorRow + 1) : NO_LINE;
    return std::make_unique<LinesAroundPositionInformation>(LinesAround{above, line(cursorRow), below});
}

std::unique_ptr<WindowInformationInterface> WindowLinesLengthInformationVisitor::visit(
    ostrel::windows::NCursesBottomBarWindowDecorator*)
{
    return nullptr;
}

std::unique_ptr<WindowInformationInterface> WindowLinesLengthInformationVisitor::visit(
    ostrel::windows::NCursesProgressWindowDecorator*)
{
    return nullptr;
}
} // namespace ostrel::utils::windows
