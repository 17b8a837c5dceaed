#pragma once

#include "core/DataTypes.h"
#include "screen/TerminalReadAhead.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

// The terminal library's handles; only this class's source file sees them whole.
struct _win_st;
struct panel;

namespace ostrel::utils::logger
{
class FileLogPolicy;
}

// Set from the end of NCursesWrapper::initNCurses until the terminal is ended.
extern bool ncursesInitialized;

namespace ostrel
{
// Key of a mixed colour: ((r << 16) + g) << 16, plus b, in 64 bits.
struct rgb_hash
{
    std::size_t operator()(const std::tuple<int, int, int>& rgb) const
    {
        uint64_t r = static_cast<uint64_t>(static_cast<int64_t>(std::get<0>(rgb)));
        uint64_t g = static_cast<uint64_t>(static_cast<int64_t>(std::get<1>(rgb)));
        uint64_t b = static_cast<uint64_t>(static_cast<int64_t>(std::get<2>(rgb)));
        return static_cast<std::size_t>((((r << 16) + g) << 16) + b);
    }
};

// first * 65536 + second, in 64 bits.
struct pair_hash
{
    template <typename A, typename B>
    std::size_t operator()(const std::pair<A, B>& value) const
    {
        uint64_t first = static_cast<uint64_t>(value.first);
        uint64_t second = static_cast<uint64_t>(value.second);
        return static_cast<std::size_t>(first * 65536 + second);
    }
};
} // namespace ostrel

namespace ostrel::utils
{
// One terminal window with the panel that stacks it, plus the process-wide
// terminal state: start and end of the terminal, its size, input mode, and
// the translation of colour sets into terminal colours and colour pairs.
// Everything here runs on the main thread only.
class NCursesWrapper
{
public:
    using Geometry = std::pair<std::pair<uint64_t, uint64_t>, std::pair<uint64_t, uint64_t>>;
    using RGB = std::tuple<int, int, int>;
    // Runs of one colour set: screen position -> (wide text, blink).
    using Runs = std::map<std::pair<uint64_t, uint64_t>, std::pair<std::wstring, bool>>;
    using ColoredRuns = std::pair<datatypes::ColorSet, Runs>;
    // One run of a row: from the column on, the text in one colour set,
    // blinking or not.
    struct RowRun
    {
        uint64_t column = 0;
        datatypes::ColorSet colors;
        bool blink = false;
        std::wstring text;
        bool operator==(const RowRun&) const = default;
    };
    // A row's runs, left to right.
    using RowRuns = std::vector<RowRun>;

    NCursesWrapper(const Geometry& geometry, std::shared_ptr<logger::FileLogPolicy> log);
    virtual ~NCursesWrapper();

    NCursesWrapper(const NCursesWrapper&) = delete;
    NCursesWrapper& operator=(const NCursesWrapper&) = delete;

    uint64_t getNoRows() const { return rows; }
    uint64_t getNoColumns() const { return columns; }
    uint64_t getRow() const { return row; }
    uint64_t getColumn() const { return column; }

    void setCursorPosition(const std::pair<uint64_t, uint64_t>& position);
    // The cursor shows (or hides) with the next update of the screen
    // (applyRefresh, or the wait for a key), placed in this window: a key
    // that hides it while it draws and shows it again costs the terminal
    // nothing for it.
    void enableCursor();
    void disableCursor();
    void refreshWindow();
    void hidePanel();
    void showPanel();
    void drawWindowFrame();
    void clearWindow();
    void deleteWindow();
    void resizeWindow(uint64_t newRow, uint64_t newColumn, uint64_t newRows, uint64_t newColumns);
    void moveWindow(uint64_t newRow, uint64_t newColumn);
    void setColor(const datatypes::ColorSet& colors, bool blink);
    void unsetColor(datatypes::ColorSet colors, bool blink);
    void decorateText(int pair, bool blink);
    void undecorateText(int pair, bool blink);
    void print(const ColoredRuns& runs);
    // Makes the window show the rows (row r from rows[r]; those past the
    // end are blank), drawing only what differs from what the last call
    // drew: when the window's rows moved a row up or down, the window is
    // scrolled (ScreenScroll: the terminal's rows at once where it can, else
    // the screen library finds the scroll) and only the rows that still
    // differ are drawn. After anything else that draws into the window
    // (print, clearWindow, drawWindowFrame, a resize) the next call draws
    // every row. While another window shares its rows, the next refresh
    // takes the whole window to the screen, as after a redraw.
    void printRows(const std::vector<RowRuns>& rows);

    // For tests and diagnostics: the terminal window handle.
    _win_st* getWindowHandle() const { return window; }

