/*
 * Drives printing visitors over real ncurses windows and reads the screen cells back.
 * ScreenFixture writes a temporary file, puts a storage, an orchestrator and a main window over
 * it, and gives its seven visitors the same orchestrator. A test lets the factory create a further
 * window, shows it, passes a visitor to refreshBuffer and compares the row with rowText. The
 * scroll position carries over between refreshes, so their order decides the expected numbers.
 * Where a text depends on the global currentOstrelMode, the test sets it before the refresh.
 */
#include "screen/PrintingVisitors.h"

#include "document/FileStorage.h"
#include "document/MemoryPrintingStorage.h"
#include "document/PrintingOrchestrator.h"
#include "input/Reader.h"
#include "screen/BufferFiller.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesBottomBarWindowDecorator.h"
#include "screen/NCursesExitWindowDecorator.h"
#include "screen/NCursesShortcutsWindowDecorator.h"
#include "screen/NCursesWindow.h"
#include "screen/NCursesWindowsFactory.h"
#include "screen/ScreenBuffer.h"
#include "screen/SubWindowInterface.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace ostrel::test
{
namespace
{
using utils::datatypes::OSTREL_MODE;
using Position = std::pair<uint64_t, uint64_t>;

// The document model with a switch for "unsaved changes".
class SwitchedChangesOrchestrator : public printer::PrintingOrchestrator
{
public:
    explicit SwitchedChangesOrchestrator(const std::shared_ptr<utils::storage::AbstractStorage>& storage)
        : PrintingOrchestrator(nullptr, std::make_shared<printer::MemoryPrintingStorage>(), nullptr, nullptr, nullptr,
                               storage)
    {
    }
    // With the switch on, the base class is not consulted. With it off, the base answer stands, so
    // changes that it reports still count.
    bool isAnyChangesMade(const Uuid& window) override { return changes || PrintingOrchestrator::isAnyChangesMade(window); }
    bool changes = false;
};

// An input line whose history answers are fixed by the test.
class FixedReader : public reader::Reader
{
public:
    // Repeated calls give the same entry, as nothing moves through a history. An optional left
    // unset means there is no entry.
    std::optional<std::u32string> getCurrFromHistory() const override { return current; }
    std::optional<std::u32string> getNextFromHistory() override { return next; }
    std::optional<std::u32string> getPreviousFromHistory() override { return previous; }
    std::optional<std::u32string> current, next, previous;
};

std::wstring wide(const std::u32string& text) { return std::wstring(text.begin(), text.end()); }

// Turns the general window interface into the ncurses handle that rowText reads. The cast result
// is used unchecked, so the window has to be an NCursesWindow.
WINDOW* handleOf(windows::WindowImplInterface* window)
{
    return dynamic_cast<windows::NCursesWindow*>(window)->getWrapper()->getWindowHandle();
}

// A real screen of the given size over a file, with one main window built by
// the factory and the seven visitors.
class ScreenFixture
{
public:
    // The file has to exist before the storage opens it, and the terminal has to run before the
    // factory creates windows. The terminal therefore starts in the initialiser list, ahead of the
    // whole body.
    ScreenFixture(unsigned short rows, unsigned short columns, const std::string& fileName, const std::string& text)
        : terminal("xterm-256color", rows, columns)
    {
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array
        // and not a string literal.
        char pattern[] = "/tmp/ostrel-visitors-XXXXXX";
        directory = ::mkdtemp(pattern);
        path = directory + "/" + fileName;
        // The temporary stream ends with the statement, which flushes and closes the file before
        // FileStorage opens the path.
        std::ofstream(path) << text;
        storage = std::make_shared<utils::storage::FileStorage>(path, false);
        orchestrator = std::make_shared<SwitchedChangesOrchestrator>(storage);
        factory.reset(windows::NCursesWindowsFactory::getInstance(nullptr));
        main = factory->createMainWindow(std::make_unique<utils::BufferFiller>(storage, nullptr), std::nullopt);
        main->show();
        current = std::make_unique<printer::CurrFrameVisitor>(orchestrator);
        lineUp = std::make_unique<printer::LineUpVisitor>(orchestrator);
        lineDown = std::make_unique<printer::LineDownVisitor>(orchestrator);
        frameUp = std::make_unique<printer::FrameUpVisitor>(orchestrator);
        frameDown = std::make_unique<printer::FrameDownVisitor>(orchestrator);
        halfUp = std::make_unique<printer::HalfFrameUpVisitor>(orchestrator);
        halfDown = std::make_unique<printer::HalfFrameDownVisitor>(orchestrator);
    }

    ~ScreenFixture()
    {
        // This runs before the members are destroyed, so the main window is let go while factory,
        // storage and terminal still exist. Windows created by a test are locals declared after
        // the fixture and are gone by then.
        main.reset();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    std::wstring mainRow(int row, int count) const
    {
        return rowText(handleOf(main->getLibraryWindowHandler()), row, 0, count);
    }

    SettingsScope settings;
    PtyTerminal terminal;
    std::string directory;
    std::string path;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<SwitchedChangesOrchestrator> orchestrator;
    std::unique_ptr<windows::NCursesWindowsFactory> factory;
    std::shared_ptr<windows::MainWindowInterface> main;
    std::unique_ptr<printer::PrintingVisitorInterface> current, lineUp, lineDown, frameUp, frameDown, halfUp,
        halfDown;
};

// "line 00\n" to "line 99\n": eight bytes a line.
std::string hundredLines()
{
    std::string text;
    for (int i = 0; i < 100; ++i)
    {
        // The zero before one-digit numbers keeps the width constant, so line n starts at byte 8 *
        // n and the text is 800 bytes long. The numbers in the progress test rest on this.
        text += (i < 10 ? "line 0" : "line ") + std::to_string(i) + "\n";
    }
    return text;
}

// Follows the first visible line through one chain of moves: 0, 1, 11, 32, 11, 10, 0. With 21 rows
// a half frame is 21 / 2 = 10 lines and a frame is 21. Line moves keep the cursor; half and full
// frame moves put it back to (0, 0), which is why the cursor is moved away from there beforehand.
TEST(PrintingVisitorsTest, MainWindowScrollsByFrameMoveAndKeepsOrResetsTheCursor)
{
    ScreenFixture screen(24, 80, "lines.txt", hundredLines());
    auto& main = *screen.main;
    // 21 document rows.
    main.refreshBuffer(screen.current.get());
    EXPECT_EQ(screen.mainRow(0, 7), L"line 00");
    EXPECT_EQ(screen.mainRow(20, 7), L"line 20");

    main.setCursorPosition({3, 2});
    main.refreshBuffer(screen.lineDown.get());
    EXPECT_EQ(screen.mainRow(0, 7), L"line 01");
    EXPECT_EQ(main.getCursorPosition(), Position(3, 2));

    main.refreshBuffer(screen.halfDown.get());
    EXPECT_EQ(screen.mainRow(0, 7), L"line 11");
    EXPECT_EQ(main.getCursorPosition(), Position(0, 0));

    main.setCursorPosition({5, 1});
    main.refreshBuffer(screen.frameDown.get());
    EXPECT_EQ(screen.mainRow(0, 7), L"line 32");
    EXPECT_EQ(main.getCursorPosition(), Position(0, 0));

    main.setCursorPosition({5, 1});
    main.refreshBuffer(screen.frameUp.get());
    EXPECT_EQ(screen.mainRow(0, 7), L"line 11");
    EXPECT_EQ(main.getCursorPosition(), Position(0, 0));

    main.setCursorPosition({2, 4});
    main.refreshBuffer(screen.lineUp.get());
    EXPECT_EQ(screen.mainRow(0, 7), L"line 10");
    EXPECT_EQ(main.getCursorPosition(), Position(2, 4));

    main.setCursorPosition({7, 1});
    main.refreshBuffer(screen.halfUp.get());
    EXPECT_EQ(screen.mainRow(0, 7), L"line 00");
    EXPECT_EQ(main.getCursorPosition(), Position(0, 0));
    EXPECT_EQ(screen.mainRow(1, 7), L"line 01");
}

TEST(PrintingVisitorsTest, ProgressLineShowsShareAndCursorOffset)
{
    ScreenFixture screen(24, 80, "lines.txt", hundredLines());
    auto progress = screen.factory->createProgressWindow(screen.main);
    progress->show();
    screen.main->refreshBuffer(screen.halfDown.get());
    screen.main->setCursorPosition({2, 3});
    // Rows 10 to 30 of 800 bytes are shown: the frame ends at byte 247; the
    // cursor stands on byte 8 * 12 + 3.
    progress->refreshBuffer(screen.current.get(), std::nullopt);
    // 247 of 800 bytes is 30.9 %, shown as 31%. The blanks at the end of the expected text make
    // sure that nothing follows the unit.
    EXPECT_EQ(rowText(handleOf(progress->getLibraryWindowHandler()), 0, 0, 11), L"31%, 99 B  ");

    // A long operation passes the position it has reached.
    printer::OptionalFrame reached =
        std::make_pair(utils::windows::FramePositions({0, 0}, {400, 0}), utils::datatypes::VirtualPosition{400, 0});
    // The position passed in overrides that of the main window: 400 of 800 bytes gives 50%,
    // although the main window still stands on rows 10 to 30.
    progress->refreshBuffer(screen.frameDown.get(), reached);
    EXPECT_EQ(rowText(handleOf(progress->getLibraryWindowHandler()), 0, 0, 12), L"50%, 400 B  ");
}

// The values are indexes into the visitors array of the test body, so both lists must keep the
// same order.
enum Kind
{
    CURRENT,
    LINE_UP,
    LINE_DOWN,
    FRAME_UP,
    HALF_DOWN,
    HALF_UP
};

struct BottomBarCase
{
    const char* name;
    OSTREL_MODE mode;
    Kind visitor;
    std::wstring expected; // L"MARK": the bar keeps what it showed
};

// GoogleTest finds this function by argument-dependent lookup and prints the case name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const BottomBarCase& c, std::ostream* out) { *out << c.name; }

// In READ mode line and half frame moves rewrite the text, a frame up does not. In YES_NO_PROMPT
// and BROWSE_SEARCH the current frame writes a text and a line down does not. In COMMAND and
// TEXT_SEARCH the text comes from the reader: line up takes the previous entry, line down the
// next.
const BottomBarCase bottomBarCases[] = {
    {"read_current", OSTREL_MODE::READ, CURRENT, L"-- READ_MODE --"},
    {"read_line_up", OSTREL_MODE::READ, LINE_UP, L"-- READ_MODE --"},
    {"read_half_down", OSTREL_MODE::READ, HALF_DOWN, L"-- READ_MODE --"},
    {"read_frame_up", OSTREL_MODE::READ, FRAME_UP, L"MARK"},
    {"write_half_up", OSTREL_MODE::WRITE, HALF_UP, L"-- WRITE_MODE --"},
    {"write_line_down", OSTREL_MODE::WRITE, LINE_DOWN, L"-- WRITE_MODE --"},
    {"prompt_current", OSTREL_MODE::YES_NO_PROMPT, CURRENT, L"-- READ_MODE --"},
    {"prompt_line_down", OSTREL_MODE::YES_NO_PROMPT, LINE_DOWN, L"MARK"},
    {"prompt_half_up", OSTREL_MODE::YES_NO_PROMPT, HALF_UP, L"MARK"},
    {"selection_current", OSTREL_MODE::SELECTION, CURRENT, L"MARK"},
    {"shortcuts_line_up", OSTREL_MODE::SHORTCUTS_FROM_READ, LINE_UP, L"MARK"},
    {"browse_down", OSTREL_MODE::BROWSE_SEARCH_DOWN, CURRENT, L"-- SEARCH DOWN MODE --"},
    {"browse", OSTREL_MODE::BROWSE_SEARCH, CURRENT, L"-- SEARCH MODE --"},
    {"browse_up", OSTREL_MODE::BROWSE_SEARCH_UP, CURRENT, L"-- SEARCH UP MODE --"},
    {"browse_line_down", OSTREL_MODE::BROWSE_SEARCH, LINE_DOWN, L"MARK"},
    {"searching_down", OSTREL_MODE::SEARCHING_DOWN, CURRENT, L"Searching \u2193"},
    {"searching_up", OSTREL_MODE::SEARCHING_UP, CURRENT, L"Searching \u2191"},
    {"working", OSTREL_MODE::WORKING, CURRENT, L"Working..."},
    {"command_current", OSTREL_MODE::COMMAND, CURRENT, L"typed"},
    // The previous entry loses its line feeds; the next one is asked for.
    {"command_previous", OSTREL_MODE::COMMAND, LINE_UP, L"older"},
    {"text_search_next", OSTREL_MODE::TEXT_SEARCH, LINE_DOWN, L"newer"},
    {"hex_search_half_down", OSTREL_MODE::HEX_SEARCH, HALF_DOWN, L"MARK"},
};

class PrintingVisitorsBottomBarTest : public ::testing::TestWithParam<BottomBarCase>
{
};

// The bar is filled with MARK before the refresh, so a visitor that leaves it alone can be told
// from one that writes blanks. The three history answers differ, so the text also tells which one
// was asked for.
TEST_P(PrintingVisitorsBottomBarTest, ShowsTheTextOfTheMode)
{
    const BottomBarCase& c = GetParam();
    ScreenFixture screen(24, 80, "lines.txt", hundredLines());
    auto bar = screen.factory->createBottomBarWindow(screen.main);
    bar->show();
    FixedReader reader;
    reader.current = U"typed";
    reader.previous = U"ol\nder";
    reader.next = U"newer";
    dynamic_cast<windows::NCursesBottomBarWindowDecorator*>(bar.get())->setReader(&reader);
    bar->print(utils::ScreenBuffer(std::vector<char32_t>{U'M', U'A', U'R', U'K'}, 1));

    currentOstrelMode = c.mode;
    printer::PrintingVisitorInterface* visitors[] = {screen.current.get(), screen.lineUp.get(),
                                                     screen.lineDown.get(), screen.frameUp.get(),
                                                     screen.halfDown.get(), screen.halfUp.get()};
    bar->refreshBuffer(visitors[c.visitor], std::nullopt);
    // One cell more than the expected text is read and has to be blank, which shows that the text
    // ends there. For READ that is 15 + 1 = 16 cells.
    EXPECT_EQ(rowText(handleOf(bar->getLibraryWindowHandler()), 0, 0, static_cast<int>(c.expected.size()) + 1),
              c.expected + L" ");
}

INSTANTIATE_TEST_SUITE_P(Modes, PrintingVisitorsBottomBarTest, ::testing::ValuesIn(bottomBarCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Covers two ways an input line can have nothing to show: no reader at all, and a reader whose
// optionals are empty. In both, the earlier MARK stays.
TEST(PrintingVisitorsTest, BottomBarInputLineWithoutHistoryOrReaderKeepsTheBar)
{
    ScreenFixture screen(24, 80, "lines.txt", hundredLines());
    auto bar = screen.factory->createBottomBarWindow(screen.main);
    bar->show();
    bar->print(utils::ScreenBuffer(std::vector<char32_t>{U'M', U'A', U'R', U'K'}, 1));
    currentOstrelMode = OSTREL_MODE::COMMAND;
    // No line registered.
    bar->refreshBuffer(screen.current.get(), std::nullopt);
    bar->refreshBuffer(screen.lineUp.get(), std::nullopt);
    EXPECT_EQ(rowText(handleOf(bar->getLibraryWindowHandler()), 0, 0, 4), L"MARK");
    // A line with an empty history.
    FixedReader reader;
    dynamic_cast<windows::NCursesBottomBarWindowDecorator*>(bar.get())->setReader(&reader);
    bar->refreshBuffer(screen.lineUp.get(), std::nullopt);
    EXPECT_EQ(rowText(handleOf(bar->getLibraryWindowHandler()), 0, 0, 4), L"MARK");
}

// The sentence follows isAnyChangesMade at the moment the current frame visitor refreshes the box;
// flipping the switch alone does not redraw it.
TEST(PrintingVisitorsTest, ExitBoxTellsWhetherChangesAreUnsaved)
{
    ScreenFixture screen(24, 80, "lines.txt", hundredLines());
    auto box = screen.factory->createExitWindow(screen.main);
    box->show();
    WINDOW* handle = handleOf(box->getLibraryWindowHandler());
    // Inside the border: columns 1 to 28.
    box->refreshBuffer(screen.current.get(), std::nullopt);
    EXPECT_EQ(rowText(handle, 1, 1, 28), L"  No changes has been made  ");
    EXPECT_EQ(rowText(handle, 3, 1, 18), L"         Quit: y/n");

    screen.orchestrator->changes = true;
    box->refreshBuffer(screen.current.get(), std::nullopt);
    EXPECT_EQ(rowText(handle, 1, 1, 28), L"  You have unsaved changes  ");
    // The other visitors leave it as it was.
    screen.orchestrator->changes = false;
    // The switch is off again, so a redraw by this visitor would bring back the first sentence.
    // The old one staying proves that nothing was written.
    box->refreshBuffer(screen.lineDown.get(), std::nullopt);
    EXPECT_EQ(rowText(handle, 1, 1, 28), L"  You have unsaved changes  ");
}

struct InfoCase
{
    unsigned short columns;
    std::wstring expected;
};

// At 80 columns five entries take 65 characters and four blanks, 69 in all. The sixth would need 1
// + 18 more and reach 88, so it is left out. The remaining 11 columns are split into 5 in front
// and 6 behind. At 200 columns the 6 left over are split into 3 and 3.
TEST(PrintingVisitorsTest, InfoLineSpreadsTheHelpOfTheModeOverTheRow)
{
    const std::wstring wideGap(14, L' ');
    const InfoCase cases[] = {
        // 96 characters of help do not fit 80 columns: single blanks, the
        // entries that fit, the rest split between both ends.
        {80, L"     (/) SEARCH MODE (:) ACTION MODE (i) WRITE MODE (u) UNDO (ctrl+r) REDO      "},
        // (200 - 96) / 7 = 14 blanks after each entry, 6 left over.
        {200, L"   (/) SEARCH MODE" + wideGap + L"(:) ACTION MODE" + wideGap + L"(i) WRITE MODE" + wideGap +
                  L"(u) UNDO" + wideGap + L"(ctrl+r) REDO" + wideGap + L"(ctrl+k) SHORTCUTS" + wideGap +
                  L"(ctrl+x) QUIT" + wideGap + L"   "},
    };
    for (const auto& c : cases)
    {
        // The width is fixed when the terminal starts, so each case needs its own fixture; the old
        // one is destroyed at the end of the loop body.
        ScreenFixture screen(24, c.columns, "lines.txt", hundredLines());
        currentOstrelMode = OSTREL_MODE::READ;
        auto info = screen.factory->createInfoWindow(screen.main);
        info->show();
        info->refreshBuffer(screen.current.get(), std::nullopt);
        EXPECT_EQ(rowText(handleOf(info->getLibraryWindowHandler()), 0, 0, c.columns), c.expected)
            << c.columns << " columns";
    }
}

TEST(PrintingVisitorsTest, TopBarCentresTheFileName)
{
    {
        ScreenFixture screen(24, 80, "notes.txt", "text\n");
        auto top = screen.factory->createTopWindow(screen.main);
        top->show();
        top->refreshBuffer(screen.current.get(), std::nullopt);
        // Width 9 from column 40 - 4.
        EXPECT_EQ(rowText(handleOf(top->getLibraryWindowHandler()), 0, 35, 11), L" notes.txt ");
    }
    {
        // 78 columns do not leave a blank on both sides: the bar stays empty.
        ScreenFixture screen(24, 80, std::string(74, 'n') + ".txt", "text\n");
        auto top = screen.factory->createTopWindow(screen.main);
        top->show();
        top->refreshBuffer(screen.current.get(), std::nullopt);
        EXPECT_EQ(rowText(handleOf(top->getLibraryWindowHandler()), 0, 0, 80), std::wstring(80, L' '));
    }
}

// With first line number n, window row 4 shows list row n + 1 after a line move: two steps down
// give 2 and list row 3, one step up gives 1 and list row 2. The current frame breaks this link:
// it draws list row 1 while the number stays 1.
TEST(PrintingVisitorsTest, ShortcutsShowTheSessionAndScrollWithTheLineVisitors)
{
    ScreenFixture screen(24, 80, "lines.txt", hundredLines());
    currentOstrelMode = OSTREL_MODE::SHORTCUTS_FROM_READ;
    auto box = screen.factory->createShortcutsWindow(screen.main);
    box->show();
    auto* shortcuts = dynamic_cast<windows::NCursesShortcutsWindowDecorator*>(box.get());
    WINDOW* handle = handleOf(box->getLibraryWindowHandler());
    const auto& list = shortcuts->getShortcuts();
    // Columns 1 to 10 of a list row, as the box shows them inside its border.
    auto listRow = [&](uint64_t i) {
        // The first character falls under the border and is cut. Short rows are padded to ten,
        // since the window gives blanks there.
        std::wstring row = wide(list.at(i).substr(1, 10));
        row.resize(10, L' ');
        return row;
    };

    box->refreshBuffer(screen.current.get(), std::nullopt);
    EXPECT_EQ(rowText(handle, 1, 1, 12), L"Session ID :");
    EXPECT_EQ(rowText(handle, 2, 1, 32), wide(std::u32string(screen.main->getUUID(false).getString().begin(),
                                                               screen.main->getUUID(false).getString().end())));
    EXPECT_EQ(rowText(handle, 4, 1, 10), listRow(1));

    box->refreshBuffer(screen.lineDown.get(), std::nullopt);
    box->refreshBuffer(screen.lineDown.get(), std::nullopt);
    EXPECT_EQ(shortcuts->getFirstLineNumber(), 2u);
    EXPECT_EQ(rowText(handle, 4, 1, 10), listRow(3));
    box->refreshBuffer(screen.lineUp.get(), std::nullopt);
    EXPECT_EQ(rowText(handle, 4, 1, 10), listRow(2));
    // The current frame starts the list at its first row and keeps the scroll.
    box->refreshBuffer(screen.current.get(), std::nullopt);
    EXPECT_EQ(rowText(handle, 4, 1, 10), listRow(1));
    EXPECT_EQ(shortcuts->getFirstLineNumber(), 1u);
}
} // namespace
} // namespace ostrel::test
