/*
 * Feeds single keys to the command line and checks the text, the cursor, the mode, the scrolling,
 * TAB completion, pastes and the history. EditedLine stands in for the key loop: press hands one
 * key to handleLineKey, and the tests then read the exposed fields or the row drawn on the bar.
 * Pasted text takes another path: it is typed into the test terminal first, and the handling of
 * the next pressed key picks it up from there. A path suggestion is held apart from the command
 * buffer until another key takes it in.
 */
#include "input/ActionReader.h"

#include "actions/ActionHandler.h"
#include "core/Filesystem.h"
#include "core/KeyCodes.h"
#include "core/Lambda.h"
#include "tests/input/InputLineTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace ostrel::test
{
namespace
{
using reader::ActionReader;
using utils::datatypes::OSTREL_MODE;

// This and the other control values below also occur as plain bytes in the paste tests, where 127
// is \x7f and 23 is \x17.
constexpr char32_t BACKSPACE = 127;
constexpr char32_t TAB = 9;
constexpr char32_t ENTER = 10;
constexpr char32_t CTRL_W = 23;
// The arrow values are those ncurses gives to KEY_DOWN, KEY_UP, KEY_LEFT and KEY_RIGHT.
constexpr char32_t DOWN = 258;
constexpr char32_t UP = 259;
constexpr char32_t LEFT = 260;
constexpr char32_t RIGHT = 261;
// The line holds a character as its UTF-8 bytes packed, the first one in
// the low byte: this is 'é'.
constexpr char32_t E_ACUTE = 0xA9C3;

// Drives the line one key at a time, exactly as one cycle of its key loop
// does after the key has been read.
class EditedLine : public ActionReader
{
public:
    explicit EditedLine(InputLineScreen& screen)
        : ActionReader(screen.bottomBar(), std::make_shared<action::ActionHandler>(screen.orchestrator, screen.manager),
                       screen.orchestrator, screen.storageFactory, screen.manager, nullptr, screen.keyReader,
                       screen.frameAndCursor(), std::make_shared<utils::Filesystem>(), screen.breakPoints,
                       screen.breakPointsAdded, screen.currentBreakPoint)
    {
        // Draws the prompt and puts the cursor behind it, as the first key expects: the buffer
        // starts as ":", so the cursor starts at 1.
        printWithoutDelay(commandBuffer, false);
        setCursor(commandBuffer.size());
    }

    std::optional<bool> press(char32_t key)
    {
        // Worked out again for each key, because the previous key may have changed the buffer or
        // scrolled the line.
        const uint64_t last =
            utils::helpers::Lambda::getLastIndexInWindow(commandBuffer, firstVisibleIndex, getUsableWidth(), false,
                                                         false);
        return handleLineKey(key, cursorIndex(), last);
    }
    void typeText(const std::u32string& text)
    {
        for (char32_t key : text)
        {
            press(key);
        }
    }

    using ActionReader::commandBuffer;
    using ActionReader::cursorIndex;
    using ActionReader::edited;
    using ActionReader::firstVisibleIndex;
    using ActionReader::pendingPathSuggestion;
};

class ActionReaderEditingTest : public ::testing::Test
{
protected:
    void SetUp() override { currentOstrelMode = OSTREL_MODE::COMMAND; }
    InputLineScreen screen;
};

TEST_F(ActionReaderEditingTest, TypingMovingAndDeletingEditTheLineAtTheCursor)
{
    EditedLine line(screen);
    line.typeText(U"jmp");
    EXPECT_TRUE(line.edited);
    line.press(LEFT);
    line.press(LEFT);
    // The two steps left took the cursor from 4 to 2, between j and m, so u goes in there and the
    // cursor ends at 3.
    line.press(U'u');
    EXPECT_EQ(line.commandBuffer, U":jump");
    EXPECT_EQ(line.cursorIndex(), 3u);
    line.press(RIGHT);
    // The cursor stands at 4, in front of p, and backspace removes the character before it, the m.
    line.press(BACKSPACE);
    EXPECT_EQ(line.commandBuffer, U":jup");
    // Left stops in front of the first typed character; the prompt stays.
    for (int i = 0; i < 6; ++i)
    {
        line.press(LEFT);
    }
    EXPECT_EQ(line.cursorIndex(), 1u);
    // Directly behind the prompt there is nothing to delete, and the prompt itself must stay.
    line.press(BACKSPACE);
    EXPECT_EQ(line.commandBuffer, U":jup");
    line.press(RIGHT);
    line.press(RIGHT);
    line.press(RIGHT);
    // One step more than the line has room for: from 1 the end at 4 is reached after three.
    line.press(RIGHT);
    EXPECT_EQ(line.cursorIndex(), 4u);

    line.typeText(U" 12");
    // Reads two cells more than the seven characters of the line, to see that nothing of an
    // earlier, longer drawing is left behind it.
    EXPECT_EQ(screen.barRow(9), L":jup 12  ");
    line.press(CTRL_W);
    EXPECT_EQ(line.commandBuffer, U":jup ");
    line.press(CTRL_W);
    line.press(CTRL_W);
    EXPECT_EQ(line.commandBuffer, U":");
    // An emptied line counts as unedited again, although keys were typed into it.
    EXPECT_FALSE(line.edited);
    EXPECT_EQ(screen.barCursorColumn(), 1u);
}

TEST_F(ActionReaderEditingTest, ModeFollowsTheTypedCommandWord)
{
    EditedLine line(screen);
    line.typeText(U"colo");
    // The mode is worked out on every edit and needs the complete word, so colo is still an
    // ordinary command and deleting the r goes back to it.
    EXPECT_EQ(currentOstrelMode, OSTREL_MODE::COMMAND);
    line.press(U'r');
    EXPECT_EQ(currentOstrelMode, OSTREL_MODE::COLOR_COMMAND);
    line.press(BACKSPACE);
    EXPECT_EQ(currentOstrelMode, OSTREL_MODE::COMMAND);
}

TEST_F(ActionReaderEditingTest, PastedTextDropsTabsAndLineFeeds)
{
    EditedLine line(screen);
    // The rest of the burst is already waiting when its first key is handled.
    screen.terminal->type("b\tc\nd");
    // This one press takes in the a and the waiting bytes as well, which gives four characters
    // behind the prompt and a cursor at 5.
    line.press(U'a');
    EXPECT_EQ(line.commandBuffer, U":abcd");
    EXPECT_EQ(line.cursorIndex(), 5u);
}

TEST_F(ActionReaderEditingTest, AMarkedPasteGoesInWholeAtTheCursorAndRunsNothing)
{
    const std::string start = "\x1b[200~";
    const std::string end = "\x1b[201~";
    struct Case
    {
        std::string name;
        std::u32string typedBefore; // then the cursor goes back one
        // What follows the opening mark: the pasted bytes, the closing mark and a z typed behind
        // the paste.
        std::string pasted;
        // The literal for the first case is split behind \x17, since the c and d that follow would
        // otherwise be read as more hex digits of that escape.
        std::u32string line;
        uint64_t cursor;
    };
    // Esc would close the line, Enter run it, backspace and ctrl+w delete,
    // Tab complete: in a paste they are text, its line breaks and tabs left
    // out. The key typed after the paste goes in behind it.
    const Case cases[] = {
        {"at the end", U"", "b\x1b\x7f\x17\tc\rd\xc3\xa9" + end + "z", U":ab\x1b\x7f\x17" U"cd" + std::u32string(1, E_ACUTE) + U"zq", 11},
        {"inside the line", U"jp", "um" + end + "z", U":jaumzqp", 7},
    };
    for (const Case& c : cases)
    {
        EditedLine line(screen);
        line.typeText(c.typedBefore);
        if (!c.typedBefore.empty())
        {
            line.press(LEFT);
        }
        // Has to be waiting before the a is pressed, because handling that key is what takes the
        // paste in.
        screen.terminal->type(start + c.pasted);
        line.press(U'a');
        // Shows where the cursor was left. In the second case the a goes between j and p, um and z
        // follow it, and q lands at 6, which leaves the cursor at 7 in front of p.
        line.press(U'q');
        EXPECT_EQ(line.commandBuffer, c.line) << c.name;
        EXPECT_EQ(line.cursorIndex(), c.cursor) << c.name;
        EXPECT_EQ(currentOstrelMode, OSTREL_MODE::COMMAND) << c.name;
    }
}

TEST_F(ActionReaderEditingTest, ALongPasteGoesInWholeWithCharactersAcrossItsPieces)
{
    // A two-byte character on every odd offset: the pieces the text is read
    // in end inside characters. Marked and unmarked.
    std::string text;
    std::u32string expected;
    for (int i = 0; i < 100000; ++i)
    {
        // Every thousandth item is a line feed, which the expected text leaves out: 100 line feeds
        // and 99,900 characters.
        text += i % 1000 == 999 ? "\n" : "\xc3\xa9";
        expected += i % 1000 == 999 ? U"" : std::u32string(1, E_ACUTE);
    }
    for (const std::string& marking : {std::string("\x1b[200~"), std::string()})
    {
        EditedLine line(screen);
        // Typing on a second thread lets this one read while the rest is still being handed over,
        // so the whole text need not fit into the terminal at once.
        std::thread paster([&] {
            const std::string all = marking + text + (marking.empty() ? "" : "\x1b[201~");
            for (std::size_t done = 0; done < all.size(); done += 4096)
            {
                screen.terminal->type(all.substr(done, 4096));
            }
        });
        // The unmarked paste is taken as a burst: its first bytes must be
        // there when its first key is handled.
        if (marking.empty())
        {
            // An ASSERT would return from the test here and destroy a thread that has not been
            // joined, which ends the whole process.
            EXPECT_TRUE(screen.terminal->awaitPending(1));
        }
        line.press(U'a');
        // What an unmarked paste still had on its way comes as further keys.
        while (line.commandBuffer.size() < expected.size() + 2)
        {
            // Limits the wait for a key to two seconds, so that a lost byte ends in a failed
            // comparison below and not in a test that hangs.
            wtimeout(stdscr, 2000);
            const char32_t next = screen.keyReader->getNextCharacterFromInputBuffer(
                screen.bottomBar()->getLibraryWindowHandler());
            if (next == utils::keys::NO_KEY)
            {
                break;
            }
            line.press(next);
        }
        // The thread uses text, marking and the screen by reference and has to be finished before
        // any of them goes.
        paster.join();
        // Compared inside EXPECT_TRUE so that a failure does not print two lines of about 100,000
        // characters. The 2 added to the length stands for the prompt and the a.
        EXPECT_TRUE(line.commandBuffer == U":a" + expected) << marking.size();
        EXPECT_EQ(line.cursorIndex(), expected.size() + 2);
    }
}

TEST_F(ActionReaderEditingTest, ALongLineScrollsSoThatTheCursorStaysVisible)
{
    EditedLine line(screen);
    const std::u32string text(120, U'x');
    line.typeText(text);
    EXPECT_GT(line.firstVisibleIndex, 0u);
    EXPECT_EQ(line.cursorIndex(), line.commandBuffer.size());
    // The cursor starts at 121, so 120 steps bring it to 1 and the last one has to do nothing.
    for (int i = 0; i < 121; ++i)
    {
        line.press(LEFT);
    }
    EXPECT_EQ(line.firstVisibleIndex, 0u);
    EXPECT_EQ(line.cursorIndex(), 1u);
    EXPECT_EQ(screen.barRow(3), L":xx");
}

struct CompletionCase
{
    const char* name;
    // Typed behind the prompt, so it is given without the colon that the expected line has.
    std::u32string typed;
    int tabs;
    std::u32string expected;
};

class CompletionTest : public ::testing::TestWithParam<CompletionCase>
{
};

TEST_P(CompletionTest, TabCompletesCommandWordsAndColours)
{
    const CompletionCase& c = GetParam();
    // This fixture has no SetUp of its own, and an earlier test may have left another mode in the
    // global.
    currentOstrelMode = OSTREL_MODE::COMMAND;
    InputLineScreen screen;
    EditedLine line(screen);
    line.typeText(c.typed);
    for (int i = 0; i < c.tabs; ++i)
    {
        line.press(TAB);
    }
    EXPECT_EQ(line.commandBuffer, c.expected);
    EXPECT_EQ(line.cursorIndex(), line.commandBuffer.size());
}

// Repeated TABs keep matching what was typed, not what was filled in: c goes to color, then
// copyuntil, then color again. A single matching colour gets a blank, after which another TAB
// changes nothing, while red|b cycles through black and blue without one. A further word behind
// the colours is not completed.
INSTANTIATE_TEST_SUITE_P(
    Lines, CompletionTest,
    ::testing::Values(CompletionCase{"prompt_alone", U"", 1, U":"},
                      CompletionCase{"c_once", U"c", 1, U":color "},
                      CompletionCase{"c_twice", U"c", 2, U":copyuntil "},
                      CompletionCase{"c_wraps", U"c", 3, U":color "},
                      CompletionCase{"stash_without_blank", U"s", 1, U":stash"},
                      CompletionCase{"drop_without_blank", U"dr", 1, U":drop"},
                      CompletionCase{"r_offers_two", U"r", 2, U":removeuntil "},
                      CompletionCase{"nothing_starts_so", U"x", 1, U":x"},
                      CompletionCase{"colour_single_match", U"color r", 1, U":color red "},
                      CompletionCase{"colour_after_blank_stays", U"color r", 2, U":color red "},
                      CompletionCase{"colour_list_cycles", U"color red|b", 1, U":color red|black"},
                      CompletionCase{"colour_list_second", U"color red|b", 2, U":color red|blue"},
                      CompletionCase{"colour_list_wraps", U"color red|b", 3, U":color red|black"},
                      CompletionCase{"colour_unknown", U"color q", 1, U":color q"},
                      CompletionCase{"colour_needs_two_words", U"color red x", 1, U":color red x"}),
    [](const ::testing::TestParamInfo<CompletionCase>& info) { return std::string(info.param.name); });

TEST_F(ActionReaderEditingTest, TabInsideTheLineDoesNothing)
{
    EditedLine line(screen);
    line.typeText(U"c");
    line.press(LEFT);
    line.press(TAB);
    EXPECT_EQ(line.commandBuffer, U":c");
}

class PathCompletionTest : public ActionReaderEditingTest
{
protected:
    void SetUp() override
    {
        // Sets the mode that the base fixture promises; overriding SetUp would otherwise skip it.
        ActionReaderEditingTest::SetUp();
        folder = screen.directory + "/pick";
        // Creates the folder pick on the way, which the streams below need because they do not
        // create folders.
        std::filesystem::create_directories(folder + "/beta");
        std::ofstream(folder + "/alpha.txt") << "a";
        std::ofstream(folder + "/alps.txt") << "a";
        std::ofstream(folder + "/zeta") << "z";
    }
    std::u32string folderText() const { return std::u32string(folder.begin(), folder.end()); }
    std::string folder;
};

TEST_F(PathCompletionTest, TabShowsMatchingEntriesInTurnWithoutTakingThemIn)
{
    EditedLine line(screen);
    const std::u32string typed = U"w " + folderText() + U"/al";
    line.typeText(typed);
    line.press(TAB);
    EXPECT_EQ(line.commandBuffer, U":" + typed);
    // Holds just the part missing from the typed al, so that al and pha.txt together make
    // alpha.txt.
    EXPECT_EQ(line.pendingPathSuggestion, U"pha.txt");
    line.press(TAB);
    EXPECT_EQ(line.pendingPathSuggestion, U"ps.txt");
    // No further match: the last suggestion stays; then the bare line; then
    // the first match again.
    line.press(TAB);
    EXPECT_EQ(line.pendingPathSuggestion, U"ps.txt");
    line.press(TAB);
    EXPECT_EQ(line.pendingPathSuggestion, U"");
    line.press(TAB);
    EXPECT_EQ(line.pendingPathSuggestion, U"pha.txt");
    EXPECT_EQ(line.commandBuffer, U":" + typed);

    // Typing takes the suggestion in and appends behind it.
    line.press(U'x');
    EXPECT_EQ(line.commandBuffer, U":" + typed + U"pha.txtx");
    EXPECT_EQ(line.pendingPathSuggestion, U"");
}

TEST_F(PathCompletionTest, RightAndLeftTakeTheSuggestionIn)
{
    EditedLine line(screen);
    const std::u32string typed = U"e " + folderText() + U"/b";
    line.typeText(typed);
    line.press(TAB);
    // A folder is suggested with a slash behind it, so that the next TAB can go on inside it.
    EXPECT_EQ(line.pendingPathSuggestion, U"eta/");
    line.press(RIGHT);
    EXPECT_EQ(line.commandBuffer, U":" + typed + U"eta/");
    EXPECT_EQ(line.cursorIndex(), line.commandBuffer.size());
    // The candidates were emptied: the next TAB lists the folder just completed.
    line.press(TAB);
    // The folder beta is empty, so there is nothing to suggest.
    EXPECT_EQ(line.pendingPathSuggestion, U"");

    EditedLine other(screen);
    other.typeText(typed);
    other.press(TAB);
    other.press(LEFT);
    EXPECT_EQ(other.commandBuffer, U":" + typed + U"eta/");
    // Left takes the suggestion in first and then makes its own step, so it ends one short of the
    // end, whereas Right stays at the end.
    EXPECT_EQ(other.cursorIndex(), other.commandBuffer.size() - 1);
}

TEST_F(PathCompletionTest, EnterTakesTheSuggestionIntoTheCommand)
{
    EditedLine line(screen);
    const std::u32string typed = U"e " + folderText() + U"/z";
    line.typeText(typed);
    line.press(TAB);
    EXPECT_EQ(line.press(ENTER), std::optional<bool>(false));
    // The history holds the completed path, which shows that the suggestion was taken in before
    // the line was stored.
    EXPECT_EQ(*screen.bar()->getCurrFromActionHistory(), U":" + typed + U"eta");
}

TEST_F(PathCompletionTest, ARelativePathIsNormalisedFirst)
{
    EditedLine line(screen);
    line.typeText(U"w");
    // With no path typed yet, this TAB just turns the line into :w ./ and suggests nothing.
    line.press(TAB);
    EXPECT_EQ(line.commandBuffer, U":w ./");
    EXPECT_EQ(line.pendingPathSuggestion, U"");
    EXPECT_EQ(currentOstrelMode, OSTREL_MODE::SAVE_COMMAND);
    EXPECT_EQ(screen.barRow(6), L":w ./ ");
}

TEST_F(ActionReaderEditingTest, UpAndDownRecallTheCommandHistory)
{
    {
        EditedLine line(screen);
        line.press(UP);
        EXPECT_EQ(line.commandBuffer, U":");
        EXPECT_EQ(line.press(ENTER), std::optional<bool>(false));
    }
    screen.bar()->addToActionHistory(U":jump 5");
    screen.bar()->addToActionHistory(U":stash");
    // Puts the position behind the newest entry, so that the first Up gives :stash and the second
    // :jump 5.
    screen.bar()->setActionHistoryIteratorAtEnd();

    EditedLine line(screen);
    line.press(UP);
    EXPECT_EQ(line.commandBuffer, U":stash");
    // Recalling a line sets the mode just as typing it would.
    EXPECT_EQ(currentOstrelMode, OSTREL_MODE::STASH_COMMAND);
    line.press(UP);
    EXPECT_EQ(line.commandBuffer, U":jump 5");
    EXPECT_EQ(line.cursorIndex(), line.commandBuffer.size());
    line.press(DOWN);
    EXPECT_EQ(line.commandBuffer, U":stash");
    // Down never goes from the last entry back to the bare prompt.
    line.press(DOWN);
    EXPECT_EQ(line.commandBuffer, U":stash");

    // After an edit Up recalls nothing and Down only moves to the end.
    line.press(BACKSPACE);
    // Moves the cursor from 5 to 4, so that the jump to the end made by Down can be seen.
    line.press(LEFT);
    line.press(UP);
    EXPECT_EQ(line.commandBuffer, U":stas");
    line.press(DOWN);
    EXPECT_EQ(line.commandBuffer, U":stas");
    EXPECT_EQ(line.cursorIndex(), 5u);
}

TEST_F(ActionReaderEditingTest, EnterStoresTheLineAndRunsIt)
{
    EditedLine line(screen);
    line.typeText(U"foo");
    EXPECT_EQ(line.press(ENTER), std::optional<bool>(false));
    // The line is stored even though the command turns out to be unknown.
    EXPECT_EQ(*screen.bar()->getCurrFromActionHistory(), U":foo");
    ASSERT_FALSE(InputLineScreen::pauses().empty());
    EXPECT_EQ(InputLineScreen::pauses().back().barText.substr(0, 23), L"Unrecognized command...");
}
} // namespace
} // namespace ostrel::test