    // Milliseconds to wait after an Esc byte for the rest of a key sequence,
    // unless ESCDELAY is set in the environment.
    static constexpr int DEFAULT_ESC_DELAY_MILLISECONDS = 25;

    static void initNCurses();
    static void initColors();
    // The terminal's input modes of the editor: NOFLSH (ctrl+c keeps the
    // keys typed ahead), and the driver's suspend and quit characters and
    // its output flow control off, so that those bytes reach the editor.
    static void takeOverTerminalKeys();
    static void endWindow();
    static std::pair<uint64_t, uint64_t> getScreenDimenstions();
    static std::pair<uint64_t, uint64_t> getHexWindowsScreenSplitRatio();
    static bool hasTerminalLimitedColorsCapabilities();
    // Brings the terminal up to date with what the windows drew, the
    // cursor hidden before and shown after as the windows last asked. The
    // wait for a key does it too: what a key drew shows in one update
    // before the next one is read.
    static void applyRefresh();
    static void flushInputBuffer();
    static void setBlockingRead();
    static void setNonBlockingRead();
    // One key. While reads block, it waits until a key comes; when the
    // terminal hangs up or its input ends meanwhile, or did before, it
    // records that and throws OstrelTerminalLostException instead of
    // answering "no key" for ever. While reads time out, it answers ERR
    // after the delay, and a hang-up or the input's end meanwhile is
    // recorded (helpers::isTerminalLost) for the polling caller to see.
    // The terminal's suspend character (ctrl+z) is no key: it suspends the
    // editor (suspend) and the read goes on, unless the run was ended while
    // the editor was stopped (a signal that ends a run): then as for a
    // terminal that went away. A stop that another program sends (SIGTSTP)
    // suspends the editor in the wait for a key, the same way. A paste the
    // terminal marks reads as keys::PASTE_KEY; its text is read with
    // readPastedText, and the next key read drops what is left of it.
    static int getCharacter();
    // One key without the wait of getCharacter: what was read ahead or
    // handed back first, else the terminal library's key (within the time
    // the reads are given). For the bytes that follow a key's first one.
    // The suspend character suspends the editor here too.
    static int readKey();
    // As readKey, for a further byte of a character: the reads wait at
    // least as long as the rest of a character that a read or a slow link
    // cut may take to come (TerminalReadAhead::characterRestWaitMilliseconds).
    static int readCharacterRest();
    // Suspends the editor as the terminal's suspend key does: the keys
    // still on their way are dropped (none is left for the shell), the
    // screen ends, the editor's process group stops once (with any stop
    // another program sent meanwhile), and once it goes on and holds the
    // terminal's foreground the screen is drawn again as it was (the pastes
    // are not marked while it is stopped). Continued in the background it
    // stops again until it holds the terminal; ended meanwhile (a signal
    // that ends a run) it draws nothing more and, in the background, lets
    // go of the terminal (JobControl).
    static void suspend();
    // What suspend drops: the keys that follow the suspend key with pauses
    // shorter than this.
    static constexpr int SUSPEND_PAUSE_MILLISECONDS = 200;
    // Makes the key the next one read (a key read too early).
    static void handBackKey(int key);
    // Waits up to the milliseconds for a key; one that comes is handed
    // back, to be the next key read. Whether one came.
    static bool awaitKey(int milliseconds);
    // Typed text in one go: appends to text the bytes that wait on the
    // terminal (none when nothing waits) up to limit, as long as each is
    // typed text that the terminal hands over as itself and none of
    // endingBytes. What follows them is read by the next key read. A
    // hang-up or the input's end found meanwhile is recorded.
    static std::size_t readTypedText(std::vector<char>& text, std::size_t limit, std::string_view endingBytes);
    // Drops the keys that wait and those that follow them with pauses
    // shorter than the pause, and a paste among them up to its end;
    // whether a terminal resize was among them.
    static bool dropInputUntilPause(int pauseMilliseconds);
    // After keys::PASTE_KEY: appends to text the paste's bytes (whatever
    // they are, a carriage return as a line feed) up to limit, waiting up
    // to the milliseconds (-1: for ever) when none has come yet; a wait
    // that reaches a second without a byte of the paste ends there, and its
    // stall is told (setPasteStallListener). ended once the paste is over
    // (its end marker came), or the terminal is gone (recorded).
    // interrupted when a SIGINT came while the paste came in: ctrl+c typed,
    // or a ctrl+c byte in it, which the terminal driver turns into SIGINT;
    // nothing of such a paste is to be kept.
    struct PastedText
    {
        std::size_t taken = 0;
        bool ended = false;
        bool interrupted = false;
    };
    static PastedText readPastedText(std::vector<char>& text, std::size_t limit, int waitMilliseconds);
    // Drops the rest of the paste as it comes: no byte of it is read as a key.
    static void dropRestOfPaste();
    // Who tells the user of a paste that holds the keyboard: it has
    // brought nothing for a second and is not over, and the end of a paste
    // dropped after that (see TerminalReadAhead::PasteStall). Called from
    // inside a key read; none by default.
    using PasteStall = TerminalReadAhead::PasteStall;
    static void setPasteStallListener(TerminalReadAhead::StallListener listener);

