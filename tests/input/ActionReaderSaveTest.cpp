/*
 * Runs ':w' command lines against a document in a temporary directory and compares the bytes on
 * disk, the message in the bottom bar and the orchestrator's record of pending edits. The
 * fixture's run() builds a new command line per call, so what carries over between calls lives in
 * the screen, the files and the global mode. Answers to questions are typed into the terminal
 * before run(), because it returns only once the save is over. The parameterised suite at the end
 * sends a signal into a running save and follows what becomes of the partly written file.
 */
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
    // The `true` gives the reader an action handler; with the default it would get a null one.
    SaveReader(InputLineScreen& screen, const std::u32string& line) : ScreenCommandLine(screen, line, true) {}
};

std::string readFile(const std::string& path)
{
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
    // just like an empty file, so tests about absence ask std::filesystem::exists() instead.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class SaveCommandTest : public ::testing::Test
{
protected:
    SaveCommandTest() = default;
    // The screen writes the document to disk while it is constructed, so a derived fixture has to
    // hand its text over here.
    explicit SaveCommandTest(const std::string& documentText) : screen(documentText) {}

    // The mode is a global that a test can leave changed, for example at YES_NO_PROMPT, so it is
    // set anew before each test.
    void SetUp() override { currentOstrelMode = OSTREL_MODE::SAVE_COMMAND; }

    std::string document() const { return screen.directory + "/document.txt"; }
    // Types "new " in front of the document's first byte.
    void edit()
    {
        const std::string text = "new ";
        // The edit goes to the orchestrator and the file keeps its old bytes until a save, which
        // is how the tests tell the two apart.
        screen.orchestrator->addChanges(screen.main->getUUID(false), screen.main->getStorage(), {0, 0},
                                        std::vector<char>(text.begin(), text.end()), text.size(), false, std::nullopt,
                                        std::nullopt);
    }
    bool run(const std::u32string& line)
    {
        // This reader is gone when run() returns, so messages are looked up in the recorded pauses
        // and not in the bar.
        SaveReader reader(screen, line);
        return reader.handleSaveCommand();
    }
    std::wstring lastMessage() const
    {
        // The recorded text is the first 40 cells of the bar, which can hold more than the
        // message. That is why callers compare a prefix: "No changes" is 10 characters, hence
        // substr(0, 10).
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
    // Saving over the document's own file settles the edits, unlike saving to another path.
    EXPECT_FALSE(screen.orchestrator->isAnyChangesMade(screen.main->getUUID(false)));
}

TEST_F(SaveCommandTest, NewFileIsWrittenWithoutAskingAndTheDocumentStays)
{
    edit();
    // No answer is typed beforehand, as a target that does not exist yet raises no question.
    EXPECT_TRUE(run(U":w " + utils::helpers::Lambda::mapStringToWideString(screen.directory) + U"/copy.txt"));
    EXPECT_EQ(readFile(screen.directory + "/copy.txt"), "new first line\nsecond line\n");
    EXPECT_EQ(readFile(document()), "first line\nsecond line\n");
    // A copy elsewhere does not count as saving the document, so the edits stay pending.
    EXPECT_TRUE(screen.orchestrator->isAnyChangesMade(screen.main->getUUID(false)));
}

TEST_F(SaveCommandTest, ExistingFileIsOverwrittenOnlyAfterYes)
{
    edit();
    const std::string copy = screen.directory + "/copy.txt";
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the save looks at it.
    std::ofstream(copy) << "keep me";
    const std::u32string line = U":w " + utils::helpers::Lambda::mapStringToWideString(copy);

    // Keys other than y and n are ignored while the question is shown.
    screen.terminal->type("xqn");
    // Of the keys "xqn", x and q are passed over and n declines, so the old content must survive.
    EXPECT_FALSE(run(line));
    // Nothing resets the mode after the refusal, so the second run() starts from YES_NO_PROMPT and
    // has to work from there.
    EXPECT_EQ(currentOstrelMode, OSTREL_MODE::YES_NO_PROMPT);
    EXPECT_EQ(readFile(copy), "keep me");

    screen.terminal->type("Y");
    EXPECT_TRUE(run(line));
    EXPECT_EQ(readFile(copy), "new first line\nsecond line\n");
}

TEST_F(SaveCommandTest, DirectoryTargetGetsTheDocumentsName)
{
    edit();
    // Without this directory the path would name a file that does not exist yet, as in the
    // copy.txt test.
    std::filesystem::create_directories(screen.directory + "/out");
    EXPECT_TRUE(run(U":w " + utils::helpers::Lambda::mapStringToWideString(screen.directory) + U"/out"));
    EXPECT_EQ(readFile(screen.directory + "/out/document.txt"), "new first line\nsecond line\n");
}

// A file system that refuses writing, or room, inside one folder.
class FolderRefusingFilesystem : public utils::Filesystem
{
public:
    // `refuseWriting` picks which of the two checks fails inside `folder`: true refuses write
    // permission, false refuses disk space.
    FolderRefusingFilesystem(std::string folder, bool refuseWriting)
        : folder(std::move(folder)), refuseWriting(refuseWriting)
    {
    }
    bool hasFolderWritePermissions(std::string path) override
    {
        // A refused path never reaches the real check; other paths, or a double set to refuse
        // space, get the real answer.
        return !(refuseWriting && inside(path)) && Filesystem::hasFolderWritePermissions(path);
    }
    bool hasDiskEnoughSpace(std::string path, uint64_t bytes) override
    {
        return !(!refuseWriting && inside(path)) && Filesystem::hasDiskEnoughSpace(path, bytes);
    }

private:
    // rfind with position 0 compares just the start of the path. The added slash makes
    // "/out/document.txt" match folder "/out", while "/out" itself and "/outer/x" do not, so the
    // refusal takes effect for a path below the folder.
    bool inside(const std::string& path) const { return path.rfind(folder + "/", 0) == 0; }
    std::string folder;
    bool refuseWriting;
};

// ':w DIR' saves DIR/<document's name>: the folder checks look at DIR
// itself, not at the folder DIR lies in.
TEST_F(SaveCommandTest, DirectoryTargetIsCheckedItself)
{
    struct Case
    {
        bool refuseWriting;
        std::wstring message;
    };
    const std::string out = screen.directory + "/out";
    std::filesystem::create_directories(out);
    edit();
    for (const Case& c : {Case{true, L"No permissions to write to that folder..."},
                          Case{false, L"Not enough disk space..."}})
    {
        // run() has no parameter for a file system, so the command line is built here directly.
        ScreenCommandLine line(screen, U":w " + utils::helpers::Lambda::mapStringToWideString(out), true,
                               std::make_shared<FolderRefusingFilesystem>(out, c.refuseWriting));
        EXPECT_FALSE(line.handleSaveCommand());
        // Twenty characters are enough to tell the two messages apart.
        EXPECT_EQ(lastMessage().substr(0, 20), c.message.substr(0, 20));
        EXPECT_FALSE(std::filesystem::exists(out + "/document.txt"));
    }
}

TEST_F(SaveCommandTest, MissingFolderIsReported)
{
    edit();
    EXPECT_FALSE(run(U":w " + utils::helpers::Lambda::mapStringToWideString(screen.directory) + U"/nowhere/x.txt"));
    EXPECT_EQ(lastMessage().substr(0, 24), L"Folder does not exist...");
    // The refused save must not create the missing folder on its way.
    EXPECT_FALSE(std::filesystem::exists(screen.directory + "/nowhere"));
}

TEST_F(SaveCommandTest, FileChangedOnDiskAsksBeforeOverwriting)
{
    edit();
    std::ofstream(document()) << "written by another program\n";
    // The write alone might leave a time too close to the one seen at loading, so the file is
    // dated an hour ahead to make the change certain to show.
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
        // The result is not checked, since the call may throw before it returns one; the checks
        // below hold either way.
        run(U":w");
    }
    catch (const std::exception&)
    {
        // Redrawing a window over a vanished file is the screen's business.
    }
    EXPECT_FALSE(std::filesystem::exists(document()));
    EXPECT_TRUE(screen.orchestrator->isAnyChangesMade(screen.main->getUUID(false)));
}

// `keys` is the whole input for one save, in the order it is read, and `partialRemoved` is the
// expected fate of the hidden partial file: yes removes it, no keeps it.
struct InterruptCase
{
    const char* name;
    const char* keys;
    bool toOtherFile;
    bool partialRemoved;
};

// A document of three pieces: a save sees ctrl+c between two of them.
class InterruptedSaveTest : public SaveCommandTest, public ::testing::WithParamInterface<InterruptCase>
{
protected:
    // 3 << 20 is 3 * 1048576 = 3145728 bytes, long enough for the save to need several pieces.
    InterruptedSaveTest() : SaveCommandTest(std::string(3 << 20, 'a')) {}
};

// Whatever the answer about the partly written file, the file the save was
// to replace keeps its old content. (The save reads one key between its
// pieces: the 'z' typed before each answer is for it, or else ignored.)
TEST_P(InterruptedSaveTest, AnswerDecidesAboutThePartialFileOnly)
{
    const InterruptCase& c = GetParam();
    edit();
    const std::string target = c.toOtherFile ? screen.directory + "/copy.txt" : document();
    if (c.toOtherFile)
    {
        std::ofstream(target) << "old copy";
    }
    // Taken after edit(), which leaves the disk alone: this is the plain 'a' text for the
    // document, or "old copy" for the other file.
    const std::string before = readFile(target);
    const std::u32string line =
        c.toOtherFile ? U":w " + utils::helpers::Lambda::mapStringToWideString(target) : U":w";

    screen.terminal->type(c.keys);
    bool result = false;
    {
        // The inner block ends this object's life right after the save, before the checks read
        // files again.
        SignalWhileReading ctrlC;
        result = run(line);
    }

    // An interrupted save returns true just as a finished one does, so the file contents and the
    // pending edits have to show the difference.
    EXPECT_TRUE(result);
    EXPECT_EQ(readFile(target), before);
    EXPECT_EQ(std::filesystem::exists(utils::helpers::Conversion::toHiddenFile(target)), !c.partialRemoved);
    EXPECT_EQ(currentOstrelMode, OSTREL_MODE::COMMAND);
    EXPECT_TRUE(screen.orchestrator->isAnyChangesMade(screen.main->getUUID(false)));
}

// In "yzY" the y agrees to overwrite copy.txt, z is the key read between pieces and Y removes the
// partial file. The own-file cases have no leading y, because a document unchanged on disk is
// replaced without a question.
INSTANTIATE_TEST_SUITE_P(Answers, InterruptedSaveTest,
                         ::testing::Values(InterruptCase{"own_file_yes", "zy", false, true},
                                           InterruptCase{"own_file_no", "zN", false, false},
                                           InterruptCase{"other_file_yes", "yzY", true, true},
                                           InterruptCase{"other_file_no", "yzn", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });
} // namespace
} // namespace ostrel::test
