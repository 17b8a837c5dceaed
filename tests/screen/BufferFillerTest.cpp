/*
 * Drives a BufferFiller over real temporary files and checks the rows it returns, the frame
 * positions it keeps and its reactions when the file changes on disk. The fixture writes a file,
 * builds storage, document model, filler and a stub window on it, and each test then calls fill
 * with a chunk that says how the frame should move. The filler remembers its frame between calls,
 * so the steps inside a test depend on their order. Edits go through the orchestrator under the
 * stub window's id, and a fill merges them with the file's bytes. Positions are pairs: a file
 * offset, then an offset inside text inserted at that place.
 */
#include "screen/BufferFiller.h"

#include "core/Filesystem.h"
#include "core/Utf8Util.h"
#include "document/ChangesStack.h"
#include "document/FileStorageFactory.h"
#include "document/MemoryPrintingStorage.h"
#include "document/PrintingOrchestrator.h"
#include "screen/MainWindowInterface.h"
#include "screen/ScreenBuffer.h"
#include "tests/document/StorageTestSupport.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace
{
using ostrel::printer::PrintingOrchestrator;
using ostrel::utils::BufferFiller;
using ostrel::utils::FilledChunk;
using ostrel::utils::ScreenBuffer;
using ostrel::utils::datatypes::Uuid;
using ostrel::utils::datatypes::VirtualPosition;
using ostrel::windows::MainWindowInterface;
using VP = VirtualPosition;
namespace fs = std::filesystem;

// A main window reduced to what the buffer filler asks of it: its document
// id, its size and the cursor it is told to take.
class TestWindow : public MainWindowInterface
{
public:
    // The size stays in public fields that getWindowDimensions reads at each call, so a test can
    // resize the window between two fills by assigning rows or columns.
    TestWindow(uint64_t rows, uint64_t columns, bool secondary = false) : rows(rows), columns(columns)
    {
        // This flag belongs to the base class. With it set, the hex test expects one column per
        // byte instead of three.
        secondaryHexModeMainWindow = secondary;
    }

    std::unique_ptr<ostrel::utils::windows::WindowInformationInterface> accept(
        std::shared_ptr<ostrel::utils::windows::WindowInformationVisitorInterface>) override
    {
        return nullptr;
    }
    const std::shared_ptr<ostrel::utils::storage::AbstractStorage>& getStorage() const override { return noStorage; }
    void showSecondaryWindowCursor(const std::pair<VP, VP>&, std::shared_ptr<Orchestrator>) override {}
    void moveCursor(ostrel::utils::Direction, std::shared_ptr<ostrel::utils::windows::WindowInformationVisitorInterface>,
                    std::optional<uint64_t>) override
    {
    }
    void print(const ScreenBuffer&) override {}
    void refreshBuffer(ostrel::printer::PrintingVisitorInterface*) override {}
    // Stores what the filler asks for, so a test can tell a cursor that was reset from one that
    // was left alone.
    void setCursorPosition(const Position& position) override { cursor = position; }
    void setCursorFromRealPosition(const VP&, std::shared_ptr<Orchestrator>,
                                   std::unique_ptr<ostrel::printer::PrintingVisitorInterface>&, bool) override
    {
    }
    void setFramePosition(const VP&) override {}
    void setState(const ostrel::utils::windows::WindowStateContainer&) override {}
    Position getCursorPosition() const override { return cursor; }
    VP getCursorRealPosition(Orchestrator*) const override { return {0, 0}; }
    VP getLastRealPosition() const override { return {0, 0}; }
    Position getWindowDimensions() const override { return {rows, columns}; }
    ostrel::utils::windows::WindowStateContainer getState() const override { return {}; }
    const std::unique_ptr<ostrel::utils::BufferFillerInterface>& getBufferFiller() const override { return noFiller; }
    // The argument is ignored: one id serves both cases, and edits made under it are found by the
    // fills.
    const Uuid& getUUID(bool) const override { return id; }
    const ostrel::utils::windows::FramePositions& getFramePosition() const override { return noFrame; }

    Uuid id{std::string("0123456789abcdef0123456789abcdef")};
    uint64_t rows;
    uint64_t columns;
    // Starts away from {0, 0}, the position a shrunken file resets the cursor to.
    Position cursor{7, 7};

private:
    // These empty members exist because the getters above return references, which need an object
    // that lives as long as the window.
    std::shared_ptr<ostrel::utils::storage::AbstractStorage> noStorage;
    std::unique_ptr<ostrel::utils::BufferFillerInterface> noFiller;
    ostrel::utils::windows::FramePositions noFrame;
};

// Notes the calls a filler makes when it finds its file shorter than before. Each call adds an
// entry, so the vector sizes also tell how often the listener was told.
class RecordingListener : public ostrel::utils::ShrunkFileListenerInterface
{
public:
    void clearResults(const Uuid& window) override { cleared.push_back(window.getString()); }
    void cleanBreakPoints(const VP& lastValid, const Uuid& window) override
    {
        kept.emplace_back(lastValid, window.getString());
    }
    std::vector<std::string> cleared;
    std::vector<std::pair<VP, std::string>> kept;
};

// The cells of a row as UTF-8 text.
std::string bufferRowText(const ScreenBuffer& buffer, uint64_t row)
{
    // Built from iterators, not from a C string, so a cell holding NUL does not cut the row short.
    // The sparse file test compares rows made of nothing else.
    std::u32string cells(buffer[row].begin(), buffer[row].end());
    auto bytes = ostrel::utils::Utf8Util::flatterUtf8String(cells, true);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::string> rowsOf(const ScreenBuffer& buffer)
{
    std::vector<std::string> result;
    // Goes by the filled rows, not the buffer's height: a document that ends early gives fewer
    // strings than the window has rows.
    for (uint64_t row = 0; row < buffer.getFilledRows(); ++row)
    {
        result.push_back(bufferRowText(buffer, row));
    }
    return result;
}

// Below 100 lines each line is exactly 7 bytes, LF included, so line n starts at byte 7 * n and
// its LF is at 7 * n + 6. The position checks rely on this; a count above 100 would break it.
std::string numberedLines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        text += "line" + std::string(i < 10 ? "0" : "") + std::to_string(i) + "\n";
    }
    return text;
}

