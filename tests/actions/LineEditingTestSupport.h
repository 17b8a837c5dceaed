/*
 * Puts one document at a time on screen: open() builds the directory, settings, terminal, window
 * and document model in that order, and the helpers work on the members it fills. insert() and
 * remove() change the model directly, and text() reads the merged result back. takeUndoRecords()
 * and undo() pop from the same undo stack the orchestrator was given, so a record taken by one is
 * gone for the other. TearDown() releases the objects before it deletes the directory they worked
 * in.
 */
#pragma once

// A small file shown in a real main window on a pseudo-terminal, with a
// document model that has real undo stacks: the line and removal actions
// scan through the window (key polling, redraws) and push undo records.

#include "actions/ActionHandler.h"
#include "core/Configuration.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Signals.h"
#include "document/ChangesStack.h"
#include "document/FileStorageFactory.h"
#include "document/MemoryPrintingStorage.h"
#include "document/PrintingOrchestrator.h"
#include "screen/BufferFiller.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesWindow.h"
#include "screen/NCursesWindowsFactory.h"
#include "screen/PrintingVisitors.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsManager.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace ostrel::test
{
using utils::datatypes::ChangePOD;
using utils::datatypes::Uuid;
using VP = utils::datatypes::VirtualPosition;

// There is no SetUp() here: the pointers stay null until the test calls open(), so that call has
// to come before any other helper.
class LineEditingTest : public ::testing::Test
{
protected:
    // Starts everything over the text, in hex mode when asked, reading the
    // document in pieces of 1 KiB (the smallest the settings allow).
    void open(const std::string& text, bool hex = false, bool withBars = false)
    {
        // mkdtemp() writes the generated name over the six X characters, so the pattern has to be
        // a writable array and not a pointer to a literal.
        char pattern[] = "/tmp/ostrel-line-actions-XXXXXX";
        root = ::mkdtemp(pattern);
        std::filesystem::create_directories(root + "/store");
        // The raw literals join to JSON such as {"storage": "/tmp/x/store", "relax": "1KB"}; the
        // quotes around the path belong to the first and last piece.
        settings = std::make_unique<SettingsScope>(hex, R"({"storage": ")" + root + R"(/store", "relax": "1KB"})");
        terminal = std::make_unique<PtyTerminal>("xterm-256color", 24, 80);
        const std::string path = root + "/doc.txt";
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the factory opens it.
        std::ofstream(path, std::ios::binary) << text;
        factory = std::make_shared<utils::storage::FileStorageFactory>();
        manager = windows::WindowsManager::getInstance(windows::NCursesWindowsFactory::getInstance(nullptr),
                                                       std::shared_ptr<utils::logger::FileLogPolicy>());
        main = manager->addNCursesMainWindow(
            std::make_unique<utils::BufferFiller>(factory->getStorageWithUtf8Check(path), factory));
        window = main->getUUID(false);
        storage = main->getStorage();
        // Kept in the fixture as well as handed to the orchestrator, so that tests can inspect the
        // records the actions push.
        stack = std::make_shared<printer::ChangesStack>();
        orchestrator = std::make_shared<printer::PrintingOrchestrator>(
            nullptr, std::make_shared<printer::MemoryPrintingStorage>(), nullptr, stack, nullptr, storage);
        windows::MainWindowInterface::setPrintingOrchestrator(orchestrator);
        visitor = std::make_unique<printer::CurrFrameVisitor>(orchestrator);
        handler = std::make_unique<action::ActionHandler>(orchestrator, manager);
        if (withBars)
        {
            manager->addNCursesBottomBarWindow(main);
            manager->addNCursesProgressWindow(main);
        }
        utils::helpers::blockSignals(true);
    }

    void TearDown() override
    {
        // The handler and the visitor were built from the orchestrator and the manager, so they go
        // first. The factory, storage and stack are not reset here; the next open() replaces them.
        handler.reset();
        visitor.reset();
        main.reset();
        manager.reset();
        // The setter is static and its value outlives the fixture, so it is cleared to keep this
        // test's model from reaching the next one.
        windows::MainWindowInterface::setPrintingOrchestrator(nullptr);
        orchestrator.reset();
        terminal.reset();
        settings.reset();
        // The root is empty when the test never called open(). The error_code overload does not
        // throw, so a failed cleanup does not fail the test.
        if (!root.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        }
        utils::helpers::blockSignals(true);
    }

    // The merged document as it reads now.
    std::string text()
    {
        // Starts at the first position that is still valid, since the first bytes may be deleted,
        // and makes a single request of 1 << 20, or 1,048,576, with no loop for more.
        const VP first = orchestrator->getFirstValidPosition(window);
        const auto bytes = orchestrator->getContinousCharacters(first, 1 << 20, storage, window, false, {}).first;
        return std::string(bytes.begin(), bytes.end());
    }

    // The window's undo records, newest first; the stack is emptied.
    std::vector<ChangePOD> takeUndoRecords()
    {
        std::vector<ChangePOD> records;
        // An empty result ends the loop. The records are only collected, not applied, so the
        // document reads the same afterwards.
        while (auto record = stack->undoChange(window))
        {
            records.push_back(*record);
        }
        return records;
    }

    // Undoes the newest record as the key loop does and tells where the
    // cursor goes.
    VP undo()
    {
        auto record = stack->undoChange(window);
        // EXPECT is used because a fatal ASSERT needs a function returning void; the check below
        // then keeps the empty record from being dereferenced.
        EXPECT_TRUE(record.has_value());
        if (!record)
        {
            return {0, 0};
        }
        if (record->type == utils::datatypes::ChangeType::REMOVE)
        {
            for (const auto& [from, to] : record->deletions)
            {
                orchestrator->undelete(from, to, window);
            }
        }
        else
        {
            // Records of other types are undone by hiding their ranges. These are merged with the
            // window's present deletions first, so the list applied still holds what was deleted
            // before.
            orchestrator->applyDeletions(
                utils::helpers::Lambda::mergeIntervals(orchestrator->getDeletionsPositions(window), record->deletions),
                window);
        }
        return record->from;
    }

    void insert(VP at, const std::string& bytes)
    {
        // The braces build a vector from the iterator pair, which copies the bytes, including any
        // zero bytes.
        orchestrator->addChanges(window, storage, at, {bytes.begin(), bytes.end()}, bytes.size(), false, std::nullopt,
                                 std::nullopt);
    }

    void remove(VP from, VP to)
    {
        orchestrator->removeCharacters(window, storage, from, to, true, std::nullopt, std::nullopt);
    }

    // The text shown at the start of the bottom bar.
    std::wstring bottomBarText(int count)
    {
        // Without a bottom bar, as after open() with withBars false, the result is empty text and
        // a comparison fails instead of a null window being used.
        auto bar = manager->getBottomBarWindow(window);
        if (!bar)
        {
            return L"";
        }
        // The static cast has no run-time check; it relies on open() having taken the windows from
        // the ncurses factory.
        WINDOW* handle = static_cast<windows::NCursesWindow*>(manager->getSubWindow(*bar)->getLibraryWindowHandler())
                             ->getWrapper()
                             ->getWindowHandle();
        return rowText(handle, 0, 0, count);
    }

    // Declared in the order open() fills them. Members are destroyed in reverse, so whatever
    // TearDown() leaves still goes from the handler back to the settings.
    std::string root;
    std::unique_ptr<SettingsScope> settings;
    std::unique_ptr<PtyTerminal> terminal;
    std::shared_ptr<utils::storage::AbstractStorageFactory> factory;
    std::shared_ptr<windows::WindowsManager> manager;
    std::shared_ptr<windows::MainWindowInterface> main;
    // Only a placeholder until open() stores the main window's id.
    Uuid window{std::string()};
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::ChangesStack> stack;
    std::shared_ptr<printer::PrintingOrchestrator> orchestrator;
    std::unique_ptr<printer::PrintingVisitorInterface> visitor;
    std::unique_ptr<action::ActionHandler> handler;
};
} // namespace ostrel::test
