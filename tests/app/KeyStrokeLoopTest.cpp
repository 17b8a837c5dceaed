// The key loop, the quit prompt and the redraw operations, on a real
// terminal (pseudo-terminal), windows manager and controller.
#include "tests/app/KeyLoopFixture.h"

#include "core/Exceptions.h"
#include "document/AbstractStorage.h"
#include "document/FileStorageFactory.h"
#include "input/KeyReader.h"
#include "screen/WindowImplInterface.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace ostrel::test
{
namespace
{
using namespace keyloop;
using utils::datatypes::PositionRanges;

// Ends the process when the code under test still waits for keys after
// the limit, instead of leaving the test hanging.
class Watchdog
{
public:
    explicit Watchdog(std::chrono::seconds limit)
        : thread([this, limit]() {
              std::unique_lock lock(mutex);
              if (!condition.wait_for(lock, limit, [this]() { return done; }))
              {
                  std::fprintf(stderr, "the key loop did not return\n");
                  std::_Exit(3);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        condition.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    std::thread thread;
};

class KeyStrokeLoopTest : public KeyLoopFixture
{
protected:
    // Rewrites the file on disk with a later modification time and makes the
    // window's storage reopen it.
    void shrinkFileOnDisk(const std::string& content)
    {
        std::ofstream(path, std::ios::trunc) << content;
        fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(2));
        ASSERT_TRUE(window->getStorage()->reload(false));
    }
};

const std::string threeLines = "abcdef\nghijkl\nmnopqr\n";

TEST_F(KeyStrokeLoopTest, LoopReturnsOnlyAfterTheQuitPromptIsAnsweredYes)
{
    start(threeLines);
    // Unassigned keys, a no (twice: 'n' and 'N'), keys the prompt ignores,
    // then a yes once the prompt waits for it.
    run("\t\n\x18n\x18N\x18xq7", "Y");
    EXPECT_TRUE(exitOstrel);
    EXPECT_EQ(OSTREL_MODE::READ, currentOstrelMode);
    EXPECT_EQ(VP(0, 0), cursor());
    ASSERT_TRUE(manager->getBottomBarWindow(id));
    EXPECT_TRUE(manager->getExitWindow(id));
    EXPECT_TRUE(manager->getShortcutsWindow(id));
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(KeyStrokeLoopTest, QuitRemovesTheEmptyFileTheRunCreatedAndTheSecondarySearchFiles)
{
    start(std::nullopt);
    ASSERT_TRUE(window->getStorage()->wasFileCreated());
    ASSERT_TRUE(fs::exists(path));
    const std::string directory = root + "/store/" + id.getString();
    fs::create_directories(directory);
    std::ofstream(directory + "/SS_0.oxl") << "x";
    std::ofstream(directory + "/kept.oxl") << "x";

    run(""); // only the quit
    EXPECT_TRUE(exitOstrel);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(directory + "/SS_0.oxl"));
    EXPECT_TRUE(fs::exists(directory + "/kept.oxl"));
}

// The window's folder replaced by a link to it: the quit does not follow
// the link to remove the search files, and ends all the same; the reason is
// kept for the report at the end of the run, once.
TEST_F(KeyStrokeLoopTest, QuitEndsTheLoopLeavingSearchFilesBehindALinkedSessionFolder)
{
    start(threeLines);
    const std::string directory = root + "/store/" + id.getString();
    fs::create_directories(directory);
    std::ofstream(directory + "/SS_0.oxl") << "x";
    fs::rename(directory, directory + ".real");
    fs::create_directory_symlink(id.getString() + ".real", directory);

    run(""); // only the quit
    EXPECT_TRUE(exitOstrel);
    EXPECT_TRUE(fs::exists(directory + ".real/SS_0.oxl"));
    EXPECT_TRUE(fs::is_symlink(directory));
    ASSERT_EQ(keyStroke->getQuitReport().size(), 1u);
    EXPECT_NE(keyStroke->getQuitReport()[0].find("Session directory is a symbolic link: " + directory),
              std::string::npos)
        << keyStroke->getQuitReport()[0];
}

TEST_F(KeyStrokeLoopTest, QuitKeepsAFileThatExistedEvenWhenEmpty)
{
    start("");
    run(""); // only the quit
    EXPECT_TRUE(fs::exists(path));
}

// A storage factory whose first removal fails, as a folder that cannot be
// written any more makes it fail.
class FirstRemovalFailsFactory : public utils::storage::FileStorageFactory
{
public:
    void removeStorage(const std::string& name) override
    {
        if (failures++ == 0)
        {
            throw utils::exception::OstrelRuntimeException("Could not delete file : ", name, ":",
                                                           "Permission denied");
        }
        FileStorageFactory::removeStorage(name);
    }
    int failures = 0;
};

// The quit cannot remove the empty file the run created: the run goes on
// (the cause shown, the quit box gone); the next quit removes it.
TEST_F(KeyStrokeLoopTest, FailedRemovalAtTheQuitKeepsTheRunGoing)
{
    auto factory = std::make_shared<FirstRemovalFailsFactory>();
    storageFactory = factory;
    start(std::nullopt);
    run("\x18y"); // the failed quit, then the quit that ends the loop
    EXPECT_EQ(factory->failures, 2);
    EXPECT_TRUE(exitOstrel);
    EXPECT_FALSE(fs::exists(path));
}

// What happens to the file the run created before the quit.
struct CreatedFileCase
{
    const char* name;
    void (*meanwhile)(const std::string& file);
};

class CreatedFileAtQuitTest : public KeyStrokeLoopTest, public ::testing::WithParamInterface<CreatedFileCase>
{
};

// The file the run created goes at the quit only while it is that very
// file and empty on disk: not once another program wrote into it, nor when
// another (empty) file took its name.
TEST_P(CreatedFileAtQuitTest, QuitKeepsIt)
{
    start(std::nullopt);
    ASSERT_TRUE(window->getStorage()->wasFileCreated());
    GetParam().meanwhile(path);
    terminal->type("y");
    Watchdog watchdog(std::chrono::seconds(20));
    EXPECT_TRUE(keyStroke->yesNoPrompt(window));
    EXPECT_TRUE(fs::exists(path));
}

INSTANTIATE_TEST_SUITE_P(
    Meanwhile, CreatedFileAtQuitTest,
    ::testing::Values(CreatedFileCase{"written",
                                      [](const std::string& file) {
                                          std::ofstream(file, std::ios::app) << "fifteen bytes!\n";
                                      }},
                      CreatedFileCase{"replaced",
                                      [](const std::string& file) {
                                          std::ofstream(file + ".new").close();
                                          fs::rename(file + ".new", file);
                                      }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyStrokeLoopTest, WithoutAnExitWindowCtrlXDoesNothing)
{
    start(threeLines, {.rows = 10, .columns = 39});
    EXPECT_FALSE(manager->getExitWindow(id));
    // On a terminal this small every key but a resize is dropped, the
    // answer to a prompt as well: the reader finds no key.
    typeAndAwait("\x18y");
    Watchdog watchdog(std::chrono::seconds(20));
    window->getLibraryWindowHandler()->setNonBlockingRead();
    EXPECT_EQ(static_cast<char32_t>(-1),
              keyStroke->keyReader->getNextCharacterFromInputBuffer(window->getLibraryWindowHandler()));
}

TEST_F(KeyStrokeLoopTest, PromptAnswersOnlyToYesNoAndEsc)
{
    start(threeLines);
    Watchdog watchdog(std::chrono::seconds(20));
    terminal->type("ab\tn");
    EXPECT_FALSE(keyStroke->yesNoPrompt(window));
    terminal->type("1y");
    EXPECT_TRUE(keyStroke->yesNoPrompt(window));
    terminal->type("\x1b");
    EXPECT_FALSE(keyStroke->yesNoPrompt(window));
}

TEST_F(KeyStrokeLoopTest, ReloadThatShortensTheFilePullsTheCursorBackOnlyInItsCycle)
{
    start(threeLines);
    moveTo({16, 0});

    // The reload happened before the cycle began: nothing to do.
    shrinkFileOnDisk("abc\n");
    keyStroke->cycleStartTime = std::chrono::system_clock::now() + std::chrono::seconds(1);
    auto screenCursor = window->getCursorPosition();
    VP position{16, 0};
    keyStroke->updateCursorPosIfFileModified(window, screenCursor, position);
    EXPECT_EQ(VP(16, 0), position);

    // Reloaded during the cycle: the cursor goes to the last valid position.
    keyStroke->cycleStartTime = std::chrono::system_clock::now() - std::chrono::seconds(5);
    const VP last = keyStroke->printingOrchestrator->getLastValidPosition(id, window->getStorage());
    keyStroke->updateCursorPosIfFileModified(window, screenCursor, position);
    EXPECT_EQ(last, position);
    EXPECT_EQ(last, cursor());
    EXPECT_EQ(window->getCursorPosition(), screenCursor);

    // A position within the new document stays.
    VP inside{1, 0};
    keyStroke->updateCursorPosIfFileModified(window, screenCursor, inside);
    EXPECT_EQ(VP(1, 0), inside);
}

TEST_F(KeyStrokeLoopTest, ReloadEndsASelectionWhoseStartIsGone)
{
    start(threeLines);
    struct Case
    {
        VP selectionStart;
        OSTREL_MODE modeAfter;
    };
    const Case cases[] = {{{15, 0}, OSTREL_MODE::READ}, {{1, 0}, OSTREL_MODE::SELECTION}};
    bool shrunk = false;
    for (const auto& [start, modeAfter] : cases)
    {
        currentOstrelMode = OSTREL_MODE::SELECTION;
        keyStroke->selection = std::make_pair(start, VP{17, 0});
        if (!shrunk)
        {
            moveTo({17, 0});
            shrinkFileOnDisk("abc\n");
            shrunk = true;
        }
        keyStroke->cycleStartTime = std::chrono::system_clock::now() - std::chrono::seconds(5);
        auto screenCursor = window->getCursorPosition();
        VP position{17, 0};
        keyStroke->updateCursorPosIfFileModified(window, screenCursor, position);
        EXPECT_EQ(modeAfter, currentOstrelMode);
        EXPECT_EQ(modeAfter == OSTREL_MODE::SELECTION, keyStroke->selection.has_value());
    }
}

TEST_F(KeyStrokeLoopTest, ReadModeRemovesTheIndentationOfAnOpenedLineThatGotNothing)
{
    start(threeLines, {.bottomBar = true});
    // What 'o' on an indented line leaves: two blanks and a newline
    // inserted before "ghijkl", the cursor after the blanks, write mode.
    const auto storage = window->getStorage();
    keyStroke->printingOrchestrator->addChanges(id, storage, {7, 0}, {' ', ' ', '\n'}, 3, false, std::nullopt,
                                                std::nullopt);
    keyStroke->openedLineIndentation = std::make_pair(VP{7, 0}, VP{7, 2});
    keyStroke->selection = std::make_pair(VP{0, 0}, VP{1, 0});
    currentOstrelMode = OSTREL_MODE::WRITE;
    moveTo({7, 2});

    keyStroke->setModeToReadMode(*bottomBar);
    EXPECT_EQ(OSTREL_MODE::READ, currentOstrelMode);
    EXPECT_FALSE(keyStroke->openedLineIndentation);
    EXPECT_FALSE(keyStroke->selection);
    EXPECT_TRUE(keyStroke->printingOrchestrator->isCharAtPosDeleted({7, 0}, id));
    EXPECT_TRUE(keyStroke->printingOrchestrator->isCharAtPosDeleted({7, 1}, id));
    EXPECT_FALSE(keyStroke->printingOrchestrator->isCharAtPosDeleted({7, 2}, id)) << "the empty line stays";
    EXPECT_EQ(VP(7, 2), cursor()) << "the cursor on the empty line";
}

TEST_F(KeyStrokeLoopTest, UnselectTextToCopyEmptiesTheClipboard)
{
    start(threeLines);
    const auto& orchestrator = keyStroke->printingOrchestrator;
    const auto tag = std::make_pair(id, std::string("doc"));
    orchestrator->setTextToCopy(std::make_pair(tag, std::make_pair(VP{0, 0}, VP{2, 0})), std::nullopt);
    orchestrator->setLineToCopy(std::make_pair(tag, std::make_pair(VP{0, 0}, VP{7, 0})), std::nullopt);
    orchestrator->setTextToCut(std::make_pair(tag, std::make_pair(VP{3, 0}, VP{5, 0})), std::nullopt);
    orchestrator->setTextToCopyPositionsToSkip(std::make_pair(tag, PositionRanges{{{1, 0}, {2, 0}}}));
    ASSERT_TRUE(orchestrator->getTextToCopy() && orchestrator->getLineToCopy() && orchestrator->getTextToCut() &&
                orchestrator->getTextToCopyPositionsToSkip());
    keyStroke->unselectTextToCopy();
    EXPECT_FALSE(orchestrator->getTextToCopy());
    EXPECT_FALSE(orchestrator->getLineToCopy());
    EXPECT_FALSE(orchestrator->getTextToCut());
    EXPECT_FALSE(orchestrator->getTextToCopyPositionsToSkip());
}
} // namespace
} // namespace ostrel::test
