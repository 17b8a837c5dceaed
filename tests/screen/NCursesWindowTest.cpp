/*
 * Drives a window against a pseudo terminal and reads the resulting cells back from curses,
 * covering printing, colours, blinking, visibility, cursor moves and the replacement of the
 * underlying wrapper. Text goes into a ScreenBuffer, is marked with colours or blinking there, and
 * reaches the WINDOW through print, which needs a shown window and a large enough terminal. Marks
 * are given in character positions while the checks use display columns, and the two differ after
 * a TAB. Most tests run on two terminal types, because the colour numbers depend on whether
 * colours can be redefined.
 */
#include "screen/NCursesWindow.h"

#include "screen/ScreenBuffer.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using ostrel::test::cellAt;
using ostrel::test::PtyTerminal;
using ostrel::test::rowText;
using ostrel::test::SettingsScope;
using ostrel::utils::Direction;
using ostrel::utils::NCursesWrapper;
using ostrel::utils::ScreenBuffer;
using ostrel::windows::NCursesWindow;
using namespace ostrel::utils::datatypes;

// Places the window at row 1, column 0. The raw pointer is handed straight to an NCursesWindow,
// and the tests never delete it themselves.
NCursesWrapper* newWrapper(uint64_t rows = 5, uint64_t columns = 30)
{
    return new NCursesWrapper({{1, 0}, {rows, columns}}, nullptr);
}

ScreenBuffer oneRow(const std::u32string& text)
{
    ScreenBuffer buffer(1);
    buffer.fillBufferLine(std::u32string(text));
    return buffer;
}

// The start value -2 is no colour number, and ncurses uses -1 for the default colour, so a failed
// lookup cannot be mistaken for either.
int foregroundOf(int pair)
{
    int foreground = -2;
    int background = -2;
    extended_pair_content(pair, &foreground, &background);
    return foreground;
}

class NCursesWindowTest : public ::testing::TestWithParam<const char*>
{
protected:
    // Selects the expected colour number where the two terminals differ: a redefined slot on one,
    // a fixed palette entry on the other.
    bool redefinable() const { return std::string(GetParam()) == "xterm-256color"; }
};

TEST(NCursesWindowSizeTest, ATooSmallTerminalTurnsGuardedOperationsIntoNoOps)
{
    SettingsScope settings;
    PtyTerminal terminal("xterm-256color", 24, 39);
    NCursesWindow window(newWrapper(5, 30));
    // The last argument asks for the size check. Without it the position is stored even though the
    // terminal is too small; with it, as in the later call with {4, 4}, the request is dropped.
    // Reading works the same way: true yields {0, 0}, false the stored value.
    window.setCursorAtPos({2, 3}, false);
    EXPECT_EQ(window.getCursorPosition(true), (std::pair<uint64_t, uint64_t>{0, 0}));
    EXPECT_EQ(window.getCursorPosition(false), (std::pair<uint64_t, uint64_t>{2, 3}));
    window.setCursorAtPos({4, 4}, true);
    EXPECT_EQ(window.getCursorPosition(false), (std::pair<uint64_t, uint64_t>{2, 3}));
    EXPECT_EQ(window.getWindowDimensions(), (std::pair<uint64_t, uint64_t>{0, 0}));
    EXPECT_EQ(window.getNoRows(), 0u);
    // The column count is not tied to the terminal size, so it still reports the wrapper's 30
    // while the row count drops to 0.
    EXPECT_EQ(window.getNoColumns(), 30u);
    ScreenBuffer buffer = oneRow(U"abc");
    // The null row information is acceptable here, as the move ends at the size check and reports
    // {0, 0} with no bracket found.
    const auto moved = window.moveCursor(Direction::RIGHT, nullptr, std::nullopt, buffer, false);
    EXPECT_EQ(moved, (std::pair<std::pair<uint64_t, uint64_t>, bool>{{0, 0}, false}));
    // The terminal is left alone, but the wish is kept for when the screen
    // is big enough again.
    window.enableCursor();
    EXPECT_TRUE(window.isCursorEnabled());
    window.show();
    window.print(buffer, true);
    EXPECT_EQ(rowText(window.getWrapper()->getWindowHandle(), 0, 0, 3), L"   ");
}

