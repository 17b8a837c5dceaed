#include "actions/ShiftRightAction.h"
#include "tests/actions/ActionTestFixture.h"

#include <ncursesw/curses.h>

namespace ostrel::test
{
namespace
{
using namespace ostrel::action;
using utils::datatypes::ChangeType;

class ShiftRightActionTest : public ActionTest
{
protected:
    VP shift(VP from, VP to)
    {
        return handler
            ->handle(std::make_unique<ShiftRightAction>(
                ShiftRightActionInput({from, to}, {0, 0}, window, storage, orchestrator, manager, visitor)))
            .getResult();
    }
};

// The document with a TAB in front of each listed line (0-based).
std::string indented(const std::vector<std::string>& lines, uint64_t first, uint64_t last)
{
    std::string result;
    for (uint64_t i = 0; i < lines.size(); ++i)
    {
        result += (i >= first && i <= last ? "\t" : "") + lines[i];
    }
    return result;
}

TEST_F(ShiftRightActionTest, IndentsEveryLineTheRangeTouches)
{
    const std::tuple<const char*, std::string, VP, VP, std::string> cases[] = {
        {"insideOneLine", "abc\ndef\n", {1, 0}, {2, 0}, "\tabc\ndef\n"},
        {"threeFullLines", "a\nb\nc\nd\n", {0, 0}, {6, 0}, "\ta\n\tb\n\tc\nd\n"},
        {"fromTheMiddleOfALine", "ab\ncd\nef\n", {1, 0}, {4, 0}, "\tab\n\tcd\nef\n"},
        {"startsOnAnEmptyLine", "a\n\nb\nc\n", {2, 0}, {5, 0}, "a\n\n\tb\nc\n"},
        {"endsInsideTheLastLine", "a\nb\nc", {0, 0}, {5, 0}, "\ta\n\tb\n\tc"},
    };
    for (const auto& [name, file, from, to, expected] : cases)
    {
        SCOPED_TRACE(name);
        open(file, {.bars = true});
        EXPECT_EQ(shift(from, to), from);
        EXPECT_EQ(text(), expected);
        EXPECT_EQ(bottomBarText(10), L"Working...");
        // One undo record per TAB.
        const auto records = takeUndoRecords();
        EXPECT_EQ(records.size(), static_cast<size_t>(std::count(expected.begin(), expected.end(), '\t')));
        for (const auto& record : records)
        {
            EXPECT_EQ(record.type, ChangeType::INSERT);
        }
        TearDown();
    }
}

// A range of several pieces: every line start gets exactly one TAB, and the
// run stops when the bytes of the range are read.
TEST_F(ShiftRightActionTest, RangeOfSeveralPieces)
{
    std::vector<std::string> lines;
    std::string file;
    for (int i = 0; i < 400; ++i)
    {
        lines.push_back("line " + std::to_string(i) + "\n");
        file += lines.back();
    }
    open(file);
    ASSERT_GT(file.size(), 3U * configuration->getMemoryBytesRelaxed());
    // From inside line 3 to the end of line 350 (its newline included).
    uint64_t from = 0;
    uint64_t to = 0;
    for (int i = 0; i < 3; ++i)
    {
        from += lines[i].size();
    }
    for (int i = 0; i <= 350; ++i)
    {
        to += lines[i].size();
    }
    shift({from + 2, 0}, {to, 0});
    EXPECT_EQ(text(), indented(lines, 3, 350));
}

// Lines typed into the document, more of them than one piece holds: the
// TABs go into the same inserted run as the text being read.
TEST_F(ShiftRightActionTest, TypedLinesLongerThanAPiece)
{
    open("a\nz\n");
    std::vector<std::string> lines{"a\n"};
    std::string typed;
    for (int i = 0; i < 600; ++i)
    {
        lines.push_back("t" + std::to_string(i % 10) + "\n");
        typed += lines.back();
    }
    lines.push_back("z\n");
    insert({2, 0}, typed);
    ASSERT_GT(typed.size(), configuration->getMemoryBytesRelaxed());
    shift({2, 0}, {2, typed.size()});
    EXPECT_EQ(text(), indented(lines, 1, 600));
}

// A range that starts inside typed text: the TAB of the first line lands in
// front of it in the same run, and the range still ends where it did.
TEST_F(ShiftRightActionTest, RangeInsideTypedTextKeepsItsEnd)
{
    open("x\n");
    insert({2, 0}, "ab\ncd"); // a (2,0) b (2,1) newline (2,2) c (2,3) d (2,4)
    EXPECT_EQ(shift({2, 1}, {2, 4}), (VP{2, 1}));
    EXPECT_EQ(text(), "x\n\tab\n\tcd");
}

TEST_F(ShiftRightActionTest, HexModeInsertsOneTabPerLine)
{
    open("ab\ncd\nef\n", {.hex = true});
    shift({1, 0}, {4, 0});
    EXPECT_EQ(text(), "\tab\n\tcd\nef\n");
}

// A resize while the range is read: the windows are rebuilt and redrawn,
// "Working..." is shown again and the run goes on.
TEST_F(ShiftRightActionTest, ResizeDuringTheRunRedrawsAndGoesOn)
{
    open("ab\ncd\n", {.bars = true});
    ungetch(KEY_RESIZE);
    shift({0, 0}, {6, 0});
    EXPECT_EQ(text(), "\tab\n\tcd\n");
    EXPECT_EQ(bottomBarText(10), L"Working...");
    EXPECT_EQ(wgetdelay(stdscr), -1);
    wtimeout(stdscr, 0);
    EXPECT_EQ(wgetch(stdscr), ERR); // the resize was taken by the run
    wtimeout(stdscr, -1);
}
} // namespace
} // namespace ostrel::test
