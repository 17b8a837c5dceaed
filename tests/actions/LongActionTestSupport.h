/*
 * Prepares the directory, settings, terminal and windows manager before each test, then lets the
 * test open as many documents as it needs. The first open() creates the one orchestrator and undo
 * stack, and later windows join them. The editing and reading helpers therefore take the window to
 * work on and pass its id and storage to the shared model. File helpers write inputs and read
 * results under the same temporary root, which TearDown() deletes last.
 */
#pragma once

// Documents shown in real main windows on a pseudo-terminal, with the
// bottom bar and progress area the long actions print to, one document
// model with real undo stacks, and the refresh visitor they redraw with.
// Pieces are 1 KiB (the smallest the settings take), so a few kilobytes of
// text take several passes.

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

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <pthread.h>

namespace ostrel::test
{
using VP = utils::datatypes::VirtualPosition;

// The orchestrator and visitor are null until the first open(), so text(), insert() and remove()
// need a window returned by it.
class LongActionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A writable array, since mkdtemp() fills in the X characters in place.
        char pattern[] = "/tmp/ostrel-long-actions-XXXXXX";
        root = ::mkdtemp(pattern);
        std::filesystem::create_directories(root + "/store");
        // The first argument turns hex mode off; the JSON points the store at the directory
        // created just above.
        settings = std::make_unique<SettingsScope>(false, R"({"storage": ")" + root + R"(/store", "relax": "1KB"})");
        terminal = std::make_unique<PtyTerminal>("xterm-256color", 24, 80);
        factory = std::make_shared<utils::storage::FileStorageFactory>();
        manager = windows::WindowsManager::getInstance(windows::NCursesWindowsFactory::getInstance(nullptr),
                                                       std::shared_ptr<utils::logger::FileLogPolicy>());
        // Start-up leaves the long-operation signals blocked.
        utils::helpers::blockSignals(true);
    }

    void TearDown() override
    {
        visitor.reset();
        // Drops the fixture's references before the manager goes. Copies held in a test body are
        // already gone, because the body returns before TearDown() runs.
        windowsShown.clear();
        manager.reset();
        windows::MainWindowInterface::setPrintingOrchestrator(nullptr);
        // Comes after the static pointer is cleared, so that the windows' shared setting does not
        // name a model the fixture has given up.
        orchestrator.reset();
        terminal.reset();
        settings.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        // Blocks the signals again in case the test left them open, so the next one starts from
        // the same mask.
        utils::helpers::blockSignals(true);
    }

    // Returns the full path. An existing file of the same name is truncated, so each window that
    // should have its own content needs its own name.
    std::string writeFile(const std::string& name, const std::string& content)
    {
        const std::string path = root + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static std::string readFile(const std::string& path)
    {
        // Stream buffer iterators keep whitespace and line ends as they are. A file that cannot be
        // opened reads as an empty string, so a comparison with "" does not prove that the file
        // exists.
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // A main window over a new file; the first one also gets the document
    // model, the bars and the visitor.
    std::shared_ptr<windows::MainWindowInterface> open(const std::string& name, const std::string& content)
    {
        const std::string path = writeFile(name, content);
        auto window = manager->addNCursesMainWindow(
            std::make_unique<utils::BufferFiller>(factory->getStorageWithUtf8Check(path), factory));
        // The fixture keeps a reference too, so the window lives until TearDown() even if the test
        // ignores the return value.
        windowsShown.push_back(window);
        // A null orchestrator marks the first window. With two calls, the second skips this block:
        // its window shares the model and undo stack but gets no bars of its own.
        if (!orchestrator)
        {
            changes = std::make_shared<printer::ChangesStack>();
            // The storage passed here is the first window's; calls for other windows hand over
            // their own storage each time.
            orchestrator = std::make_shared<printer::PrintingOrchestrator>(
                factory, std::make_shared<printer::MemoryPrintingStorage>(), nullptr, changes, nullptr,
                window->getStorage());
            windows::MainWindowInterface::setPrintingOrchestrator(orchestrator);
            manager->addNCursesBottomBarWindow(window);
            manager->addNCursesProgressWindow(window);
            visitor = std::make_unique<printer::CurrFrameVisitor>(orchestrator);
        }
        return window;
    }

    // The merged document of a window as it reads now.
    std::string text(const std::shared_ptr<windows::MainWindowInterface>& window)
    {
        const auto& id = window->getUUID(false);
        return orchestrator
            ->getContinousCharactersAsString(orchestrator->getFirstValidPosition(id), 1U << 20, window->getStorage(),
                                             id, false, {})
            .first;
    }

    void insert(const std::shared_ptr<windows::MainWindowInterface>& window, VP at, const std::string& bytes)
    {
        // The id and the storage must belong to the same window, which is why both are taken from
        // the one argument.
        orchestrator->addChanges(window->getUUID(false), window->getStorage(), at,
                                 std::vector<char>(bytes.begin(), bytes.end()), bytes.size(), false, std::nullopt,
                                 std::nullopt);
    }

    void remove(const std::shared_ptr<windows::MainWindowInterface>& window, VP from, VP to)
    {
        orchestrator->removeCharacters(window->getUUID(false), window->getStorage(), from, to, true, std::nullopt,
                                       std::nullopt);
    }

    static bool longOperationSignalsBlocked()
    {
        // With a null new set, pthread_sigmask() ignores the first argument and only reports the
        // calling thread's mask.
        sigset_t current;
        sigemptyset(&current);
        pthread_sigmask(SIG_BLOCK, nullptr, &current);
        // True only if both signals are blocked: SIGINT blocked with SIGBUS open gives false.
        return sigismember(&current, SIGINT) == 1 && sigismember(&current, SIGBUS) == 1;
    }

    // Reverse destruction releases the visitor first and the terminal and settings near the end,
    // in line with TearDown().
    std::string root;
    std::unique_ptr<SettingsScope> settings;
    std::unique_ptr<PtyTerminal> terminal;
    std::shared_ptr<utils::storage::FileStorageFactory> factory;
    std::shared_ptr<windows::WindowsManager> manager;
    std::vector<std::shared_ptr<windows::MainWindowInterface>> windowsShown;
    std::shared_ptr<printer::ChangesStack> changes;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::unique_ptr<printer::PrintingVisitorInterface> visitor;
};
} // namespace ostrel::test
