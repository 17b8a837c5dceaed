/*
 * Computes where the cursor lands on the cell grid after one step up, down, left or right, or when
 * it must only be pulled back into its row. getCursorNewPosition fetches the lengths of the rows
 * around the cursor and hands over to one file-local helper per direction; these convert between
 * cell indexes and display columns with the public map functions. No state is kept here, but
 * results depend on the globals currentOstrelMode and configuration, so both must be set before a
 * call. A move that is not possible returns the position it was given.
 */
#include "screen/MoveCursorOnScreenStateMachine.h"

#include "core/Configuration.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "screen/ScreenBuffer.h"

#include <algorithm>

namespace ostrel::utils
{
using datatypes::OSTREL_MODE;
using helpers::Lambda;
using windows::LineInformation;

namespace
{
using Position = MoveCursorOnScreenStateMachine::Position;

uint64_t width(char32_t cell) { return Lambda::getCharacterWidth(cell, true, false); }

uint64_t compactWidth(char32_t cell, bool secondary) { return Lambda::getCharacterWidth(cell, true, secondary); }

// The columns of the first n cells of a row.
uint64_t sumWidths(const ScreenBuffer& buffer, uint64_t row, uint64_t n)
{
    // n may exceed the row: with 3 cells and n = 5 the sum covers the 3 cells that exist.
    const auto& cells = buffer[row];
    uint64_t total = 0;
    for (uint64_t i = 0; i < std::min<uint64_t>(n, cells.size()); ++i)
    {
        total += width(cells[i]);
    }
    return total;
}

// The start column of the last cell of a row with the given cell count.
uint64_t lastCellStart(const ScreenBuffer& buffer, uint64_t row, uint64_t count)
{
    // Without the zero check count - 1 would wrap to a huge value, and sumWidths would clamp it to
    // the whole row's width.
    return count == 0 ? 0 : sumWidths(buffer, row, count - 1);
}

bool isWriteOrSelection(OSTREL_MODE mode) { return mode == OSTREL_MODE::WRITE || mode == OSTREL_MODE::SELECTION; }

bool endsWithNewLine(const std::vector<char32_t>& cells)
{
    return !cells.empty() && Lambda::isNewLineChar(cells.back());
}

Position moveUp(uint64_t y, uint64_t x, const LineInformation& above, const ScreenBuffer& buffer)
{
    const uint64_t count = above.first;
    // A filled window has cells on every row above the cursor; an empty one
    // gives nothing to move onto.
    if (y == 0 || count == 0)
    {
        return {y, x};
    }
    if (count == 1)
    {
        return {y - 1, 0};
    }
    // Start column of the last cell above: 5 cells of width 1 give 4.
    const uint64_t lastStart = sumWidths(buffer, y - 1, count - 1);
    if (configuration->isHexMode())
    {
        // Every cell is a byte (a line feed too): the same column, or the
        // row's last byte.
        return {y - 1, std::min(x, lastStart)};
    }
    if (x < lastStart)
    {
        return {y - 1, MoveCursorOnScreenStateMachine::mapCursorColumnToFirstNotLessColumn({y - 1, x}, buffer)};
    }
    // At or beyond the last cell, these modes rest on it, even if it is the LF: from column 9 onto
    // "abcd" plus LF gives column 4.
    if (isWriteOrSelection(currentOstrelMode))
    {
        return {y - 1, lastStart};
    }
    // Read mode takes the cell before the last: for "abcd" plus LF, count is 5 and the result is
    // column 3, the 'd'.
    if (currentOstrelMode == OSTREL_MODE::READ)
    {
        return {y - 1, count == 2 ? 0 : sumWidths(buffer, y - 1, count - 2)};
    }
    return {y, x};
}

Position moveDown(uint64_t y, uint64_t x, const LineInformation& below, const ScreenBuffer& buffer)
{
    const auto [count, newLine] = below;
    if (count == 0)
    {
        return {y, x};
    }
    // The LF is left out of the reachable width: "hello" plus LF has count 6, characters 5 and end
    // 5. From column 7, write mode then lands on 5 (the LF) and read mode on 4 (the 'o').
    const uint64_t characters = newLine ? count - 1 : count;
    const uint64_t end = sumWidths(buffer, y + 1, characters);
    if (x < end)
    {
        if (configuration->isHexMode())
        {
            return {y + 1, x};
        }
        return {y + 1, MoveCursorOnScreenStateMachine::mapCursorColumnToFirstNotLessColumn({y + 1, x}, buffer)};
    }
    // A row holding just an LF has end 0, so no column passes the test above; column 0 is the one
    // place to stand, whatever the mode.
    if (newLine && count == 1)
    {
        return {y + 1, 0};
    }
    if (isWriteOrSelection(currentOstrelMode))
    {
        // On a row without LF this is the column after the last cell, where text can be appended.
        return {y + 1, end};
    }
    if (currentOstrelMode == OSTREL_MODE::READ)
    {
        return {y + 1, characters <= 1 ? 0 : sumWidths(buffer, y + 1, characters - 1)};
    }
    return {y, x};
}

Position moveLeft(uint64_t y, uint64_t x, const LineInformation& above, std::optional<uint64_t> count,
                  const ScreenBuffer& buffer, bool secondary)
{
    if (x > 0)
    {
        // The number of cells left of the cursor, so cell - 1 is the cell being stepped over. It
        // is 0 here only for an empty row, since x is above 0.
        const uint64_t cell = MoveCursorOnScreenStateMachine::mapCursorColumnToScreenBufferColumn({y, x}, buffer,
                                                                                                 secondary);
        if (cell == 0)
        {
            return {y, 0};
        }
        const uint64_t step = compactWidth(buffer[y][cell - 1], secondary);
        // Columns are unsigned; a cell wider than x would wrap the subtraction, so the result
        // stops at 0.
        return {y, step > x ? 0 : x - step};
    }
    // Callers scroll before a move left from the top row.
    if (y == 0)
    {
        return {y, x};
    }
    // A count from the caller decides how many cells of the row above matter, and it lets the move
    // cross a line end.
    if (count)
    {
        return {y - 1, lastCellStart(buffer, y - 1, *count)};
    }
    // Without a count, the cursor climbs if the row above runs on into this one (no LF), if hex
    // mode has bytes there, or in selection mode. Otherwise it stops at the start of its line.
    if (!above.second || (configuration->isHexMode() && above.first > 0) || currentOstrelMode == OSTREL_MODE::SELECTION)
    {
        return {y - 1, lastCellStart(buffer, y - 1, buffer[y - 1].size())};
    }
    return {y, x};
}

Position step(uint64_t y, uint64_t x, uint64_t columns, const ScreenBuffer& buffer, bool secondary)
{
    const uint64_t cell = MoveCursorOnScreenStateMachine::mapCursorColumnToScreenBufferColumn({y, x}, buffer,
                                                                                             secondary);
    const auto& cells = buffer[y];
    if (cell >= cells.size())
    {
        return {y, x};
    }
    const char32_t c = cells[cell];
    if (!configuration->isHexMode() && Lambda::isNewLineChar(c))
    {
        return {y, x};
    }
    const uint64_t next = x + compactWidth(c, secondary);
    // Only an exact hit on the window width wraps: with 80 columns, a cell of width 1 at column 79
    // gives 80 and so column 0 of the next row.
    if (next == columns)
    {
        return {y + 1, 0};
    }
    return {y, next};
}

Position moveRight(uint64_t y, uint64_t x, uint64_t columns, const LineInformation& current,
                   const LineInformation& below, const ScreenBuffer& buffer, bool secondary)
{
    const bool atLast =
        MoveCursorOnScreenStateMachine::isCursorAtLastScreenBufferColumn({y, x}, current, below, buffer, secondary);
    // Selection is handled first because it may pass over an LF into the row below, where the
    // other modes stop.
    if (currentOstrelMode == OSTREL_MODE::SELECTION)
    {
        if (!atLast)
        {
            return step(y, x, columns, buffer, secondary);
        }
        return below.first > 0 ? Position{y + 1, 0} : Position{y, x};
    }
    if (current.first == 0)
    {
        return {y, x};
    }
    if (atLast)
    {
        // An LF ends the line, and a move right does not leave it; a row without one continues in
        // the row below.
        if (current.second)
        {
            return {y, x};
        }
        return below.first > 0 ? Position{y + 1, 0} : Position{y, x};
    }
    return step(y, x, columns, buffer, secondary);
}

Position stay(uint64_t y, uint64_t x, const ScreenBuffer& buffer)
{
    const auto& cells = buffer[y];
    const uint64_t count = cells.size();
    // The cursor's row has lost its cells, so it goes to the last cell of the row above.
    if (y > 0 && cells.empty())
    {
        return {y - 1, lastCellStart(buffer, y - 1, buffer[y - 1].size())};
    }
    if (count <= 1)
    {
        return {y, 0};
    }
    // Pulls the cursor in front of the LF: "hello" plus LF has count 6, so the largest column is
    // the width of 4 cells, 4. The check above keeps count - 2 from wrapping.
    if (endsWithNewLine(cells) && !configuration->isHexMode())
    {
        return {y, std::min(x, sumWidths(buffer, y, count - 2))};
    }
    return {y, std::min(x, sumWidths(buffer, y, count - 1))};
}
} // namespace

Position MoveCursorOnScreenStateMachine::getCursorNewPosition(
    uint64_t row, uint64_t column, uint64_t, uint64_t columns,
    std::shared_ptr<windows::WindowInformationInterface> information, Direction direction,
    std::optional<uint64_t> count, const ScreenBuffer& buffer, bool secondary)
{
    // With no information every row counts as empty, so moves up and down leave the cursor where
    // it is.
    windows::LinesAround lines{{0, false}, {0, false}, {0, false}};
    if (information)
    {
        lines = information->getInformation();
    }
    const auto& [above, current, below] = lines;
    switch (direction)
    {
    case Direction::UP: return moveUp(row, column, above, buffer);
    case Direction::DOWN: return moveDown(row, column, below, buffer);
    case Direction::LEFT: return moveLeft(row, column, above, count, buffer, secondary);
    case Direction::RIGHT: return moveRight(row, column, columns, current, below, buffer, secondary);
    case Direction::NONE: return stay(row, column, buffer);
    default: return {row, column};
    }
}

uint64_t MoveCursorOnScreenStateMachine::mapCursorColumnToScreenBufferColumn(const Position& position,
                                                                           const ScreenBuffer& buffer,
                                                                           bool secondary)
{
    const auto& cells = buffer[position.first];
    if (position.second == 0 || cells.empty())
    {
        return 0;
    }
    // Looks for the cells whose widths add up to exactly the column. Widths 1, 2, 1 give totals 1,
    // 3, 4, so column 3 is cell 2 and column 4 is 3, one past the last cell. A column that equals
    // no total yields the row's size.
    uint64_t total = 0;
    for (uint64_t i = 0; i < cells.size(); ++i)
    {
        total += compactWidth(cells[i], secondary);
        if (total == position.second)
        {
            return i + 1;
        }
    }
    return cells.size();
}

uint64_t MoveCursorOnScreenStateMachine::mapScreenBufferColumnToCursorColumn(uint64_t row, uint64_t n,
                                                                           const ScreenBuffer& buffer)
{
    return sumWidths(buffer, row, n);
}

uint64_t MoveCursorOnScreenStateMachine::mapCursorColumnToFirstNotLessColumn(const Position& position,
                                                                           const ScreenBuffer& buffer)
{
    const auto& cells = buffer[position.first];
    if (cells.empty())
    {
        return 0;
    }
    uint64_t indentation = 0;
    uint64_t index = 0;
    while (index < cells.size() && Lambda::isWhiteChar(cells[index]))
    {
        indentation += width(cells[index]);
        ++index;
    }
    // The indentation is a floor only if something visible follows it; a row of blanks keeps the
    // column.
    const bool hasFloor = index < cells.size() && !Lambda::isNewLineChar(cells[index]);
    uint64_t start = 0;
    for (char32_t cell : cells)
    {
        // Finds the cell that covers the column and answers with its start. In a row of two blanks
        // and "ab", column 1 lies in the indentation and becomes 2; a double-width cell at 2 turns
        // column 3 into 2.
        const uint64_t end = start + width(cell);
        if (start <= position.second && position.second < end)
        {
            return (hasFloor && start < indentation) ? indentation : start;
        }
        start = end;
    }
    return start;
}

bool MoveCursorOnScreenStateMachine::isCursorAtLastScreenBufferColumn(const Position& position,
                                                                      const windows::LineInformation& cursorRow,
                                                                      const windows::LineInformation& rowBelow,
                                                                      const ScreenBuffer& buffer, bool secondary)
{
    const uint64_t cell = mapCursorColumnToScreenBufferColumn(position, buffer, secondary);
    const uint64_t count = buffer[position.first].size();
    const OSTREL_MODE mode = currentOstrelMode;
    // The LF decides before the row below is looked at. For "ab" plus LF, count is 3: write and
    // selection mode end on cell 2, the LF, and read mode on cell 1.
    if (!configuration->isHexMode() && hasNewLine(cursorRow) && count >= 2)
    {
        if (isWriteOrSelection(mode))
        {
            return cell + 1 == count;
        }
        if (mode == OSTREL_MODE::READ)
        {
            return cell + 2 == count;
        }
    }
    // On the last row, write and selection mode may stand one past the last cell, so the end is
    // cell == count there.
    if (!doLineExist(rowBelow))
    {
        if (isWriteOrSelection(mode))
        {
            return cell == count;
        }
        if (mode == OSTREL_MODE::READ)
        {
            return cell + 1 == count;
        }
        return false;
    }
    return cell + 1 == count;
}
} // namespace ostrel::utils