// One main window over a file in a temporary directory, shown through the
// real document model.
class BufferFillerTest : public ::testing::Test
{
protected:
    // Can be called again in the same test: it replaces the settings, rewrites the file and
    // rebuilds every object on top of it.
    void open(const std::string& content, uint64_t rows, uint64_t columns, bool hex = false)
    {
        // The C library's multi-byte and wide character functions follow the process locale, so it
        // is set before any text is handled.
        std::setlocale(LC_ALL, "C.UTF-8");
        // The previous scope, if there is one, is destroyed before the new one is built, so two
        // never overlap.
        settings.emplace(hex);
        path = directory.file("doc.txt");
        // The temporary stream is closed at the end of this statement, so the content is on disk
        // before openPath opens the file. Binary mode keeps the bytes as given.
        std::ofstream(path, std::ios::binary) << content;
        openPath(rows, columns);
    }

    // Rebuilds the objects for the file as it is now, without writing it. The storage comes first
    // because the orchestrator and the filler must share the same one.
    void openPath(uint64_t rows, uint64_t columns)
    {
        factory = std::make_shared<ostrel::utils::storage::FileStorageFactory>();
        storage = factory->getStorageWithUtf8Check(path);
        orchestrator = std::make_shared<PrintingOrchestrator>(
            nullptr, std::make_shared<ostrel::printer::MemoryPrintingStorage>(), nullptr,
            std::make_shared<ostrel::printer::ChangesStack>(), std::make_shared<ostrel::utils::Filesystem>(),
            storage);
        filler = std::make_unique<BufferFiller>(storage, factory);
        window = std::make_unique<TestWindow>(rows, columns);
    }

    // The listener is static and would outlive the test, so it is cleared here for the next one.
    ~BufferFillerTest() override { BufferFiller::setShrunkFileListener(nullptr); }

