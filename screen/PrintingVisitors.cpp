#include "screen/PrintingVisitors.h"

#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"
#include "input/Reader.h"
#include "screen/BufferFillerInterface.h"
#include "screen/NCursesBottomBarWindowDecorator.h"
#include "screen/NCursesExitWindowDecorator.h"
#include "screen/NCursesInfoWindowDecorator.h"
#include "screen/NCursesMainWindowDecorator.h"
#include "screen/NCursesProgressWindowDecorator.h"
#include "screen/NCursesShortcutsWindowDecorator.h"
#include "screen/NCursesTopWindowDecorator.h"
#include "screen/NCursesWrapper.h"
#include "screen/ScreenBuffer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::printer
{
using utils::FilledChunk;
using utils::NCursesWrapper;
using utils::ScreenBuffer;
using utils::datatypes::OSTREL_MODE;
using utils::helpers::Lambda;
using utils::datatypes::Strings;
using windows::NCursesBottomBarWindowDecorator;
using windows::NCursesExitWindowDecorator;
using windows::NCursesInfoWindowDecorator;
using windows::NCursesMainWindowDecorator;
using windows::NCursesProgressWindowDecorator;
using windows::NCursesShortcutsWindowDecorator;
using windows::NCursesTopWindowDecorator;

namespace
{
constexpr char32_t BLANK = U' ';

// A buffer whose row 0 holds the text, one cell per character unit.
ScreenBuffer oneRow(const std::u32string& text) { return ScreenBuffer(std::vector<char32_t>(text.begin(), text.end()), 1); }

// Moves the frame, refills the window from the document and prints it.
void refillMainWindow(NCursesMainWindowDecorator* window, FilledChunk chunk,
                      const std::shared_ptr<PrintingOrchestratorInterface>& orchestrator, bool cursorToTop)
{
    ScreenBuffer& buffer = window->getBufferFiller()->getNewWindowBuffer(window, chunk, orchestrator);
    window->print(buffer);
    if (cursorToTop)
    {
        window->setCursorPosition({0, 0});
    }
}

// "42%, 1048576 B": the share of the document seen and the byte offset.
void printProgress(const WindowStatus& status, NCursesProgressWindowDecorator* window,
                   const std::shared_ptr<PrintingOrchestratorInterface>& orchestrator, const OptionalFrame& frame)
{
    std::u32string line = status.getPrintedProgress(window, orchestrator, frame);
    line += U"%, ";
    line += status.getCharAbsolutePosition(window, orchestrator, frame);
    window->print(oneRow(line));
}

bool isInputLineMode(OSTREL_MODE mode)
{
    switch (mode)
    {
    case OSTREL_MODE::COMMAND:
    case OSTREL_MODE::COLOR_COMMAND:
    case OSTREL_MODE::SAVE_COMMAND:
    case OSTREL_MODE::UNCOLOR_COMMAND:
    case OSTREL_MODE::HEX_SEARCH:
    case OSTREL_MODE::TEXT_SEARCH:
        return true;
    default:
        return false;
    }
}

// What a redraw does to the bottom bar.
enum class BottomBarVisit
{
    NOTHING,
    // The read or write mode only.
    MODE,
    // The input line's current, previous or next entry, or the mode's text.
    CURRENT_ENTRY,
    PREVIOUS_ENTRY,
    NEXT_ENTRY
};

// What a redraw does to the shortcuts window.
enum class ShortcutsVisit
{
    NOTHING,
    FROM_FIRST_ROW,
    ONE_ROW_UP,
    ONE_ROW_DOWN
};

// What a redraw with one frame move does to each window kind; the progress
// area is redrawn by every move.
struct MoveSteps
{
    // The main window's cursor goes to the top left cell.
    bool cursorToTop;
    BottomBarVisit bottomBar;
    ShortcutsVisit shortcuts;
    // The exit box, the info line and the top bar: only a redraw in place
    // draws them.
    bool redrawsStillWindows;
};

MoveSteps stepsOf(utils::FilledChunk move)
{
    switch (move)
    {
    case utils::CURRENT_FRAME:
        return {false, BottomBarVisit::CURRENT_ENTRY, ShortcutsVisit::FROM_FIRST_ROW, true};
    case utils::LINE_UP:
        return {false, BottomBarVisit::PREVIOUS_ENTRY, ShortcutsVisit::ONE_ROW_UP, false};
    case utils::LINE_DOWN:
        return {false, BottomBarVisit::NEXT_ENTRY, ShortcutsVisit::ONE_ROW_DOWN, false};
    case utils::HALF_FRAME_UP:
    case utils::HALF_FRAME_DOWN:
        return {true, BottomBarVisit::MODE, ShortcutsVisit::NOTHING, false};
    case utils::FRAME_UP:
    case utils::FRAME_DOWN:
        break;
    }
    return {true, BottomBarVisit::NOTHING, ShortcutsVisit::NOTHING, false};
}

// What the bottom bar shows on a redraw that asks the input line for its
// current, previous or next entry; nothing in the modes that keep the bar.
std::optional<std::u32string> bottomBarText(NCursesBottomBarWindowDecorator* window, BottomBarVisit step)
{
    const OSTREL_MODE mode = currentOstrelMode;
    if (isInputLineMode(mode))
    {
        reader::Reader* reader = window->getCurrentReader();
        // An input-line mode without a registered line has nothing to show.
        if (reader == nullptr)
        {
            return std::nullopt;
        }
        switch (step)
        {
        case BottomBarVisit::CURRENT_ENTRY:
            return reader->getCurrFromHistory();
        case BottomBarVisit::NEXT_ENTRY:
            return reader->getNextFromHistory();
        case BottomBarVisit::PREVIOUS_ENTRY:
        {
            auto entry = reader->getPreviousFromHistory();
            if (entry)
            {
                std::erase_if(*entry, [](char32_t c) { return Lambda::isNewLineChar(c); });
            }
            return entry;
        }
        default:
            return std::nullopt;
        }
    }
    if (mode == OSTREL_MODE::READ)
    {
        return Strings::READ_MODE;
    }
    if (mode == OSTREL_MODE::WRITE)
    {
        return Strings::WRITE_MODE;
    }
    if (step != BottomBarVisit::CURRENT_ENTRY)
    {
        return std::nullopt;
    }
    switch (mode)
    {
    case OSTREL_MODE::BROWSE_SEARCH_DOWN:
        return Strings::BROWSE_SEARCH_DOWN_MODE;
    case OSTREL_MODE::BROWSE_SEARCH:
        return Strings::BROWSE_SEARCH_MODE;
    case OSTREL_MODE::BROWSE_SEARCH_UP:
        return Strings::BROWSE_SEARCH_UP_MODE;
    case OSTREL_MODE::YES_NO_PROMPT:
        return Strings::READ_MODE;
    case OSTREL_MODE::SEARCHING_DOWN:
        return Strings::SEARCHING_DOWN;
    case OSTREL_MODE::SEARCHING_UP:
        return Strings::SEARCHING_UP;
    case OSTREL_MODE::WORKING:
        return Strings::WORKING_STRING;
    default:
        return std::nullopt;
    }
}

// The read or write mode only, as a half-frame scroll shows it.
void printBottomBarMode(NCursesBottomBarWindowDecorator* window)
{
    if (currentOstrelMode == OSTREL_MODE::READ)
    {
        window->print(oneRow(Strings::READ_MODE));
    }
    else if (currentOstrelMode == OSTREL_MODE::WRITE)
    {
        window->print(oneRow(Strings::WRITE_MODE));
    }
}

void printBottomBar(NCursesBottomBarWindowDecorator* window, BottomBarVisit step)
{
    if (step == BottomBarVisit::NOTHING)
    {
        return;
    }
    if (step == BottomBarVisit::MODE)
    {
        printBottomBarMode(window);
    }
    else if (auto text = bottomBarText(window, step))
    {
        window->print(oneRow(*text));
    }
}

// Whether the document has unsaved changes, and the quit question.
void printExitBox(NCursesExitWindowDecorator* window, const std::shared_ptr<PrintingOrchestratorInterface>& orchestrator)
{
    ScreenBuffer buffer(30);
    // The texts start on the second row, inside the box's top border.
    buffer.fillBufferLine(std::u32string());
    const auto& id = window->getParentWindowHandler()->getUUID(false);
    buffer.fillBufferLine(std::u32string(orchestrator->isAnyChangesMade(id)
                                             ? NCursesExitWindowDecorator::CHANGES_HAS_BEEN_MADE
                                             : NCursesExitWindowDecorator::NO_CHANGES_HAS_BEEN_MADE));
    for (const auto& line : window->getText())
    {
        buffer.fillBufferLine(std::u32string(line));
    }
    window->print(buffer);
}

// The help entries of the mode spread over the row: equal gaps between the
// entries that fit whole, the rest of the row split between both ends.
void printInfoLine(NCursesInfoWindowDecorator* window)
{
    const uint64_t width = window->getWindowDimensions().second;
    const auto& commands = window->getHelpCommands();
    const uint64_t count = commands.size();
    uint64_t total = 0;
    for (const auto& entry : commands)
    {
        total += entry.size();
    }
    uint64_t gap = 1;
    if (count >= 2 && total < width)
    {
        gap = width - total < count ? 1 : (width - total) / count;
    }
    std::u32string row;
    for (const auto& entry : commands)
    {
        if (row.size() + entry.size() >= width)
        {
            break;
        }
        row += entry;
        row.append(gap, BLANK);
    }
    if (row.size() >= width)
    {
        row.resize(width);
    }
    else
    {
        bool front = true;
        while (row.size() < width)
        {
            if (front)
            {
                row.insert(row.begin(), BLANK);
            }
            else
            {
                row.push_back(BLANK);
            }
            front = !front;
        }
    }
    window->print(oneRow(row));
}

// The session id and the key list, scrolled by a line visitor first.
void printShortcuts(NCursesShortcutsWindowDecorator* window, ShortcutsVisit scroll)
{
    if (scroll == ShortcutsVisit::NOTHING)
    {
        return;
    }
    if (scroll == ShortcutsVisit::ONE_ROW_DOWN)
    {
        window->incrementFirstLineNumber();
    }
    else if (scroll == ShortcutsVisit::ONE_ROW_UP)
    {
        window->decrementFirstLineNumber();
    }
    // A hidden window draws nothing: its rows are made when it shows.
    if (!window->isWindowVisible())
    {
        return;
    }
    const uint64_t screenRows = NCursesWrapper::getScreenDimenstions().first;
    // The box's border takes two rows; a terminal of fewer rows has no room.
    const uint64_t rows = screenRows > 2 ? screenRows - 2 : 0;
    ScreenBuffer buffer(rows);
    auto fill = [&buffer, rows](std::u32string&& line) {
        if (buffer.getFilledRows() >= rows)
        {
            return false;
        }
        buffer.fillBufferLine(std::move(line));
        return true;
    };
    fill(std::u32string());
    fill(U" Session ID :");
    fill(U" " + Lambda::mapStringToWideString(window->getParentWindowHandler()->getUUID(false).getString()));

    uint64_t skipped = 0;
    if (scroll != ShortcutsVisit::FROM_FIRST_ROW)
    {
        skipped = window->getFirstLineNumber();
    }
    const auto& shortcuts = window->getShortcuts();
    for (uint64_t i = std::min<uint64_t>(skipped, shortcuts.size()); i < shortcuts.size(); ++i)
    {
        if (!fill(std::u32string(shortcuts[i])))
        {
            break;
        }
    }
    window->print(buffer);
}

// The file name without its directories, centred; nothing when it does not fit.
void printTopBar(NCursesTopWindowDecorator* window)
{
    const uint64_t columns = NCursesWrapper::getScreenDimenstions().second;
    std::string name = window->getParentWindowHandler()->getBufferFiller()->getStorage()->getName();
    const auto slash = name.rfind('/');
    if (slash != std::string::npos)
    {
        name.erase(0, slash + 1);
    }
    if (name.size() > columns)
    {
        name.erase(0, name.size() - columns);
        name = Lambda::alignBufferBeginingForString(std::move(name));
    }
    const std::u32string text = Lambda::mapStringToWideString(name);
    const uint64_t width = text.empty() ? 0 : Lambda::getStringWidth(text, 0, text.size() - 1, false, false);

    std::vector<char32_t> row;
    if (width + 2 < columns)
    {
        row.assign(columns, BLANK);
        const uint64_t from = columns / 2 - width / 2;
        // Zero-width marks can make the units outnumber the columns: the
        // name is clipped at the row's end.
        const uint64_t copied = std::min<uint64_t>(text.size(), columns - from);
        std::copy_n(text.begin(), copied, row.begin() + static_cast<std::ptrdiff_t>(from));
    }
    window->print(ScreenBuffer(std::move(row), 1));
}
} // namespace

// ---- the visits every visitor shares

FrameMoveVisitor::FrameMoveVisitor(std::shared_ptr<PrintingOrchestratorInterface> orchestrator,
                                   utils::FilledChunk frameMove)
    : printingOrchestrator(std::move(orchestrator)), frameMove(frameMove)
{
}
FrameMoveVisitor::~FrameMoveVisitor() = default;

void FrameMoveVisitor::visit(NCursesMainWindowDecorator* window)
{
    refillMainWindow(window, frameMove, printingOrchestrator, stepsOf(frameMove).cursorToTop);
}
void FrameMoveVisitor::visit(NCursesBottomBarWindowDecorator* window, OptionalFrame)
{
    printBottomBar(window, stepsOf(frameMove).bottomBar);
}
void FrameMoveVisitor::visit(NCursesExitWindowDecorator* window, OptionalFrame)
{
    if (stepsOf(frameMove).redrawsStillWindows)
    {
        printExitBox(window, printingOrchestrator);
    }
}
void FrameMoveVisitor::visit(NCursesInfoWindowDecorator* window, OptionalFrame)
{
    if (stepsOf(frameMove).redrawsStillWindows)
    {
        printInfoLine(window);
    }
}
void FrameMoveVisitor::visit(NCursesProgressWindowDecorator* window, OptionalFrame frame)
{
    printProgress(*this, window, printingOrchestrator, frame);
}
void FrameMoveVisitor::visit(NCursesShortcutsWindowDecorator* window, OptionalFrame)
{
    printShortcuts(window, stepsOf(frameMove).shortcuts);
}
void FrameMoveVisitor::visit(NCursesTopWindowDecorator* window, OptionalFrame)
{
    if (stepsOf(frameMove).redrawsStillWindows)
    {
        printTopBar(window);
    }
}
} // namespace ostrel::printer
