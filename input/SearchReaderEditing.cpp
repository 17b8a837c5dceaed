#include "input/SearchReader.h"

#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Strings.h"
#include "screen/NCursesBottomBarWindowDecorator.h"
#include "screen/SubWindowInterface.h"

#include <algorithm>
#include <curses.h>

namespace ostrel::reader
{
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::Strings;
using utils::helpers::Lambda;

namespace
{
constexpr char32_t NO_KEY = static_cast<char32_t>(-1);
constexpr char32_t TAB = 9;
constexpr char32_t LINE_FEED = 10;
constexpr char32_t CTRL_W = 23;
constexpr char32_t ESC = 27;
constexpr char32_t DELETE = 127;
constexpr char32_t CTRL_H = 8;
constexpr char32_t RESIZE = 410;
} // namespace

SearchReader::VirtualPosition SearchReader::operator()()
{
    printWithoutDelay(commandBuffer, false);
    // The line opens with the cursor behind the prompt.
    setCursor(commandBuffer.size());

    // Width of the characters from the first visible one to `to`, as far as the line goes.
    auto widthUpTo = [this](uint64_t to) -> uint64_t
    {
        if (commandBuffer.empty() || firstVisibleIndex >= commandBuffer.size())
        {
            return 0;
        }
        return Lambda::getStringWidth(commandBuffer, firstVisibleIndex,
                                      std::min<uint64_t>(to, commandBuffer.size() - 1), false, false);
    };
    auto insertAt = [this, &widthUpTo](uint64_t& index, char32_t key, uint64_t width)
    {
        index = std::min<uint64_t>(index, commandBuffer.size());
        commandBuffer.insert(commandBuffer.begin() + static_cast<std::ptrdiff_t>(index), key);
        ++index;
        while (firstVisibleIndex < commandBuffer.size() && widthUpTo(index) > width)
        {
            ++firstVisibleIndex;
        }
    };

    for (;;)
    {
        const uint64_t width = getUsableWidth();
        uint64_t idx =
            Lambda::getIndexFromOffset(commandBuffer, firstVisibleIndex, bottomBar->getCursorPosition().second);
        const uint64_t last = Lambda::getLastIndexInWindow(commandBuffer, firstVisibleIndex, width, false, false);
        const char32_t key = getNextCharacter(bottomBar->getLibraryWindowHandler());
        auto* bar = getBottomBarDecorator();

        switch (key)
        {
            case NO_KEY:
            case TAB:
                break;
            case CTRL_H:
            case DELETE:
            case KEY_BACKSPACE:
            {
                if (bottomBar->getCursorPosition().second <= 1)
                {
                    shiftCursorHalfWindowLeft(idx);
                }
                edited = true;
                if (idx >= 2 && idx <= commandBuffer.size())
                {
                    if (idx == firstVisibleIndex + 1)
                    {
                        --firstVisibleIndex;
                        printWithoutDelay(commandBuffer, false);
                    }
                    commandBuffer.erase(idx - 1, 1);
                    printWithoutDelay(commandBuffer, false);
                    setCursor(idx - 1);
                }
                if (isBufferEmpty())
                {
                    edited = false;
                }
                break;
            }
            case LINE_FEED:
            case KEY_ENTER:
            {
                std::u32string text = commandBuffer.empty() ? std::u32string() : commandBuffer.substr(1);
                if (bar != nullptr && currentOstrelMode == OSTREL_MODE::TEXT_SEARCH)
                {
                    bar->addToSearchHistory(promptCharacter + text);
                }
                else if (bar != nullptr && currentOstrelMode == OSTREL_MODE::HEX_SEARCH)
                {
                    bar->addToSearchHexHistory(promptCharacter + text);
                }
                return handleCommand(text);
            }
            case CTRL_W:
                edited = false;
                removeWordBackward(idx);
                break;
            case ESC:
                printWithoutDelay(Strings::EMPTY_STRING, true);
                return cursorPosition;
            case KEY_DOWN:
            {
                const bool text = currentOstrelMode == OSTREL_MODE::TEXT_SEARCH;
                const bool hex = currentOstrelMode == OSTREL_MODE::HEX_SEARCH;
                if (!edited && bar != nullptr && (text || hex))
                {
                    const bool atEnd =
                        text ? bar->isSearchHistoryIteratorAtLastPos() : bar->isSearchHexHistoryIteratorAtLastPos();
                    if (atEnd)
                    {
                        commandBuffer.assign(1, promptCharacter);
                    }
                    else
                    {
                        bottomBar->refreshBuffer(lineDownVisitor.get(), std::nullopt);
                        auto entry = text ? bar->getCurrFromSearchHistory() : bar->getCurrFromSearchHexHistory();
                        if (entry)
                        {
                            commandBuffer = std::move(*entry);
                        }
                    }
                }
                printWithoutDelay(commandBuffer, false);
                break;
            }
            case KEY_UP:
            {
                const bool text = currentOstrelMode == OSTREL_MODE::TEXT_SEARCH;
                const bool hex = currentOstrelMode == OSTREL_MODE::HEX_SEARCH;
                if (edited || bar == nullptr || !(text || hex))
                {
                    break;
                }
                if (text ? bar->isSearchHistoryEmpty() : bar->isSearchHexHistoryEmpty())
                {
                    break;
                }
                bottomBar->refreshBuffer(lineUpVisitor.get(), std::nullopt);
                auto entry = text ? bar->getCurrFromSearchHistory() : bar->getCurrFromSearchHexHistory();
                if (entry)
                {
                    commandBuffer = std::move(*entry);
                }
                printWithoutDelay(commandBuffer, false);
                break;
            }
            case KEY_LEFT:
                if (bottomBar->getCursorPosition().second <= 1)
                {
                    shiftCursorHalfWindowLeft(idx);
                }
                if (idx != 0)
                {
                    if (idx == firstVisibleIndex)
                    {
                        firstVisibleIndex = idx - 1;
                        printWithoutDelay(commandBuffer, false);
                    }
                    setCursor(std::max<uint64_t>(idx - 1, 1));
                }
                break;
            case KEY_RIGHT:
                if (idx < commandBuffer.size())
                {
                    if (idx == last)
                    {
                        while (firstVisibleIndex < commandBuffer.size() && widthUpTo(idx + 1) > width)
                        {
                            ++firstVisibleIndex;
                        }
                        printWithoutDelay(commandBuffer, false);
                    }
                    setCursor(idx + 1);
                }
                break;
            case RESIZE:
                terminalDimensionsChangeHandler(std::optional<std::u32string>(commandBuffer), idx);
                break;
            default:
            {
                edited = true;
                if (idx != 0)
                {
                    insertAt(idx, key, width);
                }
                // A paste arrives as a burst of keys: take in whatever is
                // already waiting, without its line breaks and tabs, so that
                // it never starts the search by itself.
                for (;;)
                {
                    wtimeout(stdscr, 0);
                    const char32_t next = getNextCharacter(bottomBar->getLibraryWindowHandler());
                    if (next == NO_KEY)
                    {
                        break;
                    }
                    if (next == LINE_FEED || next == TAB || idx == 0)
                    {
                        continue;
                    }
                    insertAt(idx, next, width);
                }
                printWithoutDelay(commandBuffer, false);
                setCursor(idx);
                break;
            }
        }
    }
}
} // namespace ostrel::reader
