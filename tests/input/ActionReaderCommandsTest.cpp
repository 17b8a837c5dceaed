/*
 * Runs complete command lines against a small three-line document and checks what they leave
 * behind: the cursor, the active window, the breakpoints and the message shown. Each line gets a
 * fresh CommandLine, while the screen lasts for the whole test, so a cursor set by one command is
 * the starting point of the next. The recorded pauses are emptied before each run, which ties a
 * message to the command just run. The last two tests call the helpers for digits and for relative
 * paths directly.
 */
#include "input/ActionReader.h"

#include "actions/ActionHandler.h"
#include "core/Configuration.h"
#include "core/Filesystem.h"
#include "tests/input/InputLineTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace ostrel::test
{
namespace
{
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::VirtualPosition;

// Makes a path absolute whether or not it exists yet, as the commands expect.
class LenientFilesystem : public utils::Filesystem
{
public:
    std::string getAbsolutePath(const std::string& path) override
    {
        // weakly_canonical resolves the part of the path that exists and normalises the rest as
        // text. canonical would throw for a missing file, and the test that edits one expects a
        // message instead.
        return std::filesystem::weakly_canonical(std::filesystem::absolute(path)).string();
    }
};

class CommandLine : public ScreenCommandLine
{
public:
    CommandLine(InputLineScreen& screen, const std::u32string& line)
        : ScreenCommandLine(screen, line, true, std::make_shared<LenientFilesystem>())
    {
    }
};

// Three lines, the second and third indented by blanks and a TAB.
const std::string DOCUMENT = "first\n  second\n\tthird\n";

class ActionReaderCommandsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        currentOstrelMode = OSTREL_MODE::COMMAND;
        InputLineScreen::pauses().clear();
    }

    bool run(const std::u32string& line)
    {
        InputLineScreen::pauses().clear();
        CommandLine command(screen, line);
        return command.handleCommand();
    }
    // The message shown by the last command, empty when it showed none.
    std::wstring message(std::size_t length) const
    {
        const auto& pauses = InputLineScreen::pauses();
        // The result is cut to the given length so that whatever follows the message on the bar
        // does not matter. The length has to be that of the expected text, such as 23 for
        // "Unrecognized command...".
        return pauses.empty() ? L"" : pauses.back().barText.substr(0, length);
    }
    VirtualPosition cursor() { return screen.main->getCursorRealPosition(screen.orchestrator.get()); }

    InputLineScreen screen{DOCUMENT};
};

TEST_F(ActionReaderCommandsTest, TheBarePromptDoesNothing)
{
    EXPECT_FALSE(run(U":"));
    EXPECT_TRUE(InputLineScreen::pauses().empty());
}

TEST_F(ActionReaderCommandsTest, UnknownWordsAreUnrecognized)
{
    // Command words match in lower case and as whole words, so jumpy is not taken for jump. A
    // blank behind the digits keeps :12 from being a line number.
    for (const std::u32string line : {U":JUMP 3", U":Drop", U":foo", U":12 ", U":   ", U":jumpy 3"})
    {
        EXPECT_FALSE(run(line));
        EXPECT_EQ(message(23), L"Unrecognized command...");
    }
}

TEST_F(ActionReaderCommandsTest, ALineNumberGoesToItsFirstNonBlankCharacter)
{
    EXPECT_TRUE(run(U":2"));
    EXPECT_EQ(cursor(), (VirtualPosition{8, 0}));
    EXPECT_TRUE(InputLineScreen::pauses().empty());
    EXPECT_TRUE(run(U":3"));
    EXPECT_EQ(cursor(), (VirtualPosition{16, 0}));
    EXPECT_TRUE(run(U":0"));
    EXPECT_EQ(cursor(), (VirtualPosition{0, 0}));
    EXPECT_TRUE(run(U":3"));
    EXPECT_TRUE(run(U":1"));
    EXPECT_EQ(cursor(), (VirtualPosition{0, 0}));
}

TEST_F(ActionReaderCommandsTest, AMissingLineIsReportedAndLeavesTheCursor)
{
    EXPECT_TRUE(run(U":2"));
    // The second number does not fit into 64 bits and has to be reported like 99, not wrap round
    // to an existing line. The result is true even for a missing line, so it does not tell whether
    // the cursor moved.
    for (const std::u32string line : {U":99", U":99999999999999999999999999"})
    {
        EXPECT_TRUE(run(line));
        EXPECT_EQ(message(22), L"Line does not exist...");
        EXPECT_EQ(cursor(), (VirtualPosition{8, 0}));
    }
}

TEST_F(ActionReaderCommandsTest, JumpGoesToAByteOffset)
{
    struct Case
    {
        std::u32string line;
        VirtualPosition expected;
    };
    // The offset may carry a b in either case, a b without digits counts as 0, and further words
    // are ignored.
    for (const Case& c : {Case{U":jump 3", {3, 0}}, Case{U":jump 4b", {4, 0}}, Case{U":jump 9B", {9, 0}},
                          Case{U":jump b", {0, 0}}, Case{U":jump 2 extra", {2, 0}}})
    {
        EXPECT_TRUE(run(c.line));
        // Copies the characters one by one into a narrow string for the failure text, which works
        // because these lines are plain ASCII.
        EXPECT_EQ(cursor(), c.expected) << std::string(c.line.begin(), c.line.end());
        EXPECT_TRUE(InputLineScreen::pauses().empty());
    }
    // Past the end, however large the number, lands on the same last place.
    EXPECT_TRUE(run(U":jump 1000"));
    const VirtualPosition end = cursor();
    // Moves away from the end first, so that the next jump has to travel there by itself to pass.
    EXPECT_TRUE(run(U":jump 3"));
    EXPECT_TRUE(run(U":jump 99999999999999999999999999"));
    EXPECT_EQ(cursor(), end);
}