    // Moves the frame as the chunk says, then copies the rows out as strings, which later fills
    // cannot change.
    std::vector<std::string> fill(FilledChunk chunk = FilledChunk::CURRENT_FRAME)
    {
        return rowsOf(filler->getNewWindowBuffer(window.get(), chunk, orchestrator));
    }

    std::string firstRow(FilledChunk chunk)
    {
        auto rows = fill(chunk);
        // front() on an empty vector is undefined, so an empty buffer gives an empty string and
        // the comparison fails normally.
        return rows.empty() ? std::string() : rows.front();
    }

    // The text goes in before the character at this position. After inserting "XY" at {4, 0}, X is
    // {4, 0}, Y is {4, 1} and the file's own byte 4 is {4, 2}.
    void insert(VP at, const std::string& text)
    {
        orchestrator->addChanges(window->id, storage, at, {text.begin(), text.end()}, text.size(), false,
                                 std::nullopt, std::nullopt);
    }

    // The end is exclusive: {8, 0} to {9, 0} removes one byte, and {14, 0} to {28, 0} removes two
    // lines of 7 bytes.
    void remove(VP from, VP to)
    {
        orchestrator->removeCharacters(window->id, storage, from, to, true, std::nullopt, std::nullopt);
    }

    // Makes the file's change visible to the storage whatever the clock's
    // resolution.
    void touchLater()
    {
        fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
    }

    // Reads the filler's current frame at each call, so a check after a fill sees the frame that
    // fill left. Both ends are inclusive.
    const VP& start() const { return filler->getFramePositions().start; }
    const VP& end() const { return filler->getFramePositions().end; }

    // Members are destroyed in reverse order, so the directory, declared first, goes last, after
    // the storage and the filler that use its file.
    ostrel::test::StorageTempDir directory;
    std::optional<ostrel::test::SettingsScope> settings;
    std::string path;
    std::shared_ptr<ostrel::utils::storage::AbstractStorageFactory> factory;
    std::shared_ptr<ostrel::utils::storage::AbstractStorage> storage;
    std::shared_ptr<PrintingOrchestrator> orchestrator;
    std::unique_ptr<BufferFiller> filler;
    std::unique_ptr<TestWindow> window;
};

TEST_F(BufferFillerTest, NothingIsFilledBeforeTheFirstBuffer)
{
    open("abc\n", 3, 10);
    EXPECT_EQ(filler->getScreenBuffer(), nullptr);
    EXPECT_EQ(start(), VP(0, 0));
    EXPECT_EQ(end(), VP(0, 0));
}

TEST_F(BufferFillerTest, FillsTheMergedDocument)
{
    open("abc\ndef\nghi\n", 3, 10);
    insert({4, 0}, "XY");
    remove({8, 0}, {9, 0});
    // XY lands before byte 4 and g, byte 8, is gone. The last character shown is the LF at file
    // offset 11; edits do not shift file offsets.
    EXPECT_EQ(fill(), (std::vector<std::string>{"abc\n", "XYdef\n", "hi\n"}));
    EXPECT_EQ(start(), VP(0, 0));
    EXPECT_EQ(end(), VP(11, 0));
    EXPECT_EQ(filler->getScreenBuffer()->getNoRows(), 3u);

    // A smaller window: the frame ends on the last character shown.
    window->rows = 2;
    EXPECT_EQ(fill(), (std::vector<std::string>{"abc\n", "XYdef\n"}));
    EXPECT_EQ(end(), VP(7, 0));
    EXPECT_EQ(storage->getCurrentPointerPosition(), 0u);
}

TEST_F(BufferFillerTest, WrapsRowsByDisplayWidth)
{
    // TAB takes the tab width (4), the CJK character two columns: it opens
    // the next row when only one column is left.
    open("abcdefghij\n\tx\nw\xC3\xA9\xE4\xB8\xADz\nabc\xE4\xB8\xAD\n", 9, 4);
    // The letter w, the accented letter and the CJK character take 1 + 1 + 2 = 4 columns and fill
    // their row, so z moves on. After abc one column is left, too little for a character two wide.
    EXPECT_EQ(fill(), (std::vector<std::string>{"abcd", "efgh", "ij\n", "\t", "x\n", "w\xC3\xA9\xE4\xB8\xAD", "z\n",
                                                "abc", "\xE4\xB8\xAD\n"}));
}

