/*
 * Checks the bottom bar from two sides: what it draws and what it remembers. The drawing tests
 * open a PtyTerminal, print one row through the bar and read characters and colour pairs back from
 * the ncurses window cell by cell. The visit, reader and history tests need no terminal and build
 * the bar over a FakeWindowImpl. The history cases reach the action, search and hex search
 * histories through one table of member pointers, so each rule is tried on the three of them.
 */
#include "screen/NCursesBottomBarWindowDecorator.h"

#include "core/Strings.h"
#include "input/Reader.h"
#include "tests/screen/SubWindowTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace ostrel::test;
using ostrel::utils::NCursesWrapper;
using ostrel::utils::datatypes::ColorSet;
using ostrel::utils::datatypes::Strings;
using ostrel::windows::NCursesBottomBarWindowDecorator;
using Bar = NCursesBottomBarWindowDecorator;

// The value is not the code point but the three UTF-8 bytes E4 B8 AD packed into one char32_t,
// first byte lowest. The bar takes text in this form, while an ncurses cell holds the code point
// 0x4E2D, so the comparison below has to translate.
constexpr char32_t WIDE = 0x00ADB8E4; // U+4E2D, two columns

std::u32string repeated(char32_t c, std::size_t n) { return std::u32string(n, c); }

// Bottom bar of an 80-column terminal: room for 58 columns of text.
struct CutCase
{
    const char* name;
    std::u32string text;
    // Counts characters taken from the front of the text, not columns: 56 letters and one wide
    // character are 57 here but fill 58 columns.
    std::size_t drawnCells;
    // For a row that fits, this is the width of the text. For a row that is cut, one column stays
    // blank in between: 57 letters fill columns 0 to 56 and the cursor stands at 58.
    uint64_t cursorColumn;
};

TEST(NCursesBottomBarWindowDecoratorTest, CutsTheRowBeforeTheProgressAreaAndPutsTheCursorAfterIt)
{
    // In the crossing case 57 letters leave one column of the 58, too little for a two-column
    // character, so the cut falls before it and the cursor ends at 57, not 58.
    const CutCase cases[] = {
        {"empty", U"", 0, 0},
        {"short", repeated(U'a', 30), 30, 30},
        {"exactly the limit", repeated(U'a', 58), 58, 58},
        {"one over the limit", repeated(U'a', 59), 57, 58},
        {"far over the limit", repeated(U'a', 70), 57, 58},
        {"wide character crossing the limit", repeated(U'a', 57) + WIDE + U"bc", 56, 57},
        {"wide character ending on the limit", repeated(U'a', 56) + WIDE, 57, 58},
    };
    SettingsScope settings;
    PtyTerminal terminal("xterm-256color", 24, 80);
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        Bar bar(nullptr, shownWindow(23, 0, 1, 60));
        bar.print(oneRow(test.text));
        EXPECT_EQ(bar.getCursorPosition(), (std::pair<uint64_t, uint64_t>{0, test.cursorColumn}));
        WINDOW* handle = handleOf(bar);
        std::wstring expected;
        for (std::size_t i = 0; i < test.drawnCells; ++i)
        {
            expected.push_back(static_cast<wchar_t>(test.text[i] == WIDE ? 0x4E2D : test.text[i]));
        }
        std::wstring drawn;
        for (int column = 0; column < 60; ++column)
        {
            const wchar_t c = cellAt(handle, 0, column).character;
            // Blanks and empty cells are dropped, so the result can be compared with the front of
            // the text without padding it to 60 columns.
            if (c != L' ' && c != 0)
            {
                drawn.push_back(c);
            }
            if (c == 0x4E2D)
            {
                ++column; // the second column of a wide character
            }
        }
        EXPECT_EQ(drawn, expected);
    }
}

// Gives the pair number that a cell of this colour set carries. The tests call it with a
// PtyTerminal already open.
int pairOf(const ColorSet& colors) { return NCursesWrapper::getColorPairNumber(colors); }