TEST_F(ActionReaderCommandsTest, JumpRefusesMissingOrMalformedOffsets)
{
    // Starts from 7 so that reading 1x0 as 1, or falling back to 0, would show in the cursor
    // checked at the end.
    EXPECT_TRUE(run(U":jump 7"));
    EXPECT_FALSE(run(U":jump"));
    EXPECT_EQ(message(20), L"Not enough arguments");
    EXPECT_TRUE(run(U":jump 1x0"));
    EXPECT_EQ(message(22), L"Byte does not exist...");
    EXPECT_TRUE(run(U":jump -3"));
    EXPECT_EQ(message(22), L"Byte does not exist...");
    EXPECT_EQ(cursor(), (VirtualPosition{7, 0}));
}

TEST_F(ActionReaderCommandsTest, EditReportsMissingFilesAndFolders)
{
    const std::string missing = screen.directory + "/missing.txt";
    EXPECT_FALSE(run(U":e " + std::u32string(missing.begin(), missing.end())));
    EXPECT_EQ(message(22), L"File does not exist...");
    const std::string folder = screen.directory + "/store";
    EXPECT_FALSE(run(U":e " + std::u32string(folder.begin(), folder.end())));
    EXPECT_EQ(message(17), L"File is folder...");
    // ":e" alone reloads silently; so does ":reload" with further words.
    EXPECT_FALSE(run(U":e"));
    EXPECT_TRUE(InputLineScreen::pauses().empty());
    EXPECT_FALSE(run(U":reload now"));
    EXPECT_TRUE(InputLineScreen::pauses().empty());
}

TEST_F(ActionReaderCommandsTest, EditOpensAnotherFileInTheActiveWindow)
{
    const std::string other = screen.directory + "/notes.txt";
    // The temporary stream is closed at the end of this statement, so the content is in the file
    // before the command opens it.
    std::ofstream(other) << "notes\n";
    const auto before = screen.manager->getActiveMainWindow();
    // Blanks around the path do not matter.
    EXPECT_FALSE(run(U":e   " + std::u32string(other.begin(), other.end()) + U"  "));
    EXPECT_TRUE(InputLineScreen::pauses().empty());
    const auto active = screen.manager->getMainWindow(screen.manager->getActiveMainWindow());
    EXPECT_NE(active->getUUID(false), before);
    EXPECT_EQ(active->getStorage()->getAbsolutePath(), other);
}

TEST_F(ActionReaderCommandsTest, StashTellsWhetherAnythingWasWritten)
{
    // The settings file of the test screen leaves the cache off.
    EXPECT_FALSE(run(U":stash"));
    EXPECT_EQ(message(22), L"Cache is turned off...");

    // Default settings: the cache is on; the change store is the screen's.
    configuration = std::make_unique<const config::Configuration>("absent.json", nullptr);
    // With the cache still off, the next command would stop at the earlier message and not get as
    // far as looking for changes.
    ASSERT_TRUE(configuration->isCacheOn());
    EXPECT_FALSE(run(U":stash"));
    EXPECT_EQ(message(19), L"Nothing to stash...");
}

TEST_F(ActionReaderCommandsTest, DropEmptiesTheBreakpointsOnce)
{
    screen.breakPoints = {{1, 0}, {5, 0}};
    screen.breakPointsAdded = {{1, 0}, {5, 0}};
    // Set after the breakpoints are assigned, since the assignment invalidates iterators into the
    // old content. Dropping has to move it to the end for the same reason: the element it points
    // to is gone.
    screen.currentBreakPoint = screen.breakPoints.begin();
    EXPECT_FALSE(run(U":drop"));
    EXPECT_EQ(message(23), L"Dropped all breakpoints");
    EXPECT_TRUE(screen.breakPoints.empty());
    EXPECT_TRUE(screen.breakPointsAdded.empty());
    EXPECT_TRUE(screen.currentBreakPoint == screen.breakPoints.end());
    EXPECT_FALSE(run(U":drop"));
    EXPECT_EQ(message(21), L"No breakpoints set...");
}

TEST_F(ActionReaderCommandsTest, AllDigitsLooksAtEverythingAfterThePrompt)
{
    struct Case
    {
        std::u32string line;
        bool digits;
    };
    // A bare prompt counts as all digits because nothing behind it contradicts that, so true does
    // not promise that there is a number to read.
    for (const Case& c : {Case{U":", true}, Case{U":0123", true}, Case{U":12 ", false}, Case{U":1a", false},
                          Case{U": 1", false}})
    {
        CommandLine command(screen, c.line);
        EXPECT_EQ(command.isInputAllDigits(), c.digits) << std::string(c.line.begin(), c.line.end());
    }
}

TEST_F(ActionReaderCommandsTest, FixUserInputPathRewritesOnlyWhatNeedsIt)
{
    CommandLine command(screen, U":e notes");
    // The result tells whether the line was rewritten. Here notes becomes ./notes, and the mode
    // ends as SAVE_COMMAND even though the command word is :e. A path that already starts with ./
    // gives false and leaves the line alone.
    EXPECT_TRUE(command.fixUserInputPath(U"notes", U":e"));
    EXPECT_EQ(command.commandBuffer, U":e ./notes");
    EXPECT_EQ(currentOstrelMode, OSTREL_MODE::SAVE_COMMAND);
    EXPECT_FALSE(command.fixUserInputPath(U"./notes", U":e"));
    EXPECT_EQ(command.commandBuffer, U":e ./notes");
}
} // namespace
} // namespace ostrel::test
