/*
 * Exercises the ':' command line apart from running its commands: its tie to the bottom bar while
 * it lives, the global mode its text selects, the help line that follows the mode, and recall from
 * the history. Tests put text straight into commandBuffer instead of typing it, then call the
 * reader or redraw the bar. The history and its iterator belong to the bar, so the position one
 * reader leaves behind is where the next one starts.
 */
#include "input/ActionReader.h"

#include "core/Filesystem.h"
#include "tests/input/InputLineTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace ostrel::test
{
namespace
{
using reader::ActionReader;
using utils::datatypes::OSTREL_MODE;

class TestActionReader : public ActionReader
{
public:
    // The second argument is the action handler, null here because the tests in this file do
    // without one.
    explicit TestActionReader(InputLineScreen& screen)
        : ActionReader(screen.bottomBar(), nullptr, screen.orchestrator, screen.storageFactory, screen.manager, nullptr,
                       screen.keyReader, screen.frameAndCursor(), std::make_shared<utils::Filesystem>(),
                       screen.breakPoints, screen.breakPointsAdded, screen.currentBreakPoint)
    {
    }
    using ActionReader::commandBuffer;
};

class ActionReaderTest : public ::testing::Test
{
protected:
    void SetUp() override { currentOstrelMode = OSTREL_MODE::COMMAND; }
    InputLineScreen screen;
};

TEST_F(ActionReaderTest, OpensAsThePromptAndIsTheBarsLineWhileItLives)
{
    {
        // The inner block destroys the reader early, so that the last check can see the bar
        // without a current reader.
        TestActionReader reader(screen);
        EXPECT_EQ(reader.commandBuffer, U":");
        EXPECT_EQ(screen.bar()->getCurrentReader(), &reader);
        EXPECT_TRUE(screen.bottomBar()->getLibraryWindowHandler()->isCursorEnabled());

        // A full redraw shows the line being typed.
        reader.commandBuffer = U":jump 12";
        std::unique_ptr<printer::PrintingVisitorInterface> redraw =
            std::make_unique<printer::CurrFrameVisitor>(screen.orchestrator);
        screen.manager->refreshAllWindows(redraw, {});
        // The text takes 8 cells; the ninth must be blank, which shows that nothing stale follows
        // it.
        EXPECT_EQ(screen.barRow(9), L":jump 12 ");
    }
    EXPECT_EQ(screen.bar()->getCurrentReader(), nullptr);
}

struct ModeCase
{
    const char* name;
    // The whole buffer, with the leading ':' that the prompt puts there.
    std::u32string line;
    OSTREL_MODE mode;
};

class ActionReaderModeTest : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P(ActionReaderModeTest, ModeFollowsTheCommandWord)
{
    const ModeCase& c = GetParam();
    currentOstrelMode = OSTREL_MODE::COMMAND;
    InputLineScreen screen;
    TestActionReader reader(screen);
    // Set after the reader is built and expected by no case, so even the COMMAND rows fail if
    // handleModeChange() leaves the mode alone.
    currentOstrelMode = OSTREL_MODE::READ;
    reader.commandBuffer = c.line;
    reader.handleModeChange();
    EXPECT_EQ(currentOstrelMode, c.mode);
}

// The word must match as a whole and in lower case, with a blank or the end of the line after it:
// ":colorx", ":drop" with a tab and ":W" all fall back to COMMAND. Blanks between ':' and the word
// do so too. ":e" shares SAVE_COMMAND with ":w", and ":jump" has no mode of its own.
INSTANTIATE_TEST_SUITE_P(
    Lines, ActionReaderModeTest,
    ::testing::Values(ModeCase{"prompt_alone", U":", OSTREL_MODE::COMMAND},
                      ModeCase{"color", U":color red abc", OSTREL_MODE::COLOR_COMMAND},
                      ModeCase{"color_prefix_only", U":colorx", OSTREL_MODE::COMMAND},
                      ModeCase{"copyuntil", U":copyuntil x", OSTREL_MODE::COPY_UNTIL_COMMAND},
                      ModeCase{"drop", U":drop", OSTREL_MODE::DROP_COMMAND},
                      ModeCase{"reload", U":reload", OSTREL_MODE::RELOAD_COMMAND},
                      ModeCase{"removeuntil", U":removeuntil ;", OSTREL_MODE::REMOVE_UNTIL_COMMAND},
                      ModeCase{"save_with_path", U":w /tmp/out.txt", OSTREL_MODE::SAVE_COMMAND},
                      ModeCase{"open_with_path", U":e notes.txt", OSTREL_MODE::SAVE_COMMAND},
                      ModeCase{"stash", U":stash", OSTREL_MODE::STASH_COMMAND},
                      ModeCase{"uncolor", U":uncolor abc", OSTREL_MODE::UNCOLOR_COMMAND},
                      ModeCase{"blanks_before_word", U":   drop", OSTREL_MODE::COMMAND},
                      ModeCase{"tab_stays_in_word", U":drop\t", OSTREL_MODE::COMMAND},
                      ModeCase{"jump_has_no_mode", U":jump 10", OSTREL_MODE::COMMAND},
                      ModeCase{"upper_case", U":W", OSTREL_MODE::COMMAND}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST_F(ActionReaderTest, ModeChangeRedrawsTheHelpLine)
{
    TestActionReader reader(screen);
    // This first call draws the help for COMMAND, which the later row is compared with.
    reader.handleModeChange();
    const std::wstring commandHelp = screen.infoRow(60);
    reader.commandBuffer = U":color";
    reader.handleModeChange();
    EXPECT_NE(screen.infoRow(60), commandHelp);
}

TEST_F(ActionReaderTest, AnswersFromTheCommandHistory)
{
    screen.bar()->addToActionHistory(U":older");
    screen.bar()->addToActionHistory(U":newer");
    {
        TestActionReader reader(screen);
        reader.commandBuffer = U":typ";
        // The iterator rests on the first entry added to an empty history.
        EXPECT_TRUE(reader.isAtHistoryBegin());
        // The entry is returned although ":typ" is in the buffer; the reader's own text is the
        // answer only when the iterator is at the end.
        EXPECT_EQ(reader.getCurrFromHistory(), U":older");
        EXPECT_EQ(reader.getNextFromHistory(), U":newer");
        // Going forward from the newest entry repeats it and does not step to the end, so
        // isAtHistoryEnd() stays false.
        EXPECT_EQ(reader.getNextFromHistory(), U":newer");
        EXPECT_FALSE(reader.isAtHistoryEnd());
    }
    // A closed line leaves the iterator at the end: the next line shows
    // itself and recalls the newest entry first.
    TestActionReader reader(screen);
    EXPECT_TRUE(reader.isAtHistoryEnd());
    EXPECT_EQ(reader.getCurrFromHistory(), U":");
    EXPECT_EQ(reader.getPreviousFromHistory(), U":newer");
    EXPECT_EQ(reader.getPreviousFromHistory(), U":older");
    // The oldest entry repeats in the same way when there is nothing before it.
    EXPECT_EQ(reader.getPreviousFromHistory(), U":older");
    EXPECT_TRUE(reader.isAtHistoryBegin());
}

TEST_F(ActionReaderTest, UpInTheBarDrawsThePreviousEntry)
{
    screen.bar()->addToActionHistory(U":color red x");
    // Adding to an empty history leaves the iterator on that entry; from the end, going up is a
    // real step onto it.
    screen.bar()->setActionHistoryIteratorAtEnd();
    TestActionReader reader(screen);
    auto lineUp = std::make_unique<printer::LineUpVisitor>(screen.orchestrator);
    screen.bottomBar()->refreshBuffer(lineUp.get(), std::nullopt);
    // Twelve cells of text and one blank after it.
    EXPECT_EQ(screen.barRow(13), L":color red x ");
}
} // namespace
} // namespace ostrel::test
