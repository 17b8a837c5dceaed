/*
 * Edits and draws the single input line in the bottom bar, and shows messages there. commandBuffer
 * holds the text and firstVisibleIndex the first character drawn; the cursor's index is not stored
 * but worked back from its column on screen. An edit therefore changes the buffer, scrolls the
 * view if needed, redraws, and sets the cursor last. Index 0 is protected: erasing never removes
 * that character, moving left stops at 1, and typed or pasted text is not inserted in front of it.
 */
#include "input/Reader.h"

#include "core/Conversion.h"
#include "core/Lambda.h"
#include "core/Strings.h"
#include "input/KeyReader.h"
#include "screen/MainWindowInterface.h"
#include "screen/MessagePause.h"
#include "screen/NCursesBottomBarWindowDecorator.h"
#include "screen/NCursesWrapper.h"
#include "screen/PrintingVisitors.h"
#include "screen/ScreenBuffer.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowImplInterface.h"
#include "screen/WindowsAbstractFactory.h"
#include "screen/WindowsManager.h"

#include <algorithm>
#include <functional>
#include <vector>

#include <ncursesw/curses.h>

namespace ostrel::reader
{
using namespace ostrel::utils::keys;

using utils::NCursesWrapper;
using utils::datatypes::Strings;
using utils::helpers::Conversion;
using utils::helpers::Lambda;

namespace
{
// What a reader bound to no line refers to; nothing ever uses it.
struct DetachedLine
{
    std::unique_ptr<windows::SubWindowInterface> bottomBar;
    Reader::BreakPointList breakPoints;
    Reader::BreakPointSet breakPointsAdded;
    // Initialised from breakPoints, so it has to stay declared after it.
    Reader::BreakPointIterator currentBreakPoint = breakPoints.end();
};

// One object serves every reader built without a line. It is created on first use and lives until
// the program ends, so references to it do not dangle.
DetachedLine& detachedLine()
{
    static DetachedLine line;
    return line;
}

uint64_t widthOf(char32_t character) { return Lambda::getCharacterWidth(character, false, false); }
} // namespace

// The visitors are built from the orchestrator pointer that is then moved into the member. Members
// are initialised in the order of their declaration, not of this list, so the visitors have to be
// declared ahead of printingOrchestrator or they would receive an empty pointer. The bottom bar is
// held by reference and must outlive the reader.
Reader::Reader(std::unique_ptr<windows::SubWindowInterface>& bottomBar,
               std::shared_ptr<action::ActionHandler> actionHandler,
               std::shared_ptr<printer::PrintingOrchestratorInterface> printingOrchestrator,
               std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory,
               std::shared_ptr<windows::WindowsManager> windowsManager,
               std::shared_ptr<utils::helpers::KeyReader> keyReader,
               std::pair<FramePositions, VirtualPosition> frameAndCursor,
               BreakPointList& breakPoints, BreakPointSet& breakPointsAdded, BreakPointIterator& currentBreakPoint)
    : framePositions(frameAndCursor.first), cursorPosition(frameAndCursor.second),
      actionHandler(std::move(actionHandler)),
      currFrameVisitor(std::make_unique<printer::CurrFrameVisitor>(printingOrchestrator)),
      halfFrameUpVisitor(std::make_unique<printer::HalfFrameUpVisitor>(printingOrchestrator)),
      lineDownVisitor(std::make_unique<printer::LineDownVisitor>(printingOrchestrator)),
      lineUpVisitor(std::make_unique<printer::LineUpVisitor>(printingOrchestrator)),
      printingOrchestrator(std::move(printingOrchestrator)), keyReader(std::move(keyReader)),
      storageFactory(std::move(storageFactory)), bottomBar(bottomBar), windowsManager(std::move(windowsManager)),
      breakPoints(breakPoints), breakPointsAdded(breakPointsAdded), currentBreakPoint(currentBreakPoint)
{
}

// The bottom bar bound here is null, so methods that draw or read the line must not be called on
// such a reader.
Reader::Reader()
    : bottomBar(detachedLine().bottomBar), breakPoints(detachedLine().breakPoints),
      breakPointsAdded(detachedLine().breakPointsAdded), currentBreakPoint(detachedLine().currentBreakPoint)
{
}

Reader::~Reader() = default;

uint64_t Reader::getUsableWidth()
{
    const uint64_t columns = NCursesWrapper::getScreenDimenstions().second;
    const uint64_t reserved = windows::WindowsAbstractFactory::PROGRESS_WINDOW_WIDTH + 2;
    // The values are unsigned, so a screen narrower than the reserved part has to give 0 instead
    // of wrapping round. With 12 columns reserved, 80 columns leave 68, and 12 or fewer leave
    // none.
    return columns > reserved ? columns - reserved : 0;
}

std::unique_ptr<windows::SubWindowInterface>& Reader::getProgressWindow()
{
    const auto& parent = bottomBar->getParentWindowHandler();
    // The parent window must have a progress bar window, since the result of the lookup is used
    // without a test.
    return windowsManager->getSubWindow(windowsManager->getProgressBarWindow(parent->getUUID(false)).value());
}

// Null when the bottom bar is another kind of sub window or is not there at all, so callers have
// to test the result.
windows::NCursesBottomBarWindowDecorator* Reader::getBottomBarDecorator() const
{
    return dynamic_cast<windows::NCursesBottomBarWindowDecorator*>(bottomBar.get());
}

// Draws the text from the first visible index on and keeps the cursor on its character, by reading
// the index before the draw and setting it again afterwards. A caller that has just moved the view
// gets an index made of the new start and the old column, which is why moveCursorLeft and others
// set the cursor once more after this call.
void Reader::printWithoutDelay(const std::u32string& text, bool clear)
{
    const uint64_t column = bottomBar->getCursorPosition().second;
    const uint64_t index = Lambda::getIndexFromOffset(commandBuffer, firstVisibleIndex, column);
    // Only what lies from the first visible index on is drawn (taken
    // before the line may be emptied: the text can be the line itself).
    std::u32string shown = text.substr(std::min<uint64_t>(firstVisibleIndex, text.size()));
    if (clear)
    {
        commandBuffer.clear();
    }
    Lambda::subWindowPrintWithoutDelay(std::move(shown), bottomBar, getProgressWindow(), currFrameVisitor);
    setCursor(index);
}

// Puts the cursor in front of the character at the index, at the column given by the width of the
// visible characters before it. With the view starting at 3 and an index of 7, characters 3 to 6
// are measured. An index left of the view scrolls the view back first.
void Reader::setCursor(uint64_t index)
{
    if (firstVisibleIndex > index)
    {
        // This must come before the shift, which calls setCursor again with the same index. The
        // shift can only lower the first visible index, so the inner call skips this branch and
        // the recursion ends.
        firstVisibleIndex = index;
        shiftCursorHalfWindowLeft(index);
    }
    const uint64_t size = commandBuffer.size();
    const uint64_t last =
        Lambda::getLastIndexInWindow(commandBuffer, firstVisibleIndex, getUsableWidth(), false, false);
    uint64_t column = 0;
    if (index != firstVisibleIndex && firstVisibleIndex < last && firstVisibleIndex < size)
    {
        // The condition above guarantees that index, last and size are all at least 1 here, so
        // none of the subtractions can wrap.
        const uint64_t to = std::min({index - 1, last - 1, size - 1});
        column = Lambda::getStringWidth(commandBuffer, firstVisibleIndex, to, false, false);
    }
    bottomBar->setCursor({0, column});
    bottomBar->enableCursor();
}

// Moves the start of the view back by half the usable width, measured in columns, not characters.
// With a width of 40, a start of 30 and characters one column wide, the new start is 10;
// double-width characters would move it back only half as many.
void Reader::scrollBackHalfWindow()
{
    const uint64_t half = getUsableWidth() / 2;
    if (half == 0)
    {
        return;
    }
    uint64_t sum = 0;
    while (firstVisibleIndex > 0 && sum < half)
    {
        // Behind the line's end there is no character: that cell counts nothing.
        if (firstVisibleIndex < commandBuffer.size())
        {
            sum += widthOf(commandBuffer[firstVisibleIndex]);
        }
        --firstVisibleIndex;
    }
}

void Reader::shiftCursorHalfWindowLeft(uint64_t index)
{
    // The cursor is set in the new view before the redraw because printWithoutDelay works out its
    // index from the cursor's column. The other way round, the old column would stand for a
    // different character.
    scrollBackHalfWindow();
    setCursor(index);
    printWithoutDelay(commandBuffer, false);
}

void Reader::setCursorAtTheEnd()
{
    // The view moves forward until the rest of the line is narrower than the row, which leaves a
    // column free for the cursor behind the last character.
    const uint64_t width = getUsableWidth();
    const uint64_t size = commandBuffer.size();
    // Bounded by the line's end, where nothing is left to measure.
    while (firstVisibleIndex < size &&
           Lambda::getStringWidth(commandBuffer, firstVisibleIndex, size, false, false) >= width)
    {
        ++firstVisibleIndex;
    }
    setCursor(size);
}

// Removes the run of like characters in front of the index (word characters, white space, or
// anything else) and returns the new index. On ":open foo" with index 9 the first call removes
// "foo" and returns 6, the next removes the space and returns 5, and a third stops at 1.
uint64_t Reader::removeWordBackward(uint64_t index)
{
    if (index < 2)
    {
        return index;
    }
    edited = true;
    // A cursor behind the line's end stands at its end.
    index = std::min<uint64_t>(index, commandBuffer.size());
    // Tested again because bringing the index back to the line's end may have taken it below 2,
    // where there is nothing to remove.
    if (index >= 2)
    {
        const char32_t inFront = commandBuffer[index - 1];
        std::function<bool(char32_t)> belongsToRun = Lambda::characterDontBelongToWord;
        if (Lambda::characterBelongToWord(inFront))
        {
            belongsToRun = Lambda::characterBelongToWord;
        }
        else if (Lambda::isWhiteCharOrNewLine(inFront))
        {
            belongsToRun = Lambda::isWhiteCharOrNewLine;
        }
        while (index > 1 && belongsToRun(commandBuffer[index - 1]))
        {
            commandBuffer.erase(index - 1, 1);
            --index;
        }
    }
    setCursor(index);
    printWithoutDelay(commandBuffer, false);
    return index;
}

char32_t Reader::getNextCharacter(const windows::WindowImplInterface* window)
{
    // Reset before the wait: once a key is asked for, the message set by showMessage is no longer
    // the latest thing that happened.
    messageLast = false;
    return keyReader->getNextCharacterFromInputBuffer(window);
}

void Reader::showMessage(const std::function<void()>& show)
{
    // The keys typed while the line's work ran (a save, a search) were
    // meant for none of it: they go. A key typed while the message shows
    // ends it and is read next, and so are the keys after it.
    NCursesWrapper::flushInputBuffer();
    // Has to stay alive until show() returns, as the message is displayed inside that call.
    const windows::KeyEndsMessages keyEnds;
    show();
    messageLast = true;
}

// The text is taken by value, so it survives the clearing even when the caller passes the command
// line itself.
void Reader::print(std::u32string text, bool clear)
{
    if (clear)
    {
        commandBuffer.clear();
    }
    showMessage([&]() { Lambda::blinkPrint(std::move(text), Strings::EMPTY_STRING, 1, bottomBar); });
}

void Reader::printError(std::u32string text)
{
    // An error always empties the line, unlike print, where the caller chooses.
    commandBuffer.clear();
    showMessage([&]() {
        Lambda::subWindowPrint(std::move(text), {2, true}, bottomBar, getProgressWindow(), currFrameVisitor);
    });
}

// Rebuilds the screen after a resize while the cursor belongs to the input line. The caller passes
// the index because the old column means nothing at the new width. The view first starts at that
// index and is then moved back half a row, so that text in front of the cursor shows again.
void Reader::terminalDimensionsChangeHandler(const std::optional<std::u32string>& message, uint64_t cursorIndex)
{
    firstVisibleIndex = cursorIndex;
    windowsManager->recreateWindows();
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    if (message)
    {
        Lambda::subWindowPrint(*message, {0, false}, bottomBar, getProgressWindow(), currFrameVisitor);
    }
    if (bottomBar->getLibraryWindowHandler()->isCursorEnabled())
    {
        scrollBackHalfWindow();
        setCursor(cursorIndex);
        // What the line showed: the message (a question waiting for its
        // answer, or the line's own text), else the line.
        printWithoutDelay(message.value_or(commandBuffer), false);
        bottomBar->enableCursor();
    }
    NCursesWrapper::applyRefresh();
}

// The same for a cursor that stands in the document: it is passed as a document position, since
// its place on screen may differ once the windows are rebuilt.
void Reader::terminalDimensionsChangeHandler(const std::optional<std::u32string>& message, VirtualPosition position)
{
    windowsManager->recreateWindows();
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    if (message)
    {
        Lambda::subWindowPrint(*message, {0, false}, bottomBar, getProgressWindow(), currFrameVisitor);
    }
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, position);
    bottomBar->getParentWindowHandler()->enableCursor();
    NCursesWrapper::applyRefresh();
}

