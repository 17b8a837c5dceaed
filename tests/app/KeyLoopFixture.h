#pragma once
// A controller over a file on a pseudo-terminal with the windows that
// start-up adds, for the tests of the key-stroke controller: they call its
// commands directly or drive the key loop with typed keys.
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
#include <ncursesw/curses.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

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
    for (int i = 0; i < count; ++i)
    {
        std::string number = std::to_string(i);
        text += "line " + std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number + "\n";
    }
    return text;
}

inline VP lineStart(uint64_t line)
{
    return {line * 9, 0};
}

// The terminal start() opens and what it adds to the start-up screen.
struct Screen
{
    unsigned short rows = 24;
    unsigned short columns = 80;
    // The bottom bar, for tests that call the commands directly; the key
    // loop adds it itself.
    bool bottomBar = false;
};

// A controller over a file on a pseudo-terminal (24 x 80 unless asked
// otherwise) with the windows that start-up adds. Tests call its commands
// directly or drive the key loop with run(), which ends on a quit typed
// once the loop waits for a key.
class KeyLoopFixture : public ::testing::Test
{
public:
    // The controller's state that outlives it.
    static void clearStatics()
    {
        KeyStroke::breakPoints.clear();
        KeyStroke::breakPointsAdded.clear();
        KeyStroke::currentBreakPoint.clear();
        KeyStroke::lastCommand.clear();
        KeyStroke::lastCommandOperand.clear();
        KeyStroke::typingBurst = {};
    }

protected:
    void SetUp() override
    {
        clearStatics();
        exitOstrel = false;
        currentOstrelMode = OSTREL_MODE::READ;
        char pattern[] = "/tmp/ostrel-keyloop-XXXXXX";
        root = ::mkdtemp(pattern);
        fs::create_directories(root + "/store");
        path = root + "/doc.txt";
    }

    // The file holds the content (without one, the run creates it); then
    // the main window with progress, info and top windows, the controller,
    // and a first drawing.
    void start(const std::optional<std::string>& content, Screen screen = {})
    {
        if (content)
        {
            std::ofstream(path) << *content;
        }
        settings = std::make_unique<SettingsScope>(false, R"({"storage": ")" + root + R"(/store"})");
        terminal = std::make_unique<PtyTerminal>("xterm-256color", screen.rows, screen.columns);
        // A test may have put in a factory of its own.
        if (!storageFactory)
        {
            storageFactory = std::make_shared<utils::storage::FileStorageFactory>();
        }
        manager = windows::WindowsManager::getInstance(windows::NCursesWindowsFactory::getInstance(nullptr),
                                                       std::shared_ptr<utils::logger::FileLogPolicy>());
        window = manager->addNCursesMainWindow(std::make_unique<utils::BufferFiller>(
            openStorage ? openStorage(path) : storageFactory->getStorageWithUtf8Check(path), storageFactory));
        manager->addNCursesProgressWindow(window);
        manager->addNCursesInfoWindow(window);
        manager->addNCursesTopWindow(window);
        keyStroke = std::make_unique<KeyStroke>(manager, nullptr, storageFactory);
        if (screen.bottomBar)
        {
            bottomBar = &manager->addNCursesBottomBarWindow(window);
        }
        id = window->getUUID(false);
        manager->refreshAllWindows(keyStroke->currFrameVisitor, {});
        rows = window->getWindowDimensions().first;
        // Tests count rows of the usual terminal; one below the editor's
        // minimum size shows no text.
        if (screen.rows >= Screen{}.rows)
        {
            ASSERT_GT(rows, 4u);
        }
    }

