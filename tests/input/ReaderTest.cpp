/*
 * Drives the base line reader against an InputLineScreen and compares what it leaves in its line
 * buffer with what the bar shows. The tests put text straight into the buffer, call methods
 * directly and read back cells, cursor column and recorded pauses; no key loop runs. Cursor
 * arguments are indices into the buffer, with the prompt at 0, while cursor positions on the bar
 * are columns. The mode is a global and is set before a reader is built.
 */
#include "input/Reader.h"

#include "core/Lambda.h"

#include "tests/input/InputLineTestSupport.h"

#include <gtest/gtest.h>

#include <string>


namespace ostrel::test
{
namespace
{
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

// Packed as the key reader delivers a character: the UTF-8 bytes E4 B8 AD with the lead byte in
// the lowest eight bits, so the value is not the code point.
constexpr char32_t WIDE = 0x00ADB8E4; // U+4E2D, two columns

// The base reader with its line state open to the test.
class TestReader : public reader::Reader
{
public:
    explicit TestReader(InputLineScreen& screen)
        : Reader(screen.bottomBar(), nullptr, screen.orchestrator, screen.storageFactory, screen.manager,
                 screen.keyReader, screen.frameAndCursor(), screen.breakPoints, screen.breakPointsAdded,
                 screen.currentBreakPoint)
    {
    }
    using Reader::commandBuffer;
    using Reader::edited;
    using Reader::firstVisibleIndex;
};

std::wstring wide(const std::u32string& text) { return std::wstring(text.begin(), text.end()); }

// ":" followed by digits that tell each index: the character at i is i % 10.
std::u32string numberedLine(std::size_t size)
{
    // Index 143, for example, holds '3', so a slice that starts one index off differs in its first
    // character.
    std::u32string line = U":";
    for (std::size_t i = 1; i < size; ++i)
    {
        line.push_back(U'0' + static_cast<char32_t>(i % 10));
    }
    return line;
}

class ReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { currentOstrelMode = OSTREL_MODE::COMMAND; }
    InputLineScreen screen;
};

struct RemoveWordCase
{
    const char* name;
    std::u32string line;
    uint64_t cursor;
    std::u32string expectedLine;
    uint64_t expectedCursor;
    bool edited;
};

class ReaderRemoveWordTest : public ::testing::TestWithParam<RemoveWordCase>
{
};

TEST_P(ReaderRemoveWordTest, DeletesOneKindOfRunAndNeverThePrompt)
{
    const RemoveWordCase& c = GetParam();
    currentOstrelMode = OSTREL_MODE::COMMAND;
    InputLineScreen screen;
    TestReader reader(screen);
    reader.commandBuffer = c.line;

    EXPECT_EQ(reader.removeWordBackward(c.cursor), c.expectedCursor);
    EXPECT_EQ(reader.commandBuffer, c.expectedLine);
    EXPECT_EQ(reader.edited, c.edited);
    if (c.edited)
    {
        // The shortened line is drawn with the cursor where the run began.
        EXPECT_EQ(screen.barRow(static_cast<int>(c.expectedLine.size()) + 1), wide(c.expectedLine) + L" ");
        EXPECT_EQ(screen.barCursorColumn(),
                  Lambda::getStringWidth(c.expectedLine, 0, c.expectedCursor - 1, false, false));
    }
}

// The character left of the cursor picks the kind of run: word, blanks or separators. For :color
// red with cursor 10 the run is red at indices 7 to 9; the blank at 6 ends it and 7 is returned. A
// cursor of 9 on a line of four characters acts like the line's end at 4.
INSTANTIATE_TEST_SUITE_P(
    Lines, ReaderRemoveWordTest,
    ::testing::Values(RemoveWordCase{"word_at_end", U":color red", 10, U":color ", 7, true},
                      RemoveWordCase{"word_stops_at_prompt", U":abc", 4, U":", 1, true},
                      RemoveWordCase{"cursor_on_prompt", U":abc", 1, U":abc", 1, false},
                      RemoveWordCase{"blanks_only", U":ab  ", 5, U":ab", 3, true},
                      RemoveWordCase{"separators_only", U":a/..", 5, U":a", 2, true},
                      RemoveWordCase{"middle_of_line", U":ab cd", 3, U": cd", 1, true},
                      RemoveWordCase{"multi_byte_is_word", std::u32string{U':', U'x', WIDE, WIDE}, 4, U":", 1, true},
                      RemoveWordCase{"cursor_behind_end", U":abc", 9, U":", 1, true}),
    [](const ::testing::TestParamInfo<RemoveWordCase>& info) { return std::string(info.param.name); });

TEST_F(ReaderTest, LongLineKeepsItsEndVisibleAndScrollsBackByHalfTheWidth)
{
    TestReader reader(screen);
    reader.commandBuffer = numberedLine(200);
    const std::u32string& line = reader.commandBuffer;
    // 80 columns less the progress area and a gap of two: 58 for the line.

    reader.setCursorAtTheEnd();
    reader.printWithoutDelay(reader.commandBuffer, false);
    EXPECT_EQ(reader.firstVisibleIndex, 143u);
    // Indices 143 to 199 fill 57 columns and the cursor takes the 58th, at column 200 - 143 = 57.
    EXPECT_EQ(screen.barCursorColumn(), 57u);
    EXPECT_EQ(screen.barRow(58), wide(line.substr(143)) + L" ");

    // In front of the visible slice: back by half of the 58 columns.
    reader.setCursor(100);
    // Half of 58 is 29, so the slice starts at 100 - 29 = 71 and the cursor lands in column 29.
    EXPECT_EQ(reader.firstVisibleIndex, 71u);
    EXPECT_EQ(screen.barCursorColumn(), 29u);
    // The bar keeps the last column of an overflowing row free.
    EXPECT_EQ(screen.barRow(58), wide(line.substr(71, 57)) + L" ");
    EXPECT_TRUE(screen.bottomBar()->getLibraryWindowHandler()->isCursorEnabled());

    // Inside the slice nothing scrolls.
    reader.setCursor(90);
    EXPECT_EQ(reader.firstVisibleIndex, 71u);
    EXPECT_EQ(screen.barCursorColumn(), 19u);
}

TEST_F(ReaderTest, WideCharactersCountTheirWidth)
{
    TestReader reader(screen);
    reader.commandBuffer = std::u32string{U':', U'a', U'b', WIDE, WIDE, WIDE, U'c'};

    // Index 6 is 'c'. In front of it stand three characters of one column and three of two: 3 + 6
    // = 9.
    reader.setCursor(6);
    EXPECT_EQ(screen.barCursorColumn(), 9u); // ':', 'a', 'b' and two wide characters

    // A cursor column inside a wide character stands for the index behind it.
    screen.bottomBar()->setCursor({0, 4});
    // The first wide character has index 3 and covers columns 3 and 4. Column 4 is therefore taken
    // as index 4, which begins at column 5, and the redraw moves the cursor there.
    reader.printWithoutDelay(reader.commandBuffer, false);
    EXPECT_EQ(screen.barCursorColumn(), 5u);
}

TEST_F(ReaderTest, MessagesOfAFinishedLineLeaveItEmpty)
{
    TestReader reader(screen);
    reader.commandBuffer = U":stash";
    reader.printError(U"Nothing to stash...");
    EXPECT_TRUE(reader.commandBuffer.empty());
    ASSERT_EQ(InputLineScreen::pauses().size(), 1u);
    EXPECT_EQ(InputLineScreen::pauses()[0].seconds, 2);
    EXPECT_EQ(InputLineScreen::pauses()[0].barText.substr(0, 19), L"Nothing to stash...");

    reader.commandBuffer = U":drop";
    reader.print(U"Dropped all breakpoints", false);
    EXPECT_EQ(reader.commandBuffer, U":drop");
    // The flag decides about the buffer and not about the pause: both calls to print add one,
    // which with the one from printError makes three.
    reader.print(U"Dropped all breakpoints", true);
    EXPECT_TRUE(reader.commandBuffer.empty());
    ASSERT_EQ(InputLineScreen::pauses().size(), 3u);
    EXPECT_EQ(InputLineScreen::pauses()[2].seconds, 1);
    EXPECT_EQ(InputLineScreen::pauses()[2].barText.substr(0, 23), L"Dropped all breakpoints");
    EXPECT_EQ(screen.barRow(23), std::wstring(23, L' ')); // emptied after the second

    reader.commandBuffer = U":w";
    reader.printWithoutDelay(U"File already exist. Override? y/n", true);
    EXPECT_TRUE(reader.commandBuffer.empty());
    EXPECT_EQ(screen.barRow(33), L"File already exist. Override? y/n");
    EXPECT_EQ(InputLineScreen::pauses().size(), 3u);
}

TEST_F(ReaderTest, ResizeWhileEditingRedrawsTheLineAroundTheCursor)
{
    TestReader reader(screen);
    reader.commandBuffer = numberedLine(200);
    screen.bar()->setReader(&reader);
    reader.setCursorAtTheEnd();

    // The second argument is the index the cursor is to stand at. Half of the 58 columns go in
    // front of it: 150 - 29 = 121.
    reader.terminalDimensionsChangeHandler(std::nullopt, uint64_t{150});
    EXPECT_EQ(reader.firstVisibleIndex, 121u);
    EXPECT_EQ(screen.barCursorColumn(), 29u);
    EXPECT_EQ(screen.barRow(58), wide(reader.commandBuffer.substr(121, 57)) + L" ");
    EXPECT_TRUE(screen.bottomBar()->getLibraryWindowHandler()->isCursorEnabled());

    // A question shown while the bar has no cursor stays as it is.
    screen.bottomBar()->disableCursor();
    reader.terminalDimensionsChangeHandler(std::u32string(U"Override? y/n"), uint64_t{0});
    EXPECT_EQ(reader.firstVisibleIndex, 0u);
    EXPECT_EQ(screen.barRow(14), L"Override? y/n ");
    EXPECT_EQ(reader.commandBuffer.size(), 200u);
    // The reader is a local and dies before the fixture's screen, so the bar must let go of it
    // first.
    screen.bar()->setReader(nullptr);
}

// A question waits for its answer on the emptied line, the bar keeping its
// cursor (as ":w" asks before it writes over a file): a resize shows the
// question again, not the empty line.
TEST_F(ReaderTest, ResizeWhileAQuestionWaitsShowsItAgain)
{
    const std::u32string question = U"File already exist. Override? y/n";
    TestReader reader(screen);
    reader.commandBuffer = U":w other.txt";
    screen.bar()->setReader(&reader);
    reader.setCursorAtTheEnd();
    screen.bottomBar()->enableCursor();
    // Empties the buffer, so the handler cannot get the question from there and has to draw the
    // text passed to it.
    reader.printWithoutDelay(question, true);
    ASSERT_EQ(screen.barRow(34), wide(question) + L" ");

    reader.terminalDimensionsChangeHandler(question, uint64_t{0});
    EXPECT_EQ(screen.barRow(34), wide(question) + L" ");
    EXPECT_TRUE(reader.commandBuffer.empty());
    screen.bar()->setReader(nullptr);
}

TEST_F(ReaderTest, ResizeWhileTheMainWindowOwnsTheCursorPutsItBack)
{
    TestReader reader(screen);
    // Switched off first, so that the check for an enabled cursor below proves the handler's work.
    screen.main->disableCursor();
    // A VirtualPosition instead of an index puts the cursor into the main window, where offset 11
    // shows at {1, 0}. The question still goes to the bar.
    reader.terminalDimensionsChangeHandler(std::u32string(U"Remove? y/n"), VirtualPosition{11, 0});
    EXPECT_EQ(screen.main->getCursorRealPosition(screen.orchestrator.get()), (VirtualPosition{11, 0}));
    EXPECT_EQ(screen.main->getCursorPosition(), (std::pair<uint64_t, uint64_t>{1, 0}));
    EXPECT_TRUE(screen.main->getLibraryWindowHandler()->isCursorEnabled());
    EXPECT_EQ(screen.barRow(11), L"Remove? y/n");
}

TEST_F(ReaderTest, ReadsWholeCharactersFromTheTerminal)
{
    TestReader reader(screen);
    // Three bytes make two characters: the first call has to join C3 and A9, lead byte lowest, and
    // leave x for the second.
    screen.terminal->type("\xC3\xA9x");
    EXPECT_EQ(reader.getNextCharacter(screen.bottomBar()->getLibraryWindowHandler()), char32_t{0xA9C3});
    EXPECT_EQ(reader.getNextCharacter(screen.bottomBar()->getLibraryWindowHandler()), char32_t{U'x'});
}
} // namespace
} // namespace ostrel::test