void Reader::openLine()
{
    printWithoutDelay(commandBuffer, false);
    // Comes after the draw, which would otherwise leave the cursor at the index of its former
    // column.
    setCursor(commandBuffer.size());
}

Reader::LineKey Reader::readLineKey()
{
    // Both indexes are taken before waiting for the key, so they describe the line as it was shown
    // when the key was pressed, even if that key reports a resize.
    const uint64_t index = indexUnderCursor();
    const uint64_t lastVisible =
        Lambda::getLastIndexInWindow(commandBuffer, firstVisibleIndex, getUsableWidth(), false, false);
    return {getNextCharacter(bottomBar->getLibraryWindowHandler()), index, lastVisible};
}

uint64_t Reader::indexUnderCursor() const
{
    // Relies on the cursor having been set after the last change to the buffer or the view; a
    // stale column gives the wrong index.
    return Lambda::getIndexFromOffset(commandBuffer, firstVisibleIndex, bottomBar->getCursorPosition().second);
}

void Reader::scrollBackAtLeftEdge(uint64_t index)
{
    // At column 0 or 1 hardly anything in front of the cursor is visible, so the view goes back
    // half a row while the index stays the same.
    if (bottomBar->getCursorPosition().second <= 1)
    {
        shiftCursorHalfWindowLeft(index);
    }
}

