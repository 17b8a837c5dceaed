#include "screen/NCursesWrapper.h"

#include "core/Exceptions.h"
#include "core/Lambda.h"
#include "core/Signals.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <set>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace
{
using ostrel::test::cellAt;
using ostrel::test::PtyTerminal;
using ostrel::test::rowText;
using ostrel::test::SettingsScope;
using ostrel::utils::NCursesWrapper;
using ostrel::utils::datatypes::COLOR;
using ostrel::utils::datatypes::ColorSet;
using namespace ostrel::utils::datatypes;

constexpr const char* REDEFINABLE = "xterm-256color";
constexpr const char* FIXED = "tmux-256color";

NCursesWrapper::Geometry geometry(uint64_t row, uint64_t column, uint64_t rows, uint64_t columns)
{
    return {{row, column}, {rows, columns}};
}

std::pair<int, int> pairColors(int pair)
{
    int foreground = -2;
    int background = -2;
    extended_pair_content(pair, &foreground, &background);
    return {foreground, background};
}

// Both kinds of terminal: one that redefines colours and one that cannot.
class NCursesWrapperTest : public ::testing::TestWithParam<const char*>
{
protected:
    bool redefinable() const { return std::string(GetParam()) == REDEFINABLE; }
};

TEST(NCursesWrapperSizeTest, ScreenSizeAndHexSplit)
{
    SettingsScope settings;
    struct Case
    {
        unsigned short columns;
        std::pair<uint64_t, uint64_t> split;
        bool bigEnough;
    };
    for (const Case& c : {Case{80, {52, 2}, true}, Case{81, {54, 1}, true}, Case{82, {54, 1}, true},
                          Case{40, {26, 1}, true}, Case{39, {26, 1}, false}})
    {
        PtyTerminal terminal(REDEFINABLE, 24, c.columns);
        EXPECT_EQ(NCursesWrapper::getScreenDimenstions(), (std::pair<uint64_t, uint64_t>{24, c.columns}));
        EXPECT_EQ(NCursesWrapper::getHexWindowsScreenSplitRatio(), c.split) << c.columns;
        EXPECT_EQ(ostrel::utils::helpers::Lambda::isScreenBigEnough(), c.bigEnough) << c.columns;
    }
    for (unsigned short rows : {10, 11})
    {
        PtyTerminal terminal(REDEFINABLE, rows, 80);
        EXPECT_EQ(ostrel::utils::helpers::Lambda::isScreenBigEnough(), rows == 11);
    }
    // No standard screen once the terminal is released.
    const uint64_t none = std::numeric_limits<uint64_t>::max();
    EXPECT_EQ(NCursesWrapper::getScreenDimenstions(), (std::pair<uint64_t, uint64_t>{none, none}));
}

// The record of a lost terminal lasts for the process: each case runs in a
// child process of its own, which a watchdog ends should a read hang.
int blockingReadAfterTheTerminalWent(bool hangUp)
{
    ::alarm(20);
    SettingsScope settings;
    std::unique_ptr<PtyTerminal> terminal;
    std::thread signal;
    if (hangUp)
    {
        // Keys from the pseudo-terminal, where none are typed; SIGHUP comes
        // while the read waits.
        ostrel::utils::helpers::installHangUpHandlers();
        terminal = std::make_unique<PtyTerminal>(REDEFINABLE, 24, 80);
        signal = std::thread([]() {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            ::kill(::getpid(), SIGHUP);
        });
    }
    else
    {
        // Keys from a pipe whose writer typed one key and went.
        terminal = ostrel::test::terminalWithEndingInput(REDEFINABLE, "k");
        if (!terminal)
        {
            return 2;
        }
        NCursesWrapper::setBlockingRead();
        if (NCursesWrapper::getCharacter() != 'k')
        {
            return 3; // a key that is there comes first
        }
    }
    NCursesWrapper::setBlockingRead();
    int status = 0;
    try
    {
        NCursesWrapper::getCharacter();
        status = 4;
    }
    catch (const ostrel::utils::exception::OstrelTerminalLostException&)
    {
    }
    if (signal.joinable())
    {
        signal.join();
    }
    if (status == 0 && !ostrel::utils::helpers::isTerminalLost())
    {
        status = 5;
    }
    // A caller that polls still hears "no key"; one that waits hears at
    // once that the terminal is gone.
    NCursesWrapper::setNonBlockingRead();
    if (status == 0 && NCursesWrapper::getCharacter() != ERR)
    {
        status = 6;
    }
    NCursesWrapper::setBlockingRead();
    try
    {
        NCursesWrapper::getCharacter();
        status = status == 0 ? 7 : status;
    }
    catch (const ostrel::utils::exception::OstrelTerminalLostException&)
    {
    }
    return status;
}

TEST(NCursesWrapperInputDeathTest, AtTheEndOfTheInputABlockingReadThrowsInsteadOfAnsweringNoKey)
{
    EXPECT_EXIT(std::_Exit(blockingReadAfterTheTerminalWent(false)), ::testing::ExitedWithCode(0), "");
}

TEST(NCursesWrapperInputDeathTest, SIGHUPEndsTheWaitOfABlockingRead)
{
    EXPECT_EXIT(std::_Exit(blockingReadAfterTheTerminalWent(true)), ::testing::ExitedWithCode(0), "");
}

TEST(NCursesWrapperSizeTest, ARejectedLocaleStopsTheStart)
{
    SettingsScope settings(false, R"({"locale": "xx_NOT_A_LOCALE.UTF-8"})");
    ASSERT_EQ(configuration->getLocale(), "xx_NOT_A_LOCALE.UTF-8");
    try
    {
        PtyTerminal terminal(REDEFINABLE, 24, 80);
        FAIL() << "the terminal started";
    }
    catch (const ostrel::utils::exception::OstrelInvalidArgumentException& error)
    {
        EXPECT_STREQ(error.what(), "Error setting locale... ");
    }
    EXPECT_FALSE(ncursesInitialized);
}

TEST_P(NCursesWrapperTest, MixedColoursOfTheSubWindowBackground)
{
    SettingsScope settings;
    PtyTerminal terminal(GetParam(), 24, 80);
    NCursesWrapper wrapper(geometry(0, 0, 5, 20), nullptr);
    EXPECT_EQ(NCursesWrapper::hasTerminalLimitedColorsCapabilities(), !redefinable());

    const int pair = NCursesWrapper::getColorPairNumber({GREEN_BACKGROUND, MAGENTA_BACKGROUND, CYAN_BACKGROUND, WHITE});
    EXPECT_EQ(pair, 20);
    EXPECT_EQ(NCursesWrapper::nextCustomColorPair, 21);
    const auto [foreground, background] = pairColors(pair);
    EXPECT_EQ(foreground, 7);
    if (redefinable())
    {
        // The key (127, 191, 254) on init_color's scale of 0 to 1000.
        EXPECT_EQ(background, 32);
        EXPECT_EQ(NCursesWrapper::nextCustomColor, 33);
        int r = 0, g = 0, b = 0;
        extended_color_content(32, &r, &g, &b);
        EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(498, 749, 996));
    }
    else
    {
        // Nothing can be defined: the closest colour of the standard palette.
        EXPECT_EQ(NCursesWrapper::nextCustomColor, 32);
        EXPECT_EQ(background, 111); // (135, 175, 255)
    }
    // The same set again reuses the pair.
    EXPECT_EQ(NCursesWrapper::getColorPairNumber({GREEN_BACKGROUND, MAGENTA_BACKGROUND, CYAN_BACKGROUND, WHITE}), 20);
}

