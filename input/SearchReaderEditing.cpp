/*
 * Runs the key loop of the search line: it waits for a key, edits the buffer or recalls an old
 * search, and redraws. Index 0 of the buffer is the prompt, so the typed text begins at index 1.
 * The flag edited decides whether the up and down keys may replace the line with a history entry;
 * typing sets it, so that typed text is not overwritten. Enter ends the loop with the result of
 * handleCommand, Escape with the stored cursor position.
 */
#include "input/SearchReader.h"

#include "core/Globals.h"
#include "core/Strings.h"
#include "screen/NCursesBottomBarWindowDecorator.h"
#include "screen/SubWindowInterface.h"

#include <optional>
#include <string>
#include <utility>

namespace ostrel::reader
{
using namespace ostrel::utils::keys;

using utils::datatypes::OSTREL_MODE;
using utils::datatypes::Strings;
using windows::NCursesBottomBarWindowDecorator;

namespace
{
// Backspace arrives as 8 or 127 depending on the terminal, or as 263 when ncurses translates the
// key, so the loop treats the three alike.
constexpr char32_t CTRL_H = 8;
constexpr char32_t DELETE = 127;
constexpr char32_t KEY_BACKSPACE_CODE = 263;
} // namespace

SearchReader::VirtualPosition SearchReader::operator()()
{
    openLine();

    // Redraws the bar with the visitor, then takes the entry under the
    // history cursor of the current search kind, when there is one.
    auto recallEntry = [this](NCursesBottomBarWindowDecorator& bar, bool text, const Visitor& visitor)
    {
        // The redraw comes first because the bar draws through the history operations of the
        // registered reader; the entry read next is the one the redraw left under the history
        // cursor. Without an entry the buffer stays as it is.
        bottomBar->refreshBuffer(visitor.get(), std::nullopt);
        auto entry = text ? bar.getCurrFromSearchHistory() : bar.getCurrFromSearchHexHistory();
        if (entry)
        {
            commandBuffer = std::move(*entry);
        }
    };

    for (;;)
    {
        const LineKey input = readLineKey();
        uint64_t idx = input.index;
        auto* bar = getBottomBarDecorator();
        const bool text = currentOstrelMode == OSTREL_MODE::TEXT_SEARCH;
        const bool hex = currentOstrelMode == OSTREL_MODE::HEX_SEARCH;

        switch (input.key)
        {
            case NO_KEY:
            case TAB:
                break;
            case CTRL_H:
            case DELETE:
            case KEY_BACKSPACE_CODE:
                scrollBackAtLeftEdge(idx);
                edited = true;
                eraseInFront(idx);
                // With only the prompt left there is no typed text to protect, so the history keys
                // work again: erasing the 'a' of "/a" leaves size 1 and clears the flag.
                if (isBufferEmpty())
                {
                    edited = false;
                }
                break;
            case LINE_FEED:
            case KEY_ENTER_CODE:
            {
                // The first character is cut off and this line's own prompt put in front for the
                // history: a recalled "?foo" run from a '/' line is stored as "/foo" and searched
                // as "foo". The check for an empty buffer matters because substr(1) throws on an
                // empty string.
                std::u32string typed = commandBuffer.empty() ? std::u32string() : commandBuffer.substr(1);
                if (bar != nullptr && text)
                {
                    bar->addToSearchHistory(promptCharacter + typed);
                }
                else if (bar != nullptr && hex)
                {
                    bar->addToSearchHexHistory(promptCharacter + typed);
                }
                return handleCommand(typed);
            }
            case CTRL_W:
                edited = false;
                removeWordBackward(idx);
                break;
            case ESCAPE:
                printWithoutDelay(Strings::EMPTY_STRING, true);
                return cursorPosition;
            case KEY_DOWN_CODE:
                if (!edited && bar != nullptr && (text || hex))
                {
                    const bool atEnd =
                        text ? bar->isSearchHistoryIteratorAtLastPos() : bar->isSearchHexHistoryIteratorAtLastPos();
                    // Stepping down from the last entry leaves the history and brings back a bare
                    // prompt.
                    if (atEnd)
                    {
                        commandBuffer.assign(1, promptCharacter);
                    }
                    else
                    {
                        recallEntry(*bar, text, lineDownVisitor);
                    }
                }
                printWithoutDelay(commandBuffer, false);
                break;
            case KEY_UP_CODE:
                if (edited || bar == nullptr || !(text || hex))
                {
                    break;
                }
                if (text ? bar->isSearchHistoryEmpty() : bar->isSearchHexHistoryEmpty())
                {
                    break;
                }
                recallEntry(*bar, text, lineUpVisitor);
                printWithoutDelay(commandBuffer, false);
                break;
            case KEY_LEFT_CODE:
                scrollBackAtLeftEdge(idx);
                moveCursorLeft(idx);
                break;
            case KEY_RIGHT_CODE:
                moveCursorRight(idx, input.lastVisible);
                break;
            case KEY_RESIZE_CODE:
                // The index was taken before the key was read, so it still names the character the
                // cursor stood at before the resize.
                terminalDimensionsChangeHandler(std::optional<std::u32string>(commandBuffer), idx);
                break;
            default:
                edited = true;
                insertTypedKeys(input.key, idx);
                // insertTypedKeys has moved idx behind the inserted text, so the cursor is set
                // after the redraw: 'b' typed at index 2 of "/a" gives "/ab" and index 3.
                printWithoutDelay(commandBuffer, false);
                setCursor(idx);
                break;
        }
    }
}
} // namespace ostrel::reader
