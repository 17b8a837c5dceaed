// The key loop, the quit prompt and the redraw operations, on a real
// terminal (pseudo-terminal), windows manager and controller.
#include "app/KeyStroke.h"

#include "core/Globals.h"
#include "document/AbstractStorage.h"
#include "document/FileStorageFactory.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/BufferFiller.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesWindowsFactory.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsManager.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ostrel::test
{
namespace
{
namespace fs = std::filesystem;
using reader::KeyStroke;
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::Uuid;
using VP = utils::datatypes::VirtualPosition;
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

class KeyStrokeLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KeyStroke::breakPoints.clear();
        KeyStroke::currentBreakPoint.clear();
        KeyStroke::lastCommand.clear();
        exitOstrel = false;
        char pattern[] = "/tmp/ostrel-keyloop-XXXXXX";
        root = ::mkdtemp(pattern);
        fs::create_directories(root + "/store");
        path = root + "/doc.txt";
    }

    // The screen as start-up leaves it before the loop: main window with
    // progress, info and top windows, then the controller.
    void start(const std::string* content, unsigned short rows = 24, unsigned short columns = 80)
    {
        if (content != nullptr)
        {
            std::ofstream(path) << *content;
        }
        settings = std::make_unique<SettingsScope>(false, R"({"storage": ")" + root + R"(/store"})");
        terminal = std::make_unique<PtyTerminal>("xterm-256color", rows, columns);
        storageFactory = std::make_shared<utils::storage::FileStorageFactory>();
        manager = windows::WindowsManager::getInstance(windows::NCursesWindowsFactory::getInstance(nullptr),
                                                       std::shared_ptr<utils::logger::FileLogPolicy>());
        window = manager->addNCursesMainWindow(
            std::make_unique<utils::BufferFiller>(storageFactory->getStorageWithUtf8Check(path), storageFactory));
        manager->addNCursesProgressWindow(window);
        manager->addNCursesInfoWindow(window);
        manager->addNCursesTopWindow(window);
        keyStroke = std::make_unique<KeyStroke>(manager, nullptr, storageFactory);
        id = window->getUUID(false);
    }

    void TearDown() override
    {
        keyStroke.reset();
        window.reset();
        manager.reset();
        terminal.reset();
        settings.reset();
        exitOstrel = false;
        currentOstrelMode = OSTREL_MODE::READ;
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    void runLoop()
    {
        Watchdog watchdog(std::chrono::seconds(20));
        (*keyStroke)();
    }

    VP cursor() const { return window->getCursorRealPosition(keyStroke->printingOrchestrator.get()); }

    void moveTo(VP position)
    {
        window->setCursorFromRealPosition(position, keyStroke->printingOrchestrator, keyStroke->currFrameVisitor,
                                          false);
        ASSERT_EQ(position, cursor());
    }

    // Rewrites the file on disk with a later modification time and makes the
    // window's storage reopen it.
    void shrinkFileOnDisk(const std::string& content)
    {
        std::ofstream(path, std::ios::trunc) << content;
        fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(2));
        ASSERT_TRUE(window->getStorage()->reload());
    }

    std::string root;
    std::string path;
    std::unique_ptr<SettingsScope> settings;
    std::unique_ptr<PtyTerminal> terminal;
    std::shared_ptr<utils::storage::FileStorageFactory> storageFactory;
    std::shared_ptr<windows::WindowsManager> manager;
    std::shared_ptr<windows::MainWindowInterface> window;
    std::unique_ptr<KeyStroke> keyStroke;
    Uuid id{std::string("00")};
};

const std::string threeLines = "abcdef\nghijkl\nmnopqr\n";

TEST_F(KeyStrokeLoopTest, LoopReturnsOnlyAfterTheQuitPromptIsAnsweredYes)
{
    start(&threeLines);
    // Unassigned keys, a no (twice: 'n' and 'N'), keys the prompt ignores,
    // then a yes.
    terminal->type("\t\n\x18n\x18N\x18xq7Y");
    runLoop();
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
    start(nullptr);
    ASSERT_TRUE(window->getStorage()->wasFileCreated());
    ASSERT_TRUE(fs::exists(path));
    const std::string directory = root + "/store/" + id.getString();
    fs::create_directories(directory);
    std::ofstream(directory + "/SS_0.oxl") << "x";
    std::ofstream(directory + "/kept.oxl") << "x";

    terminal->type("\x18y");
    runLoop();
    EXPECT_TRUE(exitOstrel);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(fs::exists(directory + "/SS_0.oxl"));
    EXPECT_TRUE(fs::exists(directory + "/kept.oxl"));
}

TEST_F(KeyStrokeLoopTest, QuitKeepsAFileThatExistedEvenWhenEmpty)
{
    const std::string empty;
    start(&empty);
    terminal->type("\x18y");
    runLoop();
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(KeyStrokeLoopTest, WithoutAnExitWindowCtrlXDoesNothing)
{
    start(&threeLines, 10, 39);
    // The loop cannot be left on this terminal: the prompt is driven directly.
    terminal->type("\x18y");
    Watchdog watchdog(std::chrono::seconds(20));
    EXPECT_FALSE(manager->getExitWindow(id));
    EXPECT_TRUE(keyStroke->yesNoPrompt(window));
}

TEST_F(KeyStrokeLoopTest, PromptAnswersOnlyToYesNoAndEsc)
{
    start(&threeLines);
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
    start(&threeLines);
    manager->refreshAllWindows(keyStroke->currFrameVisitor, {});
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
    start(&threeLines);
    manager->refreshAllWindows(keyStroke->currFrameVisitor, {});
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
    start(&threeLines);
    manager->refreshAllWindows(keyStroke->currFrameVisitor, {});
    auto& bottomBar = manager->addNCursesBottomBarWindow(window);
    // What 'o' on an indented line leaves: two blanks and a newline
    // inserted before "ghijkl", the cursor after the blanks, write mode.
    const auto storage = window->getStorage();
    keyStroke->printingOrchestrator->addChanges(id, storage, {7, 0}, {' ', ' ', '\n'}, 3, false, std::nullopt,
                                                std::nullopt);
    keyStroke->openedLineIndentation = std::make_pair(VP{7, 0}, VP{7, 2});
    keyStroke->selection = std::make_pair(VP{0, 0}, VP{1, 0});
    currentOstrelMode = OSTREL_MODE::WRITE;
    moveTo({7, 2});

    keyStroke->setModeToReadMode(bottomBar);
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
    start(&threeLines);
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