TEST_P(NCursesWrapperTest, MixedComponentsAreClampedToTheTerminalScale)
{
    SettingsScope settings;
    PtyTerminal terminal(GetParam(), 24, 80);
    NCursesWrapper wrapper(geometry(0, 0, 5, 20), nullptr);
    // Red, yellow and magenta add up to a red component of 381.
    const int pair = NCursesWrapper::getColorPairNumber({RED, YELLOW, MAGENTA});
    const auto [foreground, background] = pairColors(pair);
    EXPECT_EQ(background, -1);
    if (redefinable())
    {
        int r = 0, g = 0, b = 0;
        extended_color_content(foreground, &r, &g, &b);
        EXPECT_EQ(std::make_tuple(r, g, b), std::make_tuple(1000, 498, 498));
    }
    else
    {
        EXPECT_LT(foreground, COLORS);
        EXPECT_GE(foreground, 0);
    }
}

TEST_P(NCursesWrapperTest, LoneColoursAndDefaults)
{
    SettingsScope settings;
    PtyTerminal terminal(GetParam(), 24, 80);
    NCursesWrapper wrapper(geometry(0, 0, 5, 20), nullptr);
    NCursesWrapper::ostrelToNCursesMap.erase(GREY_BACKGROUND);

    EXPECT_EQ(pairColors(NCursesWrapper::getColorPairNumber({RED})), (std::pair<int, int>{1, -1}));
    EXPECT_EQ(pairColors(NCursesWrapper::getColorPairNumber({GREEN_BACKGROUND})), (std::pair<int, int>{-1, 2}));
    // A lone grey background has no terminal colour of its own: black.
    EXPECT_EQ(pairColors(NCursesWrapper::getColorPairNumber({GREY_BACKGROUND})), (std::pair<int, int>{-1, 0}));
    EXPECT_EQ(NCursesWrapper::ostrelToNCursesMap.at(GREY_BACKGROUND), 0);
    // The terminal default and black share the key (0, 0, 0); the first one decides.
    const int defaultPair = NCursesWrapper::getColorPairNumber({DEFAULT});
    EXPECT_EQ(NCursesWrapper::getColorPairNumber({BLACK}), defaultPair);
    EXPECT_EQ(pairColors(defaultPair).first, -1);
    // Orange is colour 9 where it could be redefined, else the nearest existing colour.
    EXPECT_EQ(pairColors(NCursesWrapper::getColorPairNumber({ORANGE})).first, redefinable() ? 9 : 208);
    EXPECT_EQ(NCursesWrapper::getColorPairNumber({}), 0);
}