TEST(NCursesBottomBarWindowDecoratorTest, ColoursEveryConfirmationGreenAndEveryFailureRed)
{
    const ColorSet green{ostrel::utils::datatypes::GREEN};
    const ColorSet red{ostrel::utils::datatypes::RED};
    // The table points at the two sets above, which must outlive it. "File was modified!" is also
    // the beginning of a longer entry, and the column loop demands red to the end of that longer
    // one.
    const std::pair<std::u32string, const ColorSet*> messages[] = {
        {U"Added breakpoint", &green},
        {U"Nothing to stash...", &red},
        {U"Changes stashed", &green},
        {U"Copied line", &green},
        {U"Copied text", &green},
        {U"Cut text", &green},
        {U"Not enough disk space...", &red},
        {U"Dropped all breakpoints", &green},
        {U"File already exist. Override? y/n", &red},
        {U"File was modified!", &red},
        {U"Fail, source file deleted during saving...", &red},
        {U"File does not exist...", &red},
        {U"File is folder...", &red},
        {U"File was concurrently modified. Override? y/n", &red},
        {U"Folder does not exist...", &red},
        {U"No permissions to write to that folder...", &red},
        {U"Interrupted", &red},
        {U"Invalid hex string", &red},
        {U"Invalid regex...", &red},
        {U"File was modified! The key did not run", &red},
        {U"Not enough arguments", &red},
        {U"Not enough or wrong arguments", &red},
        {U"Not enough permissions", &red},
        {U"No breakpoints set...", &red},
        {U"Saved successful", &green},
        {U"Unrecognized command...", &red},
        {U"Unsupported color", &red},
    };
    SettingsScope settings;
    PtyTerminal terminal("xterm-256color", 24, 80);
    Bar bar(nullptr, shownWindow(23, 0, 1, 60));
    // Ties the table to the bar's own keywords: a message added there without a row here changes
    // the size and fails.
    EXPECT_EQ(bar.getKeywordColors().size(), std::size(messages));
    for (const auto& [text, colors] : messages)
    {
        SCOPED_TRACE(std::string(text.begin(), text.end()));
        bar.print(oneRow(text));
        const int expected = pairOf(*colors);
        for (int column = 0; column < static_cast<int>(text.size()); ++column)
        {
            ASSERT_EQ(cellAt(handleOf(bar), 0, column).pair, expected) << "column " << column;
        }
        // One bar prints the messages in turn, so this also catches colour left by a longer one
        // before. "Nothing to stash..." has 19 characters and the next message, "Changes stashed",
        // has 15, so column 15 was red just before and must now be pair 0.
        EXPECT_EQ(cellAt(handleOf(bar), 0, static_cast<int>(text.size())).pair, 0);
    }
}

TEST(NCursesBottomBarWindowDecoratorTest, ColoursAMessageTextInsideALongerTextOnly)
{
    SettingsScope settings;
    PtyTerminal terminal("xterm-256color", 24, 80);
    Bar bar(nullptr, shownWindow(23, 0, 1, 60));
    const int red = pairOf({ostrel::utils::datatypes::RED});

    // The row begins with a keyword of 11 characters; the colour has to stop there, and whatever
    // follows stays at pair 0.
    bar.print(oneRow(Strings::SAVE_INTERRUPTED));
    WINDOW* handle = handleOf(bar);
    EXPECT_EQ(rowText(handle, 0, 0, 11), L"Interrupted");
    for (int column = 0; column < 11; ++column)
    {
        EXPECT_EQ(cellAt(handle, 0, column).pair, red) << column;
    }
    for (int column = 11; column < static_cast<int>(Strings::SAVE_INTERRUPTED.size()); ++column)
    {
        EXPECT_EQ(cellAt(handle, 0, column).pair, 0) << column;
    }

    // Printed over the red row in the same window, so pair 0 shows both that this text matches no
    // keyword and that the earlier colour is gone.
    bar.print(oneRow(Strings::NOTHING_TO_UNDO));
    for (int column = 0; column < static_cast<int>(Strings::NOTHING_TO_UNDO.size()); ++column)
    {
        EXPECT_EQ(cellAt(handle, 0, column).pair, 0) << column;
    }
}

TEST(NCursesBottomBarWindowDecoratorTest, NothingIsColouredOnATerminalWithoutColours)
{
    SettingsScope settings;
    PtyTerminal terminal("vt100", 24, 80);
    Bar bar(nullptr, shownWindow(23, 0, 1, 60));
    // This text begins with a keyword that is green on a colour terminal, so pair 0 below is due
    // to the terminal type and not to an unmatched text.
    bar.print(oneRow(Strings::SAVE_SUCCESS));
    WINDOW* handle = handleOf(bar);
    EXPECT_EQ(rowText(handle, 0, 0, 16), L"Saved successful");
    for (int column = 0; column < 16; ++column)
    {
        EXPECT_EQ(cellAt(handle, 0, column).pair, 0) << column;
    }
}

