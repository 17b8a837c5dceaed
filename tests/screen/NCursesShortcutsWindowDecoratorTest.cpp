/*
 * Pins down the shortcuts pane: the exact text of its two key lists, which mode selects which
 * list, how far each can scroll, and how the frame and the text share the pane. The expected lists
 * are built once at namespace level and reused by the tests, so the scroll limits follow from
 * their lengths of 42 and 12. The mode is the global currentOstrelMode, so each test that depends
 * on it sets it before asking the window for a list or scrolling.
 */
#include "screen/NCursesShortcutsWindowDecorator.h"

#include "tests/screen/SubWindowTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace ostrel::test;
using ostrel::utils::datatypes::OSTREL_MODE;
using ostrel::windows::NCursesShortcutsWindowDecorator;
using Shortcuts = NCursesShortcutsWindowDecorator;
using Lines = std::vector<std::u32string>;

// The headings must stay above the two lists, because namespace-level objects in one source file
// are built in order and the lists copy these strings. Their trailing blanks are part of the
// comparison.
const std::u32string EDIT = U"      EDIT           ";
const std::u32string MOVE = U"      MOVE           ";
const std::u32string REMOVE = U"      REMOVE         ";
const std::u32string OTHER = U"      OTHER         ";

// Compared as whole strings, so a change to a key, a word or the column padding in the decorator
// has to be repeated here. Lines holding one blank separate the groups.
const Lines READ_LIST{
    U" ",
    EDIT,
    U" O         at line above",
    U" o         at line below",
    U" A         at line end",
    U" a         at next char",
    U" ",
    MOVE,
    U" g         file begining",
    U" G         file end",
    U" 0         line begining",
    U" $         line end",
    U" w         next word",
    U" b         prev word",
    U" ctrl(u)   half page up",
    U" ctrl(d)   half page down",
    U" ",
    REMOVE,
    U" x         character",
    U" dw        word forward",
    U" ctrl(w)   word backward",
    U" dd        line",
    U" d(1-9)    multiple lines",
    U" D         until line end",
    U" dg        until file begin",
    U" dG        until file end",
    U" d[{(<     between brackets",
    U" ds        between white chars",
    U" ",
    OTHER,
    U" ctrl(b)   add breakpoint",
    U" ctrl(n)   next breakpoint",
    U" ctrl(p)   prev breakpoint",
    U" 8         prev window",
    U" 9         next window",
    U" p         paste",
    U" v         select text",
    U" hh        color line",
    U" h[{(<     color between brackets",
    U" zz        screen to middle",
    U" .         repeat",
    U" ({[<>]})  jump to bracket",
};

// Repeats only the entries offered while writing; the shared lines have the same text as in
// READ_LIST.
const Lines WRITE_LIST{
    U" ",
    MOVE,
    U" ctrl(u)   half page up",
    U" ctrl(d)   half page down",
    U" ",
    REMOVE,
    U" ctrl(w)   word backward",
    U" ",
    OTHER,
    U" ctrl(b)   add breakpoint",
    U" ctrl(n)   next breakpoint",
    U" ctrl(p)   prev breakpoint",
};

TEST(NCursesShortcutsWindowDecoratorTest, KeyListsAreExactlyAsWritten)
{
    EXPECT_EQ(Shortcuts::readModeShortcuts, READ_LIST);
    EXPECT_EQ(Shortcuts::writeModeShortcuts, WRITE_LIST);
    // The scroll limits expected further down are derived from these two sizes, so adding or
    // removing a shortcut means working out those numbers again.
    EXPECT_EQ(READ_LIST.size(), 42u);
    EXPECT_EQ(WRITE_LIST.size(), 12u);
}

TEST(NCursesShortcutsWindowDecoratorTest, TheReadListOnlyWhenOpenedFromReadMode)
{
    SettingsScope settings;
    Shortcuts window(nullptr, new FakeWindowImpl(std::make_shared<Log>()));
    // Only SHORTCUTS_FROM_READ selects the long list; plain READ gets the write list too, as any
    // mode but that one does here. Pointers are stored so that the lists are not copied into the
    // table.
    const std::pair<OSTREL_MODE, const Lines*> cases[] = {{OSTREL_MODE::SHORTCUTS_FROM_READ, &READ_LIST},
                                                          {OSTREL_MODE::SHORTCUTS_FROM_WRITE, &WRITE_LIST},
                                                          {OSTREL_MODE::READ, &WRITE_LIST},
                                                          {OSTREL_MODE::WRITE, &WRITE_LIST}};
    for (const auto& [mode, expected] : cases)
    {
        currentOstrelMode = mode;
        EXPECT_EQ(window.getShortcuts(), *expected) << static_cast<int>(mode);
    }
}

// Scrolling down as far as it goes from the top, for a pane of R rows.
struct ScrollCase
{
    const char* name;
    unsigned short terminalRows;
    unsigned short terminalColumns;
    uint64_t paneRows;
    OSTREL_MODE mode;
    // Equals the list size minus the pane rows left after four are set aside, or 0 if everything
    // fits. Three of the four go to the rows printed above the list and one to the bottom border.
    // For 42 lines in 37 rows: 42 - (37 - 4) = 9.
    uint64_t lastFirstLine;
};