TEST_P(NCursesWrapperTest, PairsBeyondEightBitsAreDrawnWithTheirOwnColours)
{
    SettingsScope settings;
    PtyTerminal terminal(GetParam(), 24, 80);
    NCursesWrapper wrapper(geometry(0, 0, 5, 20), nullptr);
    const std::vector<COLOR> foregrounds = {BLACK, RED, GREEN, YELLOW, BLUE, MAGENTA, ORANGE, CYAN, WHITE, GREY};
    const std::vector<COLOR> backgrounds = {BLACK_BACKGROUND, RED_BACKGROUND,  GREEN_BACKGROUND,  YELLOW_BACKGROUND,
                                            BLUE_BACKGROUND,  MAGENTA_BACKGROUND, ORANGE_BACKGROUND, CYAN_BACKGROUND,
                                            WHITE_BACKGROUND};
    ColorSet last;
    int lastPair = 0;
    for (size_t f1 = 0; f1 < foregrounds.size(); ++f1)
    {
        for (size_t f2 = f1; f2 < foregrounds.size(); ++f2)
        {
            for (size_t b1 = 0; b1 < backgrounds.size(); ++b1)
            {
                for (size_t b2 = b1; b2 < backgrounds.size(); ++b2)
                {
                    ColorSet colors{foregrounds[f1], foregrounds[f2], backgrounds[b1], backgrounds[b2]};
                    const int pair = NCursesWrapper::getColorPairNumber(colors);
                    ASSERT_LT(pair, COLOR_PAIRS);
                    if (pair > lastPair)
                    {
                        lastPair = pair;
                        last = colors;
                    }
                }
            }
        }
    }
    ASSERT_GT(lastPair, 255);
    NCursesWrapper::Runs runs;
    runs[{1, 2}] = {{L'q'}, false};
    wrapper.print({last, runs});
    EXPECT_EQ(cellAt(wrapper.getWindowHandle(), 1, 2).pair, lastPair);
    EXPECT_EQ(cellAt(wrapper.getWindowHandle(), 1, 2).character, L'q');
    // The attribute is switched off again after the run.
    EXPECT_EQ(getattrs(wrapper.getWindowHandle()) & A_COLOR, 0u);
}