void Reader::eraseInFront(uint64_t index)
{
    if (index < 2 || index > commandBuffer.size())
    {
        return;
    }
    // The character about to go is the first one shown. Stepping the view back by one keeps a
    // character visible before the cursor: with a view from 5 and an index of 6, the view starts
    // at 4 and the cursor ends at 5. As index is at least 2, the decrement cannot wrap.
    if (index == firstVisibleIndex + 1)
    {
        --firstVisibleIndex;
        printWithoutDelay(commandBuffer, false);
    }
    commandBuffer.erase(index - 1, 1);
    printWithoutDelay(commandBuffer, false);
    setCursor(index - 1);
}

void Reader::moveCursorLeft(uint64_t index)
{
    if (index == 0)
    {
        return;
    }
    // At the left edge the view moves along by a single character, so the cursor's new index is
    // visible before it is set.
    if (index == firstVisibleIndex)
    {
        firstVisibleIndex = index - 1;
        printWithoutDelay(commandBuffer, false);
    }
    setCursor(std::max<uint64_t>(index - 1, 1));
}

void Reader::moveCursorRight(uint64_t index, uint64_t lastVisible)
{
    if (index >= commandBuffer.size())
    {
        return;
    }
    // Past the last visible character the view has to scroll and be redrawn first, or the new
    // index would have no column in the row.
    if (index == lastVisible)
    {
        scrollToShowIndex(index + 1);
        printWithoutDelay(commandBuffer, false);
    }
    setCursor(index + 1);
}