TEST_F(BufferFillerTest, ALineAsWideAsTheWindowPutsItsNewlineOnARowOfItsOwn)
{
    open("abcd\nxy\nz\n", 3, 4);
    EXPECT_EQ(fill(), (std::vector<std::string>{"abcd", "\n", "xy\n"}));
    // Bytes 0 to 3 are abcd, 4 is its LF, 5 to 7 are xy and its LF. One line down therefore starts
    // at 4, on the row that holds just the LF.
    EXPECT_EQ(end(), VP(7, 0));
    EXPECT_EQ(fill(FilledChunk::LINE_DOWN), (std::vector<std::string>{"\n", "xy\n", "z\n"}));
    EXPECT_EQ(start(), VP(4, 0));

    // When the full row is the window's last, the LF ends the frame unseen.
    window->rows = 1;
    // The move before left the frame at byte 4, so it is put back to the start before the one-row
    // fill.
    filler->setStartFramePosition({0, 0});
    EXPECT_EQ(fill(), (std::vector<std::string>{"abcd"}));
    EXPECT_EQ(end(), VP(4, 0));
}

TEST_F(BufferFillerTest, MovesByFrameHalfFrameAndLineBothWays)
{
    open(numberedLines(30), 5, 20);
    struct Step
    {
        FilledChunk chunk;
        const char* firstRow;
    };
    // Each step starts from the frame the one before left. With 5 rows a half frame is 5 / 2 = 2
    // rows, so line05 goes to line07. Moves up stop at line00, and moves down stop at line25,
    // where the last five lines fill the window. The cast value 9 leaves the frame in place.
    const std::vector<Step> steps = {
        {FilledChunk::CURRENT_FRAME, "line00\n"}, {FilledChunk::FRAME_UP, "line00\n"},
        {FilledChunk::HALF_FRAME_UP, "line00\n"}, {FilledChunk::LINE_UP, "line00\n"},
        {FilledChunk::FRAME_DOWN, "line05\n"},    {FilledChunk::HALF_FRAME_DOWN, "line07\n"},
        {FilledChunk::LINE_DOWN, "line08\n"},     {FilledChunk::LINE_UP, "line07\n"},
        {FilledChunk::HALF_FRAME_UP, "line05\n"}, {FilledChunk::FRAME_UP, "line00\n"},
        {FilledChunk::FRAME_DOWN, "line05\n"},    {FilledChunk::FRAME_DOWN, "line10\n"},
        {FilledChunk::FRAME_DOWN, "line15\n"},    {FilledChunk::FRAME_DOWN, "line20\n"},
        {FilledChunk::FRAME_DOWN, "line25\n"},    {FilledChunk::FRAME_DOWN, "line25\n"},
        {FilledChunk::HALF_FRAME_DOWN, "line25\n"}, {FilledChunk::LINE_DOWN, "line25\n"},
        {static_cast<FilledChunk>(9), "line25\n"}, {FilledChunk::LINE_UP, "line24\n"},
    };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        EXPECT_EQ(firstRow(steps[i].chunk), steps[i].firstRow) << "step " << i;
    }
    EXPECT_EQ(start(), VP(24 * 7, 0));
    // The frame shows line24 to line28, so it ends on the LF of line28, byte 29 * 7 - 1 = 202.
    EXPECT_EQ(end(), VP(29 * 7 - 1, 0));
}