TEST(NCursesBottomBarWindowDecoratorTest, RefreshHandsTheFrameToTheBottomBarVisit)
{
    auto log = std::make_shared<Log>();
    Bar bar(nullptr, new FakeWindowImpl(log));
    RecordingVisitor visitor(log);
    // Nested as frame start {1, 0}, frame end {9, 0} and then the position {4, 2}.
    const ostrel::printer::OptionalFrame frame{{{{1, 0}, {9, 0}}, {4, 2}}};
    bar.refreshBuffer(&visitor, frame);
    ASSERT_EQ(visitor.frames.size(), 1u);
    EXPECT_EQ(visitor.frames[0]->second, (ostrel::utils::datatypes::VirtualPosition{4, 2}));
    EXPECT_EQ(visitor.frames[0]->first.end, (ostrel::utils::datatypes::VirtualPosition{9, 0}));
    EXPECT_EQ(*log, (Log{"visit:bottomBar"}));
}

TEST(NCursesBottomBarWindowDecoratorTest, KeepsTheActiveReader)
{
    auto log = std::make_shared<Log>();
    Bar bar(nullptr, new FakeWindowImpl(log));
    ostrel::reader::Reader reader;
    EXPECT_EQ(bar.getCurrentReader(), nullptr);
    bar.setReader(&reader);
    EXPECT_EQ(bar.getCurrentReader(), &reader);
    // Null clears the reader. The bar hands back the very address it was given, so a reader must
    // stay alive while it is set; here it is declared after the bar and is destroyed first.
    bar.setReader(nullptr);
    EXPECT_EQ(bar.getCurrentReader(), nullptr);
}

// The three histories behave alike; each case runs over one of them.
struct HistoryOperations
{
    const char* name;
    void (Bar::*add)(std::u32string&&);
    bool (Bar::*isEmpty)() const;
    bool (Bar::*atBegining)() const;
    // With entries present this means past the newest one, not on it. On an empty history it is
    // true together with atBegining.
    bool (Bar::*atLastPos)() const;
    void (Bar::*toEnd)();
    std::optional<std::u32string> (Bar::*current)();
    std::optional<std::u32string> (Bar::*next)();
    std::optional<std::u32string> (Bar::*previous)();
};

// The initialisers match the fields by order alone. The three bool queries share one type, and so
// do the three that return an entry, so swapping two of them would still compile and test the
// wrong method.
const HistoryOperations histories[] = {
    {"action", &Bar::addToActionHistory, &Bar::isActionHistoryEmpty, &Bar::isActionHistoryIteratorAtBegining,
     &Bar::isActionHistoryIteratorAtLastPos, &Bar::setActionHistoryIteratorAtEnd, &Bar::getCurrFromActionHistory,
     &Bar::getNextFromActionHistory, &Bar::getPreviousFromActionHistory},
    {"search", &Bar::addToSearchHistory, &Bar::isSearchHistoryEmpty, &Bar::isSearchHistoryIteratorAtBegining,
     &Bar::isSearchHistoryIteratorAtLastPos, &Bar::setSearchHistoryIteratorAtEnd, &Bar::getCurrFromSearchHistory,
     &Bar::getNextFromSearchHistory, &Bar::getPreviousFromSearchHistory},
    {"hex search", &Bar::addToSearchHexHistory, &Bar::isSearchHexHistoryEmpty,
     &Bar::isSearchHexHistoryIteratorAtBegining, &Bar::isSearchHexHistoryIteratorAtLastPos,
     &Bar::setSearchHexHistoryIteratorAtEnd, &Bar::getCurrFromSearchHexHistory, &Bar::getNextFromSearchHexHistory,
     &Bar::getPreviousFromSearchHexHistory},
};

using Entry = std::optional<std::u32string>;

TEST(NCursesBottomBarWindowDecoratorHistoryTest, AnEmptyHistoryAnswersNothingAndMovesNothing)
{
    for (const auto& h : histories)
    {
        SCOPED_TRACE(h.name);
        Bar bar(nullptr, new FakeWindowImpl(std::make_shared<Log>()));
        EXPECT_TRUE((bar.*h.isEmpty)());
        EXPECT_TRUE((bar.*h.atBegining)());
        EXPECT_TRUE((bar.*h.atLastPos)());
        EXPECT_EQ((bar.*h.current)(), std::nullopt);
        EXPECT_EQ((bar.*h.next)(), std::nullopt);
        EXPECT_EQ((bar.*h.previous)(), std::nullopt);
        EXPECT_TRUE((bar.*h.atLastPos)());
    }
}

