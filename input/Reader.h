#pragma once

#include "core/KeyCodes.h"
#include "core/VirtualPosition.h"
#include "screen/FramePositions.h"

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::action
{
class ActionHandler;
}

namespace ostrel::printer
{
class PrintingOrchestratorInterface;
class PrintingVisitorInterface;
} // namespace ostrel::printer

namespace ostrel::utils::helpers
{
class KeyReader;
}

namespace ostrel::utils::storage
{
class AbstractStorageFactory;
}

namespace ostrel::windows
{
class NCursesBottomBarWindowDecorator;
class SubWindowInterface;
class WindowImplInterface;
class WindowsManager;
} // namespace ostrel::windows

namespace ostrel::reader
{
// An input line in the bottom bar (the ':' command line or the search line).
// It owns the typed text, decides which slice of it is visible and where the
// terminal cursor stands, draws the line and reacts to terminal resizes. The
// derived readers run the key loop of their line; the bottom bar draws the
// line through the history operations of the registered reader.
//
// The line: index 0 holds the prompt character, the typed text follows. A
// cursor index i stands in front of character i (the line's size: after the
// last one). Characters are packed UTF-8 units. Main thread only.
class Reader
{
public:
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using FramePositions = utils::windows::FramePositions;
    using Visitor = std::unique_ptr<printer::PrintingVisitorInterface>;
    using BreakPointList = std::list<VirtualPosition>;
    using BreakPointSet = std::set<VirtualPosition>;
    using BreakPointIterator = BreakPointList::iterator;

    // The window's frame and cursor position when the line opened; the
    // breakpoint containers are the active window's entries of the key-stroke
    // controller and must outlive the reader, like the bottom bar.
    Reader(std::unique_ptr<windows::SubWindowInterface>& bottomBar,
           std::shared_ptr<action::ActionHandler> actionHandler,
           std::shared_ptr<printer::PrintingOrchestratorInterface> printingOrchestrator,
           std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory,
           std::shared_ptr<windows::WindowsManager> windowsManager,
           std::shared_ptr<utils::helpers::KeyReader> keyReader,
           std::pair<FramePositions, VirtualPosition> frameAndCursor, BreakPointList& breakPoints,
           BreakPointSet& breakPointsAdded, BreakPointIterator& currentBreakPoint);
    // A reader bound to no line: it answers the history operations with the
    // base answers and must not draw. Lets the bottom bar be exercised alone.
    Reader();

    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // ---- history (what the bottom bar draws); the base has no history
    virtual bool isAtHistoryBegin() const { return false; }
    virtual bool isAtHistoryEnd() const { return false; }
    // The history entry under the history cursor, else the line being typed.
    virtual std::optional<std::u32string> getCurrFromHistory() const { return std::nullopt; }
    // One step towards the newest history entry, then the entry there.
    virtual std::optional<std::u32string> getNextFromHistory() { return std::nullopt; }
    // One step towards the oldest history entry, then the entry there.
    virtual std::optional<std::u32string> getPreviousFromHistory() { return std::nullopt; }
    virtual ~Reader();

    // ---- drawing the line
    // Redraws the bottom bar with the text (its first firstVisibleIndex
    // characters left out), the progress area over the row's end, and keeps
    // the cursor on the same character. With clear the line is emptied,
    // prompt included.
    void printWithoutDelay(const std::u32string& text, bool clear);
    // Puts the bottom bar's terminal cursor in front of the character at the
    // index, scrolling back when the index lies before the visible slice.
    void setCursor(uint64_t index);
    // Scrolls back by half the usable width so that the cursor leaves the left edge.
    void shiftCursorHalfWindowLeft(uint64_t index);
    // Scrolls so that the end of the line is visible, cursor behind it.
    void setCursorAtTheEnd();
    // Deletes the run of word characters, of white characters or of
    // separators in front of the index, never the prompt; the new index.
    uint64_t removeWordBackward(uint64_t index);
    // The next key from the terminal, by the rules of the current mode.
    char32_t getNextCharacter(const windows::WindowImplInterface* window);
    // The text in the bottom bar for a second (the caller waits); then empty.
    // As for every message of the line: the keys typed before it are
    // dropped, and a key typed while it shows ends it and is read next.
    void print(std::u32string text, bool clear);
    // Empties the line and shows the text for two seconds (the caller
    // waits), as print.
    void printError(std::u32string text);
    // The line's last act was a message: the keys typed while its work ran
    // were dropped then, and those typed since are the user's next keys.
    bool endsWithMessage() const { return messageLast; }
    // The terminal was resized while the line is being edited, or while
    // the message (a question) waits for its answer on it: the screen is
    // rebuilt and the message, or else the line, shown again.
    void terminalDimensionsChangeHandler(const std::optional<std::u32string>& message, uint64_t cursorIndex);
    // The terminal was resized while the main window owns the cursor, which
    // goes back to the position.
    void terminalDimensionsChangeHandler(const std::optional<std::u32string>& message, VirtualPosition position);

