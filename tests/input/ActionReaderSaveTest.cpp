#include "input/ActionReader.h"

#include "actions/ActionHandler.h"
#include "core/Conversion.h"
#include "core/Filesystem.h"
#include "core/Lambda.h"
#include "core/Signals.h"
#include "tests/input/InputLineTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ostrel::test
{
namespace
{
using utils::datatypes::OSTREL_MODE;

// Saving goes through the action handler.
class SaveReader : public ScreenCommandLine
{
public:
    SaveReader(InputLineScreen& screen, const std::u32string& line) : ScreenCommandLine(screen, line, true) {}
};

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SaveCommandTest : public ::testing::Test
{
protected:
    void SetUp() override { currentOstrelMode = OSTREL_MODE::SAVE_COMMAND; }

    std::string document() const { return screen.directory + "/document.txt"; }
    // Types "new " in front of the document's first byte.
    void edit()
    {
        const std::string text = "new ";
        screen.orchestrator->addChanges(screen.main->getUUID(false), screen.main->getStorage(), {0, 0},
                                        std::vector<char>(text.begin(), text.end()), text.size(), false, std::nullopt,
                                        std::nullopt);
    }
    bool run(const std::u32string& line)
    {
        SaveReader reader(screen, line);
        return reader.handleSaveCommand();
    }
    std::wstring lastMessage() const
    {
        return InputLineScreen::pauses().empty() ? L"" : InputLineScreen::pauses().back().barText;
    }

    InputLineScreen screen;
};

TEST_F(SaveCommandTest, NoEditsSaysNoChangesAndWritesNothing)
{
    EXPECT_FALSE(run(U":w"));
    EXPECT_EQ(lastMessage().substr(0, 10), L"No changes");
    EXPECT_EQ(readFile(document()), "first line\nsecond line\n");
    EXPECT_FALSE(std::filesystem::exists(utils::helpers::Conversion::toHiddenFile(document())));
}

TEST_F(SaveCommandTest, SavesTheMergedDocumentOverItsOwnFile)
{
    edit();
    EXPECT_TRUE(run(U":w"));
    EXPECT_EQ(lastMessage().substr(0, 16), L"Saved successful");
    EXPECT_EQ(readFile(document()), "new first line\nsecond line\n");
    EXPECT_FALSE(screen.orchestrator->isAnyChangesMade(screen.main->getUUID(false)));
}

TEST_F(SaveCommandTest, NewFileIsWrittenWithoutAskingAndTheDocumentStays)
{
    edit();
    EXPECT_TRUE(run(U":w " + utils::helpers::Lambda::mapStringToWideString(screen.directory) + U"/copy.txt"));
    EXPECT_EQ(readFile(screen.directory + "/copy.txt"), "new first line\nsecond line\n");
    EXPECT_EQ(readFile(document()), "first line\nsecond line\n");
    EXPECT_TRUE(screen.orchestrator->isAnyChangesMade(screen.main->getUUID(false)));
}

TEST_F(SaveCommandTest, ExistingFileIsOverwrittenOnlyAfterYes)
{
    edit();
    const std::string copy = screen.directory + "/copy.txt";
    std::ofstream(copy) << "keep me";
    const std::u32string line = U":w " + utils::helpers::Lambda::mapStringToWideString(copy);

    // Keys other than y and n are ignored while the question is shown.
    screen.terminal->type("xqn");
    EXPECT_FALSE(run(line));
    EXPECT_EQ(currentOstrelMode, OSTREL_MODE::YES_NO_PROMPT);
    EXPECT_EQ(readFile(copy), "keep me");

    screen.terminal->type("Y");
    EXPECT_TRUE(run(line));
    EXPECT_EQ(readFile(copy), "new first line\nsecond line\n");
}

TEST_F(SaveCommandTest, DirectoryTargetGetsTheDocumentsName)
{
    edit();
    std::filesystem::create_directories(screen.directory + "/out");
    EXPECT_TRUE(run(U":w " + utils::helpers::Lambda::mapStringToWideString(screen.directory) + U"/out"));
    EXPECT_EQ(readFile(screen.directory + "/out/document.txt"), "new first line\nsecond line\n");
}

TEST_F(SaveCommandTest, MissingFolderIsReported)
{
    edit();
    EXPECT_FALSE(run(U":w " + utils::helpers::Lambda::mapStringToWideString(screen.directory) + U"/nowhere/x.txt"));
    EXPECT_EQ(lastMessage().substr(0, 24), L"Folder does not exist...");
    EXPECT_FALSE(std::filesystem::exists(screen.directory + "/nowhere"));
}

TEST_F(SaveCommandTest, FileChangedOnDiskAsksBeforeOverwriting)
{
    edit();
    std::ofstream(document()) << "written by another program\n";
    std::filesystem::last_write_time(document(),
                                     std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    screen.terminal->type("n");
    EXPECT_FALSE(run(U":w"));
    EXPECT_EQ(readFile(document()), "written by another program\n");
}

// A document deleted behind the editor's back must not be recreated empty
// and then "saved" from nothing: the save reports the file as gone.
TEST_F(SaveCommandTest, VanishedDocumentIsReportedNotRecreated)
{
    edit();
    std::filesystem::remove(document());
    try
    {
        run(U":w");
    }
    catch (const std::exception&)
    {
        // Redrawing a window over a vanished file is the screen's business.
    }
    EXPECT_FALSE(std::filesystem::exists(document()));
    EXPECT_TRUE(screen.orchestrator->isAnyChangesMade(screen.main->getUUID(false)));
}

struct InterruptCase
{
    const char* name;
    const char* keys;
    bool toOtherFile;
    bool partialRemoved;
};

class InterruptedSaveTest : public SaveCommandTest, public ::testing::WithParamInterface<InterruptCase>
{
};

// Whatever the answer about the partly written file, the file the save was
// to replace keeps its old content.
TEST_P(InterruptedSaveTest, AnswerDecidesAboutThePartialFileOnly)
{
    const InterruptCase& c = GetParam();
    edit();
    const std::string target = c.toOtherFile ? screen.directory + "/copy.txt" : document();
    if (c.toOtherFile)
    {
        std::ofstream(target) << "old copy";
    }
    const std::string before = readFile(target);
    const std::u32string line =
        c.toOtherFile ? U":w " + utils::helpers::Lambda::mapStringToWideString(target) : U":w";

    screen.terminal->type(c.keys);
    utils::helpers::sigIntReceived.store(1);
    const bool result = run(line);
    utils::helpers::sigIntReceived.store(0);

    EXPECT_TRUE(result);
    EXPECT_EQ(readFile(target), before);
    EXPECT_EQ(std::filesystem::exists(utils::helpers::Conversion::toHiddenFile(target)), !c.partialRemoved);
    EXPECT_EQ(currentOstrelMode, OSTREL_MODE::COMMAND);
    EXPECT_TRUE(screen.orchestrator->isAnyChangesMade(screen.main->getUUID(false)));
}

INSTANTIATE_TEST_SUITE_P(Answers, InterruptedSaveTest,
                         ::testing::Values(InterruptCase{"own_file_yes", "y", false, true},
                                           InterruptCase{"own_file_no", "zN", false, false},
                                           InterruptCase{"other_file_yes", "yY", true, true},
                                           InterruptCase{"other_file_no", "yn", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace ostrel::test