TEST_P(NCursesWrapperTest, BlinkingAndTheHexMarker)
{
    SettingsScope settings(true);
    PtyTerminal terminal(GetParam(), 24, 80);
    NCursesWrapper wrapper(geometry(0, 0, 5, 20), nullptr);
    NCursesWrapper::Runs runs;
    runs[{0, 0}] = {{L'4'}, true};
    runs[{0, 3}] = {{L'4', L'1'}, false};
    wrapper.print({{}, runs});
    EXPECT_EQ(cellAt(wrapper.getWindowHandle(), 0, 0).attributes & (A_BOLD | A_BLINK), A_BOLD | A_BLINK);
    EXPECT_EQ(cellAt(wrapper.getWindowHandle(), 0, 0).pair, 0);
    EXPECT_EQ(cellAt(wrapper.getWindowHandle(), 0, 3).attributes & (A_BOLD | A_BLINK), 0u);

    wrapper.print({{MARKER_BACKGROUND}, runs});
    EXPECT_EQ(rowText(wrapper.getWindowHandle(), 0, 0, 5), L"^  41");
    EXPECT_NE(cellAt(wrapper.getWindowHandle(), 0, 0).pair, 0);
}

// Printable ASCII goes into the window a shorter way than other text: the
// cells are the same either way, with the run's colours and blinking, and
// on a window with a background of its own; a run that goes on with other
// text, one that ends a row, and one cut at the window's edge come out as
// one run would.
TEST_P(NCursesWrapperTest, AsciiRunsLeaveTheCellsOtherTextDoes)
{
    SettingsScope settings;
    PtyTerminal terminal(GetParam(), 24, 80);
    NCursesWrapper wrapper(geometry(0, 0, 8, 10), nullptr);
    WINDOW* window = wrapper.getWindowHandle();
    const std::wstring ascii = L" Az~{0!";
    const std::vector<std::pair<ColorSet, bool>> looks = {{{}, false}, {{RED, BLUE_BACKGROUND}, false}, {{GREEN}, true}};
    for (const bool background : {false, true})
    {
        wbkgdset(window, background ? (A_UNDERLINE | '.') : ' ');
        for (const auto& [colors, blink] : looks)
        {
            werase(window);
            NCursesWrapper::Runs filler;
            filler[{6, 0}] = {L"XXXXXXXXXX", false};
            wrapper.print({{}, filler});
            NCursesWrapper::Runs runs;
            runs[{0, 0}] = {ascii, blink};
            runs[{1, 0}] = {L"\u00e9" + ascii, blink};
            runs[{2, 0}] = {L"ab\u00e9cd", blink};
            runs[{3, 6}] = {L"abcdef", blink};
            runs[{6, 0}] = {L"ab\n", blink};
            wrapper.print({colors, runs});
            for (int column = 0; column < static_cast<int>(ascii.size()); ++column)
            {
                const auto shortWay = cellAt(window, 0, column);
                const auto wideWay = cellAt(window, 1, column + 1);
                EXPECT_EQ(shortWay.character, wideWay.character) << column;
                EXPECT_EQ(shortWay.attributes, wideWay.attributes) << column;
                EXPECT_EQ(shortWay.pair, wideWay.pair) << column;
            }
            EXPECT_EQ(rowText(window, 0, 1, 6), L"Az~{0!");
            EXPECT_EQ(rowText(window, 2, 0, 5), L"ab\u00e9cd");
            EXPECT_EQ(rowText(window, 3, 6, 4), L"abcd");
            EXPECT_EQ(rowText(window, 4, 0, 2), L"ef");
            EXPECT_EQ(rowText(window, 6, 0, 3), background ? L"ab." : L"ab ") << "the row's end clears it";
            EXPECT_EQ(getattrs(window) & (A_COLOR | A_BLINK), 0u);
        }
    }
}

TEST_P(NCursesWrapperTest, TheLastWrapperEndsTheTerminalAndAStartResetsTheCaches)
{
    SettingsScope settings;
    PtyTerminal terminal(GetParam(), 24, 80);
    {
        NCursesWrapper first(geometry(0, 0, 5, 20), nullptr);
        {
            NCursesWrapper second(geometry(5, 0, 5, 20), nullptr);
            EXPECT_EQ(NCursesWrapper::noActiveWindows, 2);
            NCursesWrapper::getColorPairNumber({RED, BLUE});
        }
        EXPECT_TRUE(ncursesInitialized);
        EXPECT_FALSE(isendwin());
    }
    EXPECT_EQ(NCursesWrapper::noActiveWindows, 0);
    EXPECT_FALSE(ncursesInitialized);
    EXPECT_TRUE(isendwin());

    NCursesWrapper::initNCurses();
    EXPECT_TRUE(ncursesInitialized);
    EXPECT_EQ(NCursesWrapper::nextCustomColor, 32);
    EXPECT_EQ(NCursesWrapper::nextCustomColorPair, 20);
    EXPECT_TRUE(NCursesWrapper::mixedColors.empty());
    NCursesWrapper again(geometry(0, 0, 5, 20), nullptr);
    EXPECT_EQ(NCursesWrapper::getColorPairNumber({RED, BLUE}), 20);
}

