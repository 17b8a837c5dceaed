/*
 * Tests what the length visitor reports for three rows of a main window: the row above the cursor,
 * the cursor's own row and the row below. A real main window decorator is built over two test
 * doubles: HeldBuffer hands it rows prepared in advance, and FixedWindow gives it a size and a
 * cursor row. informationFor() joins these parts, lets the window accept the visitor and returns
 * the result, which the tests compare with expected lengths and line-feed flags.
 */
#include "screen/WindowLinesLengthInformationVisitor.h"

#include "screen/BufferFillerInterface.h"
#include "screen/NCursesMainWindowDecorator.h"
#include "screen/ScreenBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using ostrel::utils::ScreenBuffer;
using ostrel::utils::datatypes::Uuid;
using ostrel::utils::datatypes::VirtualPosition;
using ostrel::utils::windows::LineInformation;
using ostrel::utils::windows::LinesAround;
using ostrel::utils::windows::WindowLinesLengthInformationVisitor;
using ostrel::windows::NCursesMainWindowDecorator;
using ostrel::windows::WindowImplInterface;

// A buffer filler that only holds a filled buffer.
class HeldBuffer : public ostrel::utils::BufferFillerInterface
{
public:
    explicit HeldBuffer(std::unique_ptr<ScreenBuffer> buffer) : buffer(std::move(buffer)) {}
    void setStartFramePosition(const VirtualPosition&) override {}
    void setEndFramePosition(const VirtualPosition&) override {}
    ScreenBuffer& getNewWindowBuffer(ostrel::windows::MainWindowInterface*, ostrel::utils::FilledChunk,
                                     std::shared_ptr<ostrel::printer::PrintingOrchestratorInterface>) override
    {
        return *buffer;
    }
    // Returns the same buffer as getNewWindowBuffer(), so the rows filled in by a test are seen
    // whichever way the window asks for them.
    ScreenBuffer* getScreenBuffer() const override { return buffer.get(); }
    const ostrel::utils::windows::FramePositions& getFramePositions() const override { return frame; }
    const std::shared_ptr<ostrel::utils::storage::AbstractStorage>& getStorage() const override { return storage; }
    void replaceMappedFile(std::shared_ptr<ostrel::utils::storage::AbstractStorage>&, uint64_t) override {}

private:
    std::unique_ptr<ScreenBuffer> buffer;
    // The getters return references, so the frame and the storage pointer have to be members. The
    // storage pointer stays null.
    ostrel::utils::windows::FramePositions frame;
    std::shared_ptr<ostrel::utils::storage::AbstractStorage> storage;
};

// A terminal window reduced to its size and its cursor.
class FixedWindow : public WindowImplInterface
{
public:
    FixedWindow(Position cursor, uint64_t rows) : cursor(cursor), rows(rows) {}
    bool isCursorEnabled() const override { return true; }
    bool isWindowVisible() const override { return true; }
    int getCharacter() const override { return 0; }
    Position getCursorPosition(bool) const override { return cursor; }
    // The 20 columns match the width informationFor() gives the buffer, so window and buffer agree
    // in size.
    Position getWindowDimensions() const override { return {rows, 20}; }
    uint64_t getNoColumns() const override { return 20; }
    uint64_t getNoRows() const override { return rows; }
    std::pair<Position, bool> moveCursor(ostrel::utils::Direction,
                                         std::shared_ptr<ostrel::utils::windows::WindowInformationInterface>,
                                         std::optional<uint64_t>, const ScreenBuffer&, bool) override
    {
        return {cursor, false};
    }
    const Uuid& getUUID() const override { return id; }
    void destroyDisplayedWindow() const override {}
    void disableCursor() override {}
    void drawWindowFrame() override {}
    void enableCursor() override {}
    void hide() override {}
    void moveWindow(uint64_t, uint64_t) override {}
    void print(const ScreenBuffer&, bool) override {}
    void refreshWindow() const override {}
    void resizeWindow(uint64_t, uint64_t, uint64_t, uint64_t) override {}
    void setBlockingRead() const override {}
    void setCursorAtPos(const Position&, bool) const override {}
    void setNonBlockingRead() const override {}
    void show() override {}
    void switchWrapper(ostrel::utils::NCursesWrapper*) const override {}

private:
    Position cursor;
    uint64_t rows;
    Uuid id{std::string("0123456789abcdef0123456789abcdef")};
};