TEST(NCursesBottomBarWindowDecoratorHistoryTest, TheFirstEntryTakesTheIteratorAndTheEndsHold)
{
    for (const auto& h : histories)
    {
        SCOPED_TRACE(h.name);
        Bar bar(nullptr, new FakeWindowImpl(std::make_shared<Log>()));
        (bar.*h.add)(U"e1");
        EXPECT_FALSE((bar.*h.isEmpty)());
        // Adding to an empty history puts the iterator on the new entry, so current answers at
        // once, without toEnd.
        EXPECT_FALSE((bar.*h.atLastPos)());
        EXPECT_EQ((bar.*h.current)(), Entry(U"e1"));
        EXPECT_EQ((bar.*h.previous)(), Entry(U"e1"));
        EXPECT_EQ((bar.*h.next)(), Entry(U"e1"));
        (bar.*h.toEnd)();
        EXPECT_TRUE((bar.*h.atLastPos)());
        // Past the newest entry next finds nothing and stays put, which is why the previous that
        // follows returns the newest entry.
        EXPECT_EQ((bar.*h.next)(), std::nullopt);
        EXPECT_TRUE((bar.*h.atLastPos)());
        EXPECT_EQ((bar.*h.previous)(), Entry(U"e1"));
    }
}

TEST(NCursesBottomBarWindowDecoratorHistoryTest, StepsBackToTheOldestAndForwardToTheNewestWithoutLeaving)
{
    for (const auto& h : histories)
    {
        SCOPED_TRACE(h.name);
        Bar bar(nullptr, new FakeWindowImpl(std::make_shared<Log>()));
        (bar.*h.add)(U"e1");
        (bar.*h.add)(U"e2");
        (bar.*h.add)(U"e3");
        (bar.*h.toEnd)();
        EXPECT_EQ((bar.*h.previous)(), Entry(U"e3"));
        EXPECT_EQ((bar.*h.previous)(), Entry(U"e2"));
        EXPECT_EQ((bar.*h.previous)(), Entry(U"e1"));
        EXPECT_EQ((bar.*h.previous)(), Entry(U"e1"));
        EXPECT_TRUE((bar.*h.atBegining)());
        EXPECT_EQ((bar.*h.next)(), Entry(U"e2"));
        EXPECT_EQ((bar.*h.next)(), Entry(U"e3"));
        EXPECT_EQ((bar.*h.next)(), Entry(U"e3"));
        EXPECT_FALSE((bar.*h.atLastPos)());
    }
}

TEST(NCursesBottomBarWindowDecoratorHistoryTest, AddingLeavesTheIteratorAndKeepsDuplicates)
{
    for (const auto& h : histories)
    {
        SCOPED_TRACE(h.name);
        Bar bar(nullptr, new FakeWindowImpl(std::make_shared<Log>()));
        (bar.*h.add)(U"e1");
        (bar.*h.add)(U"e2");
        (bar.*h.add)(U"e3");
        (bar.*h.toEnd)();
        (bar.*h.previous)();
        // The iterator now stands in the middle, on e2, where a move caused by add would show.
        EXPECT_EQ((bar.*h.previous)(), Entry(U"e2"));
        (bar.*h.add)(U"e4");
        (bar.*h.add)(U"e4");
        EXPECT_EQ((bar.*h.current)(), Entry(U"e2"));
        EXPECT_EQ((bar.*h.next)(), Entry(U"e3"));
        EXPECT_EQ((bar.*h.next)(), Entry(U"e4"));
        EXPECT_EQ((bar.*h.next)(), Entry(U"e4"));
        // The list is e1 e2 e3 e4 e4. The answer before came from the second e4, and this one is
        // the same entry again because the end holds. Going back gives the first e4 and then e3;
        // merged duplicates would give e3 straight away.
        EXPECT_EQ((bar.*h.next)(), Entry(U"e4"));
        EXPECT_EQ((bar.*h.previous)(), Entry(U"e4"));
        EXPECT_EQ((bar.*h.previous)(), Entry(U"e3"));
    }
}

TEST(NCursesBottomBarWindowDecoratorHistoryTest, TheThreeHistoriesShareNothing)
{
    Bar bar(nullptr, new FakeWindowImpl(std::make_shared<Log>()));
    bar.addToActionHistory(U":w");
    bar.addToSearchHistory(U"needle");
    EXPECT_TRUE(bar.isSearchHexHistoryEmpty());
    bar.setActionHistoryIteratorAtEnd();
    // Moving the action iterator must not touch the search iterator, which still stands on its
    // first entry.
    EXPECT_EQ(bar.getCurrFromSearchHistory(), Entry(U"needle"));
    EXPECT_EQ(bar.getPreviousFromActionHistory(), Entry(U":w"));
    EXPECT_EQ(bar.getPreviousFromSearchHistory(), Entry(U"needle"));
    EXPECT_EQ(bar.getPreviousFromSearchHexHistory(), std::nullopt);
    EXPECT_EQ(std::distance(bar.getActionHistoryBegin(), bar.getActionHistoryEnd()), 1);
}
} // namespace