TEST_P(NCursesWrapperTest, AKeyReadDoesNotBlankThePanels)
{
    SettingsScope settings;
    PtyTerminal terminal(GetParam(), 24, 80);
    // A standard screen with pending changes would be repainted, blank,
    // over the panels by the first key read.
    EXPECT_FALSE(is_wintouched(stdscr));
    NCursesWrapper wrapper(geometry(2, 3, 3, 10), nullptr);
    wrapper.showPanel();
    NCursesWrapper::Runs runs;
    runs[{0, 0}] = {{L'h', L'i'}, false};
    wrapper.print({{}, runs});
    wrapper.refreshWindow();
    NCursesWrapper::applyRefresh();
    terminal.type("k");
    EXPECT_EQ(NCursesWrapper::getCharacter(), 'k');
    EXPECT_EQ(rowText(curscr, 2, 3, 2), L"hi");
}

// A window that hides the cursor while it draws and shows it again before
// the terminal is updated costs the terminal nothing for the cursor; a
// cursor left hidden hides with the update, and shows again with a later one.
TEST_P(NCursesWrapperTest, TheCursorShowsOrHidesWithTheNextUpdateOnly)
{
    SettingsScope settings;
    PtyTerminal terminal(GetParam(), 24, 80);
    NCursesWrapper wrapper(geometry(0, 0, 5, 20), nullptr);
    wrapper.showPanel();
    wrapper.setCursorPosition({1, 2});
    wrapper.enableCursor();
    NCursesWrapper::applyRefresh();
    const std::string hide = tigetstr("civis");
    const std::string show = tigetstr("cnorm");
    terminal.takeOutput();

    wrapper.disableCursor();
    NCursesWrapper::Runs runs;
    runs[{0, 0}] = {{L'h', L'i'}, false};
    wrapper.print({{}, runs});
    wrapper.refreshWindow();
    wrapper.enableCursor();
    EXPECT_EQ(terminal.takeOutput(), "");
    NCursesWrapper::applyRefresh();
    const std::string drawn = terminal.takeOutput();
    EXPECT_NE(drawn.find("hi"), std::string::npos);
    EXPECT_EQ(drawn.find(hide), std::string::npos);
    EXPECT_EQ(drawn.find(show), std::string::npos);

    wrapper.disableCursor();
    EXPECT_EQ(terminal.takeOutput(), "");
    NCursesWrapper::applyRefresh();
    EXPECT_NE(terminal.takeOutput().find(hide), std::string::npos);
    wrapper.enableCursor();
    NCursesWrapper::applyRefresh();
    EXPECT_NE(terminal.takeOutput().find(show), std::string::npos);
}

TEST_P(NCursesWrapperTest, WindowsMoveResizeAndFailToBeMade)
{
    SettingsScope settings;
    PtyTerminal terminal(GetParam(), 24, 80);
    NCursesWrapper wrapper(geometry(1, 1, 4, 10), nullptr);
    wrapper.resizeWindow(2, 3, 5, 12);
    EXPECT_EQ(getmaxy(wrapper.getWindowHandle()), 5);
    EXPECT_EQ(getmaxx(wrapper.getWindowHandle()), 12);
    EXPECT_EQ(getbegy(wrapper.getWindowHandle()), 2);
    wrapper.moveWindow(6, 7);
    EXPECT_EQ(getbegx(wrapper.getWindowHandle()), 7);
    EXPECT_EQ(wrapper.getRow(), 6u);

    EXPECT_THROW(NCursesWrapper(geometry(30, 0, 0, 10), nullptr), ostrel::utils::exception::OstrelLogicalException);
    EXPECT_EQ(NCursesWrapper::noActiveWindows, 1);
    EXPECT_THROW(wrapper.resizeWindow(40, 0, 0, 10), ostrel::utils::exception::OstrelLogicalException);
    EXPECT_EQ(wrapper.getWindowHandle(), nullptr);
    EXPECT_EQ(wrapper.getRow(), 40u);
}

