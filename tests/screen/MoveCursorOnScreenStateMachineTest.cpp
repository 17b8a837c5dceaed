/*
 * Checks where the cursor lands when it moves over the rows of a screen buffer, in text and in hex
 * mode, and how screen columns map to buffer cells. The move tests are tables: run fills a buffer
 * from each case, derives the lengths of the neighbouring rows from it and compares the returned
 * position with the expected one. Positions are row and screen column, so a TAB or a wide
 * character makes the column differ from the cell index. Each test creates its SettingsScope
 * before anything else.
 */
#include "screen/MoveCursorOnScreenStateMachine.h"

#include "core/Lambda.h"
#include "screen/ScreenBuffer.h"
#include "screen/WindowLinesLengthInformationVisitor.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using ostrel::test::SettingsScope;
using ostrel::utils::Direction;
using ostrel::utils::MoveCursorOnScreenStateMachine;
using ostrel::utils::ScreenBuffer;
using ostrel::utils::datatypes::OSTREL_MODE;
using ostrel::utils::windows::LineInformation;
using ostrel::utils::windows::LinesAroundPositionInformation;
using ostrel::utils::windows::LinesAround;
using Machine = MoveCursorOnScreenStateMachine;

// The lengths of the rows around the cursor row, as a main window reports them.
std::shared_ptr<LinesAroundPositionInformation> rowsAround(const ScreenBuffer& buffer, uint64_t row,
                                                           uint64_t windowRows)
{
    // The length counts cells, the LF included. A row past the buffer and a row without cells both
    // report {0, false}, and they must be ruled out first because back() on an empty row is
    // undefined.
    auto line = [&](uint64_t r) -> LineInformation {
        if (r >= buffer.getNoRows() || buffer[r].empty())
        {
            return {0, false};
        }
        return {buffer[r].size(), buffer[r].back() == U'\n'};
    };
    // The top row has nothing above it and the last window row nothing below, so both get {0,
    // false}. Testing row > 0 also keeps row - 1 from wrapping around in uint64_t.
    return std::make_shared<LinesAroundPositionInformation>(
        LinesAround{row > 0 ? line(row - 1) : LineInformation{0, false}, line(row),
                    row + 1 < windowRows ? line(row + 1) : LineInformation{0, false}});
}

ScreenBuffer rows(const std::vector<std::u32string>& lines)
{
    ScreenBuffer buffer(lines.size());
    for (const auto& line : lines)
    {
        // An empty text leaves its row without cells.
        if (line.empty())
        {
            buffer.fillBufferLine(line);
        }
        else
        {
            buffer.fillBufferLine(std::u32string(line));
        }
    }
    return buffer;
}

struct Case
{
    const char* name;
    std::vector<std::u32string> lines;
    std::pair<uint64_t, uint64_t> cursor;
    OSTREL_MODE mode;
    Direction direction;
    std::pair<uint64_t, uint64_t> expected;
    std::optional<uint64_t> count = std::nullopt;
    // Wider than the longest row used, 15 cells, so rows wrap only in the cases that pass 4
    // instead.
    uint64_t columns = 20;
};

void run(const std::vector<Case>& cases, bool secondary = false)
{
    for (const Case& c : cases)
    {
        // The move call takes no mode argument, so the global must be set for each case or the
        // previous case's mode would still apply.
        currentOstrelMode = c.mode;
        ScreenBuffer buffer = rows(c.lines);
        auto information = rowsAround(buffer, c.cursor.first, c.lines.size());
        EXPECT_EQ(Machine::getCursorNewPosition(c.cursor.first, c.cursor.second, c.lines.size(), c.columns,
                                                information, c.direction, c.count, buffer, secondary),
                  c.expected)
            << c.name;
    }
}

constexpr auto READ = OSTREL_MODE::READ;
constexpr auto WRITE = OSTREL_MODE::WRITE;
constexpr auto SELECTION = OSTREL_MODE::SELECTION;
constexpr auto COMMAND = OSTREL_MODE::COMMAND;