TEST_F(BufferFillerTest, MovesThroughAWrappedLineRowByRow)
{
    open("abcdefghij\nk\n", 2, 4);
    // Moving up from "ij" must stop at byte 4, the row above, and not at byte 0, where the line
    // starts.
    const std::vector<std::pair<FilledChunk, std::vector<std::string>>> steps = {
        {FilledChunk::CURRENT_FRAME, {"abcd", "efgh"}}, {FilledChunk::LINE_DOWN, {"efgh", "ij\n"}},
        {FilledChunk::LINE_DOWN, {"ij\n", "k\n"}},      {FilledChunk::LINE_UP, {"efgh", "ij\n"}},
        {FilledChunk::LINE_UP, {"abcd", "efgh"}},
    };
    for (size_t i = 0; i < steps.size(); ++i)
    {
        EXPECT_EQ(fill(steps[i].first), steps[i].second) << "step " << i;
    }
}

TEST_F(BufferFillerTest, MovesOverInsertedAndDeletedText)
{
    open(numberedLines(12), 3, 20);
    insert({7, 0}, "new1\nnew2\n");   // before line01
    remove({14, 0}, {28, 0});         // line02 and line03
    EXPECT_EQ(fill(), (std::vector<std::string>{"line00\n", "new1\n", "new2\n"}));
    EXPECT_EQ(fill(FilledChunk::FRAME_DOWN), (std::vector<std::string>{"line01\n", "line04\n", "line05\n"}));
    // The 10 inserted bytes sit at offset 7 before line01, so line01 starts at {7, 10} and new2,
    // five bytes in, at {7, 5}. A frame start inside an insertion needs the second number.
    EXPECT_EQ(start(), VP(7, 10));
    EXPECT_EQ(fill(FilledChunk::LINE_UP), (std::vector<std::string>{"new2\n", "line01\n", "line04\n"}));
    EXPECT_EQ(start(), VP(7, 5));
    // Half of 3 rows is 1, so this undoes the line up before it. The frame up then goes back over
    // new2, new1 and line00.
    EXPECT_EQ(fill(FilledChunk::HALF_FRAME_DOWN), (std::vector<std::string>{"line01\n", "line04\n", "line05\n"}));
    EXPECT_EQ(fill(FilledChunk::FRAME_UP), (std::vector<std::string>{"line00\n", "new1\n", "new2\n"}));
}

TEST_F(BufferFillerTest, MultiByteTextMovesByWholeCharacters)
{
    // Three bytes and one column per character: a move reads past its first
    // piece, and pieces end inside characters unless completed.
    std::string euros;
    for (int i = 0; i < 300; ++i)
    {
        euros += "\xE2\x82\xAC";
    }
    open(euros + "\n", 5, 21);
    // A row of 21 columns holds 21 characters of 3 bytes, so one line down starts at byte 63.
    EXPECT_EQ(fill(FilledChunk::LINE_DOWN).front().size(), 21u * 3);
    EXPECT_EQ(start(), VP(21 * 3, 0));
    window->columns = 20;
    filler->setStartFramePosition({0, 0});
    fill(FilledChunk::FRAME_DOWN);
    fill(FilledChunk::FRAME_DOWN);
    // A frame is now 5 * 20 = 100 characters, or 300 bytes. Two frames down give byte 600 and one
    // up gives 300, each on a character's first byte.
    EXPECT_EQ(start(), VP(200 * 3, 0));
    EXPECT_EQ(fill(FilledChunk::FRAME_UP).front(), euros.substr(0, 20 * 3));
    EXPECT_EQ(start(), VP(100 * 3, 0));
}

TEST_F(BufferFillerTest, ACharacterWiderThanTheWindowTakesARowAlone)
{
    open("\tab\n\tcd\n", 4, 3); // TAB is 4 columns wide
    EXPECT_EQ(fill(), (std::vector<std::string>{"\t", "ab\n", "\t", "cd\n"}));
    window->rows = 2;
    fill();
    EXPECT_EQ(fill(FilledChunk::LINE_DOWN), (std::vector<std::string>{"ab\n", "\t"}));
    EXPECT_EQ(fill(FilledChunk::LINE_DOWN), (std::vector<std::string>{"\t", "cd\n"}));
    // The second TAB is byte 4, after TAB, a, b and LF. Going up lands on byte 1, because the
    // first TAB keeps its own row even when rows are found backwards.
    EXPECT_EQ(start(), VP(4, 0));
    EXPECT_EQ(fill(FilledChunk::LINE_UP), (std::vector<std::string>{"ab\n", "\t"}));
    EXPECT_EQ(start(), VP(1, 0));
    EXPECT_EQ(fill(FilledChunk::LINE_UP), (std::vector<std::string>{"\t", "ab\n"}));
}

