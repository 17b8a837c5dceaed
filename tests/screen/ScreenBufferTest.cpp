/*
 * Checks the plain storage side of ScreenBuffer: filling rows, reading cells, comparing, copying
 * and mapping cell counts to screen columns. A buffer knows the rows it has and how many are
 * filled; fillBufferLine writes to the next unfilled row, and the comparison looks at the filled
 * ones. SettingsScope opens each test, as hex mode changes the column mapping.
 */
#include "screen/ScreenBuffer.h"

#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace
{
using ostrel::test::SettingsScope;
using ostrel::utils::ScreenBuffer;
using Cells = std::vector<char32_t>;

TEST(ScreenBufferTest, FillingAnEmptyLineByMoveGivesAnLfCellByReferenceNone)
{
    SettingsScope settings;
    ScreenBuffer buffer(3);
    buffer.fillBufferLine(std::u32string(U"ab"));
    // A temporary string picks the overload by move, which stores a lone LF for an empty line; the
    // const string below picks the overload by reference, which stores no cell. The string form
    // adds an LF after a row, hence ab and 1 + 2 + 1 = 4 LFs.
    buffer.fillBufferLine(std::u32string());
    const std::u32string empty;
    buffer.fillBufferLine(empty);
    EXPECT_EQ(buffer.getFilledRows(), 3u);
    EXPECT_EQ(buffer[0], (Cells{U'a', U'b'}));
    EXPECT_EQ(buffer[1], (Cells{U'\n'}));
    EXPECT_TRUE(buffer[2].empty());
    EXPECT_EQ(buffer.getBufferAsString(), U"ab\n\n\n\n");
}

TEST(ScreenBufferTest, FillingByReferenceAppendsToTheCellsTheRowHolds)
{
    SettingsScope settings;
    // The arguments are filled rows, rows and columns. One row counts as filled, so the next line
    // goes to row 1 and is appended to the x there.
    ScreenBuffer buffer(1, 2, 10);
    buffer[1].push_back(U'x');
    const std::u32string line = U"yz";
    buffer.fillBufferLine(line);
    EXPECT_EQ(buffer[1], (Cells{U'x', U'y', U'z'}));
    EXPECT_EQ(buffer.getFilledRows(), 2u);
}

TEST(ScreenBufferTest, ShortCellsArePaddedWithBlanksToTheColumns)
{
    SettingsScope settings;
    ScreenBuffer buffer(Cells{U'a', U'b', U'c', U'd', U'e'}, 1, 10);
    EXPECT_EQ(buffer[0], (Cells{U'a', U'b', U'c', U'd', U'e', U' ', U' ', U' ', U' ', U' '}));
    EXPECT_EQ(buffer.getFilledRows(), 1u);
    EXPECT_EQ(buffer.getBufferAsString().size(), 10u);
}

TEST(ScreenBufferTest, CellAccessOutsideTheGrid)
{
    SettingsScope settings;
    ScreenBuffer buffer(2);
    buffer.fillBufferLine(std::u32string(U"abc"));
    EXPECT_EQ(buffer.getCharAt({0, 2}), U'c');
    EXPECT_FALSE(buffer.getCharAt({0, 3}));
    EXPECT_FALSE(buffer.getCharAt({1, 0}));
    EXPECT_FALSE(buffer.getCharAt({2, 0}));
    // The index operator throws for a missing row, while getCharAt answers the same position with
    // an empty optional.
    EXPECT_THROW(buffer[2], std::out_of_range);
    EXPECT_FALSE(ScreenBuffer(0).getCharAt({0, 0}));
}

TEST(ScreenBufferTest, EmptinessAndRotation)
{
    SettingsScope settings;
    ScreenBuffer buffer(2);
    EXPECT_TRUE(buffer.isBufferEmpty());
    EXPECT_TRUE(ScreenBuffer(0).isBufferEmpty());
    buffer.rotateLine(0);
    EXPECT_TRUE(buffer[0].empty());
    buffer.fillBufferLine(std::u32string(U"abc"));
    EXPECT_FALSE(buffer.isBufferEmpty());
    buffer.rotateLine(0);
    EXPECT_EQ(buffer[0], (Cells{U'b', U'c', U'a'}));
}

TEST(ScreenBufferTest, EqualityComparesTheFilledRowsOnly)
{
    SettingsScope settings;
    ScreenBuffer first(3);
    ScreenBuffer second(5);
    EXPECT_TRUE(first == second);
    first.fillBufferLine(std::u32string(U"ab"));
    second.fillBufferLine(std::u32string(U"ab"));
    // Row 3 lies past the one filled row, so the z does not count, and neither do the different
    // row numbers 3 and 5.
    second[3].push_back(U'z');
    EXPECT_TRUE(first == second);
    first.fillBufferLine(std::u32string(U"c"));
    second.fillBufferLine(std::u32string(U"d"));
    EXPECT_FALSE(first == second);

    ScreenBuffer filled(2, 2, 4);
    ScreenBuffer tooShort(1);
    EXPECT_FALSE(filled == tooShort);
    // Claims two filled rows but has only one.
    ScreenBuffer withFewerRows(2, 1, 1);
    ScreenBuffer full(2, 2, 1);
    // Row 0 is equal in both, so the comparison goes on to row 1, which the second buffer does not
    // have, and the checked access throws.
    EXPECT_THROW((void)(full == withFewerRows), std::out_of_range);
}

TEST(ScreenBufferTest, CopiesDropTheColouringsAssignmentKeepsThem)
{
    SettingsScope settings;
    ScreenBuffer buffer(Cells{U'a', U'b', U'c'}, 1);
    buffer.setHighlightedText({{0, 0}, {0, 2}}, {ostrel::utils::datatypes::RED});
    ASSERT_EQ(buffer.getColor(0, 1), ostrel::utils::datatypes::ColorSet{ostrel::utils::datatypes::RED});

    ScreenBuffer copy(buffer);
    EXPECT_TRUE(copy.getColor(0, 1).empty());
    EXPECT_EQ(copy[0], buffer[0]);
    ScreenBuffer source(buffer);
    // The copy constructor has dropped the colours, so they are assigned back first; otherwise the
    // move would have nothing to lose and the check would prove nothing.
    source = buffer;
    ScreenBuffer moved(std::move(source));
    EXPECT_TRUE(moved.getColor(0, 1).empty());

    ScreenBuffer assigned(1);
    assigned = buffer;
    EXPECT_EQ(assigned.getColor(0, 1), ostrel::utils::datatypes::ColorSet{ostrel::utils::datatypes::RED});
}

TEST(ScreenBufferTest, DecoratedColumnsInHexMode)
{
    SettingsScope settings(true);
    ScreenBuffer buffer(Cells{0x41, 0x0A, 0xE2, 0x01}, 1);
    // Four cells at three columns each give 12 in the hex pane, and at one column each 4 in the
    // text pane.
    EXPECT_EQ(buffer.mapScreenBufferColumnToDecoratedColumnStart(0, 4, false), 12u);
    EXPECT_EQ(buffer.mapScreenBufferColumnToDecoratedColumnStart(0, 4, true), 4u);
    EXPECT_EQ(buffer.mapScreenBufferColumnToDecoratedColumnEnd(0, 2, ostrel::utils::datatypes::OSTREL_MODE::WRITE,
                                                               false),
              6u);
}

TEST(ScreenBufferTest, DecoratedColumnsInTextMode)
{
    SettingsScope settings;
    // a, BEL, b, Hebrew alef (two bytes), combining grave (two bytes), TAB, é
    ScreenBuffer buffer(Cells{U'a', 7, U'b', 0x90D7, 0x80CC, U'\t', 0xA9C3}, 1);
    struct Case
    {
        uint64_t cells;
        uint64_t column;
    };
    // The column is the sum of the widths before it: a 1, BEL 2, b 1, alef 4, combining grave 4,
    // TAB 1, é 1. Five cells thus give 1 + 2 + 1 + 4 + 4 = 12. The é has two bytes as well but
    // prints in one column.
    for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{2, 3}, Case{3, 4}, Case{4, 8}, Case{5, 12}, Case{6, 13},
                          Case{7, 14}})
    {
        EXPECT_EQ(buffer.mapScreenBufferColumnToDecoratedColumnStart(0, c.cells, false), c.column) << c.cells;
        EXPECT_EQ(buffer.mapScreenBufferColumnToDecoratedColumnEnd(0, c.cells,
                                                                   ostrel::utils::datatypes::OSTREL_MODE::READ, true),
                  c.column)
            << c.cells;
    }
}
} // namespace
