/*
 * Pairs up unescaped double quotes in the rows a main window last filled, and reports each pair as
 * a range. One pass over the cells keeps an open start and a pending close, both carried from row
 * to row so that a literal may cross a wrapped row. The ranges are collected in cell columns and
 * converted to display columns at the end by updateResult.
 */
#include "actions/GetStringsAction.h"

#include "core/Globals.h"
#include "core/Lambda.h"
#include "screen/BufferFillerInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/ScreenBuffer.h"

#include <optional>
#include <utility>

namespace ostrel::action
{
using utils::helpers::Lambda;

namespace
{
constexpr char32_t DOUBLE_QUOTE = 34;
constexpr char32_t BACKSLASH = 92;
} // namespace

GetStringsActionInput::GetStringsActionInput(windows::MainWindowInterface* window) : window(window) {}

GetStringsAction::GetStringsAction(GetStringsActionInput&& input) : window(input.window) {}

std::vector<QuotedRange> GetStringsAction::execute()
{
    std::vector<QuotedRange> found;
    const utils::ScreenBuffer* buffer = window->getBufferFiller()->getScreenBuffer();
    if (buffer == nullptr)
    {
        return found;
    }

    using Cell = std::pair<uint64_t, uint64_t>;
    // start holds the opening quote of the current literal. closed is set only while start has a
    // value, which makes the dereferences of start below valid.
    std::optional<Cell> start;
    bool closed = false;
    const uint64_t rows = buffer->getFilledRows();
    for (uint64_t row = 0; row < rows; ++row)
    {
        const std::vector<char32_t>& cells = (*buffer)[row];
        // The cell before column 0 is the last cell of the row above: a LF
        // when a line ended there, the row's last character when the line
        // was wrapped. Column 0 of row 0 has none.
        const std::optional<char32_t> beforeRow =
            row > 0 && !(*buffer)[row - 1].empty() ? std::optional<char32_t>((*buffer)[row - 1].back())
                                                   : std::nullopt;
        for (uint64_t column = 0; column < cells.size();)
        {
            const char32_t cell = cells[column];
            // The end is recorded one cell late so that it names an existing cell, even if that is
            // column 0 of a later row. In a"b"c the quotes are at columns 1 and 3, and the range
            // is stored at column 4 as 1 to 4. The column is not advanced, since this cell may
            // itself be a quote that opens the next literal.
            if (closed)
            {
                // The literal ends before this cell, which is looked at again.
                found.push_back({*start, {row, column}});
                start.reset();
                closed = false;
                continue;
            }
            if (cell == DOUBLE_QUOTE)
            {
                const std::optional<char32_t> previous = column > 0 ? cells[column - 1] : beforeRow;
                // An empty previous compares unequal to the backslash, so a quote in the very
                // first cell counts as unescaped.
                if (previous != BACKSLASH)
                {
                    if (start)
                    {
                        closed = true;
                    }
                    else
                    {
                        start = Cell{row, column};
                    }
                }
            }
            else if (Lambda::isNewLineChar(cell))
            {
                // A literal cannot run past the end of its line: an unmatched quote is dropped
                // here and does not pair with one on the next line.
                start.reset();
            }
            ++column;
        }
    }
    // The closing quote was the last cell of the buffer, so no later cell could record the range.
    // Its end becomes the column just past the last row.
    if (closed && rows > 0)
    {
        found.push_back({*start, {rows - 1, (*buffer)[rows - 1].size()}});
    }

    updateResult(found);
    return found;
}

void GetStringsAction::updateResult(std::vector<QuotedRange>& ranges)
{
    for (auto& [from, to] : ranges)
    {
        const utils::ScreenBuffer* buffer = window->getBufferFiller()->getScreenBuffer();
        const bool secondary = window->isSecondaryHexModeMainWindow();
        // The columns are overwritten in place, so a second call on the same ranges would treat
        // display columns as cell columns. Start and end use different mappings because a cell may
        // take up several display columns.
        from.second = buffer->mapScreenBufferColumnToDecoratedColumnStart(from.first, from.second, secondary);
        to.second = buffer->mapScreenBufferColumnToDecoratedColumnEnd(to.first, to.second, currentOstrelMode, secondary);
    }
}

std::vector<QuotedRange> ActionHandler::handle(std::unique_ptr<GetStringsAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