// ctrl+c reaches the terminal while keys typed before it wait to be read
// (the editor busy with a command, a paste arriving): the keys stay.
TEST(NCursesWrapperInputTest, CtrlCKeepsTheKeysTypedBeforeIt)
{
    SettingsScope settings;
    PtyTerminal terminal(FIXED, 30, 100);
    terminal.type("ab");
    terminal.type("\x03");
    terminal.type("c");
    EXPECT_EQ(terminal.readTypedUntil('c'), "abc");
}

TEST(NCursesWrapperFewColoursTest, ATerminalWithFewPairsNeverGetsAPairItLacks)
{
    SettingsScope settings;
    PtyTerminal terminal("xterm", 24, 80);
    NCursesWrapper wrapper(geometry(0, 0, 5, 20), nullptr);
    ASSERT_EQ(COLORS, 8);
    // Orange (255, 140, 0) is not one of the eight colours: yellow is the closest.
    EXPECT_EQ(pairColors(NCursesWrapper::getColorPairNumber({ORANGE})).first, 3);
    const std::vector<COLOR> all = {BLACK, RED, GREEN, YELLOW, BLUE, MAGENTA, ORANGE, CYAN, WHITE, GREY,
                                    BLACK_BACKGROUND, RED_BACKGROUND, GREEN_BACKGROUND, BLUE_BACKGROUND,
                                    ORANGE_BACKGROUND, CYAN_BACKGROUND, WHITE_BACKGROUND};
    for (COLOR first : all)
    {
        for (COLOR second : all)
        {
            const int pair = NCursesWrapper::getColorPairNumber({first, second});
            EXPECT_LT(pair, COLOR_PAIRS);
            const auto [foreground, background] = pairColors(pair);
            EXPECT_LT(foreground, COLORS);
            EXPECT_LT(background, COLORS);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, NCursesWrapperTest, ::testing::Values(REDEFINABLE, FIXED),
                         [](const auto& info) { return std::string(info.param) == REDEFINABLE ? "Redefinable" : "Fixed"; });
} // namespace

// Within a watch's scope a wait for a key also ends when the watched
// descriptor is readable, and answers WATCH_KEY; a key that waits comes
// first. Without a descriptor the wait ends after the period; outside the
// scope only a key ends it.
TEST(NCursesWrapperInputTest, AWatchEndsTheWaitAfterTheKeysThatWait)
{
    SettingsScope settings;
    int keys[2];
    int watched[2];
    ASSERT_EQ(::pipe(keys), 0);
    ASSERT_EQ(::pipe(watched), 0);
    PtyTerminal terminal(FIXED, 30, 100, keys[0]);
    NCursesWrapper::setBlockingRead();
    ASSERT_EQ(::write(watched[1], "w", 1), 1);
    {
        const NCursesWrapper::WatchWhileWaiting watch(watched[0], -1);
        ASSERT_EQ(::write(keys[1], "k", 1), 1);
        EXPECT_EQ(NCursesWrapper::getCharacter(), 'k');
        EXPECT_EQ(NCursesWrapper::getCharacter(), NCursesWrapper::WATCH_KEY);
    }
    {
        const NCursesWrapper::WatchWhileWaiting look(-1, 10);
        EXPECT_EQ(NCursesWrapper::getCharacter(), NCursesWrapper::WATCH_KEY);
    }
    // The watched descriptor is still readable: only the key, typed a
    // moment later by another process, ends the wait.
    const pid_t typist = ::fork();
    ASSERT_GE(typist, 0);
    if (typist == 0)
    {
        ::usleep(50'000);
        ::_exit(::write(keys[1], "j", 1) == 1 ? 0 : 1);
    }
    EXPECT_EQ(NCursesWrapper::getCharacter(), 'j');
    int status = -1;
    ASSERT_EQ(::waitpid(typist, &status, 0), typist);
    EXPECT_EQ(status, 0);
    ::close(keys[1]);
    ::close(watched[0]);
    ::close(watched[1]);
}
