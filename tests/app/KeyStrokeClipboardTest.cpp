// Copy, cut, paste, colouring and undo/redo of the key-stroke controller,
// driven on a pseudo-terminal without the key loop.
#include "app/KeyStroke.h"

#include "core/Globals.h"
#include "document/ChangesStack.h"
#include "document/FileStorageFactory.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/BufferFiller.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesWindowsFactory.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsManager.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace ostrel::test
{
namespace
{
namespace fs = std::filesystem;
using reader::KeyStroke;
using utils::datatypes::Command;
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::SecondKeyKind;
using utils::datatypes::Uuid;
using VP = utils::datatypes::VirtualPosition;

void clearStatics()
{
    KeyStroke::breakPoints.clear();
    KeyStroke::breakPointsAdded.clear();
    KeyStroke::currentBreakPoint.clear();
    KeyStroke::lastCommand.clear();
}

class KeyStrokeClipboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        clearStatics();
        char pattern[] = "/tmp/ostrel-clipboard-XXXXXX";
        root = ::mkdtemp(pattern);
        fs::create_directories(root + "/store");
    }

    void start(const std::string& content = "abcdef\nghijkl\nmnopqr\n")
    {
        settings = std::make_unique<SettingsScope>(false, R"({"storage": ")" + root + R"(/store", "cache": false})");
        terminal = std::make_unique<PtyTerminal>("xterm-256color", 24, 80);
        storageFactory = std::make_shared<utils::storage::FileStorageFactory>();
        manager = windows::WindowsManager::getInstance(windows::NCursesWindowsFactory::getInstance(nullptr),
                                                       std::shared_ptr<utils::logger::FileLogPolicy>());
        const std::string path = root + "/doc.txt";
        std::ofstream(path) << content;
        window = manager->addNCursesMainWindow(
            std::make_unique<utils::BufferFiller>(storageFactory->getStorageWithUtf8Check(path), storageFactory));
        manager->addNCursesProgressWindow(window);
        keyStroke = std::make_unique<KeyStroke>(manager, nullptr, storageFactory);
        bottomBar = &manager->addNCursesBottomBarWindow(window);
        id = window->getUUID(false);
        orchestrator = keyStroke->printingOrchestrator;
        manager->refreshAllWindows(keyStroke->currFrameVisitor, {});
        // The clipboard is process-wide: every test starts with it empty.
        keyStroke->unselectTextToCopy();
        // No one-second messages unless a test asks for them.
        quiet();
    }

    void quiet() { keyStroke->lastBlinkTime = std::chrono::steady_clock::now(); }

    void TearDown() override
    {
        if (keyStroke)
        {
            keyStroke->unselectTextToCopy();
        }
        orchestrator.reset();
        keyStroke.reset();
        window.reset();
        manager.reset();
        terminal.reset();
        settings.reset();
        clearStatics();
        currentOstrelMode = OSTREL_MODE::READ;
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    void moveTo(VP position)
    {
        window->setCursorFromRealPosition(position, orchestrator, keyStroke->currFrameVisitor, false);
        ASSERT_EQ(position, cursor());
    }

    VP cursor() const { return window->getCursorRealPosition(orchestrator.get()); }

    std::string text()
    {
        return orchestrator
            ->getContinousCharactersAsString(orchestrator->getFirstValidPosition(id), 4096, window->getStorage(), id,
                                             false, {})
            .first;
    }

    // 'v' at from, the cursor stretched to to.
    void select(VP from, VP to)
    {
        moveTo(from);
        keyStroke->toggleSelectionMode(window, *bottomBar);
        ASSERT_EQ(OSTREL_MODE::SELECTION, currentOstrelMode);
        ASSERT_EQ(std::make_pair(from, from), *keyStroke->selection);
        moveTo(to);
        keyStroke->selection = std::make_pair(from, to);
    }

    void remove(VP from, VP to)
    {
        orchestrator->removeCharacters(id, window->getStorage(), from, to, true, std::nullopt, std::nullopt);
    }

    std::string root;
    std::unique_ptr<SettingsScope> settings;
    std::unique_ptr<PtyTerminal> terminal;
    std::shared_ptr<utils::storage::FileStorageFactory> storageFactory;
    std::shared_ptr<windows::WindowsManager> manager;
    std::shared_ptr<windows::MainWindowInterface> window;
    std::unique_ptr<KeyStroke> keyStroke;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::unique_ptr<windows::SubWindowInterface>* bottomBar = nullptr;
    Uuid id{std::string("00")};
};

TEST_F(KeyStrokeClipboardTest, CopiedSelectionPastesAsItWasWhenCopiedAndCanBePastedAgain)
{
    start();
    select({1, 0}, {4, 0});
    keyStroke->copySelection(window, *bottomBar);
    EXPECT_EQ(OSTREL_MODE::READ, currentOstrelMode);
    EXPECT_FALSE(keyStroke->selection);
    ASSERT_TRUE(orchestrator->isTextCopied());
    EXPECT_FALSE(orchestrator->isLineCopied());
    EXPECT_FALSE(orchestrator->isTextCut());
    // The character under the cursor is not part of the copy.
    EXPECT_EQ(std::make_pair(VP(1, 0), VP(4, 0)), orchestrator->getTextToCopy()->second);

    // Changed after the copy: the paste still reads the old text.
    remove({2, 0}, {3, 0});
    ASSERT_EQ("abdef\nghijkl\nmnopqr\n", text());
    moveTo({7, 0});
    keyStroke->paste(window, *bottomBar);
    EXPECT_EQ("abdef\nbcdghijkl\nmnopqr\n", text());
    EXPECT_EQ(OSTREL_MODE::READ, currentOstrelMode);
    EXPECT_TRUE(orchestrator->isTextCopied());

    moveTo({14, 0});
    keyStroke->paste(window, *bottomBar);
    EXPECT_EQ("abdef\nbcdghijkl\nbcdmnopqr\n", text());
}

TEST_F(KeyStrokeClipboardTest, CutRemovesAtOnceAndUndoRedoWalkBackAndForth)
{
    start();
    select({7, 0}, {14, 0});
    keyStroke->cutSelection(window, *bottomBar);
    EXPECT_EQ("abcdef\nmnopqr\n", text());
    EXPECT_EQ(OSTREL_MODE::READ, currentOstrelMode);
    ASSERT_TRUE(orchestrator->isTextCut());
    EXPECT_FALSE(orchestrator->isTextCopied());
    EXPECT_EQ(VP(14, 0), cursor());

    // The removed text reads again through the snapshot, any number of times.
    moveTo({0, 0});
    keyStroke->paste(window, *bottomBar);
    EXPECT_EQ("ghijkl\nabcdef\nmnopqr\n", text());
    moveTo({14, 0});
    keyStroke->paste(window, *bottomBar);
    EXPECT_EQ("ghijkl\nabcdef\nghijkl\nmnopqr\n", text());

    keyStroke->undo(window, *bottomBar);
    keyStroke->undo(window, *bottomBar);
    EXPECT_EQ("abcdef\nmnopqr\n", text());
    keyStroke->undo(window, *bottomBar);
    EXPECT_EQ("abcdef\nghijkl\nmnopqr\n", text());
    EXPECT_EQ(VP(7, 0), cursor());

    keyStroke->redo(window, *bottomBar);
    EXPECT_EQ("abcdef\nmnopqr\n", text());
    keyStroke->redo(window, *bottomBar);
    EXPECT_EQ("ghijkl\nabcdef\nmnopqr\n", text());
}

TEST_F(KeyStrokeClipboardTest, UndoOfARemovalBringsBackOnlyWhatItDeleted)
{
    start();
    remove({2, 0}, {3, 0});
    remove({1, 0}, {5, 0});
    ASSERT_EQ("af\nghijkl\nmnopqr\n", text());
    keyStroke->undo(window, *bottomBar);
    EXPECT_EQ("abdef\nghijkl\nmnopqr\n", text());
    keyStroke->undo(window, *bottomBar);
    EXPECT_EQ("abcdef\nghijkl\nmnopqr\n", text());

    // Nothing left: the time stamp of the attempt is renewed, nothing changes.
    const auto before = keyStroke->lastBlinkTime;
    keyStroke->undo(window, *bottomBar);
    EXPECT_LT(before, keyStroke->lastBlinkTime);
    EXPECT_EQ("abcdef\nghijkl\nmnopqr\n", text());

    keyStroke->redo(window, *bottomBar);
    keyStroke->redo(window, *bottomBar);
    EXPECT_EQ("af\nghijkl\nmnopqr\n", text());
    // A new change empties the redo stack.
    keyStroke->undo(window, *bottomBar);
    remove({0, 0}, {1, 0});
    quiet();
    keyStroke->redo(window, *bottomBar);
    EXPECT_EQ("bdef\nghijkl\nmnopqr\n", text());
}

TEST_F(KeyStrokeClipboardTest, ColouredRangesAreUndoneOneByOneByTheirOrder)
{
    start();
    const auto& chunks = orchestrator->getHighlitedTextChunks(id);
    select({0, 0}, {3, 0});
    keyStroke->highlightSelectedText(window, *bottomBar);
    EXPECT_EQ(OSTREL_MODE::READ, currentOstrelMode);
    EXPECT_FALSE(orchestrator->getTextHighlight(id));
    select({7, 0}, {9, 0});
    keyStroke->highlightSelectedText(window, *bottomBar);
    ASSERT_EQ(2u, chunks.size());

    keyStroke->undo(window, *bottomBar);
    ASSERT_EQ(1u, chunks.size());
    EXPECT_EQ(std::make_pair(VP(0, 0), VP(3, 0)), chunks.begin()->first);
    keyStroke->redo(window, *bottomBar);
    EXPECT_EQ(2u, chunks.size());
}

TEST_F(KeyStrokeClipboardTest, BackspaceInSelectionRemovesTheRangeWithoutTouchingTheClipboard)
{
    start();
    select({8, 0}, {11, 0});
    keyStroke->removeSelectedText(window, *bottomBar);
    EXPECT_EQ("abcdef\ngkl\nmnopqr\n", text());
    EXPECT_EQ(OSTREL_MODE::READ, currentOstrelMode);
    EXPECT_EQ(VP(11, 0), cursor());
    EXPECT_FALSE(orchestrator->isTextCopied() || orchestrator->isTextCut() || orchestrator->isLineCopied());
    keyStroke->undo(window, *bottomBar);
    EXPECT_EQ("abcdef\nghijkl\nmnopqr\n", text());
}

TEST_F(KeyStrokeClipboardTest, CopiedLineGoesBelowTheCursorLineAndSurvivesItsRemoval)
{
    start();
    moveTo({9, 0});
    terminal->type("y");
    keyStroke->copyLine(window, *bottomBar);
    ASSERT_TRUE(orchestrator->isLineCopied());
    EXPECT_EQ(std::make_pair(VP(7, 0), VP(14, 0)), orchestrator->getLineToCopy()->second);
    EXPECT_EQ(SecondKeyKind::Y_KEY, keyStroke->secondKey.first);

    // The copied line removed: it comes back from the saved deletions.
    remove({7, 0}, {14, 0});
    moveTo({1, 0});
    keyStroke->paste(window, *bottomBar);
    EXPECT_EQ("abcdef\nghijkl\nmnopqr\n", text());

    // 'y' and another key copies nothing; the line stays in the clipboard.
    moveTo({15, 0});
    terminal->type("q");
    keyStroke->copyLine(window, *bottomBar);
    EXPECT_EQ(SecondKeyKind::NONE, keyStroke->secondKey.first);
    ASSERT_TRUE(orchestrator->isLineCopied());
    const auto skip = orchestrator->getTextToCopyPositionsToSkip();
    ASSERT_TRUE(skip);
    EXPECT_TRUE(skip->second.empty());
}

TEST_F(KeyStrokeClipboardTest, LinePasteWithoutANewlineAfterTheCursorGoesToTheEnd)
{
    start("ab\ncd");
    moveTo({0, 0});
    terminal->type("y");
    keyStroke->copyLine(window, *bottomBar);
    moveTo({4, 0});
    keyStroke->paste(window, *bottomBar);
    EXPECT_EQ("ab\ncdab\n", text());
}

TEST_F(KeyStrokeClipboardTest, NothingToPasteChangesNothing)
{
    start();
    moveTo({3, 0});
    keyStroke->paste(window, *bottomBar);
    EXPECT_EQ("abcdef\nghijkl\nmnopqr\n", text());
    EXPECT_EQ(VP(3, 0), cursor());
}

TEST_F(KeyStrokeClipboardTest, ColouringTheLineOrABracketPairPushesAnUndoRecord)
{
    start("x(abc)y\nsecond\n");
    const auto& chunks = orchestrator->getHighlitedTextChunks(id);
    moveTo({3, 0});
    keyStroke->secondKey = {SecondKeyKind::BRACKET_TO_HIGHLIGHT, U'('};
    keyStroke->highlightBetweenBrackets(window, *bottomBar);
    ASSERT_EQ(1u, chunks.size());
    EXPECT_EQ(std::make_pair(VP(2, 0), VP(5, 0)), chunks.begin()->first);
    EXPECT_EQ(VP(3, 0), cursor());

    // A stored value that is no bracket colours nothing.
    keyStroke->secondKey = {SecondKeyKind::DIGIT, 3};
    keyStroke->highlightBetweenBrackets(window, *bottomBar);
    EXPECT_EQ(1u, chunks.size());

    moveTo({10, 0});
    keyStroke->highlightLine(window, *bottomBar);
    ASSERT_EQ(2u, chunks.size());
    EXPECT_EQ(std::make_pair(VP(8, 0), VP(15, 0)), std::next(chunks.begin())->first);
    EXPECT_EQ(OSTREL_MODE::READ, currentOstrelMode);
    EXPECT_FALSE(keyStroke->selection);

    keyStroke->undo(window, *bottomBar);
    EXPECT_EQ(1u, chunks.size());
    EXPECT_EQ(VP(10, 0), cursor());
}
} // namespace
} // namespace ostrel::test
