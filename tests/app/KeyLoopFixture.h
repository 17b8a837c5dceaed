#pragma once
// A controller over a file on a 24 x 80 pseudo-terminal with the windows
// that start-up adds, for tests that drive the key loop with typed keys.
#include "app/KeyStroke.h"

#include "core/Globals.h"
#include "document/FileStorageFactory.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/BufferFiller.h"
#include "screen/BufferFillerInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesWindowsFactory.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsManager.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace ostrel::test::keyloop
{
namespace fs = std::filesystem;
using reader::KeyStroke;
using utils::datatypes::Command;
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::Uuid;
using VP = utils::datatypes::VirtualPosition;

inline const std::string DOWN = "\x1bOB";
inline const std::string UP = "\x1bOA";
inline const std::string RIGHT = "\x1bOC";
inline const std::string LEFT = "\x1bOD";
inline const std::string CTRL_D = "\x04";
inline const std::string CTRL_U = "\x15";
inline const std::string QUIT = "\x18y";

// Lines "line 000" to "line NNN", 9 bytes each with the newline.
inline std::string numberedLines(int count)
{
    std::string text;
    char line[16];
    for (int i = 0; i < count; ++i)
    {
        std::snprintf(line, sizeof(line), "line %03d\n", i);
        text += line;
    }
    return text;
}

inline VP lineStart(uint64_t line)
{
    return {line * 9, 0};
}

// A controller over a file on a 24 x 80 pseudo-terminal with the windows
// that start-up adds; keys typed before runLoop are read by the loop, which
// ends on the trailing quit.
class KeyLoopFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KeyStroke::breakPoints.clear();
        KeyStroke::currentBreakPoint.clear();
        KeyStroke::lastCommand.clear();
        exitOstrel = false;
        currentOstrelMode = OSTREL_MODE::READ;
        char pattern[] = "/tmp/ostrel-cursorkeys-XXXXXX";
        root = ::mkdtemp(pattern);
        fs::create_directories(root + "/store");
        path = root + "/doc.txt";
    }

    void start(const std::string& content)
    {
        std::ofstream(path) << content;
        settings = std::make_unique<SettingsScope>(false, R"({"storage": ")" + root + R"(/store"})");
        terminal = std::make_unique<PtyTerminal>("xterm-256color", 24, 80);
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
        manager->refreshAllWindows(keyStroke->currFrameVisitor, {});
        rows = window->getWindowDimensions().first;
        ASSERT_GT(rows, 4u);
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

    // Types the keys and runs the loop until it returns. Scans that show
    // the working screen drop the keys typed meanwhile, so the quit is typed
    // again until the loop has returned; what is left of it is dropped
    // before the next run.
    void run(const std::string& keys)
    {
        utils::NCursesWrapper::flushInputBuffer();
        terminal->type(keys);
        std::atomic<bool> done{false};
        std::thread watchdog([this, &done]() {
            for (int i = 0; i < 100 && !done; ++i)
            {
                // After the first try a second ctrl+x: a prefix key left
                // waiting by a quit cut in two takes one, the quit prompt
                // ignores the other.
                terminal->type(i == 0 ? QUIT : "\x18" + QUIT);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            if (!done)
            {
                std::fprintf(stderr, "the key loop did not return\n");
                std::_Exit(3);
            }
        });
        (*keyStroke)();
        done = true;
        watchdog.join();
    }

    VP cursor() const { return window->getCursorRealPosition(keyStroke->printingOrchestrator.get()); }
    uint64_t cursorRow() const { return window->getCursorPosition().first; }
    VP frameStart() const { return window->getBufferFiller()->getFramePositions().start; }

    // The cursor on the position; the frame starts there when it was not shown.
    void moveTo(VP position)
    {
        window->setCursorFromRealPosition(position, keyStroke->printingOrchestrator, keyStroke->currFrameVisitor,
                                          false);
        ASSERT_EQ(position, cursor());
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
    uint64_t rows = 0;
};

} // namespace ostrel::test::keyloop