// Moves the view forward just far enough to show the index and never back; a view that already
// shows it stays as it is. Nothing is drawn here, so callers redraw.
void Reader::scrollToShowIndex(uint64_t index)
{
    const uint64_t width = getUsableWidth();
    const uint64_t size = commandBuffer.size();
    if (firstVisibleIndex >= size || firstVisibleIndex >= index)
    {
        return;
    }
    // The first index from which the characters up to the index (inclusive,
    // as far as the line goes) fit the width, found from the index back;
    // never past the index itself: its character stays the first one shown
    // even when it alone is wider than the row.
    const uint64_t last = std::min(index, size - 1);
    // Starts one past the last character to show and walks back while the widths fit. With a width
    // of 10, a view from 0, an index of 12 in a longer line and single-column characters, it stops
    // at 3, showing 3 to 12.
    uint64_t first = last + 1;
    uint64_t used = 0;
    while (first > firstVisibleIndex)
    {
        const uint64_t next = used + widthOf(commandBuffer[first - 1]);
        if (next > width)
        {
            break;
        }
        used = next;
        --first;
    }
    firstVisibleIndex = std::min(first, index);
}

// The index is updated in place to stand behind the new character, ready for the next insertion.
// The caller does the redraw.
void Reader::insertKeyAt(uint64_t& index, char32_t key)
{
    index = std::min<uint64_t>(index, commandBuffer.size());
    commandBuffer.insert(commandBuffer.begin() + static_cast<std::ptrdiff_t>(index), key);
    ++index;
    scrollToShowIndex(index);
}