TEST_F(BufferFillerTest, HexModeRowsHoldWholeBytes)
{
    // 52 columns: 17 bytes of 3 columns each; LF is an ordinary byte.
    std::string content;
    for (int i = 0; i < 100; ++i)
    {
        content.push_back(i % 10 == 9 ? '\n' : static_cast<char>('a' + i % 10));
    }
    open(content, 3, 52, true);
    auto rows = fill();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], content.substr(0, 17));
    EXPECT_EQ(rows[2], content.substr(34, 17));
    // 17 bytes take 51 of the 52 columns and the last one stays unused. Three rows cover bytes 0
    // to 50.
    EXPECT_EQ(end(), VP(50, 0));
    EXPECT_EQ(firstRow(FilledChunk::LINE_DOWN), content.substr(17, 17));
    EXPECT_EQ(start(), VP(17, 0));
    EXPECT_EQ(firstRow(FilledChunk::HALF_FRAME_DOWN), content.substr(34, 17));
    // The half frame is 3 / 2 = 1 row, so the frame is at 34 here. A full frame adds 3 * 17 = 51
    // and gives 85, which leaves 15 bytes for a short row.
    EXPECT_EQ(firstRow(FilledChunk::FRAME_DOWN), content.substr(85, 15));
    EXPECT_EQ(firstRow(FilledChunk::FRAME_UP), content.substr(34, 17));
    EXPECT_EQ(firstRow(FilledChunk::LINE_UP), content.substr(17, 17));

    // The secondary pane shows one column per byte.
    window = std::make_unique<TestWindow>(2, 20, true);
    filler->setStartFramePosition({0, 0});
    EXPECT_EQ(fill(), (std::vector<std::string>{content.substr(0, 20), content.substr(20, 20)}));
}

TEST_F(BufferFillerTest, AFrameStartInADeletedRunMovesBeforeIt)
{
    open("line0\nline1\nline2\n", 3, 20);
    remove({6, 0}, {12, 0});
    filler->setStartFramePosition({8, 0});
    // Byte 8 is inside the deleted bytes 6 to 11, so the start goes back to byte 5, the LF of
    // line0, and the first row is that LF alone.
    EXPECT_EQ(fill(), (std::vector<std::string>{"\n", "line2\n"}));
    EXPECT_EQ(start(), VP(5, 0));

    // A deleted run at the document start: the frame starts after it.
    remove({0, 0}, {6, 0});
    // Bytes 0 to 11 are now all deleted, so nothing visible lies before byte 2 and the start goes
    // forward to 12.
    filler->setStartFramePosition({2, 0});
    EXPECT_EQ(fill(), (std::vector<std::string>{"line2\n"}));
    EXPECT_EQ(start(), VP(12, 0));
    EXPECT_EQ(end(), VP(17, 0));
}

