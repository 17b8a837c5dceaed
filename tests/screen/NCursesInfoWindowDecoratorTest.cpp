/*
 * Pins down the help line: which list of shortcuts is shown in which mode, and in which colours it
 * is drawn. The expected lists are written out here a second time, compared with the static lists
 * of the window class and then used as the answers in the mode and terminal tests. Those open a
 * PtyTerminal, build a window, set the shared currentOstrelMode and ask for the help. The drawing
 * tests print one row and read the colour pairs back from its cells.
 */
#include "screen/NCursesInfoWindowDecorator.h"

#include "tests/screen/SubWindowTestSupport.h"

#include <gtest/gtest.h>

#include <numeric>

namespace
{
using namespace ostrel::test;
using ostrel::utils::NCursesWrapper;
using ostrel::utils::datatypes::ColorSet;
using ostrel::utils::datatypes::OSTREL_MODE;
using ostrel::windows::NCursesInfoWindowDecorator;
using ostrel::windows::SubWindowInterface;
using Info = NCursesInfoWindowDecorator;
using Lines = std::vector<std::u32string>;

// Each arrow is its three UTF-8 bytes packed into one char32_t, first byte lowest: the up arrow E2
// 86 91 becomes 0x009186E2. A literal holding the code point U+2191 would not compare equal.
const std::u32string HELP_UP_DOWN = std::u32string(U"(") + char32_t{0x009186E2} + U"/" + char32_t{0x009386E2} + U")";
const std::u32string HELP_RIGHT = std::u32string(U"(") + char32_t{0x009286E2} + U")";

const Lines HELP_READ{U"(/) SEARCH MODE", U"(:) ACTION MODE", U"(i) WRITE MODE", U"(u) UNDO",
                      U"(ctrl+r) REDO",   U"(ctrl+k) SHORTCUTS", U"(ctrl+x) QUIT"};
const Lines HELP_READ_HEX{U"(\\) HEX SEARCH MODE", U"(/) TEXT SEARCH MODE", U"(:) ACTION MODE", U"(i) WRITE MODE",
                          U"(u) UNDO",             U"(ctrl+r) REDO",        U"(ctrl+k) SHORTCUTS", U"(ctrl+x) QUIT"};
const Lines HELP_ACTION{U"(:color) HIGHLIGHT TEXT", U"(:uncolor) UNHIGHLIGHT",  U"(:) JUMP TO LINE",
                        U"(:jump) JUMP TO BYTE",    U"(:w) SAVE",               U"(:stash) STASH CHANGES",
                        U"(:drop) DROP BREAKPOINTS", U"(:e) EDIT",              U"(:copyuntil)",
                        U"(:removeuntil)",          U"(:reload)",               U"(esc) READ MODE"};
const Lines HELP_COLOR{U"black red green yellow blue magenta cyan white (or combine colors with | token) regex",
                       U"(esc) BACK TO READ MODE"};
const Lines HELP_COLOR_LIMITED{U"black red green yellow blue magenta cyan white regex", U"(esc) BACK TO READ MODE"};
const Lines HELP_COLOR_UNSUPPORTED{U":<black white grey> <text1 text2 text3 ...>", U"(esc) BACK TO READ MODE"};
// Expected for both the copy-until and the remove-until list, which hold the same texts.
const Lines HELP_UNTIL{U"(<character>) SINGLE_CHARACTER", U"(!<character>) OPPOSITE SINGLE CHARACTER",
                       U"(esc) BACK TO READ MODE"};
const Lines HELP_DROP{U"DROP ALL BREAKPOINTS"};
const Lines HELP_RELOAD{U"FORCE RELOAD FILE CONTENT", U"(esc) BACK TO READ MODE"};
const Lines HELP_REPLACE{U"/<STRING_TO_REPLACE>/<TARGET_STRING>/", U"(esc) BACK TO READ MODE"};
const Lines HELP_SAVE{U"(tab) NEXT FILE", HELP_RIGHT + U"ENTER DIR", U"(esc) BACK TO READ MODE"};
const Lines HELP_CANCEL{U"(CANCEL) ctrl + c"};
const Lines HELP_STASH{U"SAVE CHANGES ON SIDE"};
const Lines HELP_UNCOLOR{U":uncolor regex", U"(esc) BACK TO READ MODE"};
const Lines HELP_BROWSE{U"(N) PREVIOUS RESULT", U"(n) NEXT RESULT", U"(ctrl+b) ADD BREAKPOINT",
                        U"(esc) BACK TO READ MODE"};
const Lines HELP_SEARCH{HELP_UP_DOWN + U" SEARCH HISTORY", U"(esc) BACK TO READ MODE"};
const Lines HELP_SELECT{U"(backspace) delete", U"(y) copy", U"(x) cut", U"(h) highlight", U"(esc) BACK TO READ MODE"};
const Lines HELP_SHORTCUTS{HELP_UP_DOWN + U" BROWSE", U"(ANY KEY) EXIT SHORTCUTS"};
const Lines HELP_WRITE{U"(ctrl+k) SHORTCUTS", U"(esc) BACK TO READ MODE"};

TEST(NCursesInfoWindowDecoratorTest, EveryListHoldsItsTextsExactly)
{
    const std::pair<const Lines*, const Lines*> lists[] = {
        {&Info::readModeHelpCommands, &HELP_READ},
        {&Info::readHexModeHelpCommands, &HELP_READ_HEX},
        {&Info::actionModeHelpCommands, &HELP_ACTION},
        {&Info::actionModeColorHelpCommands, &HELP_COLOR},
        {&Info::actionModeColorLimitedHelpCommands, &HELP_COLOR_LIMITED},
        {&Info::actionModeColorHelpCommands_ColorsNotSupported, &HELP_COLOR_UNSUPPORTED},
        {&Info::actionModeCopyUntilHelpCommands, &HELP_UNTIL},
        {&Info::actionModeRemoveUntilHelpCommands, &HELP_UNTIL},
        {&Info::actionModeDropBreakpointsHelpCommands, &HELP_DROP},
        {&Info::actionModeReloadHelpCommands, &HELP_RELOAD},
        {&Info::actionModeReplaceAllHelpCommands, &HELP_REPLACE},
        {&Info::actionModeSaveHelpCommands, &HELP_SAVE},
        {&Info::actionModeSaveInProgressHelpCommands, &HELP_CANCEL},
        {&Info::actionModeSearchingInProgressHelpCommands, &HELP_CANCEL},
        {&Info::workingModeHelpCommands, &HELP_CANCEL},
        {&Info::actionModeStashChangesHelpCommands, &HELP_STASH},
        {&Info::actionModeUncolorHelpCommands, &HELP_UNCOLOR},
        {&Info::searchModeBrowseResultsHelp, &HELP_BROWSE},
        {&Info::searchModeHelp, &HELP_SEARCH},
        {&Info::readModeSelectTextCommands, &HELP_SELECT},
        {&Info::shortcutsModeHelpCommands, &HELP_SHORTCUTS},
        {&Info::writeModeHelpCommands, &HELP_WRITE},
    };
    // The index stands in for a name in the failure message: "list 7" is the eighth row of the
    // table, counted from 0.
    for (std::size_t i = 0; i < std::size(lists); ++i)
    {
        EXPECT_EQ(*lists[i].first, *lists[i].second) << "list " << i;
    }
    // The arrows are one character unit each.
    EXPECT_EQ(Info::searchModeHelp[0].size(), 20u);
    // Three characters for the arrow in its brackets and nine for "ENTER DIR", with no blank
    // between them. An arrow stored as three separate bytes would make it 14.
    EXPECT_EQ(Info::actionModeSaveHelpCommands[1].size(), 12u);
}

// Which list each mode shows, on a colour terminal whose colours can be redefined.
struct ModeCase
{
    // The number is cast to OSTREL_MODE, so the table also pins the values of that enum: a mode
    // inserted in the middle shifts the expected lists of those after it.
    int mode;
    bool hex;
    const Lines* expected;
};

// Modes 15, 17 and 23 appear twice because text and hex show different lists there. Mode 26
// appears twice to show that its list does not depend on hex.
const ModeCase modeCases[] = {
    {0, false, &HELP_ACTION}, {1, false, &HELP_COLOR}, {2, false, &HELP_UNTIL}, {3, false, &HELP_DROP},
    {4, false, &HELP_RELOAD}, {5, false, &HELP_UNTIL}, {6, false, &HELP_REPLACE}, {7, false, &HELP_SAVE},
    {8, false, &HELP_CANCEL}, {9, false, &HELP_STASH}, {10, false, &HELP_UNCOLOR}, {11, false, &HELP_BROWSE},
    {12, false, &HELP_BROWSE}, {13, false, &HELP_BROWSE}, {14, false, &HELP_SEARCH}, {15, false, &HELP_READ},
    {15, true, &HELP_READ_HEX}, {16, false, &HELP_SELECT}, {17, false, &HELP_READ}, {17, true, &HELP_READ_HEX},
    {18, false, &HELP_CANCEL}, {19, false, &HELP_CANCEL}, {20, false, &HELP_SEARCH}, {21, false, &HELP_SHORTCUTS},
    {22, false, &HELP_SHORTCUTS}, {23, false, &HELP_READ}, {23, true, &HELP_READ_HEX}, {24, false, &HELP_CANCEL},
    {25, false, &HELP_CANCEL}, {26, false, &HELP_WRITE}, {26, true, &HELP_WRITE}, {27, false, &HELP_CANCEL},
};

TEST(NCursesInfoWindowDecoratorTest, ShowsTheListOfEveryMode)
{
    for (const auto& test : modeCases)
    {
        SCOPED_TRACE("mode " + std::to_string(test.mode) + (test.hex ? " hex" : " text"));
        SettingsScope settings(test.hex);
        PtyTerminal terminal("xterm-256color", 24, 80);
        Info window(nullptr, shownWindow(21, 0, 1, 80));
        // Set after the window is built, so getHelpCommands has to look at the mode when it is
        // called and not at construction.
        currentOstrelMode = static_cast<OSTREL_MODE>(test.mode);
        EXPECT_EQ(window.getHelpCommands(), *test.expected);
    }
}

TEST(NCursesInfoWindowDecoratorTest, TheColourHelpFollowsTheTerminalsColours)
{
    // A terminal without colours cannot redefine colours either, so it
    // counts as limited, which is tested first; the list for no colours is
    // reached only when the terminal layer does not report limited colours.
    struct Case
    {
        const char* type;
        bool forceUnlimited;
        const Lines* expected;
    };
    const Case cases[] = {{"xterm-256color", false, &HELP_COLOR},
                          {"tmux-256color", false, &HELP_COLOR_LIMITED},
                          {"vt100", false, &HELP_COLOR_LIMITED},
                          {"vt100", true, &HELP_COLOR_UNSUPPORTED}};
    for (const auto& test : cases)
    {
        SCOPED_TRACE(std::string(test.type) + (test.forceUnlimited ? " unlimited" : ""));
        SettingsScope settings;
        PtyTerminal terminal(test.type, 24, 80);
        if (test.forceUnlimited)
        {
            // Written once the terminal is open and before the help is asked for. The flag is
            // static, so it reaches the window without being passed in.
            NCursesWrapper::limitedColors = false;
        }
        Info window(nullptr, shownWindow(21, 0, 1, 80));
        currentOstrelMode = OSTREL_MODE::COLOR_COMMAND;
        EXPECT_EQ(window.getHelpCommands(), *test.expected);
    }
}

TEST(NCursesInfoWindowDecoratorTest, EveryHelpTextIsAKeywordOfTheBackground)
{
    SettingsScope settings;
    PtyTerminal terminal("xterm-256color", 24, 80);
    Info window(nullptr, shownWindow(21, 0, 1, 80));
    // The container keeps duplicates, so equal rows of different lists count separately. The lists
    // give 65 rows, among them 7 for reading text, 8 for reading hex and 12 for the action list,
    // and the blank makes 66.
    const auto& keywords = window.getKeywordColors();
    // The blank and the rows of every list but the copy-until one, once per occurrence.
    EXPECT_EQ(keywords.size(), 66u);
    // Twelve of the counted lists contain this text. The action list is not among them, since its
    // last row reads "(esc) READ MODE".
    EXPECT_EQ(keywords.count(U"(esc) BACK TO READ MODE"), 12u);
    EXPECT_EQ(keywords.count(U"(CANCEL) ctrl + c"), 3u);
    for (const auto& [text, colors] : keywords)
    {
        EXPECT_EQ(colors.first, 0u);
        EXPECT_EQ(colors.second, SubWindowInterface::windowBackgroundColors);
    }
}

TEST(NCursesInfoWindowDecoratorTest, TheWholeHelpLineTakesTheWindowColours)
{
    SettingsScope settings;
    PtyTerminal terminal("xterm-256color", 24, 80);
    Info window(nullptr, shownWindow(21, 0, 1, 80));
    const std::u32string line =
        U"     (/) SEARCH MODE (:) ACTION MODE (i) WRITE MODE (u) UNDO (ctrl+r) REDO      ";
    // The row has to fill the window exactly, because the loop below reads all 80 columns and
    // expects each to have been printed.
    ASSERT_EQ(line.size(), 80u);
    window.print(oneRow(line));
    const int background = NCursesWrapper::getColorPairNumber(SubWindowInterface::windowBackgroundColors);
    WINDOW* handle = handleOf(window);
    EXPECT_EQ(rowText(handle, 0, 5, 15), L"(/) SEARCH MODE");
    // This includes the gaps between the texts and the margins; the blank is a keyword of its own,
    // so they take the window colours too.
    for (int column = 0; column < 80; ++column)
    {
        ASSERT_EQ(cellAt(handle, 0, column).pair, background) << column;
    }
}

// The parameter is the terminal type, so the same test runs once with full and once with limited
// colours.
class NCursesInfoWindowColourNamesTest : public ::testing::TestWithParam<const char*>
{
};

TEST_P(NCursesInfoWindowColourNamesTest, WhileColouringEachColourNameShowsInItsColour)
{
    SettingsScope settings;
    // Wider than in the other tests because the longer help needs 111 columns: a blank, 85
    // characters, a blank, 23 characters and a blank.
    PtyTerminal terminal(GetParam(), 24, 120);
    // Known only once the terminal is open. It selects the expected set of each name and the
    // expected background below.
    const bool limited = NCursesWrapper::hasTerminalLimitedColorsCapabilities();
    Info window(nullptr, shownWindow(21, 0, 1, 120));
    currentOstrelMode = OSTREL_MODE::COLOR_COMMAND;
    const auto& help = window.getHelpCommands();
    const std::u32string line = U" " + help[0] + U" " + help[1] + U" ";
    window.print(oneRow(line));

    using namespace ostrel::utils::datatypes;
    // Each name has two sets with the same foreground: the first, for full colours, combines three
    // backgrounds, and the second, for limited colours, uses grey alone.
    const std::pair<std::u32string, std::pair<ColorSet, ColorSet>> names[] = {
        {U"black", {{BLACK, GREEN_BACKGROUND, MAGENTA_BACKGROUND, CYAN_BACKGROUND}, {BLACK, GREY_BACKGROUND}}},
        {U"red", {{RED, GREEN_BACKGROUND, MAGENTA_BACKGROUND, CYAN_BACKGROUND}, {RED, GREY_BACKGROUND}}},
        {U"green", {{GREEN, GREEN_BACKGROUND, MAGENTA_BACKGROUND, CYAN_BACKGROUND}, {GREEN, GREY_BACKGROUND}}},
        {U"yellow", {{YELLOW, GREEN_BACKGROUND, MAGENTA_BACKGROUND, CYAN_BACKGROUND}, {YELLOW, GREY_BACKGROUND}}},
        {U"blue", {{BLUE, GREEN_BACKGROUND, MAGENTA_BACKGROUND, CYAN_BACKGROUND}, {BLUE, GREY_BACKGROUND}}},
        {U"magenta", {{MAGENTA, GREEN_BACKGROUND, MAGENTA_BACKGROUND, CYAN_BACKGROUND}, {MAGENTA, GREY_BACKGROUND}}},
        {U"cyan", {{CYAN, GREEN_BACKGROUND, MAGENTA_BACKGROUND, CYAN_BACKGROUND}, {CYAN, GREY_BACKGROUND}}},
        {U"white", {{WHITE, GREEN_BACKGROUND, MAGENTA_BACKGROUND, CYAN_BACKGROUND}, {WHITE, GREY_BACKGROUND}}},
    };
    WINDOW* handle = handleOf(window);
    for (const auto& [name, sets] : names)
    {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        // This finds the first match, which is the colour name itself because the names open the
        // line, ahead of the other words.
        const int column = static_cast<int>(line.find(name));
        const int expected = NCursesWrapper::getColorPairNumber(limited ? sets.second : sets.first);
        for (int i = 0; i < static_cast<int>(name.size()); ++i)
        {
            EXPECT_EQ(cellAt(handle, 0, column + i).pair, expected);
        }
    }
    // Outside the names the ordinary background has to remain. It is checked at the leading blank,
    // at "regex" and at "(esc)", so colour that runs on past a name is noticed.
    const int background = NCursesWrapper::getColorPairNumber(
        limited ? SubWindowInterface::windowBackgroundLimitedColors : SubWindowInterface::windowBackgroundColors);
    EXPECT_EQ(cellAt(handle, 0, 0).pair, background);
    EXPECT_EQ(cellAt(handle, 0, static_cast<int>(line.find(U"regex"))).pair, background);
    EXPECT_EQ(cellAt(handle, 0, static_cast<int>(line.find(U"(esc)"))).pair, background);
}

INSTANTIATE_TEST_SUITE_P(Terminals, NCursesInfoWindowColourNamesTest,
                         ::testing::Values("xterm-256color", "tmux-256color"));
} // namespace