// Inserts a key and then everything else already waiting, so that a burst costs one redraw by the
// caller instead of one per character. With an index of 0 the input is still read to its end but
// not inserted.
void Reader::insertTypedKeys(char32_t key, uint64_t& index)
{
    // Typed text and pasted text wait here as bytes, to go in at once
    // before the next key of another kind.
    std::vector<char> bytes;
    const auto takeBytes = [this, &bytes, &index]() {
        insertText(index, bytes);
        bytes.clear();
    };
    // A paste cut short by ctrl+c (typed, or a byte of the paste) leaves
    // nothing of it on the line, and says so.
    const auto takePaste = [this, &bytes]() {
        // Text typed ahead of the paste may already wait in bytes, so an interruption cuts off
        // only what the paste added.
        const std::size_t before = bytes.size();
        for (;;)
        {
            const auto read = keyReader->readPastedText(bytes, PASTE_PIECE, -1);
            if (read.interrupted)
            {
                keyReader->dropRestOfPaste();
                bytes.resize(before);
                print(Strings::INTERRUPTED, false);
                return;
            }
            if (read.ended)
            {
                return;
            }
        }
    };
    if (key == PASTE_KEY)
    {
        takePaste();
    }
    else if (index != 0)
    {
        insertKeyAt(index, key);
    }
    while (true)
    {
        if (keyReader->readLineText(bytes, PASTE_PIECE) > 0)
        {
            continue;
        }
        // Repeated on each round because reading a key outside write mode puts the terminal back
        // to blocking. Without it the loop would wait for another key instead of ending when the
        // burst is over.
        wtimeout(stdscr, 0);
        const char32_t next = getNextCharacter(bottomBar->getLibraryWindowHandler());
        if (next == NO_KEY)
        {
            break;
        }
        if (next == PASTE_KEY)
        {
            takePaste();
            continue;
        }
        // The waiting bytes go in ahead of this key, which keeps everything in the order it was
        // typed.
        takeBytes();
        if (next == TAB || next == LINE_FEED || index == 0)
        {
            continue;
        }
        insertKeyAt(index, next);
    }
    takeBytes();
}

// Inserts the bytes as characters and moves the index behind them. Line feeds and tabs are
// dropped, as the input is a single line. Inserting "cd" at 2 into "abef" sets "ef" aside, builds
// "abcd", leaves the index at 4 and puts "ef" back.
void Reader::insertText(uint64_t& index, std::vector<char> bytes)
{
    std::erase_if(bytes, [](char byte) { return byte == '\n' || byte == '\t'; });
    if (index == 0 || bytes.empty())
    {
        return;
    }
    // The characters go in where they stand, the line's rest after them.
    index = std::min<uint64_t>(index, commandBuffer.size());
    const std::u32string rest = commandBuffer.substr(index);
    commandBuffer.resize(index);
    commandBuffer.reserve(index + bytes.size() + rest.size());
    Conversion::appendPackedCharacters(std::string_view(bytes.data(), bytes.size()), commandBuffer, false);
    // Taken from the buffer's size because a character may consist of several bytes, so the byte
    // count would overshoot.
    index = commandBuffer.size();
    commandBuffer += rest;
    scrollToShowIndex(index);
}

// Draws the given text from its first character, whatever the first visible index is, and leaves
// commandBuffer unchanged.
void Reader::refreshBuffer(const std::u32string& text)
{
    bottomBar->print(utils::ScreenBuffer(std::vector<char32_t>(text.begin(), text.end()), 1));
}

void Reader::setCursorAtProperPosition(bool enable)
{
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    if (enable)
    {
        // Enabled only after all windows have been refreshed, so that the input line is the last
        // to claim the cursor.
        bottomBar->enableCursor();
    }
}
} // namespace ostrel::reader
