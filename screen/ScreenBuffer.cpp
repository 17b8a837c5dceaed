/*
 * Holds the rows of character cells behind a window together with one running string of their
 * text. filledRows is the write position that the constructors set and the fill methods advance: a
 * fill goes to row filledRows, and buffer.at throws std::out_of_range once the rows run out. The
 * fills update the string along with it, while rotateLine changes the row alone. The column
 * mapping turns a cell number into the column where that cell is drawn in a decorated copy.
 */
#include "screen/ScreenBuffer.h"

#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/Lambda.h"

#include <algorithm>
#include <new>

namespace ostrel::utils
{
using exception::OstrelMemoryException;
using helpers::Lambda;

namespace
{
constexpr char32_t LINE_FEED = 10;
constexpr char32_t BLANK = 32;
const char* const ALLOCATION_FAILED = "Could not allocate memory for new window...";

// Cells that a decorated copy shows as hexadecimal text in text mode.
bool isShownAsHex(char32_t cell)
{
    // The column mapping counts with this test while decorateBuffer decides with isExceptional, so
    // the two have to agree on a cell; changing one alone would shift the columns of highlighted
    // brackets.
    return Lambda::isControlOrUnhandledChar(cell, true) || Lambda::isRightToLeftUtf8(cell, true) ||
           Lambda::isNonSpacingUtf8(cell);
}
} // namespace

ScreenBuffer::ScreenBuffer(uint64_t rows) : noRows(rows)
{
    try
    {
        buffer.resize(rows);
        bufferAsString.reserve(rows * 1000);
    }
    catch (const std::bad_alloc&)
    {
        throw OstrelMemoryException(ALLOCATION_FAILED);
    }
}

// filledRows is set up front because decorateBuffer writes rows from 0 without counting them; a
// fill method called on such a buffer starts at row filled, not at row 0.
ScreenBuffer::ScreenBuffer(uint64_t filled, uint64_t rows, uint64_t columns) : filledRows(filled), noRows(rows)
{
    try
    {
        buffer.resize(rows);
        for (auto& cells : buffer)
        {
            cells.reserve(columns);
        }
        // Every row and its line break (the LF of a full row on a row of its
        // own): a few KiB, where a thousand cells a row took more than the
        // heap keeps spare, so that each frame took memory from the system
        // and gave it back.
        bufferAsString.reserve(rows * (columns + 2));
    }
    catch (const std::bad_alloc&)
    {
        throw OstrelMemoryException(ALLOCATION_FAILED);
    }
}

ScreenBuffer::ScreenBuffer(std::vector<char32_t>&& cells, uint64_t rows, uint64_t columns)
    : filledRows(1), noRows(rows)
{
    try
    {
        if (cells.size() < columns)
        {
            cells.resize(columns, BLANK);
        }
        // Copied into the string before the move below takes the cells away.
        bufferAsString.assign(cells.begin(), cells.end());
        // At least one row, so that buffer[0] exists for rows == 0; noRows still reports 0.
        buffer.resize(std::max<uint64_t>(rows, 1));
        buffer[0] = std::move(cells);
    }
    catch (const std::bad_alloc&)
    {
        throw OstrelMemoryException(ALLOCATION_FAILED);
    }
}

ScreenBuffer::ScreenBuffer(const std::vector<char32_t>& cells, uint64_t rows) : filledRows(1), noRows(rows)
{
    try
    {
        bufferAsString.assign(cells.begin(), cells.end());
        buffer.resize(std::max<uint64_t>(rows, 1));
        buffer[0] = cells;
    }
    catch (const std::bad_alloc&)
    {
        throw OstrelMemoryException(ALLOCATION_FAILED);
    }
}

ScreenBuffer::ScreenBuffer(std::vector<char32_t>&& cells, uint64_t rows) : filledRows(1), noRows(rows)
{
    try
    {
        bufferAsString.assign(cells.begin(), cells.end());
        buffer.resize(std::max<uint64_t>(rows, 1));
        buffer[0] = std::move(cells);
    }
    catch (const std::bad_alloc&)
    {
        throw OstrelMemoryException(ALLOCATION_FAILED);
    }
}

ScreenBuffer::ScreenBuffer(const ScreenBuffer& other)
    : buffer(other.buffer), bufferAsString(other.bufferAsString), filledRows(other.filledRows),
      noRows(other.noRows)
{
}

// The counts are copied, not reset, so the moved-from buffer still reports its old filledRows
// although its rows are gone; assign to it before reading rows again.
ScreenBuffer::ScreenBuffer(ScreenBuffer&& other) noexcept
    : buffer(std::move(other.buffer)), bufferAsString(std::move(other.bufferAsString)),
      filledRows(other.filledRows), noRows(other.noRows)
{
}

ScreenBuffer& ScreenBuffer::operator=(const ScreenBuffer& other)
{
    if (this != &other)
    {
        highlightedText = other.highlightedText;
        highlightedTextChunks = other.highlightedTextChunks;
        searchedTextRanges = other.searchedTextRanges;
        keywordMatches = other.keywordMatches;
        positionsMappedToHex = other.positionsMappedToHex;
        highlightedBrackets = other.highlightedBrackets;
        buffer = other.buffer;
        bufferAsString = other.bufferAsString;
        filledRows = other.filledRows;
        noRows = other.noRows;
    }
    return *this;
}

bool ScreenBuffer::operator==(ScreenBuffer& other) const
{
    if (filledRows != other.filledRows)
    {
        return false;
    }
    for (uint64_t n = 0; n < filledRows; ++n)
    {
        if (buffer.at(n) != other.buffer.at(n))
        {
            return false;
        }
    }
    return true;
}

std::optional<char32_t> ScreenBuffer::getCharAt(const Position& position) const
{
    if (position.first >= buffer.size() || position.second >= buffer[position.first].size())
    {
        return std::nullopt;
    }
    return buffer[position.first][position.second];
}

void ScreenBuffer::rotateLine(uint64_t n)
{
    auto& cells = buffer.at(n);
    if (!cells.empty())
    {
        // The first cell moves to the end: abc becomes bca. bufferAsString keeps the old order.
        std::rotate(cells.begin(), cells.begin() + 1, cells.end());
    }
}

bool ScreenBuffer::isBufferEmpty() const
{
    return std::all_of(buffer.begin(), buffer.end(), [](const auto& cells) { return cells.empty(); });
}

void ScreenBuffer::fillBufferLine(std::u32string&& line)
{
    auto& cells = buffer.at(filledRows);
    if (line.empty())
    {
        cells.assign(1, LINE_FEED);
        bufferAsString.append(2, LINE_FEED);
    }
    else
    {
        cells.assign(line.begin(), line.end());
        bufferAsString.append(line);
    }
    ++filledRows;
}

void ScreenBuffer::fillBufferLine(const std::u32string& line)
{
    auto& cells = buffer.at(filledRows);
    if (line.empty())
    {
        bufferAsString.append(2, LINE_FEED);
    }
    else
    {
        // Inserted at the end rather than assigned, so cells already in the row stay in front of
        // the line.
        cells.insert(cells.end(), line.begin(), line.end());
        bufferAsString.append(line);
    }
    ++filledRows;
}

void ScreenBuffer::fillBufferLine(std::vector<char32_t>&& cells)
{
    if (cells.empty())
    {
        // The temporary selects the && overload, which puts an LF in the row; a named string would
        // select the appending one.
        fillBufferLine(std::u32string());
        return;
    }
    bufferAsString.append(cells.data(), cells.size());
    buffer.at(filledRows) = std::move(cells);
    ++filledRows;
}

uint64_t ScreenBuffer::mapScreenBufferColumnToDecoratedColumnStart(uint64_t row, uint64_t cells,
                                                                   bool secondary) const
{
    if (configuration->isHexMode())
    {
        // Three columns stand for a byte's two digits and the blank decorateBuffer puts after
        // them, one column for its character in the secondary view: cell 5 starts at column 15 or
        // 5.
        return cells * (secondary ? 1 : 3);
    }
    const auto& rowCells = buffer.at(row);
    // A count past the row's end is cut to its size, which gives the row's full width. If cell 1
    // shows as two digits between plain cells, cell 2 starts at column 1 + 2 = 3.
    const uint64_t count = std::min<uint64_t>(cells, rowCells.size());
    uint64_t column = 0;
    for (uint64_t i = 0; i < count; ++i)
    {
        column += isShownAsHex(rowCells[i]) ? helpers::Conversion::toHexString(rowCells[i]).size() : 1;
    }
    return column;
}

uint64_t ScreenBuffer::mapScreenBufferColumnToDecoratedColumnEnd(uint64_t row, uint64_t cells,
                                                                 datatypes::OSTREL_MODE, bool secondary) const
{
    return mapScreenBufferColumnToDecoratedColumnStart(row, cells, secondary);
}
} // namespace ostrel::utils
