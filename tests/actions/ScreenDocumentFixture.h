/*
 * Puts a temporary file on disk, opens it in a main window and joins that window to an
 * orchestrator through which a test edits the document and reads it back. The constructor builds
 * from the bottom up: directory, settings, terminal, file, manager, window, orchestrator. The
 * destructor starts with the window and ends with the directory. Edits and reads go through the
 * same window id and storage, both taken from the main window, so text() reflects earlier insert()
 * and remove() calls.
 */
#pragma once

// A document file shown in a real main window on a pseudo-terminal, with an
// orchestrator and undo stacks of its own: what the scanning actions need
// (the scans poll the window's keyboard and redraw through the manager).

#include "core/Signals.h"
#include "document/ChangesStack.h"
#include "document/FileStorageFactory.h"
#include "document/MemoryPrintingStorage.h"
#include "document/PrintingOrchestrator.h"
#include "screen/BufferFiller.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesWindowsFactory.h"
#include "screen/WindowsManager.h"
#include "tests/screen/ScreenTestSupport.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ostrel::test
{
class ScreenDocument
{
public:
    using VirtualPosition = utils::datatypes::VirtualPosition;

    // Pieces of 1 KiB, the smallest the settings take, so that scans over a
    // few kilobytes cross piece borders.
    explicit ScreenDocument(const std::string& content, bool hex = false)
    {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/ostrel-actions-XXXXXX";
        root = ::mkdtemp(pattern);
        std::filesystem::create_directories(root + "/store");
        settings = std::make_unique<SettingsScope>(hex, R"({"storage": ")" + root + R"(/store", "relax": "1KB"})");
        terminal = std::make_unique<PtyTerminal>("xterm-256color", 24, 80);
        path = root + "/document.txt";
        // The stream is a temporary and closes at the end of this statement, so the content is on
        // disk before the factory opens the path.
        std::ofstream(path, std::ios::binary) << content;
        factory = std::make_shared<utils::storage::FileStorageFactory>();
        manager = windows::WindowsManager::getInstance(windows::NCursesWindowsFactory::getInstance(nullptr),
                                                       std::shared_ptr<utils::logger::FileLogPolicy>());
        main = manager->addNCursesMainWindow(
            std::make_unique<utils::BufferFiller>(factory->getStorageWithUtf8Check(path), factory));
        window = main->getUUID(false);
        storage = main->getStorage();
        changes = std::make_shared<printer::ChangesStack>();
        // The orchestrator is given the same stack object that the changes field holds, so a test
        // can look at the undo state its edits leave.
        orchestrator = std::make_shared<printer::PrintingOrchestrator>(
            factory, std::make_shared<printer::MemoryPrintingStorage>(), nullptr, changes, nullptr, storage);
        // The setter is static: the orchestrator is registered for the window class, not for this
        // one window, which is why the destructor has to clear it.
        windows::MainWindowInterface::setPrintingOrchestrator(orchestrator);
        // Start-up leaves the long-operation signals blocked.
        utils::helpers::blockSignals(true);
    }

    ~ScreenDocument()
    {
        // The window and manager are released while the terminal and settings they were created
        // under still exist.
        main.reset();
        manager.reset();
        windows::MainWindowInterface::setPrintingOrchestrator(nullptr);
        orchestrator.reset();
        terminal.reset();
        settings.reset();
        // With an error code, a file system error during the removal is dropped instead of thrown;
        // an exception leaving a destructor would end the test program.
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        utils::helpers::blockSignals(true);
    }

    ScreenDocument(const ScreenDocument&) = delete;
    ScreenDocument& operator=(const ScreenDocument&) = delete;

    // The merged document as it reads now.
    std::string text()
    {
        // Reading starts at the first valid position and not at offset 0, which may have been
        // removed. The limit is 1U << 20, or 1048576, so longer documents would come back cut.
        return orchestrator
            ->getContinousCharactersAsString(orchestrator->getFirstValidPosition(window), 1U << 20, storage, window,
                                             false, {})
            .first;
    }

    void insert(VirtualPosition at, const std::string& bytes)
    {
        orchestrator->addChanges(window, storage, at, std::vector<char>(bytes.begin(), bytes.end()), bytes.size(),
                                 false, std::nullopt, std::nullopt);
    }

    void remove(VirtualPosition from, VirtualPosition to)
    {
        orchestrator->removeCharacters(window, storage, from, to, true, std::nullopt, std::nullopt);
    }

    std::string root;
    std::string path;
    std::unique_ptr<SettingsScope> settings;
    std::unique_ptr<PtyTerminal> terminal;
    std::shared_ptr<utils::storage::FileStorageFactory> factory;
    std::shared_ptr<windows::WindowsManager> manager;
    std::shared_ptr<windows::MainWindowInterface> main;
    utils::datatypes::Uuid window{std::string()};
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::ChangesStack> changes;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
};
} // namespace ostrel::test
