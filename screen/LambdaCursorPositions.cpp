// Document positions and screen cells of a main window, and the column
// arithmetic of one line of text.

#include "core/Configuration.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Utf8Util.h"
#include "document/PositionWalk.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/BufferFillerInterface.h"
#include "screen/MoveCursorOnScreenStateMachine.h"
#include "screen/ScreenBuffer.h"

#include <algorithm>

namespace ostrel::utils::helpers
{
namespace
{
using ScreenPosition = std::pair<uint64_t, uint64_t>;
} // namespace

// Adds up display widths from index from and stops at the first character that would exceed width.
// The two outcomes differ: on overflow the result is the index of the last character that fits,
// but when the rest of the text fits it is text.size(), one past the last character. With "abcd",
// one column each, from 0: width 2 gives 1, width 4 gives 4.
std::function<uint64_t(const std::u32string&, uint64_t, uint64_t, bool, bool)> Lambda::getLastIndexInWindow =
    [](const std::u32string& text, uint64_t from, uint64_t width, bool hexAware, bool compact) -> uint64_t {
    if (from > text.size())
    {
        return 0;
    }
    uint64_t index = from;
    uint64_t sum = 0;
    while (index < text.size())
    {
        sum += getCharacterWidth(text[index], hexAware, compact);
        if (sum > width)
        {
            // The last character that fits; when not even the first one
            // does, the index before from, never below 0.
            return index == 0 ? 0 : index - 1;
        }
        ++index;
    }
    return index;
};

// Counts columns forward from index from and returns the index just after the character that
// reaches or crosses the requested count, so a wide character is never split but taken whole. With
// widths 1 and 2 and columns 2, the sums are 1 and 3, and the result is from + 2.
std::function<uint64_t(const std::u32string&, uint64_t, uint64_t)> Lambda::getIndexFromOffset =
    [](const std::u32string& text, uint64_t from, uint64_t columns) -> uint64_t {
    // A from at or past the end comes back unchanged, so the result can lie beyond the text.
    if (columns == 0 || from >= text.size())
    {
        return from;
    }
    uint64_t index = from;
    uint64_t sum = 0;
    while (index < text.size())
    {
        sum += getCharacterWidth(text[index], false, false);
        ++index;
        if (sum >= columns)
        {
            break;
        }
    }
    return index;
};

// Maps a document position to {row, column}, the column counted in display widths, not cells. A
// document walk and a cell index advance together through the filled rows until the walk reaches
// or passes the position. Positions at or before the frame start give {0, 0}; those beyond the
// filled rows stop at the last cell reached.
std::function<std::pair<uint64_t, uint64_t>(VirtualPosition, std::shared_ptr<printer::PrintingOrchestratorInterface>,
                                            const std::unique_ptr<BufferFillerInterface>&, const datatypes::Uuid&,
                                            uint64_t, bool, bool)>
    Lambda::getCursorCoordinatesFromRealPosition =
        [](VirtualPosition position, std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
           const std::unique_ptr<BufferFillerInterface>& filler, const datatypes::Uuid& window, uint64_t rowWidth,
           bool wrap, bool compact) -> ScreenPosition {
    const VirtualPosition start = filler->getFramePositions().start;
    const ScreenBuffer* buffer = filler->getScreenBuffer();
    if (position <= start || buffer == nullptr || buffer->getFilledRows() == 0)
    {
        return {0, 0};
    }
    const VirtualPosition last = orchestrator->getLastValidPosition(window, filler->getStorage());
    const uint64_t lastRow = buffer->getFilledRows() - 1;
    // The walk advances in document bytes while the buffer holds characters, so each cell is
    // turned back into its byte count.
    const auto bytesOf = [](char32_t cell) { return Utf8Util::getCharacterBytesTakenLight(cell, true); };

    uint64_t row = 0;
    uint64_t cell = 0;
    uint64_t column = 0;
    printer::PositionWalk walk(orchestrator->getChangesTables(window), start);
    if (const auto* rows = filler->getFrameRows(*orchestrator, window))
    {
        // The fill found where each row begins: only the row that holds the
        // position (the last one that begins at or before it) is walked.
        const auto end = rows->starts.begin() + static_cast<std::ptrdiff_t>(lastRow + 1);
        // The extra entry that closes starts is left out of the search, so the row never exceeds
        // lastRow. Subtracting 1 cannot underflow, because the position is greater than the frame
        // start, which is starts[0]. With starts at 0, 10 and 20, position 12 finds index 2 and so
        // row 1.
        row = static_cast<uint64_t>(std::upper_bound(rows->starts.begin(), end, position) - rows->starts.begin()) - 1;
        walk.moveTo(rows->starts[row]);
        if (walk.position() == position)
        {
            return {row, 0};
        }
    }
    while (true)
    {
        const VirtualPosition& c = walk.position();
        const auto& cells = (*buffer)[row];
        if (cell >= cells.size())
        {
            // An empty row: nothing more to walk.
            return {row, column};
        }
        // An equal position would have returned already, so the one sought lies past the
        // document's last character and the cursor goes just after it. If that fills the row
        // (column 79 plus width 1 with rowWidth 80), or wrap is set outside hex mode, it goes to
        // the start of the next row, which may be below the filled rows.
        if (c == last)
        {
            column += getCharacterWidth(cells[cell], true, compact);
            if (column == rowWidth || (wrap && !configuration->isHexMode()))
            {
                return {row + 1, 0};
            }
            return {row, column};
        }
        // Deleted text has no cell, so the walk steps over it while cell and column stay put. The
        // return when the walk does not advance prevents an endless loop.
        if (walk.isDeleted())
        {
            const VirtualPosition before = c;
            if (walk.forward(0) <= before)
            {
                return {row, column};
            }
        }
        else if (cell + 1 == cells.size())
        {
            if (row == lastRow)
            {
                return {row, column};
            }
            // Passing the position means it lies inside the bytes just stepped over, so the cell
            // they belong to is the answer; row and column are therefore changed only after this
            // test.
            if (walk.forward(bytesOf(cells[cell])) > position)
            {
                return {row, column};
            }
            ++row;
            cell = 0;
            column = 0;
        }
        else
        {
            // For a three-byte character at offset 10 and position 11, the walk lands on 13 or
            // later and the column of that character is returned, since its width is not added
            // yet.
            if (walk.forward(bytesOf(cells[cell])) > position)
            {
                return {row, column};
            }
            column += getCharacterWidth(cells[cell], true, compact);
            ++cell;
        }
        if (walk.position() == position)
        {
            return {row, column};
        }
    }
};

// Turns a document range into start and end cells on screen, with columns in the decorated row.
// Both ends go through the same cursor lookup and differ only in the final column mapping.
std::function<std::pair<ScreenPosition, ScreenPosition>(
    std::pair<VirtualPosition, VirtualPosition>, std::shared_ptr<printer::PrintingOrchestratorInterface>,
    const std::unique_ptr<BufferFillerInterface>&, const datatypes::Uuid&, uint64_t, bool)>
    Lambda::getScreenBufferPositions =
        [](std::pair<VirtualPosition, VirtualPosition> range,
           std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
           const std::unique_ptr<BufferFillerInterface>& filler, const datatypes::Uuid& window, uint64_t rowWidth,
           bool secondary) -> std::pair<ScreenPosition, ScreenPosition> {
    auto [a, b] = range;
    // Deleted ends have no cell to map to, so the range shrinks inward: the start moves to the end
    // of its deletion, the end back to the start of its own.
    if (orchestrator->isCharAtPosDeleted(a, window))
    {
        a = orchestrator->getDeletionEnd(window, a);
    }
    if (orchestrator->isCharAtPosDeleted(b, window))
    {
        b = orchestrator->getDeletionStart(window, b);
    }
    const ScreenBuffer* buffer = filler->getScreenBuffer();
    if (buffer == nullptr || buffer->getNoRows() == 0)
    {
        return {{0, 0}, {0, 0}};
    }
    const auto toDecorated = [&](const VirtualPosition& p, bool end) -> ScreenPosition {
        // Wrap is off here, so an end past the last character moves to the next row only when its
        // row is exactly full.
        ScreenPosition cursor =
            getCursorCoordinatesFromRealPosition(p, orchestrator, filler, window, rowWidth, false, secondary);
        uint64_t cell = 0;
        if (cursor.first >= buffer->getNoRows())
        {
            // Past the last row of the window: the end of that row.
            cursor.first = buffer->getNoRows() - 1;
            cell = (*buffer)[cursor.first].size();
        }
        else
        {
            // The cursor column counts display widths, so it must become a cell index before the
            // decorated mapping, which takes cells.
            cell = MoveCursorOnScreenStateMachine::mapCursorColumnToScreenBufferColumn(cursor, *buffer, secondary);
        }
        const uint64_t column =
            end ? buffer->mapScreenBufferColumnToDecoratedColumnEnd(cursor.first, cell, currentOstrelMode, secondary)
                : buffer->mapScreenBufferColumnToDecoratedColumnStart(cursor.first, cell, secondary);
        return {cursor.first, column};
    };
    return {toDecorated(a, false), toDecorated(b, true)};
};
} // namespace ostrel::utils::helpers