    // ---- small helpers
    std::u32string getCommandBuffer() const { return commandBuffer; }
    // Only the prompt is there.
    bool isBufferEmpty() const { return commandBuffer.size() <= 1; }
    // Prints the text as the bottom bar's one row, directly.
    void refreshBuffer(const std::u32string& text);
    // Redraws every window; with enable the bottom bar shows its cursor.
    void setCursorAtProperPosition(bool enable);

protected:
    // ---- the key loop both input lines share
    // A key of the line with the line as it stood before the key was read:
    // the index under the cursor column (see indexUnderCursor) and the last
    // index visible in the usable width.
    struct LineKey
    {
        char32_t key;
        uint64_t index;
        uint64_t lastVisible;
    };

    // Draws the line as it is and puts the cursor behind it: a line opens
    // with the cursor behind the prompt, whatever the bar showed before.
    void openLine();
    // Waits for the next key of the line.
    LineKey readLineKey();
    // The index under the bottom bar's cursor column; it passes the line's
    // end only while the first visible index does.
    uint64_t indexUnderCursor() const;
    // Scrolls back half a window when the cursor stands at the row's first
    // two columns, so that a step to the left stays in view.
    void scrollBackAtLeftEdge(uint64_t index);
    // Deletes the character in front of the index, never the prompt, and
    // leaves the cursor in front of the character that followed it.
    void eraseInFront(uint64_t index);
    // One character to the left, never in front of the prompt.
    void moveCursorLeft(uint64_t index);
    // One character to the right, up to the line's end; scrolls when the
    // index is the last visible one.
    void moveCursorRight(uint64_t index, uint64_t lastVisible);
    // Moves firstVisibleIndex on while the characters from it to the index
    // (inclusive, as far as the line goes) are wider than the usable width.
    void scrollToShowIndex(uint64_t index);
    // Inserts the key at the index (at most the line's end), moves the index
    // behind it and scrolls so that it is seen.
    void insertKeyAt(uint64_t& index, char32_t key);
    // Inserts the typed key at the index unless it is 0 (the prompt's
    // place), then the keys of a paste that already wait: a paste arrives as
    // a burst and is taken without blocking, its text read in bulk. TAB and
    // LF inside it would run the completion or the line, so they are
    // dropped. keys::PASTE_KEY as the key or among them brings a paste the
    // terminal marks: its whole text goes in, whatever it holds, without
    // its line breaks and tabs. The index ends behind the last key taken.
    void insertTypedKeys(char32_t key, uint64_t& index);
    // Inserts the UTF-8 text at the index, without its line feeds and tabs,
    // unless the index is 0; the index moves behind it and the line
    // scrolls so that it is seen.
    void insertText(uint64_t& index, std::vector<char> bytes);
    // Typed and pasted text is read in pieces of this many bytes.
    static constexpr uint64_t PASTE_PIECE = 64 * 1024;
    // Shows a message of the line (show draws it and pauses), see print.
    void showMessage(const std::function<void()>& show);

    // Columns of the bottom row the line may use: the terminal's width less
    // the progress area and a gap of two; 0 on a terminal narrower than that.
    static uint64_t getUsableWidth();
    // The progress window drawn over the end of the bottom bar's row.
    std::unique_ptr<windows::SubWindowInterface>& getProgressWindow();
    // Moves firstVisibleIndex back until half the usable width is covered.
    void scrollBackHalfWindow();
    // The bottom bar as the window that keeps the histories and the
    // registered reader; null when there is none.
    windows::NCursesBottomBarWindowDecorator* getBottomBarDecorator() const;

    FramePositions framePositions;
    VirtualPosition cursorPosition{0, 0};
    bool edited = false;
    uint64_t firstVisibleIndex = 0;
    // See endsWithMessage.
    bool messageLast = false;
    std::u32string commandBuffer;
    std::shared_ptr<action::ActionHandler> actionHandler;
    Visitor currFrameVisitor;
    Visitor halfFrameUpVisitor;
    Visitor lineDownVisitor;
    Visitor lineUpVisitor;
    std::shared_ptr<printer::PrintingOrchestratorInterface> printingOrchestrator;
    std::shared_ptr<utils::helpers::KeyReader> keyReader;
    std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory;
    std::unique_ptr<windows::SubWindowInterface>& bottomBar;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    BreakPointList& breakPoints;
    BreakPointSet& breakPointsAdded;
    BreakPointIterator& currentBreakPoint;
};
} // namespace ostrel::reader