// The file deleted, or a folder put in its place: the name holds the file
// no more. The fill that finds it leaves a notice for the caller and goes on
// (the key that caused the fill still acts).
TEST_F(BufferFillerTest, AVanishedFileLeavesOneNoticeAndTheLastFrameStays)
{
    for (const bool folder : {false, true})
    {
        SCOPED_TRACE(folder ? "a folder in its place" : "deleted");
        open("abc\ndef\n", 3, 10);
        fill();
        EXPECT_EQ(filler->takeNotice(), std::nullopt);
        // Kept to check that the failed fill leaves the same buffer object in place, not an equal
        // copy.
        const ScreenBuffer* before = filler->getScreenBuffer();
        fs::remove(path);
        if (folder)
        {
            fs::create_directory(path);
        }
        EXPECT_EQ(fill(FilledChunk::LINE_DOWN), (std::vector<std::string>{"abc\n", "def\n"}));
        EXPECT_EQ(filler->getScreenBuffer(), before);
        EXPECT_EQ(start(), VP(0, 0));
        // Taking the notice also clears it, so the next call returns nothing.
        EXPECT_EQ(filler->takeNotice(), "File " + path + " is not available anymore...");
        EXPECT_EQ(filler->takeNotice(), std::nullopt);

        // Once: later fills keep showing the last frame, until the file is
        // back.
        EXPECT_EQ(fill(FilledChunk::LINE_DOWN), (std::vector<std::string>{"abc\n", "def\n"}));
        EXPECT_EQ(filler->takeNotice(), std::nullopt);
        EXPECT_EQ(start(), VP(0, 0));
        // Removes the empty folder in the second pass. In the first there is nothing at the path,
        // and remove then returns false without throwing.
        fs::remove(path);
        std::ofstream(path) << "abc\ndef\nghi\n";
        EXPECT_EQ(fill(), (std::vector<std::string>{"abc\n", "def\n", "ghi\n"}));
        EXPECT_EQ(filler->takeNotice(), std::nullopt);
    }
}

// Before the first fill there is no frame to keep: that fill fails.
TEST_F(BufferFillerTest, AFileGoneBeforeTheFirstFillFailsThatFill)
{
    open("abc\ndef\n", 3, 10);
    fs::remove(path);
    // Caught by hand because both the message and the code are checked. The library may wrap the
    // message in its own text, so it is searched for, not compared whole.
    try
    {
        fill();
        FAIL() << "no error";
    }
    catch (const fs::filesystem_error& error)
    {
        EXPECT_NE(std::string(error.what()).find("File " + path + " is not available anymore..."), std::string::npos);
        EXPECT_EQ(error.code(), std::error_code(1, std::iostream_category()));
    }
}

TEST_F(BufferFillerTest, AFileThatShrankBelowTheFrameIsShownFromItsEnd)
{
    open(numberedLines(30), 5, 20);
    auto listener = std::make_shared<RecordingListener>();
    BufferFiller::setShrunkFileListener(listener);
    fill();
    fill(FilledChunk::FRAME_DOWN);
    fill(FilledChunk::FRAME_DOWN);
    fill(FilledChunk::FRAME_DOWN);
    // Three frames of 5 rows put the start at line15, byte 105, beyond the 70 bytes the file is
    // about to keep.
    ASSERT_EQ(start(), VP(15 * 7, 0));
    window->cursor = {3, 2};

    fs::resize_file(path, 10 * 7);
    touchLater();
    auto rows = fill();
    // The last byte left is 69, the LF of line09. The listener gets it as the last valid position,
    // and the frame must start before it.
    const VP last{10 * 7 - 1, 0};
    ASSERT_EQ(listener->cleared, std::vector<std::string>{window->id.getString()});
    ASSERT_EQ(listener->kept.size(), 1u);
    EXPECT_EQ(listener->kept[0].first, last);
    EXPECT_LT(start(), last);
    EXPECT_LE(end(), last);
    // line04 starts at byte 28. The cursor goes to the top left because the text it stood on is
    // gone.
    EXPECT_EQ(rows.front(), "line04\n");
    EXPECT_EQ(window->cursor, (std::pair<uint64_t, uint64_t>{0, 0}));

    // A file that grew changes neither the frame nor the cursor.
    window->cursor = {1, 1};
    std::ofstream(path, std::ios::app) << "more\n";
    touchLater();
    EXPECT_EQ(fill().front(), "line04\n");
    EXPECT_EQ(window->cursor, (std::pair<uint64_t, uint64_t>{1, 1}));
    // Still the one call from the shrinking: growth does not tell the listener.
    EXPECT_EQ(listener->cleared.size(), 1u);
}