TEST(NCursesWindowOverlapTest, AWindowDrawnAgainUnchangedStillShowsOverOneThatChanged)
{
    // A row of the whole width and a window on top of its end, refreshed
    // in that order as the bars of the screen are.
    SettingsScope settings;
    PtyTerminal terminal("xterm-256color", 24, 80);
    // The lower window spans columns 0 to 39 and the upper one 30 to 39, so every cell of the
    // upper window hides one of the lower.
    NCursesWindow below(new NCursesWrapper({{0, 0}, {1, 40}}, nullptr));
    NCursesWindow above(new NCursesWrapper({{0, 30}, {1, 10}}, nullptr));
    below.show();
    above.show();
    // curscr is curses' own picture of the terminal, and it changes only when the pending
    // refreshes are applied, hence the call before reading.
    const auto shown = [](int column, int count) {
        NCursesWrapper::applyRefresh();
        return rowText(curscr, 0, column, count);
    };
    below.print(oneRow(U"first"), false);
    above.print(oneRow(U"on top"), false);
    ASSERT_EQ(shown(30, 6), L"on top");
    below.print(oneRow(U"second"), false);
    // The same text again leaves no cell of this window different. Curses copies only what is
    // marked as changed, so print has to mark the window anyway, or the blanks of the row below
    // could stay on top of it.
    above.print(oneRow(U"on top"), false);
    EXPECT_EQ(shown(0, 6), L"second");
    EXPECT_EQ(shown(30, 6), L"on top");
}

TEST_P(NCursesWindowTest, RunsOfOneColourSetAndTabs)
{
    SettingsScope settings;
    PtyTerminal terminal(GetParam(), 24, 80);
    NCursesWindow window(newWrapper());
    window.show();
    WINDOW* handle = window.getWrapper()->getWindowHandle();

    // The TAB takes four cells from where it stands instead of running to a tab stop: a is in
    // column 0, blanks fill 1 to 4, and b is in 5.
    ScreenBuffer plain = oneRow(U"a\tb");
    window.print(plain, true);
    EXPECT_EQ(rowText(handle, 0, 0, 6), L"a    b");
    EXPECT_EQ(cellAt(handle, 0, 5).pair, 0);

    // Colours that change after the TAB: b's run starts at display column 5.
    ScreenBuffer coloured = oneRow(U"a\tb");
    // Character range 2 to 3, with the end excluded, covers only b. On screen that is column 5, so
    // column 4, the last cell of the TAB, must keep pair 0.
    coloured.setHighlightedTextChunks({{{{0, 2}, {0, 3}}, {0, {RED}}}});
    window.print(coloured, true);
    EXPECT_EQ(rowText(handle, 0, 0, 6), L"a    b");
    EXPECT_EQ(foregroundOf(cellAt(handle, 0, 5).pair), 1);
    EXPECT_EQ(cellAt(handle, 0, 4).pair, 0);

    // A blinking TAB opens a run of its own.
    ScreenBuffer blinking = oneRow(U"a\tb");
    // Marks character 1 alone, the TAB, so all four of its cells blink and neither neighbour does.
    blinking.applyBlinking({{0, 1}, {0, 2}});
    window.print(blinking, true);
    EXPECT_EQ(rowText(handle, 0, 0, 6), L"a    b");
    for (int column = 0; column < 6; ++column)
    {
        const bool blinks = (cellAt(handle, 0, column).attributes & A_BLINK) != 0;
        EXPECT_EQ(blinks, column >= 1 && column <= 4) << column;
    }
}