// The information a main window of the given rows gives for a cursor row.
LinesAround informationFor(const std::vector<std::u32string>& lines, uint64_t windowRows, uint64_t cursorRow)
{
    auto buffer = std::make_unique<ScreenBuffer>(0, windowRows, 20);
    for (const auto& line : lines)
    {
        buffer->fillBufferLine(std::u32string(line));
    }
    NCursesMainWindowDecorator window(std::make_unique<HeldBuffer>(std::move(buffer)),
                                      new FixedWindow({cursorRow, 0}, windowRows), false, std::nullopt);
    auto information = window.accept(std::make_shared<WindowLinesLengthInformationVisitor>());
    // EXPECT_NE is used because ASSERT_NE needs a function that returns void. The default value
    // returned below keeps a null result from being dereferenced.
    EXPECT_NE(information, nullptr);
    return information ? information->getInformation() : LinesAround{};
}

// Length 0 without a line feed, expected both for a row that holds nothing and for a row outside
// the window.
constexpr LineInformation NONE{0, false};

TEST(WindowLinesLengthInformationVisitorTest, ReportsTheRowsAroundTheCursor)
{
    const std::vector<std::u32string> rows = {U"abc\n", U"defgh", U"ij\n", U"k"};
    struct Case
    {
        const char* name;
        uint64_t windowRows;
        uint64_t cursorRow;
        LinesAround expected;
    };
    // Each expected value lists the row above, the cursor row and the row below. The length counts
    // the line feed: "abc\n" gives {4, true} and "defgh" gives {5, false}. With 3 window rows and
    // the cursor on row 2, the row above is "defgh", the cursor row is "ij\n", and there is no row
    // 3, hence NONE.
    const std::vector<Case> cases = {
        {"top row has nothing above", 4, 0, {NONE, {4, true}, {5, false}}},
        {"middle row", 4, 1, {{4, true}, {5, false}, {3, true}}},
        {"row without LF below", 4, 2, {{5, false}, {3, true}, {1, false}}},
        {"last row of the window has nothing below", 3, 2, {{5, false}, {3, true}, NONE}},
        {"an empty row below counts as none", 6, 3, {{3, true}, {1, false}, NONE}},
        {"cursor on an empty row", 6, 4, {{1, false}, NONE, NONE}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::u32string> lines = rows;
        // A window of 3 rows gets only the first three lines, so the buffer is not given more
        // lines than it has rows. With 6 rows all four lines stay, and rows 4 and 5 remain empty.
        lines.resize(std::min<size_t>(lines.size(), c.windowRows));
        EXPECT_EQ(informationFor(lines, c.windowRows, c.cursorRow), c.expected) << c.name;
    }
}

TEST(WindowLinesLengthInformationVisitorTest, AnEmptyBufferReportsNoRows)
{
    // Cursor row 1 of 3 has a neighbour inside the window on both sides, so each NONE comes from
    // an unfilled row and not from the window's edge.
    EXPECT_EQ(informationFor({}, 3, 1), (LinesAround{NONE, NONE, NONE}));
}

TEST(WindowLinesLengthInformationVisitorTest, OtherWindowsGiveNoInformation)
{
    WindowLinesLengthInformationVisitor visitor;
    // The casts select the overload, since a bare nullptr would fit several pointer types.
    EXPECT_EQ(visitor.visit(static_cast<ostrel::windows::NCursesBottomBarWindowDecorator*>(nullptr)), nullptr);
    EXPECT_EQ(visitor.visit(static_cast<ostrel::windows::NCursesProgressWindowDecorator*>(nullptr)), nullptr);
}
} // namespace
