/*
 * Maps between cursor cells on the screen and positions in the document, and paints the text with
 * its highlights. The buffer filler holds the frame and the text on screen, the orchestrator
 * supplies changes and highlights, and the terminal window does the drawing. A secondary pane
 * works on the document of its hex window, so most lookups go through that window's id. Moving the
 * frame has to be followed by a refresh before cursor cells are computed from it. While the screen
 * is too small, a held document position stands in for the cursor.
 */
#include "screen/NCursesMainWindowDecorator.h"

#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Utf8Util.h"
#include "document/PositionWalk.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/PrintingVisitorInterface.h"
#include "screen/ScreenBuffer.h"

#include <cstdlib>
#include <ctime>

namespace ostrel::windows
{
using utils::ScreenBuffer;
using utils::datatypes::Uuid;
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

// Being shared, the flag lets a move in one window trigger the repaint for a pair shown in
// another.
bool NCursesMainWindowDecorator::bracketsHighlighted = false;
std::shared_ptr<PatternMatcherInterface> NCursesMainWindowDecorator::patternMatcher;

NCursesMainWindowDecorator::NCursesMainWindowDecorator(std::unique_ptr<utils::BufferFillerInterface> filler,
                                                       WindowImplInterface* window, bool secondary,
                                                       std::optional<Uuid> hexWindow)
    : MainWindowInterface(window), hexWindowId(std::move(hexWindow)), bufferFiller(std::move(filler))
{
    // An inherited member, so it is assigned here and cannot stand in the initializer list.
    secondaryHexModeMainWindow = secondary;
    // The random highlight colours of the document model draw on rand().
    std::srand(static_cast<unsigned>(std::time(nullptr)));
}

NCursesMainWindowDecorator::~NCursesMainWindowDecorator() = default;

void NCursesMainWindowDecorator::setPatternMatcher(std::shared_ptr<PatternMatcherInterface> matcher)
{
    patternMatcher = std::move(matcher);
}

std::unique_ptr<utils::windows::WindowInformationInterface> NCursesMainWindowDecorator::accept(
    std::shared_ptr<utils::windows::WindowInformationVisitorInterface> visitor)
{
    // The type of this selects the visitor's overload, so the call has to be made from this class.
    return visitor->visit(this);
}

const std::shared_ptr<utils::storage::AbstractStorage>& NCursesMainWindowDecorator::getStorage() const
{
    return bufferFiller->getStorage();
}

// With own set, the result is the id of this very window; otherwise a secondary pane answers with
// its hex window's id, so that both panes look up the same document. A secondary pane without a
// hex window id makes value() throw.
const Uuid& NCursesMainWindowDecorator::getUUID(bool own) const
{
    if (own || !secondaryHexModeMainWindow)
    {
        return impl->getUUID();
    }
    return hexWindowId.value();
}

const utils::windows::FramePositions& NCursesMainWindowDecorator::getFramePosition() const
{
    return bufferFiller->getFramePositions();
}

// Sets only the start of the frame; setCursorFromRealPosition follows it with refreshBuffer before
// using the new frame.
void NCursesMainWindowDecorator::setFramePosition(const VirtualPosition& position)
{
    bufferFiller->setStartFramePosition(position);
}

void NCursesMainWindowDecorator::refreshBuffer(printer::PrintingVisitorInterface* visitor) { visitor->visit(this); }

// The window id and cursor position in the state are not taken over here. A secondary state has to
// carry a hex window id, or the next getUUID(false) throws.
void NCursesMainWindowDecorator::setState(const utils::windows::WindowStateContainer& state)
{
    hexWindowId = state.hexWindowId;
    secondaryHexModeMainWindow = state.isSecondaryHexModeMainWindow;
    secondaryCursor = state.secondaryCursor;
}

utils::windows::WindowStateContainer NCursesMainWindowDecorator::getState() const
{
    utils::windows::WindowStateContainer state;
    // For a secondary pane this is the hex window's id, not its own.
    state.windowId = getUUID(false);
    state.hexWindowId = hexWindowId;
    state.isSecondaryHexModeMainWindow = secondaryHexModeMainWindow;
    state.secondaryCursor = secondaryCursor;
    const auto orchestrator = printingOrchestratorWeak.lock();
    // Without a document model the cursor cannot be mapped; the last mapped
    // position is the best that is known.
    state.cursorPosition = orchestrator ? getCursorRealPosition(orchestrator.get()) : lastRealPosition;
    return state;
}

// Walks the cells from the frame start, adding up their bytes, until it meets the cursor's cell.
// Each return also stores the result in lastRealPosition, which getState falls back on when the
// document model is gone.
VirtualPosition NCursesMainWindowDecorator::getCursorRealPosition(Orchestrator* orchestrator) const
{
    // A held position wins over the cursor's cell until a cursor is set on a screen that is big
    // enough.
    if (heldCursorPosition)
    {
        return lastRealPosition = *heldCursorPosition;
    }
    const VirtualPosition start = bufferFiller->getFramePositions().start;
    const ScreenBuffer* buffer = bufferFiller->getScreenBuffer();
    if (orchestrator == nullptr)
    {
        return lastRealPosition = start;
    }
    const Uuid& id = getUUID(false);
    printer::PositionWalk walk(orchestrator->getChangesTables(id), start);
    if (buffer != nullptr)
    {
        const auto [cursorRow, cursorColumn] = getCursorPosition();
        const uint64_t filled = buffer->getFilledRows();
        uint64_t row = 0;
        uint64_t rowsWalked = filled;
        // Where the walk of the rows would end.
        std::optional<VirtualPosition> rowsEnd;
        if (const auto* rows = bufferFiller->getFrameRows(*orchestrator, id))
        {
            // The fill found where each row begins: only the cursor's row is
            // walked, and a cursor past its row's last cell (or below the
            // rows) is where the rows end.
            row = std::min(cursorRow, filled);
            // With 20 filled rows and the cursor in row 5, only row 5 is walked. With the cursor
            // in row 25, row becomes 20 and the loop does not run; starts therefore needs an entry
            // after the last row.
            rowsWalked = std::min(row + 1, filled);
            walk.moveTo(rows->starts[row]);
            rowsEnd = rows->starts.back();
        }
        for (; row < rowsWalked; ++row)
        {
            uint64_t column = 0;
            for (const char32_t cell : (*buffer)[row])
            {
                walk.forward(0);
                if (row == cursorRow && column == cursorColumn)
                {
                    return lastRealPosition = walk.position();
                }
                // Bytes and columns advance separately: a character two columns wide at column 4
                // puts the next cell at column 6, while the walk moves on by its byte count.
                walk.forward(utils::Utf8Util::getCharacterBytesTakenLight(cell, true));
                column += Lambda::getCharacterWidth(cell, true, secondaryHexModeMainWindow);
            }
        }
        // The walk stopped at the end of a single row; moving on to the end of all rows gives the
        // same result as walking every row.
        if (rowsEnd)
        {
            walk.moveTo(*rowsEnd);
        }
    }
    return lastRealPosition = walk.forward(0);
}

// Places the cursor on a document position, moving the frame only if the position is neither
// inside it nor directly behind it with room left on the screen.
void NCursesMainWindowDecorator::setCursorFromRealPosition(const VirtualPosition& position,
                                                           std::shared_ptr<Orchestrator> orchestrator,
                                                           std::unique_ptr<printer::PrintingVisitorInterface>& visitor,
                                                           bool pastEnd)
{
    if (!Lambda::isScreenBigEnough())
    {
        return;
    }
    heldCursorPosition.reset();
    const Uuid& id = getUUID(false);
    const uint64_t columns = impl->getNoColumns();
    // A lambda, because the cell has to be computed anew after the refresh below has changed the
    // frame.
    const auto cursorAt = [&](bool wrap) {
        return Lambda::getCursorCoordinatesFromRealPosition(position, orchestrator, bufferFiller, id, columns, wrap,
                                                            secondaryHexModeMainWindow);
    };
    const VirtualPosition afterFrame =
        orchestrator->getNextVirtualPosition(id, getStorage(), bufferFiller->getFramePositions().end, false);
    if (position == afterFrame)
    {
        const uint64_t rows = impl->getNoRows();
        // With 24 rows the position after the frame is accepted in rows 0 to 22. The check for
        // zero rows comes first, since rows - 1 would wrap to the largest value.
        if (rows > 0 && cursorAt(false).first < rows - 1)
        {
            setCursorPosition(cursorAt(pastEnd));
            return;
        }
    }
    if (!bufferFiller->getFramePositions().isInsideFrame(position))
    {
        // The position becomes the start of the frame, and the refresh has to come before cursorAt
        // reads the frame again.
        setFramePosition(position);
        refreshBuffer(visitor.get());
    }
    setCursorPosition(cursorAt(pastEnd));
}

// Counterpart of setCursorFromRealPosition, which does nothing on a screen that is too small; on a
// big enough screen this one does nothing.
void NCursesMainWindowDecorator::holdCursorPosition(const VirtualPosition& position)
{
    if (!Lambda::isScreenBigEnough())
    {
        heldCursorPosition = position;
    }
}

void NCursesMainWindowDecorator::setCursorPosition(const Position& position)
{
    // On a screen that is too small the held position stays in force, whatever cell is set.
    if (Lambda::isScreenBigEnough())
    {
        heldCursorPosition.reset();
    }
    MainWindowInterface::setCursorPosition(position);
}

void NCursesMainWindowDecorator::moveCursor(utils::Direction direction,
                                            std::shared_ptr<utils::windows::WindowInformationVisitorInterface> visitor,
                                            std::optional<uint64_t> count)
{
    std::shared_ptr<utils::windows::WindowInformationInterface> information = accept(visitor);
    ScreenBuffer* buffer = bufferFiller->getScreenBuffer();
    if (buffer == nullptr)
    {
        return;
    }
    const auto [position, pairRecorded] =
        impl->moveCursor(direction, information, count, *buffer, secondaryHexModeMainWindow);
    // The pair is painted, then cleared from the buffer so that later prints do not show it again.
    // The flag makes the next move without a pair repaint once; moves after that print nothing
    // here.
    if (pairRecorded)
    {
        bracketsHighlighted = true;
        print(*buffer);
        setCursorPosition(position);
        buffer->unhighlightBrackets();
    }
    else if (bracketsHighlighted)
    {
        bracketsHighlighted = false;
        print(*buffer);
        setCursorPosition(position);
    }
}

// Only stores the cells; they become visible with the next print.
void NCursesMainWindowDecorator::showSecondaryWindowCursor(const std::pair<VirtualPosition, VirtualPosition>& range,
                                                           std::shared_ptr<Orchestrator> orchestrator)
{
    secondaryCursor = Lambda::getScreenBufferPositions(range, orchestrator, bufferFiller, getUUID(false),
                                                       impl->getNoColumns(), secondaryHexModeMainWindow);
}

// Decorates a copy, so the caller's buffer keeps its plain text. Without a document model the copy
// is drawn with no highlights.
void NCursesMainWindowDecorator::print(const ScreenBuffer& buffer)
{
    const uint64_t columns = impl->getNoColumns();
    ScreenBuffer decorated(buffer.getFilledRows(), buffer.getFilledRows(), columns);
    decorated.decorateBuffer(buffer, secondaryHexModeMainWindow);
    if (const auto orchestrator = printingOrchestratorWeak.lock())
    {
        const Uuid& id = getUUID(false);
        const auto& frame = bufferFiller->getFramePositions();
        const auto cellsOf = [&](const std::pair<VirtualPosition, VirtualPosition>& range) {
            return Lambda::getScreenBufferPositions(range, orchestrator, bufferFiller, id, columns,
                                                    secondaryHexModeMainWindow);
        };

        // Patterns are the window's own: each pane colours its own text.
        if (patternMatcher)
        {
            ScreenBuffer::KeywordColors keywords;
            for (const auto& [pattern, colors] : orchestrator->getHighlightedStrings(getUUID(true)))
            {
                for (const auto& text : patternMatcher->search(decorated.getBufferAsString(), pattern))
                {
                    keywords.insert({text, colors});
                }
            }
            decorated.applyColors(keywords);
        }

        decorated.setHighlightedBrackets(buffer.getHighlightedBrackets());

        ScreenBuffer::ChunkColors chunks;
        for (const auto& [range, colors] : orchestrator->getHighlitedTextChunks(id))
        {
            // Copies of the ends, so moving them leaves the stored range alone. An end inside
            // deleted text moves to where the deletion stops; if both lie in the same deletion
            // they meet, and the chunk is dropped below.
            auto [start, end] = range;
            if (orchestrator->isCharAtPosDeleted(start, id))
            {
                start = orchestrator->getDeletionEnd(id, start);
            }
            if (orchestrator->isCharAtPosDeleted(end, id))
            {
                end = orchestrator->getDeletionEnd(id, end);
            }
            // The chunk's end is exclusive and the frame's end inclusive: for a frame from 100 to
            // 199, a chunk from 90 to 100 is left out and one from 199 to 210 is kept.
            if (frame.start < end && start <= frame.end && start < end)
            {
                chunks.insert({cellsOf({start, end}), colors});
            }
        }
        if (secondaryHexModeMainWindow)
        {
            chunks.insert({secondaryCursor, {ScreenBuffer::HEX_MARKER_ORDER, {utils::datatypes::COLOR::MARKER_BACKGROUND}}});
        }
        decorated.setHighlightedTextChunks(chunks);

        if (const auto selection = orchestrator->getTextHighlight(id))
        {
            decorated.setHighlightedText(cellsOf(*selection), orchestrator->getTextHighlightColor(id));
        }

        if (const auto hit = orchestrator->getSearchedText(id))
        {
            VirtualPosition end = hit->first;
            // Takes one step per unit of the hit's length, so a length of 3 ends after the third
            // step. It stops early once past the frame, as nothing further is on screen.
            for (uint64_t i = 0; i < hit->second && end <= frame.end; ++i)
            {
                const VirtualPosition next = orchestrator->getNextVirtualPosition(id, getStorage(), end, false);
                // A step that does not advance means there is no further position.
                if (next == end)
                {
                    break;
                }
                end = next;
            }
            decorated.applyBlinking(cellsOf({hit->first, end}));
        }
    }
    impl->print(decorated, true);
}
} // namespace ostrel::windows