TEST(NCursesShortcutsWindowDecoratorTest, ScrollsUntilTheRestOfTheListFitsThePane)
{
    // Each pane has three rows fewer than its terminal, as it starts at row 1 and leaves two rows
    // below. Eleven terminal rows are enough to scroll: 42 - (8 - 4) = 38. With ten rows the
    // window refuses to scroll, although the list is far longer than the pane.
    const ScrollCase cases[] = {
        {"read list, 37 rows", 40, 80, 37, OSTREL_MODE::SHORTCUTS_FROM_READ, 9},
        {"read list, 8 rows", 11, 80, 8, OSTREL_MODE::SHORTCUTS_FROM_READ, 38},
        {"write list, 37 rows", 40, 80, 37, OSTREL_MODE::SHORTCUTS_FROM_WRITE, 0},
        {"write list, 8 rows", 11, 80, 8, OSTREL_MODE::SHORTCUTS_FROM_WRITE, 8},
        {"terminal too small", 10, 80, 7, OSTREL_MODE::SHORTCUTS_FROM_READ, 0},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.name);
        SettingsScope settings;
        PtyTerminal terminal("xterm-256color", test.terminalRows, test.terminalColumns);
        Shortcuts window(nullptr, shownWindow(1, test.terminalColumns - 35, test.paneRows, 35));
        currentOstrelMode = test.mode;
        // Sixty steps exceed the largest limit, 38, so the loop ends against the stop in every
        // case.
        for (int step = 0; step < 60; ++step)
        {
            window.incrementFirstLineNumber();
        }
        EXPECT_EQ(window.getFirstLineNumber(), test.lastFirstLine);
        window.decrementFirstLineNumber();
        // The zero case is split off because the line number is unsigned, and 0 - 1 would wrap to
        // a huge value.
        EXPECT_EQ(window.getFirstLineNumber(), test.lastFirstLine == 0 ? 0 : test.lastFirstLine - 1);
        window.resetFirstLineNumber();
        EXPECT_EQ(window.getFirstLineNumber(), 0u);
        // Stepping up from the first line must leave it at 0 instead of wrapping.
        window.decrementFirstLineNumber();
        EXPECT_EQ(window.getFirstLineNumber(), 0u);
    }
}

TEST(NCursesShortcutsWindowDecoratorTest, AShorterListNeverScrollsPastItsEnd)
{
    SettingsScope settings;
    PtyTerminal terminal("xterm-256color", 11, 80);
    Shortcuts window(nullptr, shownWindow(1, 45, 8, 35));
    currentOstrelMode = OSTREL_MODE::SHORTCUTS_FROM_READ;
    for (int step = 0; step < 40; ++step)
    {
        window.incrementFirstLineNumber();
    }
    ASSERT_EQ(window.getFirstLineNumber(), 38u);
    // The position reached in the 42-line list is kept when the 12-line list takes over. It
    // already lies beyond the new end, so the next step down must change nothing; the stop has to
    // hold for a position past the limit, not just one equal to it.
    currentOstrelMode = OSTREL_MODE::SHORTCUTS_FROM_WRITE;
    window.incrementFirstLineNumber();
    EXPECT_EQ(window.getFirstLineNumber(), 38u);
}

TEST(NCursesShortcutsWindowDecoratorTest, TheFrameIsDrawnAfterTheVisit)
{
    SettingsScope settings;
    PtyTerminal terminal("xterm-256color", 24, 80);
    Shortcuts window(nullptr, shownWindow(1, 45, 21, 35));
    auto log = std::make_shared<Log>();
    RecordingVisitor visitor(log);
    // Row 0 is left empty for the top border, and each other row starts with a blank because
    // column 0 belongs to the left border. The list therefore begins at row 3, and READ_LIST[2]
    // lands on row 5.
    visitor.toPrint = rows({U"", U" Session ID :", U" 0123456789abcdef0123456789abcdef", READ_LIST[0], READ_LIST[1],
                            READ_LIST[2]});
    window.refreshBuffer(&visitor, std::nullopt);
    EXPECT_EQ(*log, (Log{"visit:shortcuts"}));
    WINDOW* handle = handleOf(window);
    EXPECT_EQ(rowText(handle, 1, 1, 12), L"Session ID :");
    EXPECT_EQ(rowText(handle, 2, 1, 32), L"0123456789abcdef0123456789abcdef");
    EXPECT_EQ(rowText(handle, 5, 1, 23), L"O         at line above");
    // The visitor's rows have blanks in column 0, so a character found there shows that the border
    // was drawn over the text. Column 34 is the last of the 35-column pane.
    EXPECT_NE(cellAt(handle, 0, 0).character, L' ');
    EXPECT_NE(cellAt(handle, 2, 0).character, L' ');
    EXPECT_NE(cellAt(handle, 2, 34).character, L' ');
}
} // namespace
