#pragma once

// Documents shown in real main windows on a pseudo-terminal, with one
// document model that has real undo stacks, a refresh visitor and an action
// handler: what the actions need, since their scans poll the window's keys,
// redraw through the windows manager and push undo records. Pieces are
// 1 KiB (the smallest the settings take), so a few kilobytes of text take
// several passes.

#include "actions/ActionHandler.h"
#include "core/Configuration.h"
#include "core/DataTypes.h"
#include "core/Filesystem.h"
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
#include "tests/support/SignalWhileReading.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <pthread.h>
#include <unistd.h>

namespace ostrel::test
{
using utils::datatypes::ChangePOD;
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::Uuid;
using VP = utils::datatypes::VirtualPosition;

// Sets the editor mode for one test and restores read mode afterwards.
class ModeScope
{
public:
    explicit ModeScope(OSTREL_MODE mode) { currentOstrelMode = mode; }
    ~ModeScope() { currentOstrelMode = OSTREL_MODE::READ; }
    ModeScope(const ModeScope&) = delete;
    ModeScope& operator=(const ModeScope&) = delete;
};

// How the editor is started: text or hex mode, the terminal's rows, and
// whether the first window gets the bottom bar and progress area.
struct ActionScreen
{
    bool hex = false;
    bool bars = false;
    unsigned short rows = 24;
};

class ActionTest : public ::testing::Test
{
protected:
    // Settings, terminal and windows manager, with no window yet.
    void start(ActionScreen setup = {})
    {
        screen = setup;
        char pattern[] = "/tmp/ostrel-actions-XXXXXX";
        root = ::mkdtemp(pattern);
        std::filesystem::create_directories(root + "/store");
        settings =
            std::make_unique<SettingsScope>(screen.hex, R"({"storage": ")" + root + R"(/store", "relax": "1KB"})");
        terminal = std::make_unique<PtyTerminal>("xterm-256color", screen.rows, 80);
        // Storages whose reads a test can interrupt (SignalWhileReading).
        factory = std::make_shared<InterruptibleStorageFactory>();
        manager = windows::WindowsManager::getInstance(windows::NCursesWindowsFactory::getInstance(nullptr),
                                                       std::shared_ptr<utils::logger::FileLogPolicy>());
        // Start-up leaves the long-operation signals blocked.
        utils::helpers::blockSignals(true);
    }

    // Starts everything over one document, doc.txt.
    void open(const std::string& text, ActionScreen setup = {})
    {
        start(setup);
        openWindow("doc.txt", text);
    }

    // A main window over a new file; the first one becomes `main` and gets
    // the document model, the visitor, the handler and the bars if asked.
    std::shared_ptr<windows::MainWindowInterface> openWindow(const std::string& name, const std::string& content)
    {
        const std::string path = writeFile(name, content);
        auto shown = manager->addNCursesMainWindow(
            std::make_unique<utils::BufferFiller>(factory->getStorageWithUtf8Check(path), factory));
        windowsShown.push_back(shown);
        if (!orchestrator)
        {
            main = shown;
            window = main->getUUID(false);
            storage = main->getStorage();
            changes = std::make_shared<printer::ChangesStack>();
            orchestrator = std::make_shared<printer::PrintingOrchestrator>(
                factory, std::make_shared<printer::MemoryPrintingStorage>(), nullptr, changes,
                std::make_shared<utils::Filesystem>(), storage);
            windows::MainWindowInterface::setPrintingOrchestrator(orchestrator);
            visitor = std::make_unique<printer::CurrFrameVisitor>(orchestrator);
            handler = std::make_unique<action::ActionHandler>(orchestrator, manager);
            if (screen.bars)
            {
                manager->addNCursesBottomBarWindow(main);
                manager->addNCursesProgressWindow(main);
            }
        }
        return shown;
    }

    // Safe to call twice: tests that open several documents in turn end
    // each with it.
    void TearDown() override
    {
        handler.reset();
        visitor.reset();
        windowsShown.clear();
        main.reset();
        storage.reset();
        manager.reset();
        windows::MainWindowInterface::setPrintingOrchestrator(nullptr);
        orchestrator.reset();
        changes.reset();
        terminal.reset();
        settings.reset();
        if (!root.empty())
        {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
            root.clear();
        }
        utils::helpers::blockSignals(true);
    }

