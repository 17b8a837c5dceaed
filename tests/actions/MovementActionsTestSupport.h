/*
 * Shows one document in one window and gives tests three ways to redraw it: the current frame, a
 * line up and a line down. open() builds the chain from temporary directory to visitors, and the
 * helpers work on the members it fills. placeCursor() draws before it moves the cursor, while
 * insert(), remove() and text() go straight to the model without a redraw. A small scope class at
 * the end switches the global editor mode, which is separate from the fixture's own state.
 */
#pragma once

// A real terminal, windows manager and main window over a small file, with
// a document model that has real undo stacks: what the movement and word
// actions need, since their scans poll the window's keys.

#include "core/Filesystem.h"
#include "core/Globals.h"
#include "core/Signals.h"
#include "document/ChangesStack.h"
#include "document/FileStorageFactory.h"
#include "document/MemoryPrintingStorage.h"
#include "document/PrintingOrchestrator.h"
#include "screen/BufferFiller.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesWindowsFactory.h"
#include "screen/PrintingVisitors.h"
#include "screen/WindowsManager.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <unistd.h>

namespace ostrel::test
{
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::Uuid;
using utils::datatypes::VirtualPosition;
using VP = VirtualPosition;

// Tests call open() themselves, because the text, hex mode and terminal height differ from case to
// case; before that the pointers are null.
class MovementActionsTest : public ::testing::Test
{
protected:
    // Starts everything over the text; hex mode when asked. The terminal
    // has the given number of rows.
    void open(const std::string& text, bool hex = false, unsigned short rows = 24)
    {
        // mkdtemp() replaces the X characters in this array, giving each open() a directory of its
        // own.
        char pattern[] = "/tmp/ostrel-actions-XXXXXX";
        root = ::mkdtemp(pattern);
        std::filesystem::create_directories(root + "/store");
        // Only the store is set, so the piece size is left at whatever the settings give by
        // default.
        settings = std::make_unique<SettingsScope>(hex, R"({"storage": ")" + root + R"(/store"})");
        // Only the height varies; the width is fixed at 80 columns. Tests that depend on the
        // middle row or on scrolling can ask for more rows.
        terminal = std::make_unique<PtyTerminal>("xterm-256color", rows, 80);
        const std::string path = root + "/doc.txt";
        std::ofstream(path, std::ios::binary) << text;
        factory = std::make_shared<utils::storage::FileStorageFactory>();
        manager = windows::WindowsManager::getInstance(windows::NCursesWindowsFactory::getInstance(nullptr),
                                                       std::shared_ptr<utils::logger::FileLogPolicy>());
        main = manager->addNCursesMainWindow(
            std::make_unique<utils::BufferFiller>(factory->getStorageWithUtf8Check(path), factory));
        storage = main->getStorage();
        stack = std::make_shared<printer::ChangesStack>();
        // Null collaborators are fine for the edits made here, but a real Filesystem is passed
        // along with the stack that undoRecords() later empties.
        orchestrator =
            std::make_shared<printer::PrintingOrchestrator>(nullptr,
                                                            std::make_shared<printer::MemoryPrintingStorage>(),
                                                            nullptr,
                                                            stack,
                                                            std::make_shared<utils::Filesystem>(),
                                                            storage);
        windows::MainWindowInterface::setPrintingOrchestrator(orchestrator);
        // The visitors take the orchestrator in their constructors, so they can only be made once
        // it exists.
        currentFrame = std::make_unique<printer::CurrFrameVisitor>(orchestrator);
        lineUp = std::make_unique<printer::LineUpVisitor>(orchestrator);
        lineDown = std::make_unique<printer::LineDownVisitor>(orchestrator);
        utils::helpers::blockSignals(true);
    }

    void TearDown() override
    {
        // Releases in the opposite direction to open(): visitors, window and manager first, then
        // the model, and the terminal only after the windows that draw on it.
        currentFrame.reset();
        lineUp.reset();
        lineDown.reset();
        main.reset();
        manager.reset();
        windows::MainWindowInterface::setPrintingOrchestrator(nullptr);
        orchestrator.reset();
        terminal.reset();
        settings.reset();
        // Skipped when open() never ran and there is no directory; errors while deleting are
        // ignored on purpose.
        if (!root.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
        utils::helpers::blockSignals(true);
    }

    // Returns a reference obtained through main, so it may only be called between open() and
    // TearDown(); copy the id to keep it longer.
    const Uuid& window() const { return main->getUUID(false); }

    // Draws the window and puts its cursor on the document position.
    void placeCursor(VP position)
    {
        // The redraw comes first so that the cursor is placed on a window that shows the current
        // document, including edits made just before.
        manager->refreshAllWindows(currentFrame, std::set<Uuid>{});
        main->setCursorFromRealPosition(position, orchestrator, currentFrame, false);
        // Catches a position the cursor could not take, such as one outside the frame. A fatal
        // failure leaves only this helper; the test body carries on after the call.
        ASSERT_EQ(main->getCursorRealPosition(orchestrator.get()), position);
    }

    // The merged document as it is now.
    std::string text()
    {
        const VP first = orchestrator->getFirstValidPosition(window());
        // One request for up to 1,048,576 from the first undeleted position, so leading deletions
        // do not shift the result.
        const auto bytes = orchestrator->getContinousCharacters(first, 1 << 20, storage, window(), true, {}).first;
        return std::string(bytes.begin(), bytes.end());
    }

    // Pops every undo record of the window and tells how many there were.
    uint64_t undoRecords()
    {
        uint64_t count = 0;
        // Counting empties the stack: with three records the first call returns 3 and a second
        // returns 0. The document itself is not changed.
        while (stack->undoChange(window()))
        {
            ++count;
        }
        return count;
    }

    void insert(VP at, const std::string& bytes)
    {
        // The size passed is the byte count, so a two-byte UTF-8 character counts as 2.
        orchestrator->addChanges(
            window(), storage, at, {bytes.begin(), bytes.end()}, bytes.size(), false, std::nullopt, std::nullopt);
    }
    void remove(VP from, VP to)
    {
        orchestrator->removeCharacters(window(), storage, from, to, true, std::nullopt, std::nullopt);
    }

    // The visitors are declared last and so destroyed first, before the orchestrator they were
    // built from.
    std::string root;
    std::unique_ptr<SettingsScope> settings;
    std::unique_ptr<PtyTerminal> terminal;
    std::shared_ptr<utils::storage::AbstractStorageFactory> factory;
    std::shared_ptr<windows::WindowsManager> manager;
    std::shared_ptr<windows::MainWindowInterface> main;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::ChangesStack> stack;
    std::shared_ptr<printer::PrintingOrchestrator> orchestrator;
    std::unique_ptr<printer::PrintingVisitorInterface> currentFrame;
    std::unique_ptr<printer::PrintingVisitorInterface> lineUp;
    std::unique_ptr<printer::PrintingVisitorInterface> lineDown;
};

// Sets the editor mode for one test and restores read mode afterwards.
class ModeScope
{
public:
    explicit ModeScope(OSTREL_MODE mode) { currentOstrelMode = mode; }
    // Sets READ whatever the mode was before, so scopes should not be nested: the end of an inner
    // one would also end the outer one's mode.
    ~ModeScope() { currentOstrelMode = OSTREL_MODE::READ; }
    // Not copyable, because the destructor of a copy would switch back to READ while the original
    // is still in scope.
    ModeScope(const ModeScope&) = delete;
    ModeScope& operator=(const ModeScope&) = delete;
};
} // namespace ostrel::test
