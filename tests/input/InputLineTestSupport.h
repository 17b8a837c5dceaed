/*
 * Builds everything a command line depends on in one constructor and takes it down again in the
 * destructor. One screen can be in use at a time, because the message hook, the orchestrator known
 * to the main windows and the pointer behind current() are shared by the whole program. While a
 * screen lives, a message pause calls recordPause(), which copies the start of the bar into
 * pauses() for the test to read later. ScreenCommandLine draws its arguments from the screen, so
 * it has to be destroyed first.
 */
#pragma once

// A real screen for the input-line tests: a pseudo-terminal, the windows
// manager with one main window over a small file, its bottom bar, progress
// area and help line, and the shared services a line reader is built with.

#include "core/Globals.h"
#include "document/FileStorageFactory.h"
#include "document/MemoryPrintingStorage.h"
#include "document/PrintingOrchestrator.h"
#include "actions/ActionHandler.h"
#include "core/Filesystem.h"
#include "input/ActionReader.h"
#include "input/KeyReader.h"
#include "input/Reader.h"
#include "screen/BufferFiller.h"
#include "screen/MainWindowInterface.h"
#include "screen/MessagePause.h"
#include "screen/NCursesBottomBarWindowDecorator.h"
#include "screen/NCursesWindow.h"
#include "screen/NCursesWindowsFactory.h"
#include "screen/PrintingVisitors.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsManager.h"
#include "tests/screen/ScreenTestSupport.h"
#include "tests/support/SignalWhileReading.h"