    std::string writeFile(const std::string& name, const std::string& content)
    {
        const std::string path = root + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    static std::string readFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // The merged document of a window as it reads now.
    std::string text(const std::shared_ptr<windows::MainWindowInterface>& shown)
    {
        const auto& id = shown->getUUID(false);
        return orchestrator
            ->getContinousCharactersAsString(orchestrator->getFirstValidPosition(id), 1U << 20, shown->getStorage(),
                                             id, false, {})
            .first;
    }
    std::string text() { return text(main); }

    void insert(const std::shared_ptr<windows::MainWindowInterface>& shown, VP at, const std::string& bytes)
    {
        orchestrator->addChanges(shown->getUUID(false), shown->getStorage(), at,
                                 std::vector<char>(bytes.begin(), bytes.end()), bytes.size(), false, std::nullopt,
                                 std::nullopt);
    }
    void insert(VP at, const std::string& bytes) { insert(main, at, bytes); }

    void remove(const std::shared_ptr<windows::MainWindowInterface>& shown, VP from, VP to)
    {
        orchestrator->removeCharacters(shown->getUUID(false), shown->getStorage(), from, to, true, std::nullopt,
                                       std::nullopt);
    }
    void remove(VP from, VP to) { remove(main, from, to); }

    // A window's undo records, newest first; its stack is emptied.
    std::vector<ChangePOD> takeUndoRecords(const Uuid& id)
    {
        std::vector<ChangePOD> records;
        while (auto record = changes->undoChange(id))
        {
            records.push_back(*record);
        }
        return records;
    }
    std::vector<ChangePOD> takeUndoRecords() { return takeUndoRecords(window); }

    // Undoes the newest record of the main window as the key loop does and
    // tells where the cursor goes.
    VP undo()
    {
        auto record = changes->undoChange(window);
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
            orchestrator->applyDeletions(
                utils::helpers::Lambda::mergeIntervals(orchestrator->getDeletionsPositions(window), record->deletions),
                window);
        }
        return record->from;
    }

    // Draws the windows and puts the main window's cursor on the document
    // position.
    void placeCursor(VP position)
    {
        manager->refreshAllWindows(visitor, std::set<Uuid>{});
        main->setCursorFromRealPosition(position, orchestrator, visitor, false);
        ASSERT_EQ(main->getCursorRealPosition(orchestrator.get()), position);
    }

    // The text shown at the start of the bottom bar.
    std::wstring bottomBarText(int count)
    {
        auto bar = manager->getBottomBarWindow(window);
        if (!bar)
        {
            return L"";
        }
        WINDOW* handle = static_cast<windows::NCursesWindow*>(manager->getSubWindow(*bar)->getLibraryWindowHandler())
                             ->getWrapper()
                             ->getWindowHandle();
        return rowText(handle, 0, 0, count);
    }

    static bool longOperationSignalsBlocked()
    {
        sigset_t current;
        sigemptyset(&current);
        pthread_sigmask(SIG_BLOCK, nullptr, &current);
        return sigismember(&current, SIGINT) == 1 && sigismember(&current, SIGBUS) == 1;
    }

    ActionScreen screen;
    std::string root;
    std::unique_ptr<SettingsScope> settings;
    std::unique_ptr<PtyTerminal> terminal;
    std::shared_ptr<utils::storage::FileStorageFactory> factory;
    std::shared_ptr<windows::WindowsManager> manager;
    std::vector<std::shared_ptr<windows::MainWindowInterface>> windowsShown;
    // The first window opened, its id and its file.
    std::shared_ptr<windows::MainWindowInterface> main;
    Uuid window{std::string()};
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::ChangesStack> changes;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::unique_ptr<printer::PrintingVisitorInterface> visitor;
    std::unique_ptr<action::ActionHandler> handler;
};
} // namespace ostrel::test
