/*
 * Draws the one-row bar and stores the three input histories. print cuts row 0 of a buffer to the
 * room textColumns reports, colours the known message texts, hands the row to impl and sets the
 * cursor behind it. Each history is a list with its own iterator, and the public methods pass that
 * pair to the shared helpers add, current, next and previous. An iterator at end() means that no
 * entry is selected. Lists are used so that appending leaves the iterators valid.
 */
#include "screen/NCursesBottomBarWindowDecorator.h"

#include "core/Configuration.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Strings.h"
#include "screen/NCursesWrapper.h"
#include "screen/WindowImplInterface.h"
#include "screen/WindowsAbstractFactory.h"

#include <stdexcept>
#include <vector>

namespace ostrel::windows
{
using utils::ScreenBuffer;
using utils::datatypes::ColorSet;
using utils::datatypes::Strings;
using utils::helpers::Lambda;

namespace
{
using History = NCursesBottomBarWindowDecorator::History;

// Columns between the bar's text and the progress area.
constexpr uint64_t GAP_BEFORE_PROGRESS = 2;

// Appends without moving a cursor that is already in use. One parked at end() stays behind the new
// entry, so with [a] and then b added, previous yields b. The first entry is special: the cursor
// is put on it, and current returns it at once.
void add(History& history, History::iterator& iterator, std::u32string&& entry)
{
    const bool wasEmpty = history.empty();
    history.push_back(std::move(entry));
    if (wasEmpty)
    {
        iterator = history.begin();
    }
}

// Checks for end() because dereferencing it is undefined; the caller gets nullopt instead.
std::optional<std::u32string> current(const History& history, History::iterator iterator)
{
    if (history.empty() || iterator == history.end())
    {
        return std::nullopt;
    }
    return *iterator;
}

// Stops on the newest entry and does not step onto end(): in [a, b], a leads to b, and b leads to
// b again. From end() it stays there and returns nullopt.
std::optional<std::u32string> next(History& history, History::iterator& iterator)
{
    if (history.empty())
    {
        return std::nullopt;
    }
    if (iterator != history.end() && std::next(iterator) != history.end())
    {
        ++iterator;
    }
    return current(history, iterator);
}

// From end() this gives the newest entry. At the oldest it stays and returns that entry again, so
// repeated calls are harmless.
std::optional<std::u32string> previous(History& history, History::iterator& iterator)
{
    if (history.empty())
    {
        return std::nullopt;
    }
    if (iterator != history.begin())
    {
        --iterator;
    }
    return current(history, iterator);
}
} // namespace

NCursesBottomBarWindowDecorator::NCursesBottomBarWindowDecorator(std::shared_ptr<MainWindowInterface> parentWindow,
                                                                 WindowImplInterface* window)
    : SubWindowInterface(std::move(parentWindow), window)
{
    // The iterators are declared before their lists, so they are set here in the body, when the
    // lists exist. Comparing a default-constructed iterator with begin() or end() would be
    // undefined.
    actionHistoryIterator = actionHistory.end();
    searchHistoryIterator = searchHistory.end();
    searchHexHistoryIterator = searchHexHistory.end();

    const ColorSet green{utils::datatypes::GREEN};
    const ColorSet red{utils::datatypes::RED};
    const std::pair<const std::u32string*, const ColorSet*> messages[] = {
        {&Strings::ADDED_BREAKPOINT, &green},
        {&Strings::CACHE_NOTHING_TO_STASH, &red},
        {&Strings::CACHE_STASHED, &green},
        {&Strings::COPIED_LINE, &green},
        {&Strings::COPIED_TEXT, &green},
        {&Strings::CUT_TEXT, &green},
        {&Strings::DISK_NO_SPACE_LEFT, &red},
        {&Strings::DROPPPED_ALL_BREAKPOINTS, &green},
        {&Strings::FILE_ALREADY_EXIST, &red},
        {&Strings::FILE_CONTENT_CHANGED, &red},
        {&Strings::FILE_DELETED_DURING_SAVING, &red},
        {&Strings::FILE_DOES_NOT_EXIST, &red},
        {&Strings::FILE_IS_FOLDER, &red},
        {&Strings::FILE_WAS_MODIFIED, &red},
        {&Strings::FOLDER_DOES_NOT_EXIST, &red},
        {&Strings::FOLDER_NO_PERMISSIONS_TO_WRITE, &red},
        {&Strings::INTERRUPTED, &red},
        {&Strings::INVALID_HEX_STRING, &red},
        {&Strings::INVALID_REGEX, &red},
        {&Strings::KEY_NOT_RUN_FILE_MODIFIED, &red},
        {&Strings::NOT_ENOUGH_ARGUMENTS, &red},
        {&Strings::NOT_ENOUGH_OR_WRONG_ARGUMENTS, &red},
        {&Strings::NOT_ENOUGH_PERMISSIONS, &red},
        {&Strings::NO_BREAKPOINTS_SET, &red},
        {&Strings::SAVE_SUCCESS, &green},
        {&Strings::UNRECOGNIZED_COMMAND, &red},
        {&Strings::UNSUPPORTED_COLOR, &red},
    };
    // All texts share order 0, so none ranks above another. A new message needs a row in the table
    // above, or it is drawn without a colour of its own.
    for (const auto& [text, colors] : messages)
    {
        keywordColors.emplace(*text, ScreenBuffer::OrderedColors{0, *colors});
    }
}

NCursesBottomBarWindowDecorator::~NCursesBottomBarWindowDecorator() = default;

// Asks for the terminal size on each call, so a resize takes effect at the next print. With a
// progress area of 20 columns, say, a terminal of 80 leaves 80 - 22 = 58; unsigned subtraction is
// why the narrow case is tested first.
uint64_t NCursesBottomBarWindowDecorator::textColumns()
{
    const uint64_t terminalColumns = utils::NCursesWrapper::getScreenDimenstions().second;
    const uint64_t reserved = WindowsAbstractFactory::PROGRESS_WINDOW_WIDTH + GAP_BEFORE_PROGRESS;
    // On a terminal narrower than the progress area nothing fits.
    return terminalColumns > reserved ? terminalColumns - reserved : 0;
}

void NCursesBottomBarWindowDecorator::print(const ScreenBuffer& buffer)
{
    const uint64_t limit = textColumns();

    // Stays null when the buffer has no row; the code below then leaves the text empty and the
    // cursor at column 0.
    const std::vector<char32_t>* row = nullptr;
    try
    {
        row = &buffer[0];
    }
    catch (const std::out_of_range&)
    {
        // A buffer without rows prints as an empty bar.
    }

    std::vector<char32_t> taken;
    uint64_t cursorColumn = 0;
    if (row != nullptr)
    {
        // Widths are kept per cell because a cell may take more than one column, so the cell count
        // does not tell whether the row fits.
        std::vector<uint64_t> widths;
        widths.reserve(row->size());
        uint64_t width = 0;
        for (char32_t cell : *row)
        {
            widths.push_back(Lambda::getCharacterWidth(cell, false, false));
            width += widths.back();
        }
        if (width <= limit)
        {
            taken = *row;
            cursorColumn = width;
        }
        else
        {
            // The cell that overflows is dropped together with the one
            // before it; the cursor stands after the last cell that fitted.
            uint64_t fitted = 0;
            uint64_t sum = 0;
            // Needs no bounds check: the full width exceeds limit, so the sum passes it before the
            // cells run out. With limit 5 and eight cells of width 1, fitted and sum end at 5.
            while (sum + widths[fitted] <= limit)
            {
                sum += widths[fitted];
                ++fitted;
            }
            // Continuing that example, 4 cells are kept while the cursor goes to column 5. If not
            // even the first cell fits, the zero check stops fitted - 1 from wrapping.
            const uint64_t kept = fitted > 0 ? fitted - 1 : 0;
            taken.assign(row->begin(), row->begin() + static_cast<std::ptrdiff_t>(kept));
            cursorColumn = sum;
        }
    }

    // taken is moved from here and must not be read afterwards.
    const ScreenBuffer source(std::move(taken), 1);
    ScreenBuffer decorated(1, 1, limit);
    decorated.decorateAsBottomBarWindowBuffer(source);
    // Colours go on before impl->print, as that call draws the buffer as it stands. A null
    // configuration counts as no colour support.
    if (configuration && configuration->isTerminalSupportColors())
    {
        decorated.applyColors(keywordColors);
    }
    impl->print(decorated, false);
    // A display column, not a cell index: two cells of width 2 put the cursor at 4.
    setCursor({0, cursorColumn});
}

void NCursesBottomBarWindowDecorator::refreshBuffer(printer::PrintingVisitorInterface* visitor,
                                                    printer::OptionalFrame frame)
{
    // The visitor is given this local copy, and this, whose concrete type selects the visit meant
    // for the bar.
    printer::OptionalFrame copy = frame;
    visitor->visit(this, copy);
}

// Takes over the string; the caller should not rely on its content afterwards.
void NCursesBottomBarWindowDecorator::addToActionHistory(std::u32string&& entry)
{
    add(actionHistory, actionHistoryIterator, std::move(entry));
}

// Also true for an empty history, where begin() equals end(); isActionHistoryEmpty tells the two
// cases apart.
bool NCursesBottomBarWindowDecorator::isActionHistoryIteratorAtBegining() const
{
    return actionHistoryIterator == actionHistory.begin();
}

// The position meant is end(), behind the newest entry. It is false while the newest entry itself
// is selected.
bool NCursesBottomBarWindowDecorator::isActionHistoryIteratorAtLastPos() const
{
    return actionHistoryIterator == actionHistory.end();
}

std::optional<std::u32string> NCursesBottomBarWindowDecorator::getCurrFromActionHistory()
{
    return current(actionHistory, actionHistoryIterator);
}

// Moves the stored cursor as well as reading, so two calls in a row can give two different
// entries.
std::optional<std::u32string> NCursesBottomBarWindowDecorator::getNextFromActionHistory()
{
    return next(actionHistory, actionHistoryIterator);
}

std::optional<std::u32string> NCursesBottomBarWindowDecorator::getPreviousFromActionHistory()
{
    return previous(actionHistory, actionHistoryIterator);
}

// Separate from the hex searches, so browsing one list leaves the cursor of the other alone.
void NCursesBottomBarWindowDecorator::addToSearchHistory(std::u32string&& entry)
{
    add(searchHistory, searchHistoryIterator, std::move(entry));
}

bool NCursesBottomBarWindowDecorator::isSearchHistoryIteratorAtBegining() const
{
    return searchHistoryIterator == searchHistory.begin();
}

// next never gets back to this state from an entry; setSearchHistoryIteratorAtEnd does.
bool NCursesBottomBarWindowDecorator::isSearchHistoryIteratorAtLastPos() const
{
    return searchHistoryIterator == searchHistory.end();
}

std::optional<std::u32string> NCursesBottomBarWindowDecorator::getCurrFromSearchHistory()
{
    return current(searchHistory, searchHistoryIterator);
}

std::optional<std::u32string> NCursesBottomBarWindowDecorator::getNextFromSearchHistory()
{
    return next(searchHistory, searchHistoryIterator);
}

std::optional<std::u32string> NCursesBottomBarWindowDecorator::getPreviousFromSearchHistory()
{
    return previous(searchHistory, searchHistoryIterator);
}

// Same rules as the other two histories: the cursor moves only if this is the first entry.
void NCursesBottomBarWindowDecorator::addToSearchHexHistory(std::u32string&& entry)
{
    add(searchHexHistory, searchHexHistoryIterator, std::move(entry));
}

bool NCursesBottomBarWindowDecorator::isSearchHexHistoryIteratorAtBegining() const
{
    return searchHexHistoryIterator == searchHexHistory.begin();
}

bool NCursesBottomBarWindowDecorator::isSearchHexHistoryIteratorAtLastPos() const
{
    return searchHexHistoryIterator == searchHexHistory.end();
}

std::optional<std::u32string> NCursesBottomBarWindowDecorator::getCurrFromSearchHexHistory()
{
    return current(searchHexHistory, searchHexHistoryIterator);
}

std::optional<std::u32string> NCursesBottomBarWindowDecorator::getNextFromSearchHexHistory()
{
    return next(searchHexHistory, searchHexHistoryIterator);
}

// After setSearchHexHistoryIteratorAtEnd the first call returns the newest hex search, and further
// calls go back towards the oldest.
std::optional<std::u32string> NCursesBottomBarWindowDecorator::getPreviousFromSearchHexHistory()
{
    return previous(searchHexHistory, searchHexHistoryIterator);
}
} // namespace ostrel::windows