#include <clocale>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::test
{
// Pauses after messages are recorded instead of slept, with what the bottom
// bar showed when the pause began.
struct RecordedPause
{
    // Whole seconds; a fraction in the duration is dropped.
    long seconds;
    std::wstring barText;
};

class InputLineScreen
{
public:
    explicit InputLineScreen(const std::string& fileText = "first line\nsecond line\n")
    {
        // ncurses takes its character encoding from the locale, so this comes before the terminal
        // and the windows.
        std::setlocale(LC_ALL, "C.UTF-8");
        // mkdtemp() replaces the X's in place, so the pattern must be a writable array. Each
        // screen gets a directory of its own.
        char pattern[] = "/tmp/ostrel-input-XXXXXX";
        directory = ::mkdtemp(pattern);
        std::filesystem::create_directories(directory + "/store");
        // The raw strings join up to {"storage": "<directory>/store"}, which keeps stored data
        // inside the temporary directory.
        settings = std::make_unique<SettingsScope>(false, R"({"storage": ")" + directory + R"(/store"})");
        terminal = std::make_unique<PtyTerminal>("xterm-256color", 24, 80);
        // Storages whose reads a test can interrupt (SignalWhileReading).
        storageFactory = std::make_shared<InterruptibleStorageFactory>();
        manager = windows::WindowsManager::getInstance(windows::NCursesWindowsFactory::getInstance(nullptr),
                                                       std::shared_ptr<utils::logger::FileLogPolicy>());
        const std::string path = directory + "/document.txt";
        // The temporary stream closes the file at the end of the statement, so the text is on disk
        // before the storage opens it.
        std::ofstream(path) << fileText;
        main = manager->addNCursesMainWindow(
            std::make_unique<utils::BufferFiller>(storageFactory->getStorageWithUtf8Check(path), storageFactory));
        // Needs the main window's storage, so the main window is created first.
        orchestrator = std::make_shared<printer::PrintingOrchestrator>(
            storageFactory, std::make_shared<printer::MemoryPrintingStorage>(), nullptr, nullptr, nullptr,
            main->getStorage());
        windows::MainWindowInterface::setPrintingOrchestrator(orchestrator);
        // These three keep the address of the manager's unique_ptr and not of the window, as
        // readers take the slot by reference. They are of no use once the manager is gone.
        barSlot = &manager->addNCursesBottomBarWindow(main);
        progress = &manager->addNCursesProgressWindow(main);
        info = &manager->addNCursesInfoWindow(main);
        keyReader = std::make_shared<utils::helpers::KeyReader>();
        // The list is static and still holds the pauses of earlier screens.
        pauses().clear();
        // Installed at the end, when the bar that recordPause() reads exists.
        windows::messagePause = &recordPause;
        current() = this;
    }

    ~InputLineScreen()
    {
        // Cleared first, so a pause recorded from here on would store empty text and not read a
        // bar that is being taken apart.
        current() = nullptr;
        windows::messagePause = &windows::pauseForMessage;
        windows::MainWindowInterface::setPrintingOrchestrator(nullptr);
        // The windows and their manager go before the terminal they draw on, and the directory
        // goes last, after its users.
        main.reset();
        manager.reset();
        orchestrator.reset();
        terminal.reset();
        settings.reset();
        // With an error_code, remove_all() does not throw for a failed deletion; an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }

    // The destructor deletes the directory and current() holds this object's address, so a copy
    // could not stand on its own.
    InputLineScreen(const InputLineScreen&) = delete;
    InputLineScreen& operator=(const InputLineScreen&) = delete;

    std::unique_ptr<windows::SubWindowInterface>& bottomBar() { return *barSlot; }
    windows::NCursesBottomBarWindowDecorator* bar()
    {
        // The cast gives null if the slot holds another kind of window.
        return dynamic_cast<windows::NCursesBottomBarWindowDecorator*>(barSlot->get());
    }
    std::pair<utils::windows::FramePositions, utils::datatypes::VirtualPosition> frameAndCursor()
    {
        // Computed at the time of the call: a command line built from it starts at the cursor as
        // it was then.
        return {main->getFramePosition(), main->getCursorRealPosition(orchestrator.get())};
    }

    static WINDOW* handleOf(windows::WindowImplInterface* window)
    {
        // The window must be an NCursesWindow, as the result of the cast is used directly.
        return dynamic_cast<windows::NCursesWindow*>(window)->getWrapper()->getWindowHandle();
    }
    // The first cells of the bottom bar's row, as shown.
    std::wstring barRow(int count) { return rowText(handleOf(bottomBar()->getLibraryWindowHandler()), 0, 0, count); }
    std::wstring infoRow(int count) { return rowText(handleOf((*info)->getLibraryWindowHandler()), 0, 0, count); }
    uint64_t barCursorColumn() { return bottomBar()->getCursorPosition().second; }

    static std::vector<RecordedPause>& pauses()
    {
        // One list for all screens, so it can still be read after a screen is destroyed.
        static std::vector<RecordedPause> recorded;
        return recorded;
    }

    std::string directory;
    std::unique_ptr<SettingsScope> settings;
    std::unique_ptr<PtyTerminal> terminal;
    std::shared_ptr<utils::storage::FileStorageFactory> storageFactory;
    std::shared_ptr<windows::WindowsManager> manager;
    std::shared_ptr<windows::MainWindowInterface> main;
    std::shared_ptr<printer::PrintingOrchestrator> orchestrator;
    std::unique_ptr<windows::SubWindowInterface>* barSlot = nullptr;
    std::unique_ptr<windows::SubWindowInterface>* progress = nullptr;
    std::unique_ptr<windows::SubWindowInterface>* info = nullptr;
    std::shared_ptr<utils::helpers::KeyReader> keyReader;
    reader::Reader::BreakPointList breakPoints;
    reader::Reader::BreakPointSet breakPointsAdded;
    // Members are initialised in order of declaration, so breakPoints has to stay above this line,
    // which takes end() from it.
    reader::Reader::BreakPointIterator currentBreakPoint = breakPoints.end();

private:
    // The hook is a plain function without an object, so it finds the screen through this pointer.
    // It is returned by reference so that the constructor and destructor can assign it.
    static InputLineScreen*& current()
    {
        static InputLineScreen* screen = nullptr;
        return screen;
    }
    static void recordPause(const struct timespec& duration)
    {
        std::wstring text;
        if (current() != nullptr)
        {
            text = current()->barRow(40);
        }
        pauses().push_back({static_cast<long>(duration.tv_sec), text});
    }
};

// A ':' line over the screen's document that starts out holding `line`;
// with `withHandler` its commands reach the action handler.
class ScreenCommandLine : public reader::ActionReader
{
public:
    // `line` includes its leading ':'. Each command line with a handler gets a new one, and
    // `filesystem` lets a test replace the real checks.
    ScreenCommandLine(InputLineScreen& screen, const std::u32string& line, bool withHandler = false,
                      std::shared_ptr<utils::FilesystemInterface> filesystem = std::make_shared<utils::Filesystem>())
        : ActionReader(screen.bottomBar(),
                       withHandler ? std::make_shared<action::ActionHandler>(screen.orchestrator, screen.manager)
                                   : nullptr,
                       screen.orchestrator, screen.storageFactory, screen.manager, nullptr, screen.keyReader,
                       screen.frameAndCursor(), std::move(filesystem), screen.breakPoints, screen.breakPointsAdded,
                       screen.currentBreakPoint)
    {
        // The base constructor has already opened the line with the ":" prompt, so the text
        // replaces it rather than being appended.
        commandBuffer = line;
    }
    using ActionReader::commandBuffer;
};
} // namespace ostrel::test