// READ stops before the LF, WRITE may rest on it and SELECTION crosses it. Moving up from column
// 10 onto pqr, READ lands on 2 and WRITE on 3; moving right from an LF, SELECTION goes to column 0
// of the next row. On a row with nothing but an LF, READ and WRITE both land on 0.
TEST(MoveCursorOnScreenStateMachineTest, TextModeMoves)
{
    SettingsScope settings;
    // Its 14 letters put column 10 past the end of the short rows. Indentation sets a floor: in a
    // row of TAB and q the TAB covers columns 0 to 3, so arriving from column 1 gives 4, while a
    // row of blanks alone keeps column 1.
    const std::u32string longRow = U"abcdefghijklmn\n";
    // A full row without an LF continues in the next one: with 4 columns, right from {0, 3} gives
    // {1, 0}, even in a window of one row, so a caller can receive a row below the window. Going
    // left onto such a row gives column 3 without a count, 2 with a count of 3, and 0 with a count
    // of 0. NONE pulls a column past the end back into the row, 9 to 2 for abc.
    run({
        {"up, read, past the end lands before the LF", {U"pqr\n", longRow}, {1, 10}, READ, Direction::UP, {0, 2}},
        {"up, write, past the end lands on the LF", {U"pqr\n", longRow}, {1, 10}, WRITE, Direction::UP, {0, 3}},
        {"up, other modes stay", {U"pqr\n", longRow}, {1, 10}, COMMAND, Direction::UP, {1, 10}},
        {"up, read, two cells", {U"p\n", longRow}, {1, 10}, READ, Direction::UP, {0, 0}},
        {"up onto a lone LF, read", {U"\n", longRow}, {1, 10}, READ, Direction::UP, {0, 0}},
        {"up onto a lone LF, write", {U"\n", longRow}, {1, 10}, WRITE, Direction::UP, {0, 0}},
        {"up keeps the column", {U"pqrstu\n", longRow}, {1, 3}, READ, Direction::UP, {0, 3}},
        {"up from the top row stays", {longRow}, {0, 3}, READ, Direction::UP, {0, 3}},
        {"up onto an indented row", {U"\tq\n", longRow}, {1, 1}, READ, Direction::UP, {0, 4}},
        {"up onto a row of blanks has no floor", {U"  \n", longRow}, {1, 1}, WRITE, Direction::UP, {0, 1}},
        {"down onto an indented row", {longRow, U"\tq\n"}, {0, 1}, READ, Direction::DOWN, {1, 4}},
        {"down onto a lone LF", {longRow, U"\n"}, {0, 7}, WRITE, Direction::DOWN, {1, 0}},
        {"down, read, past the end", {longRow, U"xyz\n"}, {0, 9}, READ, Direction::DOWN, {1, 2}},
        {"down, write, past the end", {longRow, U"xyz\n"}, {0, 9}, WRITE, Direction::DOWN, {1, 3}},
        {"down, read, one character", {longRow, U"x\n"}, {0, 9}, READ, Direction::DOWN, {1, 0}},
        {"down onto a row without LF", {longRow, U"xyz"}, {0, 9}, READ, Direction::DOWN, {1, 2}},
        {"down, no row below", {longRow}, {0, 9}, READ, Direction::DOWN, {0, 9}},
        {"right, read, before the LF stays", {U"ab\n"}, {0, 1}, READ, Direction::RIGHT, {0, 1}},
        {"right, write, onto the LF", {U"ab\n"}, {0, 1}, WRITE, Direction::RIGHT, {0, 2}},
        {"right, write, on the LF stays", {U"ab\n"}, {0, 2}, WRITE, Direction::RIGHT, {0, 2}},
        {"right, read, a step", {U"ab\n"}, {0, 0}, READ, Direction::RIGHT, {0, 1}},
        {"right, wide character", {std::u32string{0xADB8E4, U'b', U'\n'}}, {0, 0}, READ, Direction::RIGHT, {0, 2}},
        {"right over a full row wraps", {U"abcd", U"ef\n"}, {0, 3}, READ, Direction::RIGHT, {1, 0}, {}, 4},
        {"right, write, last cell of a full row wraps", {U"abcd"}, {0, 3}, WRITE, Direction::RIGHT, {1, 0}, {}, 4},
        {"right, selection, at the LF goes down", {U"ab\n", U"cd\n"}, {0, 2}, SELECTION, Direction::RIGHT, {1, 0}},
        {"right, selection, last row stays", {U"ab"}, {0, 2}, SELECTION, Direction::RIGHT, {0, 2}},
        {"right, write, end of the last row", {U"ab"}, {0, 1}, WRITE, Direction::RIGHT, {0, 2}},
        {"right, read, end of the last row", {U"ab"}, {0, 1}, READ, Direction::RIGHT, {0, 1}},
        {"right over a TAB", {U"\tb\n"}, {0, 0}, READ, Direction::RIGHT, {0, 4}},
        {"left over a TAB", {U"\tb\n"}, {0, 4}, READ, Direction::LEFT, {0, 0}},
        {"left at 0 after a LF, read, stays", {U"ab\n", U"cd\n"}, {1, 0}, READ, Direction::LEFT, {1, 0}},
        {"left at 0 after a LF, write, stays", {U"ab\n", U"cd\n"}, {1, 0}, WRITE, Direction::LEFT, {1, 0}},
        {"left at 0 after a LF, selection", {U"ab\n", U"cd\n"}, {1, 0}, SELECTION, Direction::LEFT, {0, 2}},
        {"left at 0 after a wrapped row", {U"abcd", U"ef\n"}, {1, 0}, READ, Direction::LEFT, {0, 3}, {}, 4},
        {"left at 0 with a count", {U"abcd", U"ef\n"}, {1, 0}, WRITE, Direction::LEFT, {0, 2}, 3},
        {"left at 0 with a count of 0", {U"abcd", U"ef\n"}, {1, 0}, WRITE, Direction::LEFT, {0, 0}, 0},
        {"left at the top left stays", {U"ab\n"}, {0, 0}, SELECTION, Direction::LEFT, {0, 0}},
        {"stay past the end before a LF", {U"abc\n"}, {0, 9}, READ, Direction::NONE, {0, 2}},
        {"stay past the end without LF", {U"abc"}, {0, 9}, READ, Direction::NONE, {0, 2}},
        {"stay inside the row", {U"abc\n"}, {0, 1}, READ, Direction::NONE, {0, 1}},
        {"stay on a lone LF", {U"\n"}, {0, 3}, READ, Direction::NONE, {0, 0}},
        {"stay on an empty row goes up", {U"abc\n", U""}, {1, 3}, READ, Direction::NONE, {0, 3}},
        {"unknown direction", {U"abc\n"}, {0, 1}, READ, static_cast<Direction>(9), {0, 1}},
    });
}