    // What getCharacter answers when a watch ended its wait (see
    // WatchWhileWaiting); never a key of the terminal.
    static constexpr int WATCH_KEY = -2;

    // While one is in scope, a getCharacter that waits for a key also ends
    // when the descriptor becomes readable, or, without one (-1), after the
    // period, and answers WATCH_KEY: the caller then looks at what it
    // watches. Keys that are there come first. Only the waits of the scope
    // end this way; those of input lines and questions never see it.
    class WatchWhileWaiting
    {
    public:
        WatchWhileWaiting(int descriptor, int periodMilliseconds);
        ~WatchWhileWaiting();
        WatchWhileWaiting(const WatchWhileWaiting&) = delete;
        WatchWhileWaiting& operator=(const WatchWhileWaiting&) = delete;
    };

    // Puts the terminal back to blocking reads however the scope ends
    // (exceptions included), so that no key loop is left spinning on
    // non-blocking reads after work that polled keys.
    class BlockingReadGuard
    {
    public:
        BlockingReadGuard() = default;
        ~BlockingReadGuard() { setBlockingRead(); }
        BlockingReadGuard(const BlockingReadGuard&) = delete;
        BlockingReadGuard& operator=(const BlockingReadGuard&) = delete;
    };

    // Makes initNCurses start the terminal of the given type on these
    // streams instead of the process's own terminal (initscr); the screen is
    // reused by later starts until releaseTerminal ends and frees it. Used to
    // run the terminal layer on a pseudo-terminal.
    static void useTerminal(const std::string& terminalType, FILE* output, FILE* input);
    static void releaseTerminal();

    // The colour pair that a colour set is drawn with, defining colours and
    // the pair on first use (0 for an empty set: no pair).
    static int getColorPairNumber(const datatypes::ColorSet& colors);

    // Terminal colour numbers and the 0-1000 component scale of init_color.
    static int toTerminalComponent(int component);

    static int noActiveWindows;
    static int lastCursorVisibility;
    // The cursor's visibility the next update gives it.
    static int wantedCursorVisibility;
    static bool limitedColors;
    static int nextCustomColor;
    static int nextCustomColorPair;
    static std::unordered_map<datatypes::COLOR, int> ostrelToNCursesMap;
    static std::unordered_map<datatypes::COLOR, RGB> rgbColors;
    static std::unordered_map<datatypes::COLOR, RGB> rgbBackgroundColors;
    static std::unordered_map<RGB, int, rgb_hash> mixedColors;
    static std::unordered_map<RGB, int, rgb_hash> mixedBackgroundColors;
    static std::unordered_map<std::pair<int, int>, int, pair_hash> colorPairsToPairNumber;

private:
    struct Keys
    {
        RGB foreground{-1, -1, -1};
        RGB background{-1, -1, -1};
        uint64_t foregroundCount = 0;
        uint64_t backgroundCount = 0;
        datatypes::COLOR firstForeground = datatypes::BLACK;
        datatypes::COLOR firstBackground = datatypes::BLACK;
    };
    static Keys computeKeys(const datatypes::ColorSet& colors);
    static void settleKey(bool background, const Keys& keys);
    static int defineMixedColor(const RGB& rgb);
    static int definePair(int foreground, int background);
    static int colorPairAttribute(int pair);
    // getCharacter without the suspend key.
    static int takeKey();
    // getCharacter while reads block, and while they time out.
    static int waitForKey();
    static int pollForKey(int delayMilliseconds);
    // The watch of the open WatchWhileWaiting scope, if any.
    static bool watching;
    static int watchDescriptor;
    static int watchPeriodMilliseconds;

    // Draws one run at (row, column) as print does.
    void drawRun(const datatypes::ColorSet& colors, bool blink, uint64_t atRow, uint64_t atColumn,
                 const std::wstring& text, bool plainBackground);
    // Scrolls the window's rows by one (up when n is positive), the row
    // that comes in blank.
    void scrollRows(int n);

    panel* panelHandle = nullptr;
    _win_st* window = nullptr;
    // What printRows drew in each row, while the window shows nothing
    // else; empty when unknown.
    std::vector<RowRuns> drawnRows;
    uint64_t rows = 0;
    uint64_t columns = 0;
    uint64_t row = 0;
    uint64_t column = 0;
    std::shared_ptr<logger::FileLogPolicy> log;
};
} // namespace ostrel::utils
