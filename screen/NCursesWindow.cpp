/*
 * Puts a text buffer on the terminal through one owned wrapper. print cuts each row into runs of
 * equal colours and blinking, reuses rows of the last print where it can, and hands the result to
 * the wrapper. The cursor position, the cursor flag and the visibility are kept here as well, so
 * that switchWrapper can bring a new wrapper to the same state. After destroyDisplayedWindow a
 * wrapper has to be switched in before show, hide or disableCursor is called, as they reach it
 * without testing the screen size.
 */
#include "screen/NCursesWindow.h"

#include "core/Configuration.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Utf8Util.h"
#include "screen/MoveCursorOnScreenStateMachine.h"
#include "screen/ScreenBuffer.h"
#include "screen/ScreenHashes.h"

#include <algorithm>
#include <vector>

namespace ostrel::windows
{
using utils::MoveCursorOnScreenStateMachine;
using utils::NCursesWrapper;
using utils::ScreenBuffer;
using utils::datatypes::ColorSet;
using utils::datatypes::Uuid;
using utils::helpers::Lambda;

// Starts without a wrapper, so switchWrapper has to supply one before anything is drawn or
// measured.
NCursesWindow::NCursesWindow() : id(Uuid::WINDOW_ID_BYTES) {}

NCursesWindow::NCursesWindow(NCursesWrapper* newWrapper, const std::optional<Uuid>& windowId)
    : wrapper(newWrapper), id(windowId ? *windowId : Uuid(Uuid::WINDOW_ID_BYTES))
{
}

NCursesWindow::NCursesWindow(NCursesWrapper* newWrapper) : wrapper(newWrapper), id(Uuid::WINDOW_ID_BYTES) {}

NCursesWindow::~NCursesWindow() = default;

int NCursesWindow::getCharacter() const { return NCursesWrapper::getCharacter(); }

// With check set, a terminal that is too small reports (0, 0) while the stored position stays
// untouched; without it the stored position is returned whatever the size.
WindowImplInterface::Position NCursesWindow::getCursorPosition(bool check) const
{
    if (check && !Lambda::isScreenBigEnough())
    {
        return {0, 0};
    }
    return {cursorRow, cursorColumn};
}

WindowImplInterface::Position NCursesWindow::getWindowDimensions() const
{
    if (!Lambda::isScreenBigEnough())
    {
        return {0, 0};
    }
    return {wrapper->getNoRows(), wrapper->getNoColumns()};
}

uint64_t NCursesWindow::getNoColumns() const { return wrapper->getNoColumns(); }

uint64_t NCursesWindow::getNoRows() const
{
    if (!Lambda::isScreenBigEnough())
    {
        return 0;
    }
    return wrapper->getNoRows();
}

std::pair<WindowImplInterface::Position, bool> NCursesWindow::moveCursor(
    utils::Direction direction, std::shared_ptr<utils::windows::WindowInformationInterface> information,
    std::optional<uint64_t> count, const ScreenBuffer& buffer, bool secondary)
{
    if (!Lambda::isScreenBigEnough())
    {
        return {{0, 0}, false};
    }
    const Position cursor = getCursorPosition(true);
    const Position moved = MoveCursorOnScreenStateMachine::getCursorNewPosition(
        cursor.first, cursor.second, getNoRows(), getNoColumns(), std::move(information), direction, count, buffer,
        secondary);
    setCursorAtPos(moved, true);
    // A cell may take several screen columns, as a TAB does, so the screen column is turned into a
    // cell index before the buffer is asked about it.
    const uint64_t cell = MoveCursorOnScreenStateMachine::mapCursorColumnToScreenBufferColumn(moved, buffer, secondary);
    // In write mode the cursor may stand after the last cell of its row,
    // where there is no bracket to match.
    bool bracketFound = false;
    if (buffer.getCharAt({moved.first, cell}))
    {
        bracketFound = buffer.highlightBrackets({moved.first, cell}, secondary);
    }
    return {moved, bracketFound};
}

// Deletes the wrapper; when it was the last one alive, its destructor also ends the terminal
// library's screen.
void NCursesWindow::destroyDisplayedWindow() const { wrapper.reset(); }

void NCursesWindow::disableCursor()
{
    cursorEnabled = false;
    wrapper->disableCursor();
}

void NCursesWindow::drawWindowFrame()
{
    if (!Lambda::isScreenBigEnough())
    {
        return;
    }
    if (visible)
    {
        wrapper->drawWindowFrame();
    }
}

void NCursesWindow::enableCursor()
{
    // Asked for while the screen is too small, the cursor is shown once it
    // is big enough again (switchWrapper), as disableCursor is kept too.
    cursorEnabled = true;
    if (!Lambda::isScreenBigEnough())
    {
        return;
    }
    wrapper->enableCursor();
}

void NCursesWindow::hide()
{
    visible = false;
    wrapper->hidePanel();
}

void NCursesWindow::moveWindow(uint64_t row, uint64_t column)
{
    if (!Lambda::isScreenBigEnough())
    {
        return;
    }
    wrapper->moveWindow(row, column);
}

// Walks the cells and closes a run where the colours or the blinking change. With "ab" in red
// followed by an uncoloured "c", the result is "ab" at column 0 and "c" at column 2, and 3 is
// returned. A plain row becomes a single run, and an empty row adds none.
uint64_t NCursesWindow::makeRow(const ScreenBuffer& buffer, uint64_t row, bool plain, const RowSettings& settings,
                                RowRuns& runs) const
{
    using RowRun = NCursesWrapper::RowRun;
    const uint64_t tabWidth = std::get<0>(settings);
    const bool hex = std::get<1>(settings);
    const bool hexAware = std::get<3>(settings);
    const auto& cells = buffer[row];
    uint64_t column = 0;
    RowRun run;
    for (uint64_t index = 0; index < cells.size(); ++index)
    {
        const char32_t cell = cells[index];
        // Without colours a row is one run: no cell's colours to look up.
        if (!plain)
        {
            ColorSet colors = buffer.getColor(row, index);
            // The grey has to be settled before the comparison below, or such cells would join the
            // run of their uncoloured neighbours.
            if (!hex && colors.empty() && buffer.isPosMappedToHex({row, index}))
            {
                colors = {utils::datatypes::GREY};
            }
            const bool blink = buffer.isSearchedTextPos({row, index}) || buffer.isBracket({row, index});
            if (!run.text.empty() && (blink != run.blink || colors != run.colors))
            {
                runs.push_back(std::move(run));
                // The moved-from run has no dependable content, and the test for an empty text
                // follows at once.
                run = RowRun{};
            }
            if (run.text.empty())
            {
                run.colors = std::move(colors);
                run.blink = blink;
            }
        }
        // The run keeps the display column of its first cell, which drifts from the cell index
        // once a wider cell came before.
        if (run.text.empty())
        {
            run.column = column;
            run.text.reserve(cells.size() - index);
        }
        if (utils::Utf8Util::isPrintableAscii(cell))
        {
            // Itself, one column.
            run.text.push_back(static_cast<wchar_t>(cell));
            ++column;
            continue;
        }
        if (Lambda::isTabChar(cell))
        {
            run.text.insert(run.text.end(), tabWidth, L' ');
        }
        else
        {
            run.text.push_back(static_cast<wchar_t>(utils::Utf8Util::getCodePoint(cell, hexAware)));
        }
        column += (hexAware && hex) ? 1 : Lambda::getCharacterWidth(cell, hexAware, false);
    }
    if (!run.text.empty())
    {
        runs.push_back(std::move(run));
    }
    return column;
}

void NCursesWindow::print(const ScreenBuffer& buffer, bool hexAware)
{
    if (!Lambda::isScreenBigEnough() || !visible)
    {
        return;
    }
    const RowSettings settings{configuration ? configuration->getTabWidth() : 4, configuration->isHexMode(),
                               isHexMode, hexAware};
    const bool plain = !buffer.hasColorings();
    // Without colours a row's runs follow from its cells and the settings
    // alone: a row the last print made, where it stood or a row away (the
    // frame scrolled by one), is taken over instead of made again.
    const bool reuse = plain && settings == printedWith;
    const uint64_t filled = buffer.getFilledRows();
    nextRuns.clear();
    nextRuns.resize(filled);
    nextCells.clear();
    nextCells.resize(plain ? filled : 0);
    // Left empty when nothing may be reused: the bounds test in the loop then fails for every
    // candidate and each row is made anew.
    std::vector<bool> taken(reuse ? printedCells.size() : 0, false);
    uint64_t endColumn = 0;
    for (uint64_t row = 0; row < filled; ++row)
    {
        const auto& cells = buffer[row];
        bool found = false;
        // Tries the same row, the next and the previous one. After scrolling down by one, row 4
        // shows what was row 5 and is found by row + 1. Row 0 has no row above and tries itself
        // again. The taken mark keeps two equal rows from claiming the same stored runs, which are
        // moved out.
        for (uint64_t from : {row, row + 1, row > 0 ? row - 1 : row})
        {
            if (from < taken.size() && !taken[from] && printedCells[from] == cells)
            {
                taken[from] = true;
                nextRuns[row] = std::move(printedRuns[from]);
                nextCells[row] = std::move(printedCells[from]);
                found = true;
                break;
            }
        }
        if (!found)
        {
            endColumn = makeRow(buffer, row, plain, settings, nextRuns[row]);
            if (plain)
            {
                nextCells[row] = cells;
            }
        }
    }
    printedRuns.swap(nextRuns);
    printedCells.swap(nextCells);
    // Stored together with the rows, so that a changed TAB width or hex mode stops the next print
    // from reusing runs made under the old settings.
    printedWith = settings;

    // A search hit that reaches past the last character shows as a blinking
    // blank (a buffer with a hit has colourings: its rows were all made).
    const Position end{filled > 0 ? filled - 1 : 0, filled > 0 ? buffer[filled - 1].size() : 0};
    if (!plain && buffer.isSearchedTextPos(end))
    {
        // An empty buffer gives end (0, 0) and no rows, so row 0 is created here; with three
        // filled rows end.first is 2 and nothing changes.
        printedRuns.resize(std::max<uint64_t>(printedRuns.size(), end.first + 1));
        printedRuns[end.first].push_back({endColumn, buffer.getColor(end.first, end.second), true, L" "});
    }

    wrapper->printRows(printedRuns);
    // This only stages the window; the terminal shows it at the library's next doupdate, which
    // getCharacter brings about before it waits for a key.
    wrapper->refreshWindow();
}

void NCursesWindow::refreshWindow() const { wrapper->refreshWindow(); }

void NCursesWindow::resizeWindow(uint64_t row, uint64_t column, uint64_t rows, uint64_t columns)
{
    if (!Lambda::isScreenBigEnough())
    {
        return;
    }
    wrapper->resizeWindow(row, column, rows, columns);
}

void NCursesWindow::setBlockingRead() const { NCursesWrapper::setBlockingRead(); }

// When the check turns the call away, the position is not stored either, so the last one set
// survives a terminal that is too small.
void NCursesWindow::setCursorAtPos(const Position& position, bool check) const
{
    if (check && !Lambda::isScreenBigEnough())
    {
        return;
    }
    cursorRow = position.first;
    cursorColumn = position.second;
    wrapper->setCursorPosition(position);
}

void NCursesWindow::setNonBlockingRead() const { NCursesWrapper::setNonBlockingRead(); }

// print does nothing while the window is hidden, so content that changed meanwhile has to be
// printed again after this.
void NCursesWindow::show()
{
    visible = true;
    wrapper->showPanel();
}

// Takes ownership of the new wrapper and deletes the old one; null is not allowed, as the wrapper
// is used at once. The rows kept by print stay usable, because they depend on the buffer and the
// settings alone.
void NCursesWindow::switchWrapper(NCursesWrapper* newWrapper) const
{
    wrapper.reset(newWrapper);
    if (cursorEnabled)
    {
        wrapper->setCursorPosition({cursorRow, cursorColumn});
        wrapper->enableCursor();
    }
    else
    {
        wrapper->disableCursor();
    }
    if (visible)
    {
        wrapper->showPanel();
    }
    else
    {
        // A new panel starts out visible, so a hidden window has to hide it explicitly.
        wrapper->hidePanel();
    }
}
} // namespace ostrel::windows
