/*
 * Tests the main window over a real document, in two respects: that document positions and screen
 * cells map to each other both ways, with the frame moving when needed, and that colours, search
 * hits, brackets and scrolled rows land on the right cells. The fixture writes a file, opens it
 * and builds windows over it. A redraw runs from refreshBuffer to CurrentFrameVisitor, which fills
 * the frame and prints it into the window. A position pairs a byte offset with an index that
 * counts through the text inserted at that offset.
 */
#include "screen/NCursesMainWindowDecorator.h"

#include "core/Lambda.h"
#include "core/Filesystem.h"
#include "document/ChangesStack.h"
#include "document/FileStorageFactory.h"
#include "document/MemoryPrintingStorage.h"
#include "document/PrintingOrchestrator.h"
#include "screen/BufferFiller.h"
#include "screen/NCursesWindow.h"
#include "screen/PrintingVisitorInterface.h"
#include "screen/ScreenBuffer.h"
#include "screen/WindowLinesLengthInformationVisitor.h"
#include "tests/document/StorageTestSupport.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace
{
using ostrel::printer::OptionalFrame;
using ostrel::printer::PrintingOrchestrator;
using ostrel::printer::PrintingVisitorInterface;
using ostrel::test::cellAt;
using ostrel::test::PtyTerminal;
using ostrel::test::rowText;
using ostrel::test::SettingsScope;
using ostrel::utils::BufferFiller;
using ostrel::utils::Direction;
using ostrel::utils::NCursesWrapper;
using ostrel::utils::ScreenBuffer;
using ostrel::utils::helpers::Lambda;
using ostrel::windows::MainWindowInterface;
using ostrel::windows::NCursesMainWindowDecorator;
using ostrel::windows::NCursesWindow;
using ostrel::windows::PatternMatcherInterface;
using namespace ostrel::utils::datatypes;
using ScreenPosition = std::pair<uint64_t, uint64_t>;

// Moves the frame (by default not at all), refills it and prints it, as a
// redraw does.
class CurrentFrameVisitor : public PrintingVisitorInterface
{
public:
    // The parameters hide the members of the same names, so inside the parentheses both names mean
    // the parameters, and std::move has to stay qualified.
    explicit CurrentFrameVisitor(std::shared_ptr<PrintingOrchestrator> orchestrator,
                                 ostrel::utils::FilledChunk move = ostrel::utils::CURRENT_FRAME)
        : orchestrator(std::move(orchestrator)), move(move)
    {
    }
    void visit(NCursesMainWindowDecorator* window) override
    {
        // The filler works out the frame after the move and returns its rows, which print then
        // draws into the same window.
        window->print(window->getBufferFiller()->getNewWindowBuffer(window, move, orchestrator));
    }
    // These tests refresh main windows only, so the overloads for the other windows have nothing
    // to do.
    void visit(ostrel::windows::NCursesBottomBarWindowDecorator*, OptionalFrame) override {}
    void visit(ostrel::windows::NCursesExitWindowDecorator*, OptionalFrame) override {}
    void visit(ostrel::windows::NCursesInfoWindowDecorator*, OptionalFrame) override {}
    void visit(ostrel::windows::NCursesProgressWindowDecorator*, OptionalFrame) override {}
    void visit(ostrel::windows::NCursesShortcutsWindowDecorator*, OptionalFrame) override {}
    void visit(ostrel::windows::NCursesTopWindowDecorator*, OptionalFrame) override {}

private:
    std::shared_ptr<PrintingOrchestrator> orchestrator;
    ostrel::utils::FilledChunk move;
};

// Matches the pattern as plain text.
class LiteralMatcher : public PatternMatcherInterface
{
public:
    // Returns the distinct texts that match, not where they are: for a literal that is the pattern
    // itself or nothing. Finding each occurrence is left to the window.
    std::set<std::u32string> search(const std::u32string& text, const std::u32string& pattern) override
    {
        return text.find(pattern) == std::u32string::npos ? std::set<std::u32string>{}
                                                          : std::set<std::u32string>{pattern};
    }
};

// A terminal, one document and main windows over it.
class MainWindowTest : public ::testing::Test
{
protected:
    // Brings up settings, terminal and document in this order, then publishes the orchestrator
    // through a static setter, which TearDown has to undo.
    void open(const std::string& content, bool hex = false)
    {
        settings = std::make_unique<SettingsScope>(hex);
        terminal = std::make_unique<PtyTerminal>("xterm-256color", 24, 80);
        openDocument(content);
        MainWindowInterface::setPrintingOrchestrator(orchestrator);
    }

    // Separate from open so that a test can first create a terminal of its own size, as the one
    // with 39 columns does.
    void openDocument(const std::string& content)
    {
        const std::string path = directory.file("doc.txt");
        // The temporary stream is destroyed at the semicolon, so the content is flushed and the
        // file closed before the storage opens it. Binary mode keeps control bytes and line ends
        // as written.
        std::ofstream(path, std::ios::binary) << content;
        factory = std::make_shared<ostrel::utils::storage::FileStorageFactory>();
        storage = factory->getStorageWithUtf8Check(path);
        orchestrator = std::make_shared<PrintingOrchestrator>(
            nullptr, std::make_shared<ostrel::printer::MemoryPrintingStorage>(), nullptr,
            std::make_shared<ostrel::printer::ChangesStack>(), std::make_shared<ostrel::utils::Filesystem>(),
            storage);
        visitor = std::make_unique<CurrentFrameVisitor>(orchestrator);
    }

    // For the pane next to a hex window, pass secondary as true together with the own id of that
    // hex window; without the id the pane cannot name its document.
    std::shared_ptr<NCursesMainWindowDecorator> makeWindow(uint64_t rows, uint64_t columns, bool secondary = false,
                                                           std::optional<Uuid> hexWindow = std::nullopt)
    {
        auto window = std::make_shared<NCursesMainWindowDecorator>(
            std::make_unique<BufferFiller>(storage, factory),
            new NCursesWindow(new NCursesWrapper({{0, 0}, {rows, columns}}, nullptr)), secondary, hexWindow);
        window->show();
        // The fixture shares ownership, so a window outlives the test body and is released by
        // TearDown, while the terminal still exists.
        windows.push_back(window);
        return window;
    }

    void redraw(const std::shared_ptr<NCursesMainWindowDecorator>& window) { window->refreshBuffer(visitor.get()); }

    // The cast is valid because the windows here are built over an NCursesWindow; one built over
    // another implementation must not be passed in.
    static WINDOW* handleOf(const std::shared_ptr<NCursesMainWindowDecorator>& window)
    {
        return static_cast<NCursesWindow*>(window->getLibraryWindowHandler())->getWrapper()->getWindowHandle();
    }

    // Every visible position of the window's document, first to last.
    std::vector<VirtualPosition> positions(const Uuid& id) const
    {
        // Seeded with the first position so that back() is valid from the start. The loop ends
        // because each step has to move forward.
        std::vector<VirtualPosition> result{orchestrator->getFirstValidPosition(id)};
        const VirtualPosition last = orchestrator->getLastValidPosition(id, storage);
        while (result.back() < last)
        {
            result.push_back(orchestrator->getNextVirtualPosition(id, storage, result.back(), false));
        }
        return result;
    }

    // The windows go before the terminal they draw on, and the terminal before the settings. The
    // static setters get nullptr so that the next test does not inherit this document or this
    // matcher.
    void TearDown() override
    {
        windows.clear();
        terminal.reset();
        MainWindowInterface::setPrintingOrchestrator(nullptr);
        NCursesMainWindowDecorator::setPatternMatcher(nullptr);
        settings.reset();
    }

    ostrel::test::StorageTempDir directory;
    std::unique_ptr<SettingsScope> settings;
    std::unique_ptr<PtyTerminal> terminal;
    std::shared_ptr<ostrel::utils::storage::AbstractStorageFactory> factory;
    std::shared_ptr<ostrel::utils::storage::AbstractStorage> storage;
    std::shared_ptr<PrintingOrchestrator> orchestrator;
    std::unique_ptr<PrintingVisitorInterface> visitor;
    std::vector<std::shared_ptr<NCursesMainWindowDecorator>> windows;
};

// Text with a TAB, a character shown as hex text, a row wrapped without a
// LF, an insertion and a deletion.
const std::string mixedText = "abc\n\tx\x01y\n" + std::string(50, 'w') + "\nend";

// Base offsets: "abc\n" is 0 to 3, the TAB 4, x 5, 0x01 6, y 7, LF 8 and the w run 9 to 58. The
// insertion goes in front of b, so X is {1, 0}, Y is {1, 1}, b becomes {1, 2} and c stays {2, 0}.
// The end of a removal is exclusive, so the three w at 12 to 14 go.
void editMixedText(PrintingOrchestrator& orchestrator, const Uuid& id,
                   const std::shared_ptr<ostrel::utils::storage::AbstractStorage>& storage)
{
    orchestrator.addChanges(id, storage, {1, 0}, {'X', 'Y'}, 2, false, std::nullopt, std::nullopt);
    orchestrator.removeCharacters(id, storage, {12, 0}, {15, 0}, true, std::nullopt, std::nullopt);
}

TEST_F(MainWindowTest, EveryPositionMapsToACellAndBackInTextMode)
{
    open(mixedText);
    auto window = makeWindow(10, 40);
    editMixedText(*orchestrator, window->getUUID(false), storage);
    redraw(window);
    for (const auto& p : positions(window->getUUID(false)))
    {
        window->setCursorFromRealPosition(p, orchestrator, visitor, false);
        EXPECT_EQ(window->getCursorRealPosition(orchestrator.get()), p) << p.first << "," << p.second;
        EXPECT_EQ(window->getLastRealPosition(), p);
    }
    // Ten rows hold the whole text, so no step of the walk may have scrolled.
    EXPECT_EQ(window->getFramePosition().start, (VirtualPosition{0, 0}));

    // "aXYbc\n", then TAB (4 columns), x, 0x01 (2 columns), y.
    const std::vector<std::pair<VirtualPosition, ScreenPosition>> cells{
        {{1, 0}, {0, 1}}, {{1, 2}, {0, 3}}, {{2, 0}, {0, 4}}, {{5, 0}, {1, 4}}, {{6, 0}, {1, 5}}, {{7, 0}, {1, 7}}};
    // The round trip alone would also accept two mappings that are wrong in the same way, so some
    // cells are checked against fixed values.
    for (const auto& [p, cell] : cells)
    {
        EXPECT_EQ(Lambda::getCursorCoordinatesFromRealPosition(p, orchestrator, window->getBufferFiller(),
                                                               window->getUUID(false), 40, false, false),
                  cell)
            << p.first << "," << p.second;
    }
}

TEST_F(MainWindowTest, EveryPositionMapsToACellAndBackWithoutEdits)
{
    // Without edits positions are byte offsets, counted row by row: a TAB,
    // a control byte, a wrapped row, two- and three-byte characters, a last
    // character that begins a row, and a frame that starts further down once
    // the cursor goes past it.
    open(mixedText + "\n\xc3\xa9\xe4\xb8\xad z\nq");
    // The text takes seven rows and the window has four, so the walk over the positions has to
    // move the frame.
    auto window = makeWindow(4, 40);
    redraw(window);
    // Rows: "abc\n", "\tx\x01y\n", 40 w (offsets 9-48), 10 w and "\n".
    const std::vector<std::pair<VirtualPosition, ScreenPosition>> cells{
        {{0, 0}, {0, 0}},  {{3, 0}, {0, 3}},  {{4, 0}, {1, 0}},   {{5, 0}, {1, 4}},  {{7, 0}, {1, 7}},
        {{9, 0}, {2, 0}},  {{48, 0}, {2, 39}}, {{49, 0}, {3, 0}}, {{59, 0}, {3, 10}}};
    for (const auto& [p, cell] : cells)
    {
        EXPECT_EQ(Lambda::getCursorCoordinatesFromRealPosition(p, orchestrator, window->getBufferFiller(),
                                                               window->getUUID(false), 40, false, false),
                  cell)
            << p.first;
        // Here the cursor is placed by cell, so the way back is tested without the forward mapping
        // having run first.
        window->setCursorPosition(cell);
        EXPECT_EQ(window->getCursorRealPosition(orchestrator.get()), p) << p.first;
    }
    for (const auto& p : positions(window->getUUID(false)))
    {
        window->setCursorFromRealPosition(p, orchestrator, visitor, false);
        EXPECT_EQ(window->getCursorRealPosition(orchestrator.get()), p) << p.first << "," << p.second;
    }
    EXPECT_LT((VirtualPosition{0, 0}), window->getFramePosition().start);
    EXPECT_EQ(window->getCursorPosition().second, 0U);
    // The row "é中 z": "中" takes two columns, so "z" is at column 4.
    window->setCursorFromRealPosition({70, 0}, orchestrator, visitor, false);
    // "end" is at 60 to 62, its LF at 63, the two-byte character at 64, the three-byte one at 66
    // and the blank at 69, so z is at 70. The widths before it are 1 + 2 + 1 = 4.
    EXPECT_EQ(window->getCursorPosition().second, 4U);
}

TEST_F(MainWindowTest, EveryPositionMapsToACellAndBackInHexModeAndInTheSecondaryPane)
{
    open(mixedText, true);
    auto hexWindow = makeWindow(10, 40);
    auto pane = makeWindow(10, 40, true, hexWindow->getUUID(true));
    // getUUID(true) is a window's own id and getUUID(false) the id under which its document is
    // looked up. The pane answers the second with the hex window's id, and so sees the edits made
    // through that window.
    ASSERT_EQ(pane->getUUID(false), hexWindow->getUUID(true));
    editMixedText(*orchestrator, hexWindow->getUUID(false), storage);
    for (const auto& window : {hexWindow, pane})
    {
        redraw(window);
        for (const auto& p : positions(window->getUUID(false)))
        {
            window->setCursorFromRealPosition(p, orchestrator, visitor, false);
            EXPECT_EQ(window->getCursorRealPosition(orchestrator.get()), p)
                << p.first << "," << p.second << (window == pane ? " pane" : " hex");
        }
    }
    // Byte 2 ('X' of the insertion at offset 1 is byte 1): three columns per byte, one in the pane.
    EXPECT_EQ(Lambda::getCursorCoordinatesFromRealPosition({1, 1}, orchestrator, hexWindow->getBufferFiller(),
                                                           hexWindow->getUUID(false), 40, false, false),
              (ScreenPosition{0, 6}));
    // In "aXYbc" the position {1, 1} is Y, the byte with index 2: column 2 * 3 = 6 in the hex
    // window and column 2 here. The last argument is true for the pane.
    EXPECT_EQ(Lambda::getCursorCoordinatesFromRealPosition({1, 1}, orchestrator, pane->getBufferFiller(),
                                                           pane->getUUID(false), 40, false, true),
              (ScreenPosition{0, 2}));
}

TEST_F(MainWindowTest, CursorOnADeletedFrameStartOrOffACellStart)
{
    // The literal is split because c and d are hex digits and would otherwise become part of the
    // \x01 escape.
    open("ab\x01" "cd");
    auto window = makeWindow(10, 40);
    const Uuid& id = window->getUUID(false);
    orchestrator->removeCharacters(id, storage, {0, 0}, {1, 0}, true, std::nullopt, std::nullopt);
    redraw(window);

    // The character at {0, 0} is deleted, so the first cell of the frame shows b, and the cursor
    // there has to map to {1, 0}.
    window->setCursorPosition({0, 0});
    EXPECT_EQ(window->getCursorRealPosition(orchestrator.get()), (VirtualPosition{1, 0}));
    // Column 2 is the second hex digit of 0x01; column 9 lies past the row.
    for (const ScreenPosition& cursor : {ScreenPosition{0, 2}, ScreenPosition{0, 9}})
    {
        window->setCursorPosition(cursor);
        // The row reads "b01cd". A cell where no character begins maps to the position after the
        // last one: the file has bytes 0 to 4, so that is {5, 0}.
        EXPECT_EQ(window->getCursorRealPosition(orchestrator.get()), (VirtualPosition{5, 0}));
    }
}

TEST_F(MainWindowTest, SettingTheCursorMovesTheFrameOnlyWhenThePositionIsNotShown)
{
    std::string lines;
    for (int i = 0; i < 20; ++i)
    {
        // Each line has 7 bytes, so the line numbered n starts at byte (n - 10) * 7.
        lines += "line" + std::to_string(10 + i) + "\n";
    }
    open(lines);
    auto window = makeWindow(5, 40);
    redraw(window);

    // Line 22 starts at byte 12 * 7; the frame starts exactly there.
    window->setCursorFromRealPosition({84, 0}, orchestrator, visitor, false);
    // The first frame showed five lines, bytes 0 to 34, so position 84 lay outside it.
    EXPECT_EQ(window->getFramePosition().start, (VirtualPosition{84, 0}));
    EXPECT_EQ(window->getCursorPosition(), (ScreenPosition{0, 0}));
    EXPECT_EQ(rowText(handleOf(window), 0, 0, 6), L"line22");

    // Before the frame start: the frame starts at the position itself.
    window->setCursorFromRealPosition({15, 0}, orchestrator, visitor, false);
    // line12 starts at byte 14, so 15 is its second character. The frame begins right there and is
    // not pulled back to the start of the line.
    EXPECT_EQ(window->getFramePosition().start, (VirtualPosition{15, 0}));
    EXPECT_EQ(rowText(handleOf(window), 0, 0, 5), L"ine12");

    // Inside the frame nothing moves.
    window->setCursorFromRealPosition({25, 0}, orchestrator, visitor, false);
    // Row 0 ends with the LF at byte 20 and line13 starts at 21, so byte 25 is row 1, column 25 -
    // 21 = 4.
    EXPECT_EQ(window->getFramePosition().start, (VirtualPosition{15, 0}));
    EXPECT_EQ(window->getCursorPosition(), (ScreenPosition{1, 4}));
}

TEST_F(MainWindowTest, ThePositionAfterTheFrameEndIsShownBelowWithoutScrolling)
{
    open("abc");
    auto window = makeWindow(5, 40);
    redraw(window);
    currentOstrelMode = OSTREL_MODE::WRITE;
    // The last character is at {2, 0}, so this is one past it. The frame must stay where it is
    // although the position is not part of it.
    window->setCursorFromRealPosition({3, 0}, orchestrator, visitor, false);
    EXPECT_EQ(window->getFramePosition().start, (VirtualPosition{0, 0}));
    EXPECT_EQ(window->getCursorPosition(), (ScreenPosition{0, 3}));
    // Wrapped past the end the cursor goes to the start of the next row.
    window->setCursorFromRealPosition({3, 0}, orchestrator, visitor, true);
    EXPECT_EQ(window->getCursorPosition(), (ScreenPosition{1, 0}));
}

TEST_F(MainWindowTest, NothingHappensOnATooSmallTerminal)
{
    // The terminal is 39 columns wide instead of the 80 that open gives. The window itself would
    // fit, so it is the size of the terminal that makes the calls below do nothing.
    settings = std::make_unique<SettingsScope>();
    terminal = std::make_unique<PtyTerminal>("xterm-256color", 24, 39);
    openDocument("abc\ndef\n");
    auto window = makeWindow(5, 30);
    window->setCursorFromRealPosition({5, 0}, orchestrator, visitor, false);
    window->setCursorPosition({1, 1});
    EXPECT_EQ(window->getFramePosition().start, (VirtualPosition{0, 0}));
    // Asks the library window directly, so a cursor moved underneath the decorator would also be
    // noticed.
    EXPECT_EQ(window->getLibraryWindowHandler()->getCursorPosition(false), (ScreenPosition{0, 0}));
    // The entry does not even look at the windows manager.
    Lambda::setCursor(nullptr, orchestrator, visitor, visitor, {5, 0});
}

TEST_F(MainWindowTest, StateCarriesThePaneRelationAndTheSecondaryCursor)
{
    open("0123456789", true);
    auto hexWindow = makeWindow(5, 40);
    auto pane = makeWindow(5, 40, true, hexWindow->getUUID(true));
    redraw(pane);
    // The pane has one column per byte, so the start and end positions 2 and 3 become columns 2
    // and 3 of row 0.
    pane->showSecondaryWindowCursor({{2, 0}, {3, 0}}, orchestrator);
    EXPECT_EQ(pane->getSecondaryCursor(), (std::pair<ScreenPosition, ScreenPosition>{{0, 2}, {0, 3}}));
    pane->setCursorFromRealPosition({4, 0}, orchestrator, visitor, false);

    const auto state = pane->getState();
    // The state carries the document id, which for a pane is the id of its hex window and not the
    // pane's own.
    EXPECT_EQ(state.windowId, hexWindow->getUUID(true));
    EXPECT_EQ(state.hexWindowId, hexWindow->getUUID(true));
    EXPECT_TRUE(state.isSecondaryHexModeMainWindow);
    EXPECT_EQ(state.secondaryCursor, pane->getSecondaryCursor());
    EXPECT_EQ(state.cursorPosition, (VirtualPosition{4, 0}));

    auto other = makeWindow(5, 40);
    // Copied before setState, which takes over the pane relation but must leave the window's own
    // id alone.
    const Uuid ownId = other->getUUID(true);
    redraw(other);
    other->setCursorFromRealPosition({7, 0}, orchestrator, visitor, false);
    other->setState(state);
    EXPECT_TRUE(other->isSecondaryHexModeMainWindow());
    EXPECT_EQ(other->getUUID(false), hexWindow->getUUID(true));
    EXPECT_EQ(other->getUUID(true), ownId);
    EXPECT_EQ(other->getSecondaryCursor(), state.secondaryCursor);
    // Byte 7 in hex mode is column 7 * 3 = 21. The cursor still stands there, so setState does not
    // move it to the position {4, 0} held in the state.
    EXPECT_EQ(other->getCursorPosition(), (ScreenPosition{0, 21}));

    // Without a live document model the state keeps the last mapped position.
    MainWindowInterface::setPrintingOrchestrator(nullptr);
    EXPECT_EQ(pane->getState().cursorPosition, (VirtualPosition{4, 0}));
}

TEST_F(MainWindowTest, APaneWithoutItsHexWindowHasNoDocumentId)
{
    open("0123", true);
    auto pane = makeWindow(5, 40, true);
    EXPECT_NO_THROW(pane->getUUID(true));
    // The pane looks up the optional id of its hex window, which is empty here, so the access
    // throws. Its own id does not depend on that.
    EXPECT_THROW(pane->getUUID(false), std::bad_optional_access);
}

// ---- printing

class MainWindowPrintTest : public MainWindowTest
{
protected:
    // Search hits and bracket pairs are recognised by blinking, coloured ranges by their pair
    // number. These helpers read through handle, which a test must set after makeWindow.
    bool blinks(int row, int column) const { return (cellAt(handle, row, column).attributes & A_BLINK) != 0; }
    int pairAt(int row, int column) const { return cellAt(handle, row, column).pair; }
    std::vector<int> pairsOfRow(int row, int count) const
    {
        std::vector<int> pairs;
        for (int column = 0; column < count; ++column)
        {
            pairs.push_back(pairAt(row, column));
        }
        return pairs;
    }

    WINDOW* handle = nullptr;
};

TEST_F(MainWindowPrintTest, ColouredRangesSelectionAndSearchHitLandOnTheirCells)
{
    open("abcdefgh\n\x01zz\n");
    auto window = makeWindow(5, 40);
    handle = handleOf(window);
    const Uuid& id = window->getUUID(false);
    redraw(window);
    // Taken before anything is highlighted, this pair is the reference for an uncoloured cell, so
    // the checks do not depend on a fixed pair number.
    const int plain = pairAt(0, 0);

    orchestrator->highlightSelection({{{1, 0}, {3, 0}}, {0, {COLOR::GREEN_BACKGROUND}}}, id);
    orchestrator->highlightSelection({{5, 0}, {6, 0}}, id, {COLOR::RED_BACKGROUND});
    // The first line with its LF takes bytes 0 to 8, so the hit starts at 0x01. Its length of 2
    // counts characters, which take three columns here.
    orchestrator->setSearchedText(id, std::make_pair(VirtualPosition{9, 0}, 2));
    redraw(window);

    // The ends of the ranges are exclusive: 1 to 3 colours columns 1 and 2, and 5 to 6 colours
    // column 5 alone.
    const auto row = pairsOfRow(0, 8);
    EXPECT_EQ(row[0], plain);
    EXPECT_NE(row[1], plain);
    EXPECT_NE(row[2], plain);
    EXPECT_EQ(row[3], plain);
    EXPECT_EQ(row[4], plain);
    EXPECT_NE(row[5], plain);
    EXPECT_EQ(row[6], plain);
    // The hit covers 0x01 (drawn as "01") and the first z.
    EXPECT_EQ(rowText(handle, 1, 0, 4), L"01zz");
    EXPECT_TRUE(blinks(1, 0));
    EXPECT_TRUE(blinks(1, 1));
    EXPECT_TRUE(blinks(1, 2));
    EXPECT_FALSE(blinks(1, 3));
    EXPECT_FALSE(blinks(0, 0));
}

TEST_F(MainWindowPrintTest, ColouredRangesAtTheFrameEdges)
{
    open("abcdefgh");
    auto window = makeWindow(5, 40);
    handle = handleOf(window);
    const Uuid& id = window->getUUID(false);
    // The frame starts inside the line, so column and offset differ by 3 in the checks below.
    window->setFramePosition({3, 0});
    redraw(window);
    const int plain = pairAt(0, 0);
    ASSERT_EQ(rowText(handle, 0, 0, 5), L"defgh");
    ASSERT_EQ(window->getFramePosition().end, (VirtualPosition{7, 0}));

    // The range ends at 3, exactly where the frame begins. Since its end is exclusive, no visible
    // cell may change.
    orchestrator->highlightSelection({{{0, 0}, {3, 0}}, {0, {COLOR::GREEN_BACKGROUND}}}, id);
    redraw(window);
    EXPECT_EQ(pairsOfRow(0, 5), std::vector<int>(5, plain));

    // This range begins on the last position of the frame: h is at offset 7 and so in column 7 - 3
    // = 4.
    orchestrator->highlightSelection({{{7, 0}, {8, 0}}, {1, {COLOR::GREEN_BACKGROUND}}}, id);
    redraw(window);
    EXPECT_EQ(pairAt(0, 3), plain);
    EXPECT_NE(pairAt(0, 4), plain);
}

TEST_F(MainWindowPrintTest, HighlightedPatternsColourEveryOccurrence)
{
    open("ab xx ab yy");
    // The matcher is set on the class and not on one window, which is why TearDown clears it
    // again.
    NCursesMainWindowDecorator::setPatternMatcher(std::make_shared<LiteralMatcher>());
    auto window = makeWindow(5, 40);
    handle = handleOf(window);
    redraw(window);
    const int plain = pairAt(0, 0);

    orchestrator->highlightText(U"zz", {COLOR::GREEN}, window->getUUID(true));
    redraw(window);
    EXPECT_EQ(pairsOfRow(0, 11), std::vector<int>(11, plain));

    orchestrator->highlightText(U"ab", {COLOR::GREEN}, window->getUUID(true));
    redraw(window);
    const auto row = pairsOfRow(0, 11);
    // The pattern starts at columns 0 and 6 and is two columns wide.
    for (int column : {0, 1, 6, 7})
    {
        EXPECT_NE(row[column], plain) << column;
    }
    for (int column : {2, 3, 4, 5, 8, 9, 10})
    {
        EXPECT_EQ(row[column], plain) << column;
    }
}

TEST_F(MainWindowPrintTest, MovingOntoABracketShowsThePairOnceAndMovingOffClearsIt)
{
    open("a(b)c\n");
    auto window = makeWindow(5, 40);
    handle = handleOf(window);
    redraw(window);
    auto information = std::make_shared<ostrel::utils::windows::WindowLinesLengthInformationVisitor>();

    // The step goes from a to the opening bracket at column 1. Its partner at column 3 has to
    // blink with it, and the b between them must not. The move draws this itself, without a redraw
    // by the test.
    window->moveCursor(Direction::RIGHT, information, std::nullopt);
    EXPECT_EQ(window->getCursorPosition(), (ScreenPosition{0, 1}));
    EXPECT_TRUE(blinks(0, 1));
    EXPECT_TRUE(blinks(0, 3));
    EXPECT_FALSE(blinks(0, 2));
    // The buffer forgets the pair once it is drawn.
    EXPECT_TRUE(window->getBufferFiller()->getScreenBuffer()->getHighlightedBrackets().empty());

    window->moveCursor(Direction::RIGHT, information, std::nullopt);
    EXPECT_EQ(window->getCursorPosition(), (ScreenPosition{0, 2}));
    EXPECT_FALSE(blinks(0, 1));
    EXPECT_FALSE(blinks(0, 3));

    // A later move without a pair draws nothing: a mark left on the window
    // by hand stays.
    wattr_on(handle, A_BLINK, nullptr);
    // The blinking q is a probe: drawing the row again would wipe it out. mvwaddch also moves the
    // ncurses cursor, so the position check after the next move counts as well.
    mvwaddch(handle, 0, 10, 'q');
    wattr_off(handle, A_BLINK, nullptr);
    ASSERT_TRUE(blinks(0, 10));
    window->moveCursor(Direction::NONE, information, std::nullopt);
    EXPECT_EQ(window->getCursorPosition(), (ScreenPosition{0, 2}));
    EXPECT_TRUE(blinks(0, 10));
}

TEST_F(MainWindowPrintTest, ThePaneShowsPrintableBytesAndMarksTheHexCursor)
{
    open("a!b c~\x7f", true);
    // The pane needs only an id to look up its document, so no hex window is created for it.
    const Uuid hexId(Uuid::WINDOW_ID_BYTES);
    auto pane = makeWindow(5, 40, true, hexId);
    handle = handleOf(pane);
    redraw(pane);
    // One column per byte: the exclamation mark, the space and 0x7f come out as blanks, and the
    // other four bytes show as themselves.
    EXPECT_EQ(rowText(handle, 0, 0, 7), L"a b c~ ");

    // The mark covers the start of the range but not its end, so only column 2 changes colour, and
    // the redraw is what brings it to the window.
    pane->showSecondaryWindowCursor({{2, 0}, {3, 0}}, orchestrator);
    redraw(pane);
    const int plain = pairAt(0, 0);
    EXPECT_NE(pairAt(0, 2), plain);
    EXPECT_EQ(pairAt(0, 1), plain);
    EXPECT_EQ(pairAt(0, 3), plain);
    int foreground = 0;
    int background = 0;
    // ncurses reports the terminal's default colour as -1, hence the check for 0 or more.
    extended_pair_content(pairAt(0, 2), &foreground, &background);
    EXPECT_GE(background, 0); // a real background, not the terminal's default
}

TEST_F(MainWindowPrintTest, ARowScrolledInEitherDirectionShowsWhatAFullRedrawShows)
{
    // Rows with a wide character (one that does not fit the last column
    // starts the next row), a TAB, a row wrapped without a LF, an insertion
    // and a deletion; a coloured range and a selection that the frame's
    // edges cut while it moves; rows that repeat.
    std::string text;
    for (int line = 0; line < 12; ++line)
    {
        // Every third line gets 40 letters, which cannot fit into 40 columns after the prefix and
        // so wrap; the others stay on one row.
        text += "l" + std::to_string(line) + "\t\xe4\xb8\xad" + std::string(line % 3 == 0 ? 40 : 3, 'a') + "\n";
    }
    // Rows that repeat with the window's height: the row that comes in is
    // the one that went out.
    for (int line = 0; line < 12; ++line)
    {
        text += "r" + std::to_string(line % 5) + "\n";
    }
    open(text);
    auto window = makeWindow(5, 40);
    handle = handleOf(window);
    const Uuid& id = window->getUUID(false);
    orchestrator->addChanges(id, storage, {30, 0}, {'I', 'N', 'S', '\t'}, 4, false, std::nullopt, std::nullopt);
    orchestrator->removeCharacters(id, storage, {70, 0}, {74, 0}, true, std::nullopt, std::nullopt);
    orchestrator->highlightSelection({{{40, 0}, {150, 0}}, {0, {COLOR::GREEN_BACKGROUND}}}, id);
    // The selection overlaps the coloured range from 40 up to 45, so some cells are claimed by
    // both.
    orchestrator->highlightSelection({{20, 0}, {45, 0}}, id, {COLOR::RED_BACKGROUND});
    redraw(window);
    // The same visitor class with a move of one row, so these refreshes scroll, while the
    // fixture's visitor redraws the frame in place.
    CurrentFrameVisitor down(orchestrator, ostrel::utils::LINE_DOWN);
    CurrentFrameVisitor up(orchestrator, ostrel::utils::LINE_UP);

    // The second window is built with the first one's id, so it sees the same edits and ranges;
    // makeWindow takes no such id. It is drawn once from the same frame start, then the frame, the
    // screen buffer and each cell are compared.
    const auto sameAsFullRedraw = [&](const std::string& step) {
        // Another window of the same document draws the same frame from
        // nothing.
        auto fresh = std::make_shared<NCursesMainWindowDecorator>(
            std::make_unique<BufferFiller>(storage, factory),
            new NCursesWindow(new NCursesWrapper({{0, 0}, {5, 40}}, nullptr), id), false, std::nullopt);
        fresh->show();
        fresh->setFramePosition(window->getFramePosition().start);
        redraw(fresh);
        EXPECT_EQ(fresh->getFramePosition().start, window->getFramePosition().start) << step;
        EXPECT_EQ(fresh->getFramePosition().end, window->getFramePosition().end) << step;
        // The dereferences make this compare the content of the two buffers and not their
        // addresses.
        EXPECT_TRUE(*fresh->getBufferFiller()->getScreenBuffer() == *window->getBufferFiller()->getScreenBuffer())
            << step;
        WINDOW* full = handleOf(fresh);
        for (int row = 0; row < 5; ++row)
        {
            for (int column = 0; column < 40; ++column)
            {
                const auto want = cellAt(full, row, column);
                const auto got = cellAt(handle, row, column);
                EXPECT_EQ(got.character, want.character) << step << " at " << row << "," << column;
                EXPECT_EQ(got.attributes, want.attributes) << step << " at " << row << "," << column;
                EXPECT_EQ(got.pair, want.pair) << step << " at " << row << "," << column;
            }
        }
    };
    // Comparing after each step names the first scroll that goes wrong, before later ones carry
    // the error along.
    for (int step = 0; step < 22; ++step)
    {
        window->refreshBuffer(&down);
        sameAsFullRedraw("down " + std::to_string(step));
    }
    // As many steps up as there were down, so the frame has to arrive at the start of the document
    // again.
    for (int step = 0; step < 22; ++step)
    {
        window->refreshBuffer(&up);
        sameAsFullRedraw("up " + std::to_string(step));
    }
    EXPECT_EQ(window->getFramePosition().start, (VirtualPosition{0, 0}));
}
} // namespace