TEST_F(BufferFillerTest, AFileThatShrankAfterTheFrameKeepsTheFrame)
{
    open(numberedLines(30), 5, 20);
    auto listener = std::make_shared<RecordingListener>();
    BufferFiller::setShrunkFileListener(listener);
    fill(FilledChunk::FRAME_DOWN);
    window->cursor = {2, 2};
    fs::resize_file(path, 20 * 7);
    touchLater();
    // The first fill moved down from byte 0 to line05, and its frame ends at byte 69. The file
    // keeps 140 bytes, so the frame and cursor stay, yet the listener is still told.
    EXPECT_EQ(fill(), (std::vector<std::string>{"line05\n", "line06\n", "line07\n", "line08\n", "line09\n"}));
    EXPECT_EQ(listener->cleared.size(), 1u);
    EXPECT_EQ(window->cursor, (std::pair<uint64_t, uint64_t>{2, 2}));
}

TEST_F(BufferFillerTest, TakesOverASavedFile)
{
    open("old content\n", 3, 20);
    // Group read is set here and not on the saved file, so the check below can tell whose
    // permissions remain.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fill();
    const std::string savedPath = directory.file(".doc.txt.oxl");
    std::ofstream(savedPath, std::ios::binary) << "0123456789\nabc\ndef\n";
    fs::permissions(savedPath, fs::perms::owner_read | fs::perms::owner_write);
    std::shared_ptr<ostrel::utils::storage::AbstractStorage> saved = factory->getStorageWithUtf8Check(savedPath);
    // Raw pointers, since the call below swaps the two storages: afterwards the filler holds the
    // saved one and the local variable holds the old one.
    auto savedObject = saved.get();
    auto oldObject = storage.get();

    // 11 is the length of the first line with its LF, so the new frame starts at abc. Its end
    // stays {0, 0} until the next fill works it out.
    filler->replaceMappedFile(saved, 11);
    EXPECT_EQ(filler->getStorage().get(), savedObject);
    EXPECT_EQ(saved.get(), oldObject);
    EXPECT_EQ(start(), VP(11, 0));
    EXPECT_EQ(end(), VP(0, 0));
    EXPECT_FALSE(fs::exists(savedPath));
    // The saved file keeps the permissions the save gave it.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::ifstream reread(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(reread), {}), "0123456789\nabc\ndef\n");

    // The document model now reads the saved file, under the same window.
    storage = filler->getStorage();
    EXPECT_EQ(fill(), (std::vector<std::string>{"abc\n", "def\n"}));
}

TEST_F(BufferFillerTest, FillsAndMovesInAHugeSparseFile)
{
    // 8 GiB of NUL bytes, shown as hex text two columns wide: twenty per row.
    open("", 10, 40);
    // The shift is done in 64 bits because the result, 2 to the power 33, does not fit in 32.
    // Offsets near the end of the file test the same limit in the filler.
    const uint64_t size = uint64_t{8} << 30;
    // Growing the file adds zero bytes without writing them. The objects are rebuilt afterwards
    // because open made them for an empty file.
    fs::resize_file(path, size);
    openPath(10, 40);
    auto rows = fill();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[9], std::string(20, '\0'));
    EXPECT_EQ(end(), VP(199, 0));
    fill(FilledChunk::FRAME_DOWN);
    EXPECT_EQ(start(), VP(200, 0));

    // The last 100 bytes fill 5 of the 10 rows and end at the file's last byte, so a frame down
    // has nowhere to go and the start stays.
    filler->setStartFramePosition({size - 100, 0});
    EXPECT_EQ(fill().size(), 5u);
    EXPECT_EQ(end(), VP(size - 1, 0));
    fill(FilledChunk::FRAME_DOWN);
    EXPECT_EQ(start(), VP(size - 100, 0));
    fill(FilledChunk::FRAME_UP);
    // With 20 bytes per row, a frame up is 200 bytes, a half frame down 100 and a line up 20: size
    // - 100 becomes size - 300, then size - 200, then size - 220.
    EXPECT_EQ(start(), VP(size - 300, 0));
    fill(FilledChunk::HALF_FRAME_DOWN);
    EXPECT_EQ(start(), VP(size - 200, 0));
    fill(FilledChunk::LINE_UP);
    EXPECT_EQ(start(), VP(size - 220, 0));
}
} // namespace
