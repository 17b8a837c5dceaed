#include "screen/NCursesWrapper.h"

#include "core/Configuration.h"
#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/JobControl.h"
#include "core/Signals.h"
#include "core/Utf8Util.h"
#include "screen/ScreenScroll.h"
#include "screen/TerminalReadAhead.h"

#include <ncursesw/curses.h>
#include <panel.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

bool ncursesInitialized = false;

namespace ostrel::utils
{
using datatypes::COLOR;
using datatypes::ColorSet;
using exception::OstrelInvalidArgumentException;
using exception::OstrelLogicalException;

int NCursesWrapper::noActiveWindows = 0;
int NCursesWrapper::lastCursorVisibility = 0;
int NCursesWrapper::wantedCursorVisibility = 0;
bool NCursesWrapper::limitedColors = false;
int NCursesWrapper::nextCustomColor = 32;
int NCursesWrapper::nextCustomColorPair = 20;
bool NCursesWrapper::watching = false;
int NCursesWrapper::watchDescriptor = -1;
int NCursesWrapper::watchPeriodMilliseconds = -1;

std::unordered_map<COLOR, int> NCursesWrapper::ostrelToNCursesMap = {
    {datatypes::BLACK, 0},   {datatypes::BLACK_BACKGROUND, 0},   {datatypes::RED, 1},
    {datatypes::RED_BACKGROUND, 1},   {datatypes::GREEN, 2},   {datatypes::GREEN_BACKGROUND, 2},
    {datatypes::YELLOW, 3},  {datatypes::YELLOW_BACKGROUND, 3},  {datatypes::BLUE, 4},
    {datatypes::BLUE_BACKGROUND, 4},  {datatypes::MAGENTA, 5}, {datatypes::MAGENTA_BACKGROUND, 5},
    {datatypes::ORANGE, 9},  {datatypes::ORANGE_BACKGROUND, 9},  {datatypes::CYAN, 6},
    {datatypes::CYAN_BACKGROUND, 6},  {datatypes::WHITE, 7},   {datatypes::WHITE_BACKGROUND, 7},
    {datatypes::GREY, 8},    {datatypes::DEFAULT, -1},           {datatypes::MARKER_BACKGROUND, 3},
    {datatypes::LIGHT_ORANGE, 9}};

std::unordered_map<COLOR, NCursesWrapper::RGB> NCursesWrapper::rgbColors = {
    {datatypes::BLACK, {0, 0, 0}},       {datatypes::RED, {255, 0, 0}},
    {datatypes::GREEN, {0, 128, 0}},     {datatypes::YELLOW, {255, 255, 0}},
    {datatypes::BLUE, {0, 0, 255}},      {datatypes::MAGENTA, {255, 0, 255}},
    {datatypes::ORANGE, {255, 140, 0}},  {datatypes::CYAN, {0, 255, 255}},
    {datatypes::WHITE, {255, 255, 255}}, {datatypes::GREY, {128, 128, 128}},
    {datatypes::DEFAULT, {-1, -1, -1}},  {datatypes::LIGHT_ORANGE, {255, 178, 102}}};

std::unordered_map<COLOR, NCursesWrapper::RGB> NCursesWrapper::rgbBackgroundColors = {
    {datatypes::BLACK_BACKGROUND, {0, 0, 0}},       {datatypes::RED_BACKGROUND, {255, 0, 0}},
    {datatypes::GREEN_BACKGROUND, {0, 128, 0}},     {datatypes::YELLOW_BACKGROUND, {255, 255, 0}},
    {datatypes::BLUE_BACKGROUND, {0, 0, 255}},      {datatypes::MAGENTA_BACKGROUND, {255, 0, 255}},
    {datatypes::ORANGE_BACKGROUND, {255, 178, 102}}, {datatypes::CYAN_BACKGROUND, {0, 255, 255}},
    {datatypes::WHITE_BACKGROUND, {255, 255, 255}}, {datatypes::GREY_BACKGROUND, {128, 128, 128}},
    {datatypes::MARKER_BACKGROUND, {255, 255, 0}}};

std::unordered_map<NCursesWrapper::RGB, int, rgb_hash> NCursesWrapper::mixedColors = {{{-1, -1, -1}, -1}};
std::unordered_map<NCursesWrapper::RGB, int, rgb_hash> NCursesWrapper::mixedBackgroundColors = {
    {{-1, -1, -1}, -1}};
std::unordered_map<std::pair<int, int>, int, pair_hash> NCursesWrapper::colorPairsToPairNumber;

namespace
{
// Streams and screen of a terminal other than the process's own, used
// instead of initscr when set (a pseudo-terminal in tests).
FILE* alternativeOutput = nullptr;
FILE* alternativeInput = nullptr;
std::string alternativeTerminalType;
SCREEN* alternativeScreen = nullptr;

// The descriptor the screen reads its keys from.
int inputDescriptor()
{
    return alternativeInput != nullptr ? fileno(alternativeInput) : STDIN_FILENO;
}

// What asks the terminal to mark pastes (bracketed paste), and what stops
// it: on while the editor has the screen, off whenever the terminal goes
// back to the shell.
constexpr std::string_view MARK_PASTES_ON("\x1b[?2004h");
constexpr std::string_view MARK_PASTES_OFF("\x1b[?2004l");
// The descriptor the screen writes to while it runs, else -1.
int screenOutput = -1;

// Writes the text to the descriptor with write alone (safe in a signal
// handler); a terminal that refuses it is left as it is.
void writeToTerminal(int descriptor, std::string_view text)
{
    while (descriptor >= 0 && !text.empty())
    {
        const ssize_t written = ::write(descriptor, text.data(), text.size());
        if (written < 0 && errno == EINTR)
        {
            continue;
        }
        if (written <= 0)
        {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The screen gives the terminal back for a stop: it ends, and the terminal
// marks no pastes for the shell. The terminal's modes are kept for the
// return, unless another program holds the terminal (they are that
// program's then).
void leaveTerminal()
{
    if (!isendwin())
    {
        if (!helpers::JobControl::isInBackground())
        {
            def_prog_mode();
        }
        writeToTerminal(screenOutput, MARK_PASTES_OFF);
        endwin();
    }
}

// Once the run holds the terminal again after a stop: the keys typed while
// it was stopped go, the terminal's modes of that moment become the ones
// to restore at the end, and the screen is drawn again as it was.
void takeTerminalBack()
{
    flushinp();
    def_shell_mode();
    doupdate();
    writeToTerminal(screenOutput, MARK_PASTES_ON);
}

// Stops the editor for the shell: ctrl+z, or a stop that another program
// sent (see JobControl).
void stopForShell()
{
    helpers::JobControl::stop(leaveTerminal, takeTerminalBack);
}

// The terminal has been started and not ended for good since (the screen
// ends too when its last window goes, to be started again for a new size).
bool terminalStarted = false;

// The terminal's suspend character (ctrl+z unless the user chose another),
// which the editor reads as a key of its own; -1 when there is none.
int suspendKey = -1;

// What the editor believes the terminal colours look like, in components
// of 0 to 255: the eight basic colours, colours 8 and 9 once redefined, and
// every mixed colour defined since the terminal started. Used to find the
// nearest existing colour when no new one can be defined.
std::unordered_map<int, NCursesWrapper::RGB> knownColors;

void resetKnownColors()
{
    knownColors = {{0, {0, 0, 0}},     {1, {255, 0, 0}},   {2, {0, 128, 0}},     {3, {255, 255, 0}},
                   {4, {0, 0, 255}},   {5, {255, 0, 255}}, {6, {0, 255, 255}},   {7, {255, 255, 255}}};
}

int clampComponent(int component) { return std::clamp(component, 0, 255); }

// The standard palette of 256-colour terminals beyond the 16 system
// colours: a 6x6x6 cube from 16 on and 24 greys from 232 on.
NCursesWrapper::RGB paletteColor(int number)
{
    if (number >= 232)
    {
        int level = 8 + 10 * (number - 232);
        return {level, level, level};
    }
    static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
    int index = number - 16;
    return {levels[index / 36], levels[(index / 6) % 6], levels[index % 6]};
}

int64_t distance(const NCursesWrapper::RGB& a, const NCursesWrapper::RGB& b)
{
    int64_t dr = clampComponent(std::get<0>(a)) - clampComponent(std::get<0>(b));
    int64_t dg = clampComponent(std::get<1>(a)) - clampComponent(std::get<1>(b));
    int64_t db = clampComponent(std::get<2>(a)) - clampComponent(std::get<2>(b));
    return dr * dr + dg * dg + db * db;
}

// The existing terminal colour closest to rgb.
int nearestColor(const NCursesWrapper::RGB& rgb)
{
    int best = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    auto consider = [&](int number, const NCursesWrapper::RGB& candidate) {
        int64_t d = distance(rgb, candidate);
        if (d < bestDistance || (d == bestDistance && number < best))
        {
            best = number;
            bestDistance = d;
        }
    };
    for (const auto& [number, candidate] : knownColors)
    {
        if (number < COLORS)
        {
            consider(number, candidate);
        }
    }
    // The extended palette cannot be redefined here, so it still holds
    // its standard values.
    if (COLORS >= 256 && !can_change_color())
    {
        for (int number = 16; number < 256; ++number)
        {
            consider(number, paletteColor(number));
        }
    }
    return best;
}

WINDOW* newWindow(uint64_t rows, uint64_t columns, uint64_t row, uint64_t column)
{
    auto toInt = [](uint64_t value) {
        return static_cast<int>(std::min<uint64_t>(value, static_cast<uint64_t>(std::numeric_limits<int>::max())));
    };
    return newwin(toInt(rows), toInt(columns), toInt(row), toInt(column));
}
} // namespace

int NCursesWrapper::toTerminalComponent(int component) { return clampComponent(component) * 1000 / 255; }

NCursesWrapper::NCursesWrapper(const Geometry& geometry, std::shared_ptr<logger::FileLogPolicy> logPolicy)
    : rows(geometry.second.first), columns(geometry.second.second), row(geometry.first.first),
      column(geometry.first.second), log(std::move(logPolicy))
{
    window = newWindow(rows, columns, row, column);
    panelHandle = new_panel(window);
    update_panels();
    if (window == nullptr)
    {
        throw OstrelLogicalException("Error creating nCurses window");
    }
    ++noActiveWindows;
}

NCursesWrapper::~NCursesWrapper()
{
    if (window != nullptr)
    {
        // An erase that fails leaves nothing to undo: the window goes anyway.
        werase(window);
    }
    if (panelHandle != nullptr)
    {
        del_panel(panelHandle);
        panelHandle = nullptr;
    }
    if (window != nullptr)
    {
        delwin(window);
        window = nullptr;
    }
    update_panels();
    --noActiveWindows;
    if (noActiveWindows == 0)
    {
        // A screen ended already is not drawn for its end (see endWindow).
        if (!isendwin())
        {
            update_panels();
            doupdate();
            refresh();
            clear();
            curs_set(lastCursorVisibility);
            refresh();
            endwin();
        }
        writeToTerminal(std::exchange(screenOutput, -1), MARK_PASTES_OFF);
        ncursesInitialized = false;
    }
}

void NCursesWrapper::setCursorPosition(const std::pair<uint64_t, uint64_t>& position)
{
    wmove(window, static_cast<int>(position.first), static_cast<int>(position.second));
}

void NCursesWrapper::enableCursor()
{
    wantedCursorVisibility = lastCursorVisibility;
    wnoutrefresh(window);
}

void NCursesWrapper::disableCursor()
{
    wantedCursorVisibility = 0;
    wnoutrefresh(window);
}

void NCursesWrapper::refreshWindow() { wnoutrefresh(window); }

void NCursesWrapper::hidePanel()
{
    hide_panel(panelHandle);
    update_panels();
    doupdate();
}

void NCursesWrapper::showPanel()
{
    show_panel(panelHandle);
    update_panels();
}

void NCursesWrapper::drawWindowFrame()
{
    drawnRows.clear();
    box(window, 0, 0);
    wnoutrefresh(window);
    update_panels();
}

void NCursesWrapper::clearWindow()
{
    drawnRows.clear();
    if (werase(window) == ERR)
    {
        throw OstrelLogicalException("Could not clear window", static_cast<const void*>(window));
    }
}

void NCursesWrapper::deleteWindow()
{
    drawnRows.clear();
    if (panelHandle != nullptr)
    {
        del_panel(panelHandle);
        panelHandle = nullptr;
    }
    if (window != nullptr)
    {
        delwin(window);
        window = nullptr;
    }
}

void NCursesWrapper::resizeWindow(uint64_t newRow, uint64_t newColumn, uint64_t newRows, uint64_t newColumns)
{
    drawnRows.clear();
    row = newRow;
    column = newColumn;
    rows = newRows;
    columns = newColumns;
    WINDOW* resized = newWindow(rows, columns, row, column);
    if (resized == nullptr)
    {
        // The panel cannot stay over a window that is about to go.
        deleteWindow();
        throw OstrelLogicalException("Error when resizing nCurses window", static_cast<const void*>(resized),
                                     columns, rows);
    }
    WINDOW* old = window;
    replace_panel(panelHandle, resized);
    window = resized;
    delwin(old);
    update_panels();
    scrollok(window, false);
}

void NCursesWrapper::moveWindow(uint64_t newRow, uint64_t newColumn)
{
    row = newRow;
    column = newColumn;
    move_panel(panelHandle, static_cast<int>(row), static_cast<int>(column));
    update_panels();
}

NCursesWrapper::Keys NCursesWrapper::computeKeys(const ColorSet& colors)
{
    Keys keys;
    auto addHalf = [](RGB& key, const RGB& rgb) {
        std::get<0>(key) += std::get<0>(rgb) / 2;
        std::get<1>(key) += std::get<1>(rgb) / 2;
        std::get<2>(key) += std::get<2>(rgb) / 2;
    };
    for (COLOR color : colors)
    {
        auto foreground = rgbColors.find(color);
        if (foreground != rgbColors.end())
        {
            if (keys.foregroundCount == 0)
            {
                keys.foreground = {0, 0, 0};
                keys.firstForeground = color;
            }
            ++keys.foregroundCount;
            addHalf(keys.foreground, foreground->second);
        }
        else
        {
            if (keys.backgroundCount == 0)
            {
                keys.background = {0, 0, 0};
                keys.firstBackground = color;
            }
            ++keys.backgroundCount;
            // Unknown values count as a black background from now on.
            addHalf(keys.background, rgbBackgroundColors[color]);
        }
    }
    return keys;
}

int NCursesWrapper::defineMixedColor(const RGB& rgb)
{
    if (nextCustomColor < COLORS && can_change_color())
    {
        int number = nextCustomColor;
        if (init_extended_color(number, toTerminalComponent(std::get<0>(rgb)),
                                toTerminalComponent(std::get<1>(rgb)), toTerminalComponent(std::get<2>(rgb))) == OK)
        {
            ++nextCustomColor;
            knownColors[number] = {clampComponent(std::get<0>(rgb)), clampComponent(std::get<1>(rgb)),
                                   clampComponent(std::get<2>(rgb))};
            return number;
        }
    }
    return nearestColor(rgb);
}

void NCursesWrapper::settleKey(bool background, const Keys& keys)
{
    auto& cache = background ? mixedBackgroundColors : mixedColors;
    const RGB& key = background ? keys.background : keys.foreground;
    uint64_t count = background ? keys.backgroundCount : keys.foregroundCount;
    if (count == 0)
    {
        cache[key] = -1;
        return;
    }
    if (count == 1)
    {
        COLOR color = background ? keys.firstBackground : keys.firstForeground;
        int number = ostrelToNCursesMap[color];
        // A colour that the terminal lacks, or 8 and 9 when they could not
        // be redefined, is replaced by the closest colour the terminal has.
        bool missing = number >= COLORS || ((number == 8 || number == 9) && limitedColors);
        if (number >= 0 && missing)
        {
            const auto& table = background ? rgbBackgroundColors : rgbColors;
            auto rgb = table.find(color);
            number = nearestColor(rgb != table.end() ? rgb->second : RGB{0, 0, 0});
        }
        cache[key] = number;
        return;
    }
    cache[key] = defineMixedColor(key);
}

int NCursesWrapper::definePair(int foreground, int background)
{
    auto couple = std::make_pair(foreground, background);
    auto known = colorPairsToPairNumber.find(couple);
    if (known != colorPairsToPairNumber.end())
    {
        return known->second;
    }
    if (nextCustomColorPair < COLOR_PAIRS && init_extended_pair(nextCustomColorPair, foreground, background) == OK)
    {
        int number = nextCustomColorPair++;
        colorPairsToPairNumber[couple] = number;
        return number;
    }
    // No pair left: draw with the defined pair whose colours come closest.
    auto rgbOf = [](int number) {
        auto known = knownColors.find(number);
        if (known != knownColors.end())
        {
            return known->second;
        }
        return number >= 16 && number < 256 ? paletteColor(number) : RGB{0, 0, 0};
    };
    int best = 0;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (const auto& [candidate, number] : colorPairsToPairNumber)
    {
        // The terminal's default colour only stands in for itself.
        if ((candidate.first < 0) != (foreground < 0) || (candidate.second < 0) != (background < 0))
        {
            continue;
        }
        int64_t d = (foreground < 0 ? 0 : distance(rgbOf(foreground), rgbOf(candidate.first))) +
                    (background < 0 ? 0 : distance(rgbOf(background), rgbOf(candidate.second)));
        if (d < bestDistance || (d == bestDistance && number < best))
        {
            best = number;
            bestDistance = d;
        }
    }
    colorPairsToPairNumber[couple] = best;
    return best;
}

int NCursesWrapper::getColorPairNumber(const ColorSet& colors)
{
    if (colors.empty())
    {
        return 0;
    }
    Keys keys = computeKeys(colors);
    bool foregroundKnown = mixedColors.count(keys.foreground) != 0;
    bool backgroundKnown = mixedBackgroundColors.count(keys.background) != 0;
    if (!foregroundKnown && !backgroundKnown)
    {
        settleKey(true, keys);
        settleKey(false, keys);
    }
    else if (!backgroundKnown)
    {
        settleKey(true, keys);
    }
    else if (!foregroundKnown)
    {
        settleKey(false, keys);
    }
    return definePair(mixedColors[keys.foreground], mixedBackgroundColors[keys.background]);
}

void NCursesWrapper::setColor(const ColorSet& colors, bool blink)
{
    attr_t blinking = blink ? (A_BOLD | A_BLINK) : A_NORMAL;
    if (colors.empty())
    {
        if (blink)
        {
            wattr_on(window, blinking, nullptr);
        }
        return;
    }
    int pair = getColorPairNumber(colors);
    // The pair goes in as a full int: COLOR_PAIR keeps only 8 bits.
    wcolor_set(window, 0, &pair);
    if (blink)
    {
        wattr_on(window, blinking, nullptr);
    }
}

void NCursesWrapper::unsetColor(ColorSet colors, bool blink)
{
    attr_t blinking = blink ? (A_BOLD | A_BLINK) : A_NORMAL;
    if (colors.empty())
    {
        if (blink)
        {
            wattr_off(window, blinking, nullptr);
        }
        return;
    }
    Keys keys = computeKeys(colors);
    auto foreground = mixedColors.find(keys.foreground);
    auto background = mixedBackgroundColors.find(keys.background);
    if (foreground == mixedColors.end() || background == mixedBackgroundColors.end())
    {
        return;
    }
    int none = 0;
    wcolor_set(window, 0, &none);
    if (blink)
    {
        wattr_off(window, blinking, nullptr);
    }
}

void NCursesWrapper::decorateText(int pair, bool blink)
{
    wcolor_set(window, 0, &pair);
    if (blink)
    {
        wattr_on(window, A_BOLD | A_BLINK, nullptr);
    }
}

void NCursesWrapper::undecorateText(int, bool blink)
{
    int none = 0;
    wcolor_set(window, 0, &none);
    if (blink)
    {
        wattr_off(window, A_BOLD | A_BLINK, nullptr);
    }
}

namespace
{
// Whether the window's background is the library's plain blank (no
// character, attribute or colour of its own), which every character added
// then takes the same way: the window's attributes and colour pair.
bool hasPlainBackground(WINDOW* window)
{
    cchar_t background{};
    wchar_t text[CCHARW_MAX + 1] = {};
    attr_t attributes = 0;
    short shortPair = 0;
    int pair = 0;
    return wgetbkgrnd(window, &background) != ERR &&
           getcchar(&background, text, &attributes, &shortPair, &pair) != ERR && text[0] == L' ' &&
           text[1] == L'\0' && attributes == 0 && pair == 0;
}

// Adds the text at the window's cursor as waddnwstr does. The library takes
// the characters one by one (the printable form, the width, the window's
// attributes merged in), which is most of a redraw's time: so a printable
// ASCII start of the text that ends before the row's last column goes in
// as whole cells, each the library's rendition of the first character with
// its own character. The rest (from another character on) goes as before.
void addText(WINDOW* window, const std::wstring& text, bool plainBackground)
{
    static std::vector<cchar_t> cells;
    const std::size_t length = text.size();
    std::size_t ascii = 0;
    while (ascii < length && Utf8Util::isPrintableAscii(static_cast<char32_t>(text[ascii])))
    {
        ++ascii;
    }
    int y = 0;
    int x = 0;
    getyx(window, y, x);
    cchar_t rendered{};
    // The terminal library reads the element after the n it is given: a
    // wide string's text ends in a NUL.
    if (!plainBackground || ascii < 2 || x + static_cast<int>(ascii) >= getmaxx(window) ||
        waddnwstr(window, text.c_str(), 1) == ERR || mvwin_wch(window, y, x, &rendered) == ERR)
    {
        wmove(window, y, x);
        waddnwstr(window, text.c_str(), static_cast<int>(length));
        return;
    }
    cells.assign(ascii - 1, rendered);
    for (std::size_t index = 1; index < ascii; ++index)
    {
        cells[index - 1].chars[0] = text[index];
    }
    wmove(window, y, x + 1);
    wadd_wchnstr(window, cells.data(), static_cast<int>(cells.size()));
    wmove(window, y, x + static_cast<int>(ascii));
    if (ascii < length)
    {
        waddnwstr(window, text.c_str() + ascii, static_cast<int>(length - ascii));
    }
}
} // namespace

void NCursesWrapper::drawRun(const ColorSet& colors, bool blink, uint64_t atRow, uint64_t atColumn,
                             const std::wstring& text, bool plainBackground)
{
    setColor(colors, blink);
    if (wmove(window, static_cast<int>(atRow), static_cast<int>(atColumn)) != ERR)
    {
        if (text.size() == 1 && configuration->isHexMode() && colors.count(datatypes::MARKER_BACKGROUND) != 0)
        {
            waddnwstr(window, L"^", 1);
        }
        else
        {
            addText(window, text, plainBackground);
        }
    }
    unsetColor(colors, blink);
}

void NCursesWrapper::print(const ColoredRuns& runs)
{
    drawnRows.clear();
    const bool plainBackground = hasPlainBackground(window);
    for (const auto& [position, run] : runs.second)
    {
        drawRun(runs.first, run.second, position.first, position.second, run.first, plainBackground);
    }
}

void NCursesWrapper::scrollRows(int n)
{
    ScreenScroll::scrollRows(window, panelHandle, n > 0, screenOutput);
    if (n > 0)
    {
        std::rotate(drawnRows.begin(), drawnRows.begin() + n, drawnRows.end());
        std::fill(drawnRows.end() - n, drawnRows.end(), RowRuns{});
    }
    else
    {
        std::rotate(drawnRows.rbegin(), drawnRows.rbegin() - n, drawnRows.rend());
        std::fill(drawnRows.begin(), drawnRows.begin() - n, RowRuns{});
    }
}

void NCursesWrapper::printRows(const std::vector<RowRuns>& rowsToShow)
{
    static const RowRuns blank;
    const auto wanted = [&](uint64_t r) -> const RowRuns& { return r < rowsToShow.size() ? rowsToShow[r] : blank; };
    if (drawnRows.size() != rows)
    {
        clearWindow();
        drawnRows.assign(rows, RowRuns{});
    }
    else if (rows > 1)
    {
        // The rows that stay as they are, and those that a scroll by one
        // row would put in place.
        uint64_t kept = 0;
        uint64_t movedUp = 0;
        uint64_t movedDown = 0;
        for (uint64_t r = 0; r < rows; ++r)
        {
            const RowRuns& row = wanted(r);
            kept += row == drawnRows[r] ? 1 : 0;
            movedUp += r + 1 < rows && row == drawnRows[r + 1] ? 1 : 0;
            movedDown += r > 0 && row == drawnRows[r - 1] ? 1 : 0;
        }
        if (movedUp > kept && movedUp >= movedDown)
        {
            scrollRows(1);
        }
        else if (movedDown > kept)
        {
            scrollRows(-1);
        }
    }
    const bool plainBackground = hasPlainBackground(window);
    bool spilled = false;
    for (uint64_t r = 0; r < rows; ++r)
    {
        const RowRuns& row = wanted(r);
        if (row == drawnRows[r] && !spilled)
        {
            continue;
        }
        if (wmove(window, static_cast<int>(r), 0) != ERR)
        {
            wclrtoeol(window);
        }
        for (const RowRun& run : row)
        {
            drawRun(run.colors, run.blink, r, run.column, run.text, plainBackground);
        }
        drawnRows[r] = row;
        // Text that ran on into the next row is drawn over there.
        int y = 0;
        int x = 0;
        getyx(window, y, x);
        spilled = static_cast<uint64_t>(y) > r + 1 || (static_cast<uint64_t>(y) == r + 1 && x > 0);
    }
    // The whole window goes to the screen again, as after drawing it anew:
    // a window drawn over it since (one that shares its rows) does not keep
    // its cells there.
    if (ScreenScroll::sharesRows(window, panelHandle))
    {
        touchwin(window);
    }
}

void NCursesWrapper::useTerminal(const std::string& terminalType, FILE* output, FILE* input)
{
    alternativeTerminalType = terminalType;
    alternativeOutput = output;
    alternativeInput = input;
}

void NCursesWrapper::releaseTerminal()
{
    if (alternativeScreen != nullptr)
    {
        if (!isendwin())
        {
            endwin();
            writeToTerminal(std::exchange(screenOutput, -1), MARK_PASTES_OFF);
        }
        delscreen(alternativeScreen);
        alternativeScreen = nullptr;
        set_term(nullptr);
    }
    TerminalReadAhead::clear();
    helpers::JobControl::takeTerminal(-1, -1);
    ncursesInitialized = false;
    terminalStarted = false;
    // A fresh screen learns anew what its colours can do.
    limitedColors = false;
    alternativeOutput = nullptr;
    alternativeInput = nullptr;
}

void NCursesWrapper::initNCurses()
{
    // A start after the windows went for a new size rebuilds the screen:
    // what was typed meanwhile (a paste on its way) stays to be read.
    const bool restart = terminalStarted;
    std::string locale = configuration ? configuration->getLocale() : std::string();
    if (std::setlocale(LC_ALL, locale.c_str()) == nullptr)
    {
        throw OstrelInvalidArgumentException("Error setting locale...");
    }
    const int output = alternativeOutput != nullptr ? ::fileno(alternativeOutput) : STDOUT_FILENO;
    // Stops are the editor's before the library starts, so that it leaves
    // them alone.
    helpers::JobControl::takeTerminal(inputDescriptor(), output);
    if (alternativeOutput != nullptr)
    {
        if (alternativeScreen == nullptr)
        {
            alternativeScreen = newterm(alternativeTerminalType.c_str(), alternativeOutput, alternativeInput);
            if (alternativeScreen == nullptr)
            {
                throw OstrelLogicalException("Error creating nCurses window");
            }
        }
        set_term(alternativeScreen);
    }
    else
    {
        initscr();
    }
    if (!restart)
    {
        ScreenScroll::writeUpdatesWhole();
    }
    // The library waits this long after an Esc byte for the rest of a key
    // sequence; its own default (a second) holds a modal editor's most
    // frequent key back. A delay the user set in the environment wins.
    if (std::getenv("ESCDELAY") == nullptr)
    {
        set_escdelay(DEFAULT_ESC_DELAY_MILLISECONDS);
    }
    cbreak();
    if (configuration && configuration->isTerminalSupportColors())
    {
        start_color();
        use_default_colors();
    }
    keypad(stdscr, true);
    wtimeout(stdscr, -1);
    noecho();
    // The library would poll the terminal for keys every few rows of each
    // update, to cut the update short when one waits: a dozen system calls
    // a key for a screen that is drawn whole anyway once the keys are read.
    typeahead(-1);
    takeOverTerminalKeys();
    if (!restart)
    {
        flushinp();
        TerminalReadAhead::start();
        // A library that put a stop handler of its own all the same loses
        // it again.
        helpers::JobControl::takeTerminal(inputDescriptor(), output);
    }
    lastCursorVisibility = curs_set(0);
    if (lastCursorVisibility == ERR)
    {
        lastCursorVisibility = 1;
    }
    wantedCursorVisibility = 0;
    ncursesInitialized = true;
    initColors();
    nextCustomColor = 32;
    nextCustomColorPair = 20;
    colorPairsToPairNumber.clear();
    mixedColors.clear();
    mixedBackgroundColors.clear();
    // Until the first refresh, reading a key would repaint the standard
    // screen over every panel.
    refresh();
    screenOutput = output;
    writeToTerminal(screenOutput, MARK_PASTES_ON);
    terminalStarted = true;
}

void NCursesWrapper::takeOverTerminalKeys()
{
    // With ISIG on, the terminal driver throws away every key not read yet
    // when ctrl+c arrives: keys typed ahead while a command runs, or the
    // tail of a paste, would vanish. NOFLSH keeps them; ctrl+c still raises
    // SIGINT at once.
    // The driver also acts on the suspend (ctrl+z) and quit (ctrl+backslash)
    // characters and, with IXON, on ctrl+s and ctrl+q (output stopped and
    // started), wherever they come from: such a byte in a paste would stop
    // or kill the editor, leave the rest of the paste to the shell, or go
    // missing. They are turned off and reach the editor as bytes: text in a
    // paste, and the suspend character typed alone suspends the editor
    // (suspend).
    // The terminal library's program mode is taken anew so that its later
    // mode changes (and the return after a suspension or a resize) keep
    // these; the shell's mode it restores at the end is left as it was.
    const int descriptor = alternativeInput != nullptr ? ::fileno(alternativeInput) : STDIN_FILENO;
    struct termios modes
    {
    };
    if (::tcgetattr(descriptor, &modes) != 0)
    {
        return;
    }
    if (modes.c_cc[VSUSP] != _POSIX_VDISABLE)
    {
        suspendKey = static_cast<unsigned char>(modes.c_cc[VSUSP]);
    }
    else if (!terminalStarted)
    {
        suspendKey = -1;
    }
    modes.c_lflag |= NOFLSH;
    modes.c_cc[VSUSP] = _POSIX_VDISABLE;
    modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    if (::tcsetattr(descriptor, TCSANOW, &modes) == 0)
    {
        def_prog_mode();
    }
}

void NCursesWrapper::initColors()
{
    resetKnownColors();
    bool orange = init_extended_color(9, toTerminalComponent(255), toTerminalComponent(140), 0) == OK;
    bool grey = init_extended_color(8, toTerminalComponent(128), toTerminalComponent(128),
                                    toTerminalComponent(128)) == OK;
    if (orange)
    {
        knownColors[9] = {255, 140, 0};
    }
    if (grey)
    {
        knownColors[8] = {128, 128, 128};
    }
    if (!orange || !grey)
    {
        limitedColors = true;
    }
}

void NCursesWrapper::endWindow()
{
    // A screen ended already (the editor was stopped, and the run ended
    // before it was drawn again) is not drawn for its end.
    if (!isendwin())
    {
        clear();
        curs_set(lastCursorVisibility);
        refresh();
        endwin();
    }
    writeToTerminal(std::exchange(screenOutput, -1), MARK_PASTES_OFF);
    helpers::JobControl::takeTerminal(-1, -1);
    ncursesInitialized = false;
    terminalStarted = false;
}

std::pair<uint64_t, uint64_t> NCursesWrapper::getScreenDimenstions()
{
    if (stdscr == nullptr)
    {
        return {std::numeric_limits<uint64_t>::max(), std::numeric_limits<uint64_t>::max()};
    }
    return {static_cast<uint64_t>(getmaxy(stdscr)), static_cast<uint64_t>(getmaxx(stdscr))};
}

std::pair<uint64_t, uint64_t> NCursesWrapper::getHexWindowsScreenSplitRatio()
{
    uint64_t cols = getScreenDimenstions().second;
    uint64_t remainder = cols % 3;
    return {2 * (cols / 3), remainder == 0 ? 1 : remainder};
}

bool NCursesWrapper::hasTerminalLimitedColorsCapabilities() { return limitedColors; }

void NCursesWrapper::applyRefresh()
{
    // The library writes nothing for a visibility the cursor has already.
    if (wantedCursorVisibility == 0)
    {
        curs_set(0);
    }
    doupdate();
    if (wantedCursorVisibility != 0)
    {
        curs_set(wantedCursorVisibility);
    }
}

void NCursesWrapper::flushInputBuffer()
{
    TerminalReadAhead::flush();
    wtimeout(stdscr, 0);
    while (TerminalReadAhead::libraryKey() != ERR)
    {
    }
    wtimeout(stdscr, -1);
}

void NCursesWrapper::setBlockingRead() { wtimeout(stdscr, -1); }

void NCursesWrapper::setNonBlockingRead() { wtimeout(stdscr, 0); }

int NCursesWrapper::getCharacter()
{
    applyRefresh();
    for (;;)
    {
        const int key = takeKey();
        if (key != suspendKey || key < 0)
        {
            return key;
        }
        suspend();
        // A run ended while the editor was stopped takes no key more.
        if (helpers::isTerminalLost())
        {
            if (wgetdelay(stdscr) < 0)
            {
                throw exception::OstrelTerminalLostException("The terminal is gone");
            }
            return ERR;
        }
    }
}

int NCursesWrapper::takeKey()
{
    const int descriptor = inputDescriptor();
    const int delay = wgetdelay(stdscr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(delay, 0));
    for (;;)
    {
        // Keys read ahead with typed text come before the terminal's.
        if (const auto key = TerminalReadAhead::nextKey(descriptor))
        {
            return *key;
        }
        if (!TerminalReadAhead::dropsPaste())
        {
            break;
        }
        // The rest of a paste that is dropped is on its way: the keys typed
        // after it come behind it. A paste that stopped coming holds them
        // until its end marker or ctrl+c, and is shown so.
        const int left =
            delay < 0 ? -1
                      : static_cast<int>(std::max<int64_t>(
                            0, std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                                   .count()));
        if (!TerminalReadAhead::awaitPaste(descriptor, left))
        {
            if (helpers::isTerminalLost() && delay < 0)
            {
                throw exception::OstrelTerminalLostException("The terminal is gone");
            }
            return ERR;
        }
    }
    if (delay >= 0)
    {
        // The caller polls: no key is an answer of its own.
        return pollForKey(delay);
    }
    return waitForKey();
}

void NCursesWrapper::suspend()
{
    // Keys still on their way (the rest of a burst typed with the key) are
    // not left for the shell.
    if (dropInputUntilPause(SUSPEND_PAUSE_MILLISECONDS))
    {
        handBackKey(KEY_RESIZE);
    }
    // A stop that another program sent meanwhile is this one.
    stopForShell();
}

namespace
{
// Waits up to `limit` (for ever when null) for the terminal's input, or for
// the watch descriptor (when not -1) to become readable, with the signals
// that end a run let through only during the wait, so that none can slip
// in between the caller's look at the record and the wait, and a stop too,
// which is taken then (never in the middle of an update of the screen).
// Records the terminal's loss when its input hangs up, fails or ends. The
// key that came (a resize: the library's), or ERR.
int keyAfterWait(int descriptor, const timespec* limit, int watch)
{
    // The library has just found nothing to read, and nothing is held.
    TerminalReadAhead::noteInputEmpty();
    // A stop asked for while the terminal was read (not waited for a key)
    // is taken before the wait.
    if (helpers::JobControl::isStopAsked())
    {
        stopForShell();
        return helpers::isTerminalLost() ? ERR : TerminalReadAhead::libraryKey();
    }
    pollfd waited[2]{{descriptor, POLLIN, 0}, {watch, POLLIN, 0}};
    const sigset_t mask = helpers::keyWaitMask();
    const int ready = ::ppoll(waited, watch >= 0 ? 2 : 1, limit, &mask);
    if (ready <= 0 || (waited[0].revents & POLLIN) == 0)
    {
        // Still nothing to read.
        TerminalReadAhead::noteInputEmpty();
    }
    if (ready < 0)
    {
        if (errno != EINTR && errno != EAGAIN)
        {
            helpers::recordTerminalLoss();
        }
        if (helpers::JobControl::isStopAsked())
        {
            stopForShell();
        }
        // A hang-up is in the record now; a resize is the library's key.
        return helpers::isTerminalLost() ? ERR : TerminalReadAhead::libraryKey();
    }
    const pollfd& input = waited[0];
    if ((input.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
    {
        helpers::recordTerminalLoss();
        return ERR;
    }
    // What came is read and decoded ahead of the library, which would end
    // a key's sequence that a slow link splits at its Esc delay. A read
    // that finds the input ended records the terminal's loss.
    const auto key = TerminalReadAhead::nextKey(descriptor);
    return key ? *key : ERR;
}
} // namespace

int NCursesWrapper::waitForKey()
{
    // The screen library returns no key at once, and again and again, when
    // the terminal has gone: its own blocking read cannot tell that from a
    // key. So the wait is done here, on the descriptor, and the library only
    // ever takes keys that are already there.
    const BlockingReadGuard blockingAfterwards;
    const int descriptor = inputDescriptor();
    while (true)
    {
        if (helpers::isTerminalLost())
        {
            throw exception::OstrelTerminalLostException("The terminal is gone");
        }
        // Keys the library holds already (pushed back, the rest of an
        // escape sequence) come first; they never show on the descriptor.
        wtimeout(stdscr, 0);
        int key = TerminalReadAhead::libraryKey();
        if (key == ERR && watching)
        {
            const timespec period{watchPeriodMilliseconds / 1000, (watchPeriodMilliseconds % 1000) * 1'000'000L};
            key = keyAfterWait(descriptor, watchDescriptor < 0 ? &period : nullptr, watchDescriptor);
            if (key == ERR && !helpers::isTerminalLost())
            {
                return WATCH_KEY;
            }
        }
        else if (key == ERR)
        {
            key = keyAfterWait(descriptor, nullptr, -1);
        }
        if (key != ERR)
        {
            return key;
        }
    }
}

NCursesWrapper::WatchWhileWaiting::WatchWhileWaiting(int descriptor, int periodMilliseconds)
{
    watching = descriptor >= 0 || periodMilliseconds >= 0;
    watchDescriptor = descriptor;
    watchPeriodMilliseconds = periodMilliseconds;
}

NCursesWrapper::WatchWhileWaiting::~WatchWhileWaiting()
{
    watching = false;
    watchDescriptor = -1;
    watchPeriodMilliseconds = -1;
}

int NCursesWrapper::pollForKey(int delayMilliseconds)
{
    // As waitForKey, but the wait ends after the delay, and the loss of the
    // terminal is only recorded (the polling caller looks at the record):
    // work that polls keys, a search, learns of a hang-up or of a closed
    // terminal while it runs.
    int key = ERR;
    if (helpers::isTerminalLost())
    {
        // The caller's pace stays as it was.
        napms(delayMilliseconds);
    }
    else
    {
        wtimeout(stdscr, 0);
        key = TerminalReadAhead::libraryKey();
        if (key == ERR)
        {
            const timespec limit{delayMilliseconds / 1000, (delayMilliseconds % 1000) * 1'000'000L};
            key = keyAfterWait(inputDescriptor(), &limit, -1);
        }
    }
    wtimeout(stdscr, delayMilliseconds);
    return key;
}

int NCursesWrapper::readKey()
{
    for (;;)
    {
        const auto held = TerminalReadAhead::nextKey(inputDescriptor());
        const int key = held ? *held : TerminalReadAhead::libraryKey();
        if (key != suspendKey || key < 0)
        {
            return key;
        }
        suspend();
        if (helpers::isTerminalLost())
        {
            return ERR;
        }
    }
}

int NCursesWrapper::readCharacterRest()
{
    const int delay = wgetdelay(stdscr);
    const int wait = TerminalReadAhead::characterRestWaitMilliseconds;
    if (delay < 0 || delay >= wait)
    {
        return readKey();
    }
    wtimeout(stdscr, wait);
    const int key = readKey();
    wtimeout(stdscr, delay);
    return key;
}

void NCursesWrapper::handBackKey(int key) { TerminalReadAhead::handBack(key); }

bool NCursesWrapper::awaitKey(int milliseconds)
{
    const int delay = wgetdelay(stdscr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int key = ERR;
    while (key == ERR && !helpers::isTerminalLost())
    {
        // A signal (a resize) ends a wait early: the rest is waited again.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            break;
        }
        wtimeout(stdscr, static_cast<int>(left.count()));
        key = getCharacter();
    }
    wtimeout(stdscr, delay);
    if (key == ERR)
    {
        return false;
    }
    handBackKey(key);
    return true;
}

std::size_t NCursesWrapper::readTypedText(std::vector<char>& text, std::size_t limit, std::string_view endingBytes)
{
    // The suspend character is a key of its own.
    std::string ending(endingBytes);
    if (suspendKey >= 0)
    {
        ending += static_cast<char>(suspendKey);
    }
    return TerminalReadAhead::readText(inputDescriptor(), text, limit, ending);
}

NCursesWrapper::PastedText NCursesWrapper::readPastedText(std::vector<char>& text, std::size_t limit,
                                                          int waitMilliseconds)
{
    PastedText read;
    if (waitMilliseconds != 0)
    {
        applyRefresh();
    }
    const auto state = TerminalReadAhead::readPaste(inputDescriptor(), text, limit, waitMilliseconds, read.taken);
    read.ended = state == TerminalReadAhead::PasteRead::ENDED || state == TerminalReadAhead::PasteRead::LOST;
    read.interrupted = TerminalReadAhead::pasteInterrupted();
    return read;
}

void NCursesWrapper::dropRestOfPaste() { TerminalReadAhead::dropPaste(); }

void NCursesWrapper::setPasteStallListener(TerminalReadAhead::StallListener listener)
{
    TerminalReadAhead::setStallListener(std::move(listener));
}

bool NCursesWrapper::dropInputUntilPause(int pauseMilliseconds)
{
    return TerminalReadAhead::dropUntilPause(inputDescriptor(), pauseMilliseconds);
}
} // namespace ostrel::utils