// Frames printed one after another into one window: after each, the window
// holds what a window that printed only that frame holds, cell for cell, as
// rows come again where they stood, a row up or down (a scroll), twice, or
// with colours over the same characters.
TEST_P(NCursesWindowTest, EachFramePrintedShowsAsOnAWindowThatPrintedItAlone)
{
    struct Frame
    {
        std::vector<std::u32string> rows;
        // Puts red on the first two characters of row 0 and leaves all characters as they are.
        bool coloured = false;
    };
    // A wide character (U+5BBD) as its packed UTF-8 bytes E5 AE BD.
    const std::u32string wide = std::u32string(1, char32_t{0xE5} | (char32_t{0xAE} << 8) | (char32_t{0xBD} << 16)) +
                                U" three";
    // The order matters, since each frame is drawn over the one before it. The two-row frame must
    // blank the rows left from its predecessor, and the last one fills all five rows of the
    // window, empty ones included. Frames 4 to 6 hold the same characters, so only the colours
    // tell them apart.
    const std::vector<Frame> frames = {
        {{U"one", U"t\two", wide, U"four"}},
        {{U"t\two", wide, U"four", U"five"}},             // scrolled up by a row
        {{U"zero", U"t\two", wide, U"four"}},             // and down
        {{U"zero", U"zero", U"zero", U"four"}},           // one row's cells thrice
        {{U"zero", U"zero", U"four", U"four"}},
        {{U"zero", U"zero", U"four", U"four"}, true},     // the same cells coloured
        {{U"zero", U"zero", U"four", U"four"}},           // and plain again
        {{U"", U"zero"}},                                 // fewer rows
        {{U"zero", U"", U"zero", U"", U"four"}},
    };
    SettingsScope settings;
    PtyTerminal terminal(GetParam(), 24, 80);
    const auto bufferOf = [](const Frame& frame) {
        ScreenBuffer buffer(frame.rows.size());
        for (const auto& row : frame.rows)
        {
            buffer.fillBufferLine(std::u32string(row));
        }
        if (frame.coloured)
        {
            buffer.setHighlightedTextChunks({{{{0, 0}, {0, 2}}, {0, {RED}}}});
        }
        return buffer;
    };
    // This window lives through all frames, whereas the reference window is created anew in each
    // step and so has no earlier contents to reuse.
    NCursesWindow window(newWrapper());
    window.show();
    for (uint64_t step = 0; step < frames.size(); ++step)
    {
        const ScreenBuffer buffer = bufferOf(frames[step]);
        window.print(buffer, true);
        NCursesWindow alone(newWrapper());
        alone.show();
        alone.print(buffer, true);
        // Both windows occupy the same place on the screen. The comparison reads each WINDOW's own
        // cells, so it does not matter which of them is on top.
        WINDOW* shown = window.getWrapper()->getWindowHandle();
        WINDOW* expected = alone.getWrapper()->getWindowHandle();
        for (int row = 0; row < 5; ++row)
        {
            for (int column = 0; column < 30; ++column)
            {
                const auto got = cellAt(shown, row, column);
                const auto want = cellAt(expected, row, column);
                // Characters alone would not do: a row reused for its equal text could still carry
                // the old colours or attributes.
                ASSERT_TRUE(got.character == want.character && got.attributes == want.attributes &&
                            got.pair == want.pair)
                    << "frame " << step << ", row " << row << ", column " << column;
            }
        }
    }
}

TEST_P(NCursesWindowTest, HexTextWithoutColourIsGrey)
{
    SettingsScope settings;
    PtyTerminal terminal(GetParam(), 24, 80);
    NCursesWindow window(newWrapper());
    window.show();
    // The value 7 is a control character without a glyph, so decorating turns it into the two hex
    // digits 07 after the plain x.
    ScreenBuffer source(std::vector<char32_t>{U'x', 7}, 1);
    ScreenBuffer decorated(1, 1, 30);
    decorated.decorateBuffer(source, false);
    window.print(decorated, true);
    WINDOW* handle = window.getWrapper()->getWindowHandle();
    EXPECT_EQ(rowText(handle, 0, 0, 3), L"x07");
    EXPECT_EQ(cellAt(handle, 0, 0).pair, 0);
    // Grey is colour 8 once redefined, else the palette's own grey.
    EXPECT_EQ(foregroundOf(cellAt(handle, 0, 1).pair), redefinable() ? 8 : 244);
    // Both digits come from one source character and must share one pair.
    EXPECT_EQ(cellAt(handle, 0, 2).pair, cellAt(handle, 0, 1).pair);
}

TEST_P(NCursesWindowTest, ASearchHitPastTheLastCharacterBlinksABlank)
{
    SettingsScope settings;
    PtyTerminal terminal(GetParam(), 24, 80);
    NCursesWindow window(newWrapper());
    window.show();
    ScreenBuffer buffer(2);
    buffer.fillBufferLine(std::u32string(U"xy"));
    buffer.fillBufferLine(std::u32string(U"a\tc"));
    // The row has characters 0 to 2, so position 3 lies just after c. The TAB moves c to column 5,
    // which puts the blinking blank in column 6, while c itself stays steady.
    buffer.applyBlinking({{1, 3}, {1, 4}});
    window.print(buffer, true);
    WINDOW* handle = window.getWrapper()->getWindowHandle();
    EXPECT_EQ(rowText(handle, 1, 0, 7), L"a    c ");
    EXPECT_NE(cellAt(handle, 1, 6).attributes & A_BLINK, 0u);
    EXPECT_EQ(cellAt(handle, 1, 5).attributes & A_BLINK, 0u);
}