    void TearDown() override
    {
        keyStroke.reset();
        window.reset();
        manager.reset();
        terminal.reset();
        settings.reset();
        clearStatics();
        exitOstrel = false;
        currentOstrelMode = OSTREL_MODE::READ;
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // What the loop gets once it waits for a key with nothing left to read:
    // first the check runs (on another thread, while the loop sleeps in its
    // read), then the keys are typed.
    struct AtWait
    {
        std::function<void()> check;
        std::string keys;
    };

    // Types the keys and runs the loop until it returns. Scans drop the keys
    // typed meanwhile (a quit cut in two would leave its 'y' to be read as a
    // command), so the last keys (the quit unless given) are typed only once
    // the loop waits for a key with nothing left to read; they must end the
    // loop. Keys still on their way when the loop returns are drained, so
    // that none of them reaches the next run.
    void run(const std::string& keys, const std::string& last = QUIT) { run(keys, {{{}, last}}); }

    // As above, with one step at each of the loop's next waits; the keys of
    // the last step must end the loop.
    void run(const std::string& keys, const std::vector<AtWait>& steps)
    {
        drainInput();
        // The loop starts once the keys are there, so that the quit cannot
        // overtake them into a scan.
        typeAndAwait(keys);
        const pid_t loopThread = static_cast<pid_t>(::syscall(SYS_gettid));
        std::atomic<bool> done{false};
        std::thread watchdog([loopThread, this, &steps, &done]() {
            const int input = keyboard();
            size_t next = 0;
            for (int i = 0; i < 4000 && !done; ++i)
            {
                if (next < steps.size() && waitsForKey(loopThread))
                {
                    const AtWait& step = steps[next++];
                    if (step.check)
                    {
                        step.check();
                    }
                    const uint64_t before = charactersRead(loopThread);
                    terminal->type(step.keys);
                    // The loop waits again only once the keys have reached
                    // it: they are pending, or it has read some of them.
                    int pending = 0;
                    for (int j = 0; j < 2000 && !done && charactersRead(loopThread) == before &&
                                    ::ioctl(input, FIONREAD, &pending) == 0 && pending == 0;
                         ++j)
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
        drainInput();
    }

    // Bytes the thread has read so far, from any file.
    static uint64_t charactersRead(pid_t thread)
    {
        std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/io");
        std::string name;
        uint64_t value = 0;
        while (file >> name >> value)
        {
            if (name == "rchar:")
            {
                return value;
            }
        }
        return 0;
    }

    // Types the keys and waits until all of them reached the reading side,
    // where they arrive some time after they were typed: code that reads
    // without blocking (the rest of a typed burst) would otherwise stop at
    // a key still on its way.
    void typeAndAwait(const std::string& keys)
    {
        terminal->type(keys);
        const int input = keyboard();
        int pending = 0;
        for (int i = 0; i < 2000 && ::ioctl(input, FIONREAD, &pending) == 0 &&
                        pending < static_cast<int>(keys.size());
             ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(pending, static_cast<int>(keys.size())) << "the typed keys did not arrive";
    }

    // The reading side of the pseudo-terminal: the terminal opened last.
    static int keyboard()
    {
        int found = -1;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd"))
        {
            std::error_code error;
            const auto target = fs::read_symlink(entry.path(), error).string();
            const int fd = std::atoi(entry.path().filename().c_str());
            if (!error && target.rfind("/dev/pts/", 0) == 0 && fd > found)
            {
                found = fd;
            }
        }
        return found;
    }

    // True when the thread sleeps in a read of the keyboard (or a wait for
    // it) and no key is pending there; a read of a file is no wait.
    static bool waitsForKey(pid_t thread)
    {
        std::ifstream file("/proc/self/task/" + std::to_string(thread) + "/syscall");
        long number = -1;
        std::string first;
        if (!(file >> number >> std::hex >> first))
        {
            return false;
        }
        const unsigned long argument = std::stoul(first, nullptr, 16);
        int fd = -1;
        if (number == SYS_read)
        {
            fd = static_cast<int>(argument);
        }
        else if (number == SYS_poll || number == SYS_ppoll)
        {
            // The thread sleeps in the call, so its pollfd stays put.
            fd = reinterpret_cast<const pollfd*>(argument)->fd;
        }
        int pending = 0;
        return fd >= 0 && ::isatty(fd) && ::ioctl(fd, FIONREAD, &pending) == 0 && pending == 0;
    }

    // Reads and drops every key typed so far. A key written to the
    // pseudo-terminal reaches the reading side some time later (much later
    // on a loaded machine), so reading until nothing is pending can miss
    // keys still on their way; a marker typed last is read after all of
    // them.
    void drainInput()
    {
        constexpr int MARKER = 0x1f;
        terminal->type(std::string(1, static_cast<char>(MARKER)));
        wtimeout(stdscr, 100);
        int key = ERR;
        for (int tries = 0; tries < 300 && key != MARKER; ++tries)
        {
            do
            {
                key = wgetch(stdscr);
            } while (key != ERR && key != MARKER);
        }
        wtimeout(stdscr, -1);
        ASSERT_EQ(MARKER, key) << "the typed keys did not arrive";
    }

    VP cursor() const { return window->getCursorRealPosition(keyStroke->printingOrchestrator.get()); }
    uint64_t cursorRow() const { return window->getCursorPosition().first; }
    VP frameStart() const { return window->getBufferFiller()->getFramePositions().start; }

    // The document as the window shows it (up to 4096 characters).
    std::string text() const
    {
        const auto& orchestrator = keyStroke->printingOrchestrator;
        return orchestrator
            ->getContinousCharactersAsString(orchestrator->getFirstValidPosition(id), 4096, window->getStorage(), id,
                                             false, {})
            .first;
    }

    // The cursor on the position; the frame starts there when it was not shown.
    void moveTo(VP position)
    {
        window->setCursorFromRealPosition(position, keyStroke->printingOrchestrator, keyStroke->currFrameVisitor,
                                          false);
        ASSERT_EQ(position, cursor());
    }

    std::string root;
    std::string path;
    // Opens the file's storage in start(); the storage factory's own when unset.
    std::function<std::shared_ptr<utils::storage::AbstractStorage>(const std::string&)> openStorage;
    std::unique_ptr<SettingsScope> settings;
    std::unique_ptr<PtyTerminal> terminal;
    std::shared_ptr<utils::storage::FileStorageFactory> storageFactory;
    std::shared_ptr<windows::WindowsManager> manager;
    std::shared_ptr<windows::MainWindowInterface> window;
    std::unique_ptr<KeyStroke> keyStroke;
    // Set when start() added the bottom bar.
    KeyStroke::SubWindow* bottomBar = nullptr;
    Uuid id{std::string("00")};
    uint64_t rows = 0;
};

} // namespace ostrel::test::keyloop