TEST(MoveCursorOnScreenStateMachineTest, HexModeMoves)
{
    SettingsScope settings(true);
    // Each byte takes three columns, so the four start at 0, 3, 6 and 9. The byte 0A does not end
    // a line here: moving left in READ reaches it at {0, 3}, where text mode would stay put, and
    // column 40 falls back to 9, the last byte.
    const std::u32string bytes = {0x41, 0x0A, 0x42, 0x43};
    run({
        {"up keeps the column", {bytes, bytes}, {1, 3}, READ, Direction::UP, {0, 3}},
        {"up from the last byte, read", {bytes, bytes}, {1, 9}, READ, Direction::UP, {0, 9}},
        {"up from the last byte, write", {bytes, bytes}, {1, 9}, WRITE, Direction::UP, {0, 9}},
        {"up from the last byte onto a shorter row", {std::u32string{0x41, 0x42}, bytes}, {1, 9}, READ,
         Direction::UP, {0, 3}},
        {"down keeps the column", {bytes, bytes}, {0, 6}, READ, Direction::DOWN, {1, 6}},
        {"right steps one byte", {bytes}, {0, 3}, READ, Direction::RIGHT, {0, 6}},
        {"right, read, last byte stays", {bytes}, {0, 9}, READ, Direction::RIGHT, {0, 9}},
        {"left after a row ending in 0A", {std::u32string{0x41, 0x0A}, bytes}, {1, 0}, READ, Direction::LEFT,
         {0, 3}},
        {"stay past the end", {bytes}, {0, 40}, READ, Direction::NONE, {0, 9}},
    });
    // In the secondary pane a byte is one column wide, so a step from column 1 gives 2.
    run({{"right in the text pane", {bytes}, {0, 1}, READ, Direction::RIGHT, {0, 2}}}, true);
}

TEST(MoveCursorOnScreenStateMachineTest, ColumnMappings)
{
    SettingsScope settings;
    // a, TAB, wide character, b, LF
    ScreenBuffer buffer = rows({std::u32string{U'a', U'\t', 0xADB8E4, U'b', U'\n'}, U""});
    // Widths of 1, 4, 2, 1 and 1 start the cells at columns 0, 1, 5, 7 and 8 and end the row at 9.
    // The cell must match exactly: a column inside the TAB or the wide character, or past the end,
    // gives 5, the number of cells. The floor is the nearest boundary at or left of the column, so
    // 3 gives 1, 6 gives 5 and 30 gives 9.
    struct Mapping
    {
        uint64_t column;
        uint64_t cell;
        uint64_t floor;
    };
    for (const Mapping& m : {Mapping{0, 0, 0}, Mapping{1, 1, 1}, Mapping{3, 5, 1}, Mapping{5, 2, 5},
                             Mapping{6, 5, 5}, Mapping{7, 3, 7}, Mapping{8, 4, 8}, Mapping{9, 5, 9},
                             Mapping{30, 5, 9}})
    {
        EXPECT_EQ(Machine::mapCursorColumnToScreenBufferColumn({0, m.column}, buffer, false), m.cell) << m.column;
        EXPECT_EQ(Machine::mapCursorColumnToFirstNotLessColumn({0, m.column}, buffer), m.floor) << m.column;
    }
    EXPECT_EQ(Machine::mapCursorColumnToScreenBufferColumn({1, 4}, buffer, false), 0u);
    EXPECT_EQ(Machine::mapCursorColumnToFirstNotLessColumn({1, 4}, buffer), 0u);
    // Cell 3 starts after the widths 1 + 4 + 2 = 7.
    EXPECT_EQ(Machine::mapScreenBufferColumnToCursorColumn(0, 3, buffer), 7u);
    // Only rows 0 and 1 exist, so row 2 throws, whereas row 1, present but without cells, maps
    // column 4 to 0.
    EXPECT_THROW(Machine::mapCursorColumnToScreenBufferColumn({2, 1}, buffer, false), std::out_of_range);
}
} // namespace