TEST_P(NCursesWindowTest, AHiddenWindowKeepsItsOldContents)
{
    SettingsScope settings;
    PtyTerminal terminal(GetParam(), 24, 80);
    NCursesWindow window(newWrapper());
    window.show();
    window.print(oneRow(U"old"), true);
    window.hide();
    EXPECT_FALSE(window.isWindowVisible());
    // Printing to a hidden window is skipped altogether, so the cells keep what was drawn before
    // hide.
    window.print(oneRow(U"new"), true);
    EXPECT_EQ(rowText(window.getWrapper()->getWindowHandle(), 0, 0, 3), L"old");
}

TEST_P(NCursesWindowTest, ANewWrapperGetsTheStoredCursorAndVisibility)
{
    SettingsScope settings;
    PtyTerminal terminal(GetParam(), 24, 80);
    const Uuid id("0123456789abcdef0123456789abcdef");
    NCursesWindow window(newWrapper(), id);
    EXPECT_EQ(window.getUUID(), id);
    // Without an id the window makes one itself, of the same 32-character length as the one given
    // above.
    EXPECT_EQ(NCursesWindow(newWrapper(), std::nullopt).getUUID().getString().size(), 32u);
    window.show();
    window.enableCursor();
    window.setCursorAtPos({3, 7}, true);

    // Destroying the display leaves the window object alive with a null wrapper. Cursor position,
    // cursor visibility and id belong to the object, so switchWrapper can apply them to the
    // replacement; the position is row first, hence y = 3 and x = 7.
    window.destroyDisplayedWindow();
    EXPECT_EQ(window.getWrapper(), nullptr);
    window.switchWrapper(newWrapper());
    WINDOW* handle = window.getWrapper()->getWindowHandle();
    EXPECT_EQ(getcury(handle), 3);
    EXPECT_EQ(getcurx(handle), 7);
    EXPECT_TRUE(window.isCursorEnabled());
    EXPECT_EQ(window.getUUID(), id);
}

TEST_P(NCursesWindowTest, CursorMovesFindBrackets)
{
    SettingsScope settings;
    PtyTerminal terminal(GetParam(), 24, 80);
    NCursesWindow window(newWrapper());
    ScreenBuffer buffer = oneRow(U"(a)");
    window.setCursorAtPos({0, 1}, true);
    auto moved = window.moveCursor(Direction::RIGHT, nullptr, std::nullopt, buffer, false);
    // Without information about the rows the cursor row counts as empty.
    EXPECT_EQ(moved.first, (std::pair<uint64_t, uint64_t>{0, 1}));

    struct Lines : ostrel::utils::windows::WindowInformationInterface
    {
        // The middle entry describes the cursor's row, three cells long to match "(a)"; the rows
        // above and below are empty.
        ostrel::utils::windows::LinesAround getInformation() override { return {{0, false}, {3, false}, {0, false}}; }
    };
    auto information = std::make_shared<Lines>();
    moved = window.moveCursor(Direction::RIGHT, information, std::nullopt, buffer, false);
    // The step from a to column 2 lands on the closing bracket. The flag reports that, and the
    // buffer then marks the bracket together with its partner in column 0.
    EXPECT_EQ(moved, (std::pair<std::pair<uint64_t, uint64_t>, bool>{{0, 2}, true}));
    EXPECT_EQ(buffer.getHighlightedBrackets(), (ScreenBuffer::PositionSet{{0, 2}, {0, 0}}));
    EXPECT_EQ(window.getCursorPosition(true), (std::pair<uint64_t, uint64_t>{0, 2}));

    // Write mode may put the cursor after the last cell, where no bracket is.
    currentOstrelMode = OSTREL_MODE::WRITE;
    // Clears the marks of the previous move, so the next one starts with no bracket highlighted.
    buffer.unhighlightBrackets();
    moved = window.moveCursor(Direction::RIGHT, information, std::nullopt, buffer, false);
    // For a length of 3 the last cell is column 2; column 3 is the place where text would be
    // appended.
    EXPECT_EQ(moved, (std::pair<std::pair<uint64_t, uint64_t>, bool>{{0, 3}, false}));
}

// The generator supplies readable names because the terminal names contain a hyphen, which
// GoogleTest does not accept in test names.
INSTANTIATE_TEST_SUITE_P(Terminals, NCursesWindowTest, ::testing::Values("xterm-256color", "tmux-256color"),
                         [](const auto& info) {
                             return std::string(info.param) == "xterm-256color" ? "Redefinable" : "Fixed";
                         });
} // namespace
