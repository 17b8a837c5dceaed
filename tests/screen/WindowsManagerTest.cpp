/*
 * Runs the windows manager against a pseudo-terminal and real files in a temporary directory,
 * covering registration, redraw order, cursor placement, resizing, switching between files and the
 * cleanup at destruction. The fixture's start() sets up settings, terminal, storage factory and
 * manager in that order, and TearDown() releases the manager before the terminal and the settings.
 * Redraws go through a RecordingVisitor that notes the visited windows, so tests check order and
 * number of visits without looking at drawn text. Tests that switch files first install a document
 * model with useOrchestrator() and then drop their own window pointers.
 */
#include "screen/WindowsManager.h"

#include "core/Exceptions.h"
#include "core/Filesystem.h"
#include "document/FileStorageFactory.h"
#include "document/MemoryPrintingStorage.h"
#include "document/PrintingOrchestrator.h"
#include "screen/BufferFiller.h"
#include "screen/NCursesBottomBarWindowDecorator.h"
#include "screen/NCursesExitWindowDecorator.h"
#include "screen/NCursesInfoWindowDecorator.h"
#include "screen/NCursesMainWindowDecorator.h"
#include "screen/NCursesProgressWindowDecorator.h"
#include "screen/NCursesShortcutsWindowDecorator.h"
#include "screen/NCursesTopWindowDecorator.h"
#include "screen/NCursesWindow.h"
#include "screen/NCursesWindowsFactory.h"
#include "screen/PrintingVisitors.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::test
{
namespace
{
namespace fs = std::filesystem;
using utils::datatypes::Uuid;
using utils::datatypes::VirtualPosition;
using utils::exception::OstrelLogicalException;
using windows::MainWindowInterface;
using windows::SubWindowInterface;
using windows::WindowsManager;

// Records which windows a redraw visited, in order.
class RecordingVisitor : public printer::PrintingVisitorInterface
{
public:
    struct Visit
    {
        std::string kind;
        // Kept for comparing identity only. The address is that of the concrete decorator type, so
        // whatever it is compared with has to be converted from the same type.
        const void* window;
    };

    void visit(windows::NCursesMainWindowDecorator* window) override
    {
        // A hex pane is a main window decorator as well and arrives through this same overload, so
        // only the flag tells the two apart.
        visits.push_back({window->isSecondaryHexModeMainWindow() ? "pane" : "main", window});
    }
    void visit(windows::NCursesBottomBarWindowDecorator* window, printer::OptionalFrame) override
    {
        visits.push_back({"bottom", window});
    }
    void visit(windows::NCursesExitWindowDecorator* window, printer::OptionalFrame) override
    {
        visits.push_back({"exit", window});
    }
    void visit(windows::NCursesInfoWindowDecorator* window, printer::OptionalFrame) override
    {
        visits.push_back({"info", window});
    }
    void visit(windows::NCursesProgressWindowDecorator* window, printer::OptionalFrame) override
    {
        visits.push_back({"progress", window});
    }
    void visit(windows::NCursesShortcutsWindowDecorator* window, printer::OptionalFrame) override
    {
        visits.push_back({"shortcuts", window});
    }
    void visit(windows::NCursesTopWindowDecorator* window, printer::OptionalFrame) override
    {
        visits.push_back({"top", window});
    }

    // Nothing clears this list, so a visitor used for several redraws adds up their visits.
    std::vector<Visit> visits;
};

std::vector<RecordingVisitor::Visit>& visitsOf(std::unique_ptr<printer::PrintingVisitorInterface>& visitor)
{
    // The cast is unchecked and holds only for visitors made by recorder(). Ownership stays with
    // the caller, who can go on using the visitor.
    return static_cast<RecordingVisitor*>(visitor.get())->visits;
}

utils::NCursesWrapper* wrapperOf(windows::WindowImplInterface* impl)
{
    // Valid only for windows whose implementation is an NCursesWindow, as the cast is not checked.
    return static_cast<windows::NCursesWindow*>(impl)->getWrapper();
}

using Geometry = utils::NCursesWrapper::Geometry;

Geometry geometryOf(windows::WindowImplInterface* impl)
{
    utils::NCursesWrapper* wrapper = wrapperOf(impl);
    // The first pair is the top left corner as row and column, the second the size as rows and
    // columns.
    return {{wrapper->getRow(), wrapper->getColumn()}, {wrapper->getNoRows(), wrapper->getNoColumns()}};
}

// The descriptors open on pseudo-terminal slaves.
std::set<int> openPtySlaves()
{
    std::set<int> descriptors;
    std::error_code error;
    // With the error code, a missing /proc/self/fd gives an empty set and no exception.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd", error))
    {
        // A descriptor can be closed between listing and reading, for instance the one the
        // iteration itself uses. Its link then reads as an empty path, which the prefix test
        // drops.
        std::error_code ignored;
        const std::string target = fs::read_symlink(entry.path(), ignored).string();
        if (target.starts_with("/dev/pts/"))
        {
            descriptors.insert(std::stoi(entry.path().filename().string()));
        }
    }
    return descriptors;
}

// A temporary directory with the documents and the change-store directory
// (the storage directory of the settings).
class Workspace
{
public:
    Workspace()
    {
        // mkdtemp() writes the chosen name into this array, so it has to be a writable copy and
        // not a pointer to a literal.
        char pattern[] = "/tmp/ostrel-windows-manager-XXXXXX";
        root = ::mkdtemp(pattern);
        fs::create_directories(root + "/store");
    }
    ~Workspace()
    {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    std::string file(const std::string& name, const std::string& content)
    {
        const std::string path = root + "/" + name;
        // The temporary stream is closed at the end of this statement, so the content is in the
        // file before the path is returned. An existing file of that name is overwritten; a
        // subdirectory in the name has to exist already.
        std::ofstream(path) << content;
        return path;
    }
    std::string storage() const { return root + "/store"; }
    std::string settings() const { return R"({"storage": ")" + storage() + R"("})"; }

    std::string root;
};

class WindowsManagerTest : public ::testing::Test
{
protected:
    void start(bool hex = false)
    {
        // The settings are in place before the terminal and the manager are created, so both start
        // with the chosen hex mode and with the workspace's storage directory.
        settings = std::make_unique<SettingsScope>(hex, workspace.settings());
        // Taken before the test terminal opens, so that the difference afterwards holds only its
        // own descriptors. Without it, resizeTerminal() would also resize a terminal the test
        // program was started from.
        const std::set<int> before = openPtySlaves();
        terminal = std::make_unique<PtyTerminal>("xterm-256color", 24, 80);
        for (int descriptor : openPtySlaves())
        {
            if (!before.contains(descriptor))
            {
                terminalSlaves.insert(descriptor);
            }
        }
        storageFactory = std::make_shared<utils::storage::FileStorageFactory>();
        manager = WindowsManager::getInstance(windows::NCursesWindowsFactory::getInstance(nullptr),
                                              std::shared_ptr<utils::logger::FileLogPolicy>());
    }

    void TearDown() override
    {
        // The manager goes first, since its destruction still works on the windows and on the
        // change-store directories under the configured storage directory. The workspace is a
        // member and is removed only after this method.
        manager.reset();
        orchestrator.reset();
        terminal.reset();
        settings.reset();
    }

    std::unique_ptr<utils::BufferFillerInterface> fillerFor(const std::string& path)
    {
        // Needs start() to have run, because the storage factory is null until then. Each call
        // makes a new filler, as a window takes ownership of the one it gets.
        return std::make_unique<utils::BufferFiller>(storageFactory->getStorageWithUtf8Check(path), storageFactory);
    }

    // The document model the windows print and map their cursor through.
    void useOrchestrator(const std::shared_ptr<MainWindowInterface>& window)
    {
        orchestrator = std::make_shared<printer::PrintingOrchestrator>(
            storageFactory, std::make_shared<printer::MemoryPrintingStorage>(), nullptr, nullptr, nullptr,
            window->getStorage());
        // Set through a static method, so it applies to main windows in general and not just to
        // the one whose storage was used to build it.
        MainWindowInterface::setPrintingOrchestrator(orchestrator);
    }

    // The user resizes the terminal: the pseudo-terminal gets the new size
    // and ncurses takes it over, as on the resize key.
    void resizeTerminal(unsigned short rows, unsigned short columns)
    {
        // Zero-initialised so that the pixel fields, which are not set here, do not carry random
        // values to the terminal.
        struct winsize size{};
        size.ws_row = rows;
        size.ws_col = columns;
        // A failed ASSERT leaves only this helper; the calling test goes on. It fails when start()
        // was not called or found no new descriptor.
        ASSERT_FALSE(terminalSlaves.empty());
        // Both sides have to change: the ioctl sets the size the terminal device reports, and
        // resizeterm() updates what ncurses itself holds. The manager's windows keep their old
        // layout until recreateWindows() is called.
        for (int descriptor : terminalSlaves)
        {
            ::ioctl(descriptor, TIOCSWINSZ, &size);
        }
        ::resizeterm(rows, columns);
    }

    std::unique_ptr<printer::PrintingVisitorInterface> recorder() { return std::make_unique<RecordingVisitor>(); }

    // Declared first and so destroyed last, after the objects below that work with its files.
    Workspace workspace;
    std::unique_ptr<SettingsScope> settings;
    std::unique_ptr<PtyTerminal> terminal;
    std::set<int> terminalSlaves;
    std::shared_ptr<utils::storage::FileStorageFactory> storageFactory;
    std::shared_ptr<printer::PrintingOrchestrator> orchestrator;
    std::shared_ptr<WindowsManager> manager;
};

// Runs the call and returns the message of the logical exception it throws. With no exception the
// returned text matches none of the expected messages, so the comparison fails readably. An
// exception of another type passes through and fails the test.
template <typename Call>
std::string logicalErrorOf(Call call)
{
    try
    {
        call();
    }
    catch (const OstrelLogicalException& error)
    {
        return error.what();
    }
    return "<nothing thrown>";
}

TEST_F(WindowsManagerTest, RegistersMainAndSubWindowsAndFindsThem)
{
    start();
    // With nothing registered, asking for the active window is an error and not an empty answer.
    EXPECT_EQ(logicalErrorOf([&] { manager->getActiveMainWindow(); }), "No active windows... ");

    const std::string path = workspace.file("a.txt", "hello\n");
    std::shared_ptr<MainWindowInterface> main = manager->addNCursesMainWindow(fillerFor(path));
    const Uuid id = main->getUUID(false);
    EXPECT_EQ(manager->getActiveMainWindow(), id);
    EXPECT_EQ(manager->getMainWindow(id), main);
    EXPECT_TRUE(main->getLibraryWindowHandler()->isCursorEnabled());
    EXPECT_TRUE(main->getLibraryWindowHandler()->isWindowVisible());

    // A window under an id already registered is dropped for the first one.
    std::unique_ptr<windows::WindowsAbstractFactory> factory(windows::NCursesWindowsFactory::getInstance(nullptr));
    std::shared_ptr<MainWindowInterface> twin = factory->createMainWindow(fillerFor(path), id);
    // The twin has the same id, so the manager returns the window it already holds and the caller
    // has to go on with that one, not with its own.
    EXPECT_EQ(manager->addMainWindow(twin), main);

    EXPECT_FALSE(manager->getBottomBarWindow(id).has_value()); // no sub-windows yet
    // The lookups differ when a sub-window is missing: getBottomBarWindow() answers with an empty
    // optional, while getProgressSubWindow() throws.
    EXPECT_EQ(logicalErrorOf([&] { manager->getProgressSubWindow(id); }), "No window, with id " + id.getString() + " ");

    // One row per kind of sub-window: the method that adds it, the method that finds its id from
    // the main window's id, and whether it starts out visible. `find` is null for the two kinds
    // that are not looked up here.
    struct Kind
    {
        std::unique_ptr<SubWindowInterface>& (WindowsManager::*add)(std::shared_ptr<MainWindowInterface>);
        std::optional<Uuid> (WindowsManager::*find)(const Uuid&) const;
        bool visible;
    };
    const std::vector<Kind> kinds{
        {&WindowsManager::addNCursesBottomBarWindow, &WindowsManager::getBottomBarWindow, true},
        {&WindowsManager::addNCursesExitWindow, &WindowsManager::getExitWindow, false},
        {&WindowsManager::addNCursesProgressWindow, &WindowsManager::getProgressBarWindow, true},
        {&WindowsManager::addNCursesShortcutsWindow, &WindowsManager::getShortcutsWindow, false},
        {&WindowsManager::addNCursesInfoWindow, nullptr, true},
        {&WindowsManager::addNCursesTopWindow, nullptr, true},
    };
    for (const Kind& kind : kinds)
    {
        // This is a reference to the manager's own pointer, not a copy, which is why the checks
        // below can compare addresses with what the lookups return.
        std::unique_ptr<SubWindowInterface>& sub = ((*manager).*kind.add)(main);
        const Uuid subId = sub->getUUID();
        EXPECT_EQ(sub->isWindowVisible(), kind.visible);
        EXPECT_FALSE(sub->getLibraryWindowHandler()->isCursorEnabled());
        EXPECT_EQ(&manager->getSubWindow(subId), &sub);
        EXPECT_EQ(&manager->getSubWindowById(subId), &sub);
        if (kind.find != nullptr)
        {
            EXPECT_EQ(((*manager).*kind.find)(id), subId);
        }
    }
    EXPECT_EQ(manager->getProgressSubWindow(id)->getUUID(), *manager->getProgressBarWindow(id));

    // An id that was never registered is reported in three ways: std::out_of_range from the plain
    // getters, a logical exception from getSubWindowById(), and an empty optional from
    // getExitWindow().
    const Uuid unknown(std::string("ffffffffffffffffffffffffffffffff"));
    EXPECT_THROW(manager->getMainWindow(unknown), std::out_of_range);
    EXPECT_THROW(manager->getSubWindow(unknown), std::out_of_range);
    EXPECT_EQ(logicalErrorOf([&] { manager->getSubWindowById(unknown); }),
              "No window, with id " + unknown.getString() + " ");
    EXPECT_FALSE(manager->getExitWindow(unknown).has_value());
    EXPECT_EQ(logicalErrorOf([&] { manager->getSecondaryActiveMainWindowForHexMode(); }), "Ostrel crashed... ");
}

TEST_F(WindowsManagerTest, SecondaryPaneIsRegisteredOnlyWithItsHexWindowId)
{
    start(true);
    const std::string path = workspace.file("a.bin", "hello\n");
    std::shared_ptr<MainWindowInterface> main = manager->addNCursesMainWindow(fillerFor(path));

    // Without the id of its hex window the call throws. The check after it shows that the failed
    // call left no pane registered.
    EXPECT_THROW(manager->addSecondaryNCursesMainWindowForHexMode(fillerFor(path), std::nullopt),
                 std::bad_optional_access);
    EXPECT_EQ(logicalErrorOf([&] { manager->getSecondaryActiveMainWindowForHexMode(); }), "Ostrel crashed... ");

    std::shared_ptr<MainWindowInterface> pane =
        manager->addSecondaryNCursesMainWindowForHexMode(fillerFor(path), main->getUUID(false));
    // A pane has two ids: getUUID(true) gives its own, under which it is registered, and
    // getUUID(false) gives the id of the main window it belongs to.
    EXPECT_EQ(manager->getSecondaryActiveMainWindowForHexMode(), pane->getUUID(true));
    EXPECT_EQ(pane->getUUID(false), main->getUUID(false));
    EXPECT_EQ(manager->getActiveMainWindow(), main->getUUID(false));
    // The cursor stays with the main window, so the pane starts visible but with its cursor
    // disabled.
    EXPECT_FALSE(pane->getLibraryWindowHandler()->isCursorEnabled());
    EXPECT_TRUE(pane->getLibraryWindowHandler()->isWindowVisible());
}

TEST_F(WindowsManagerTest, RefreshDrawsMainWindowsThenPanesThenSubWindowsWithProgressAfterBottomBar)
{
    start(true);
    const std::string path = workspace.file("a.bin", "hello\n");
    std::shared_ptr<MainWindowInterface> main = manager->addNCursesMainWindow(fillerFor(path));
    manager->addSecondaryNCursesMainWindowForHexMode(fillerFor(path), main->getUUID(false));
    manager->addNCursesBottomBarWindow(main);
    const Uuid top = manager->addNCursesTopWindow(main)->getUUID();

    // Progress windows are added until one comes before the bottom bar in
    // the registry's own order, which the redraw by rvalue follows.
    std::vector<Uuid> progress;
    bool progressFirst = false;
    // Each round adds one more progress window and redraws with a fresh recorder, until a progress
    // visit comes before the bottom bar's.
    for (int attempt = 0; attempt < 64 && !progressFirst; ++attempt)
    {
        progress.push_back(manager->addNCursesProgressWindow(main)->getUUID());
        std::unique_ptr<printer::PrintingVisitorInterface> plain = recorder();
        RecordingVisitor* record = static_cast<RecordingVisitor*>(plain.get());
        manager->refreshAllWindows(std::move(plain), {});
        for (const auto& visit : record->visits)
        {
            // Progress windows after the bottom bar do not matter, so the scan ends here. Only one
            // seen earlier sets the flag.
            if (visit.kind == "bottom")
            {
                break;
            }
            progressFirst = progressFirst || visit.kind == "progress";
        }
    }
    // If 64 windows never gave that order, the check below would pass without the redraw having to
    // reorder anything, so the test stops here.
    ASSERT_TRUE(progressFirst);

    const Uuid skippedProgress = progress.front();
    // Cast to the concrete decorator first, because the recorder stores the address of that type.
    // The address of the SubWindowInterface part may differ from it.
    const void* skippedWindow =
        dynamic_cast<windows::NCursesProgressWindowDecorator*>(manager->getSubWindow(skippedProgress).get());
    std::unique_ptr<printer::PrintingVisitorInterface> visitor = recorder();
    // This overload takes the visitor as an lvalue and puts progress windows after the bottom bar.
    // The second argument names the windows to leave out.
    manager->refreshAllWindows(visitor, {top, skippedProgress});

    const auto& visits = visitsOf(visitor);
    // Guards the two index accesses below.
    ASSERT_GE(visits.size(), 3u);
    EXPECT_EQ(visits[0].kind, "main");
    EXPECT_EQ(visits[1].kind, "pane");
    // Starts past the last index, so a progress visit fails the comparison below when the bottom
    // bar comes later or not at all.
    std::size_t bottomAt = visits.size();
    std::size_t progressDrawn = 0;
    for (std::size_t i = 0; i < visits.size(); ++i)
    {
        EXPECT_NE(visits[i].kind, "top");
        if (visits[i].kind == "bottom")
        {
            bottomAt = i;
        }
        if (visits[i].kind == "progress")
        {
            EXPECT_GT(i, bottomAt) << "progress drawn before the bottom bar";
            EXPECT_NE(visits[i].window, skippedWindow);
            ++progressDrawn;
        }
    }
    // Every progress window but the skipped one is drawn, so the order was not reached by dropping
    // windows.
    EXPECT_EQ(progressDrawn, progress.size() - 1);

    // Below the minimum size nothing is drawn.
    resizeTerminal(10, 80);
    std::unique_ptr<printer::PrintingVisitorInterface> small = recorder();
    manager->refreshAllWindows(small, {});
    manager->refreshMainWindow(small, main->getUUID(false));
    manager->refreshProgresWindow(small, main->getUUID(false), std::nullopt);
    EXPECT_TRUE(visitsOf(small).empty());
}

TEST_F(WindowsManagerTest, CursorEndsInTheSubWindowWhoseCursorIsEnabled)
{
    start();
    std::shared_ptr<MainWindowInterface> main = manager->addNCursesMainWindow(fillerFor(workspace.file("a", "x\n")));
    std::unique_ptr<SubWindowInterface>& bar = manager->addNCursesBottomBarWindow(main);
    // The main window begins on screen row 1, so its cursor {2, 3} lies on screen row 1 + 2 = 3,
    // column 3. The bottom bar is the last of 24 rows, so {0, 7} there is screen row 23, column 7.
    main->setCursorPosition({2, 3});
    bar->enableCursor();
    bar->setCursor({0, 7});

    std::unique_ptr<printer::PrintingVisitorInterface> visitor = recorder();
    manager->refreshAllWindows(visitor, {});
    // curscr describes what ncurses last sent to the terminal, so its cursor is read only after
    // the refresh has been applied.
    utils::NCursesWrapper::applyRefresh();
    EXPECT_EQ(getcury(curscr), 23);
    EXPECT_EQ(getcurx(curscr), 7);

    // The main window's cursor was not switched off meanwhile; once the bar's cursor is disabled,
    // the next redraw leaves the terminal cursor at the main window's position again.
    bar->disableCursor();
    manager->refreshAllWindows(visitor, {});
    utils::NCursesWrapper::applyRefresh();
    EXPECT_EQ(getcury(curscr), 1 + 2);
    EXPECT_EQ(getcurx(curscr), 3);
    EXPECT_TRUE(main->getLibraryWindowHandler()->isCursorEnabled());
}

TEST_F(WindowsManagerTest, ShowingAndHidingAWindowRedrawsEverything)
{
    start();
    std::shared_ptr<MainWindowInterface> main = manager->addNCursesMainWindow(fillerFor(workspace.file("a", "x\n")));
    std::unique_ptr<SubWindowInterface>& shortcuts = manager->addNCursesShortcutsWindow(main);
    // The scrolling methods belong to the concrete decorator, so the interface pointer is not
    // enough.
    auto* list = dynamic_cast<windows::NCursesShortcutsWindowDecorator*>(shortcuts.get());
    ASSERT_NE(list, nullptr);

    std::unique_ptr<printer::PrintingVisitorInterface> visitor = recorder();
    manager->showWindow(shortcuts->getUUID(), visitor);
    EXPECT_TRUE(shortcuts->isWindowVisible());
    // One redraw visits the main window and the shortcuts window.
    EXPECT_EQ(visitsOf(visitor).size(), 2u);

    resizeTerminal(11, 80); // a short pane, so the list scrolls
    manager->recreateWindows(); // which adds the missing exit window: one more visit per redraw
    list->incrementFirstLineNumber();
    ASSERT_GT(list->getFirstLineNumber(), 0u);
    manager->hideWindow(shortcuts->getUUID(), visitor);
    EXPECT_FALSE(shortcuts->isWindowVisible());
    EXPECT_EQ(list->getFirstLineNumber(), 0u);
    // The 2 earlier visits plus 3 from this redraw: main window, shortcuts window and the added
    // exit window. Hidden windows are visited too.
    EXPECT_EQ(visitsOf(visitor).size(), 5u);

    // An unknown id hides nothing, but the redraw still runs.
    manager->hideWindow(Uuid(std::string(32, 'f')), visitor);
    EXPECT_TRUE(main->getLibraryWindowHandler()->isWindowVisible());
    // 5 earlier visits plus 3 more.
    EXPECT_EQ(visitsOf(visitor).size(), 8u);
}

TEST_F(WindowsManagerTest, RecreateWindowsLaysEveryWindowOutAtTheNewSizeKeepingItsState)
{
    start();
    std::shared_ptr<MainWindowInterface> main = manager->addNCursesMainWindow(fillerFor(workspace.file("a", "x\n")));
    const Uuid id = main->getUUID(false);
    struct Expected
    {
        // Remembers the object itself, so that the checks can tell a kept window from a new one
        // registered under the same id.
        SubWindowInterface* window;
        Uuid id;
        Geometry geometry;
        bool visible;
    };
    // The windows are created on a 24 by 80 terminal, while the geometries listed are those
    // expected after growing it to 30 by 100.
    std::vector<Expected> expected;
    auto add = [&](std::unique_ptr<SubWindowInterface>& sub, Geometry geometry) {
        expected.push_back({sub.get(), sub->getUUID(), geometry, sub->isWindowVisible()});
    };
    // On 30 rows the top bar takes row 0, the main window rows 1 to 27, the info line row 28 and
    // the bottom bar row 29. The progress area covers the last 20 columns of the bottom row, from
    // column 80. The shortcuts window is 35 wide and starts at column 100 - 35 = 65. The 6 by 30
    // exit window is centred: (30 - 6) / 2 = 12 and (100 - 30) / 2 = 35.
    add(manager->addNCursesTopWindow(main), {{0, 0}, {1, 100}});
    add(manager->addNCursesInfoWindow(main), {{28, 0}, {1, 100}});
    add(manager->addNCursesBottomBarWindow(main), {{29, 0}, {1, 100}});
    add(manager->addNCursesProgressWindow(main), {{29, 80}, {1, 20}});
    add(manager->addNCursesShortcutsWindow(main), {{1, 65}, {27, 35}});
    add(manager->addNCursesExitWindow(main), {{12, 35}, {6, 30}});
    main->setCursorPosition({4, 6});

    resizeTerminal(30, 100);
    manager->recreateWindows();

    // The library window is fetched again after the rebuild and not remembered from before, since
    // the rebuild may replace it. What has to stay is the decorator, its id, its cursor and its
    // visibility.
    EXPECT_EQ(geometryOf(main->getLibraryWindowHandler()), Geometry({{1, 0}, {27, 100}}));
    EXPECT_EQ(manager->getMainWindow(id), main);
    EXPECT_EQ(main->getLibraryWindowHandler()->getUUID(), id);
    EXPECT_TRUE(main->getLibraryWindowHandler()->isCursorEnabled());
    EXPECT_EQ(main->getCursorPosition(), std::make_pair(uint64_t{4}, uint64_t{6}));
    for (const Expected& sub : expected)
    {
        EXPECT_EQ(geometryOf(sub.window->getLibraryWindowHandler()), sub.geometry) << sub.id.getString();
        EXPECT_EQ(manager->getSubWindow(sub.id).get(), sub.window);
        EXPECT_EQ(sub.window->isWindowVisible(), sub.visible);
    }
}

TEST_F(WindowsManagerTest, RebuildingTheWindowsForANewSizeKeepsTheKeysTypedMeanwhile)
{
    start();
    manager->addNCursesMainWindow(fillerFor(workspace.file("a", "x\n")));
    // Typed bytes that wait on the terminal (a paste on its way), some of
    // them read ahead already.
    const auto typeAndAwait = [this](const std::string& keys, std::size_t pending) {
        terminal->type(keys);
        // Bytes written to a pseudo-terminal reach the reading side with a delay, so the test
        // waits for them before it goes on.
        EXPECT_TRUE(terminal->awaitPending(pending));
    };
    typeAndAwait("abcdef", 6);
    std::vector<char> text;
    // Takes "ab" out of the six bytes typed and leaves "cdef" still to be delivered when the
    // windows are rebuilt.
    ASSERT_EQ(2u, utils::NCursesWrapper::readTypedText(text, 2, {}));
    typeAndAwait("ghi", 3);

    resizeTerminal(30, 100);
    manager->recreateWindows();

    // With a zero timeout a read does not wait for more keys, so the loop below ends once nothing
    // is left. It appends to `text`, which already holds "ab".
    wtimeout(stdscr, 0);
    while (utils::NCursesWrapper::readTypedText(text, 100, {}) > 0)
    {
    }
    EXPECT_EQ("abcdefghi", std::string(text.begin(), text.end()));
}

TEST_F(WindowsManagerTest, TheExitAndShortcutsWindowsComeOnceTheTerminalHasGrownToTheMinimumSize)
{
    start();
    resizeTerminal(10, 80); // one row short of the minimum
    std::shared_ptr<MainWindowInterface> main = manager->addNCursesMainWindow(fillerFor(workspace.file("a", "x\n")));
    const Uuid id = main->getUUID(false);
    // Neither this call nor the rebuild after it adds the two windows while the terminal is too
    // small.
    manager->addWindowsNeedingMinimumSize();
    manager->recreateWindows();
    EXPECT_FALSE(manager->getExitWindow(id));
    EXPECT_FALSE(manager->getShortcutsWindow(id));

    resizeTerminal(30, 100);
    // The rebuild alone is enough to add them now; addWindowsNeedingMinimumSize() is not called
    // again. Their places are the same as for windows created on a smaller terminal and then
    // resized.
    manager->recreateWindows();
    const std::optional<Uuid> exit = manager->getExitWindow(id);
    const std::optional<Uuid> shortcuts = manager->getShortcutsWindow(id);
    ASSERT_TRUE(exit);
    ASSERT_TRUE(shortcuts);
    EXPECT_EQ(geometryOf(manager->getSubWindow(*exit)->getLibraryWindowHandler()), Geometry({{12, 35}, {6, 30}}));
    EXPECT_EQ(geometryOf(manager->getSubWindow(*shortcuts)->getLibraryWindowHandler()),
              Geometry({{1, 65}, {27, 35}}));
    // Both are added hidden, so growing the terminal does not open a dialog by itself.
    EXPECT_FALSE(manager->getSubWindow(*exit)->isWindowVisible());
    EXPECT_FALSE(manager->getSubWindow(*shortcuts)->isWindowVisible());

    // Later resizes and calls keep the windows there are.
    resizeTerminal(24, 80);
    manager->recreateWindows();
    manager->addWindowsNeedingMinimumSize();
    // Equal ids show that the repeated calls neither replaced the windows nor registered others in
    // their place.
    EXPECT_EQ(manager->getExitWindow(id), exit);
    EXPECT_EQ(manager->getShortcutsWindow(id), shortcuts);
}

TEST_F(WindowsManagerTest, SwitchingFilesKeepsEachWindowsIdAndCursorAndListsFilesAfterTheCurrentOne)
{
    start();
    const std::string a = workspace.file("a.txt", "hello world\n");
    const std::string b = workspace.file("b.txt", "second\n");
    const std::string c = workspace.file("c.txt", "third\n");
    const std::string d = workspace.file("d.txt", "fourth\n");
    auto filesystem = std::make_shared<utils::Filesystem>();

    std::shared_ptr<MainWindowInterface> first = manager->addNCursesMainWindow(fillerFor(a));
    useOrchestrator(first);
    const Uuid idA = first->getUUID(false);
    const Uuid bottom = manager->addNCursesBottomBarWindow(first)->getUUID();
    const Uuid progress = manager->addNCursesProgressWindow(first)->getUUID();
    std::unique_ptr<printer::PrintingVisitorInterface> frame = std::make_unique<printer::CurrFrameVisitor>(orchestrator);
    // The first file is printed before its cursor is set, so that the document model has a frame
    // through which cursor {0, 4} can be mapped to a position in the document.
    manager->refreshMainWindow(frame, idA);
    first->setCursorPosition({0, 4});
    // From here the manager holds the window. A pointer kept by the test would keep the old window
    // alive across the switch.
    first.reset();

    // The file is already shown, so there is nothing to load and no position to return.
    EXPECT_FALSE(manager->reloadWindowContent(a, storageFactory).has_value());
    EXPECT_EQ(manager->getActiveMainWindow(), idA);

    // A file opened for the first time starts at its beginning and gets an id of its own. The
    // previous main window leaves the registry, while the sub-windows keep their ids and take the
    // new window as parent.
    EXPECT_EQ(manager->reloadWindowContent(b, storageFactory), VirtualPosition(0, 0));
    const Uuid idB = manager->getActiveMainWindow();
    EXPECT_NE(idB, idA);
    EXPECT_THROW(manager->getMainWindow(idA), std::out_of_range);
    EXPECT_EQ(manager->getBottomBarWindow(idB), bottom);
    EXPECT_EQ(manager->getProgressBarWindow(idB), progress);
    EXPECT_EQ(manager->getSubWindow(bottom)->getParentWindowHandler(), manager->getMainWindow(idB));

    EXPECT_EQ(manager->reloadWindowContent(c, storageFactory), VirtualPosition(0, 0));
    // Returning to the first file gives back its old id and the position its cursor was at, column
    // 4 of the first line.
    EXPECT_EQ(manager->reloadWindowContent(a, storageFactory), VirtualPosition(4, 0));
    EXPECT_EQ(manager->getActiveMainWindow(), idA);
    EXPECT_EQ(manager->getMainWindow(idA)->getStorage()->getName(), a);
    EXPECT_EQ(manager->getSubWindow(progress)->getParentWindowHandler(), manager->getMainWindow(idA));

    // Listed a, b, c; a file opened from a goes right after it.
    EXPECT_EQ(manager->reloadWindowContent(d, storageFactory), VirtualPosition(0, 0));
    // `d` was opened while `a` was shown, so it stands directly behind `a` and not at the end.
    const std::vector<std::string> order{a, d, b, c};
    for (std::size_t i = 0; i < order.size(); ++i)
    {
        // Both directions wrap around. For i = 0 the next index is 1 and the previous one is (0 +
        // 4 - 1) % 4 = 3, which is `c`. Adding the size first keeps the unsigned index from going
        // below zero.
        EXPECT_EQ(manager->getNexWindowToLoad(order[i], filesystem), order[(i + 1) % order.size()]);
        EXPECT_EQ(manager->getPrevWindowToLoad(order[i], filesystem), order[(i + order.size() - 1) % order.size()]);
    }
    // Opening a file that is already listed leaves its place alone: `d` still follows `a`.
    EXPECT_EQ(manager->reloadWindowContent(b, storageFactory), VirtualPosition(0, 0));
    EXPECT_EQ(manager->getNexWindowToLoad(a, filesystem), d);
}

TEST_F(WindowsManagerTest, AFileShownAgainComesBackOverTheStorageItsWindowKeptWhateverItsNameHoldsNow)
{
    start();
    const std::string a = workspace.file("a.txt", "hello world\n");
    const std::string b = workspace.file("b.txt", "second\n");
    std::shared_ptr<MainWindowInterface> first = manager->addNCursesMainWindow(fillerFor(a));
    useOrchestrator(first);
    const Uuid idA = first->getUUID(false);
    // Held for comparing identity, to show that the very same storage object comes back later.
    const auto kept = first->getStorage();
    first.reset();
    EXPECT_EQ(manager->getWindowStorage(idA), kept);

    manager->reloadWindowContent(b, storageFactory);
    const Uuid idB = manager->getActiveMainWindow();
    // The window of the first file is no longer registered, but its storage can still be found
    // under its id.
    EXPECT_EQ(manager->getWindowStorage(idA), kept);
    EXPECT_EQ(manager->getWindowStorage(idB), manager->getMainWindow(idB)->getStorage());
    // Another program's save renames a new file over the name.
    workspace.file("a.new", "OTHER TEXT\n");
    // The rename puts a different file behind the name. The storage opened earlier goes on
    // referring to the old one, so opening the path anew would give other text.
    fs::rename(workspace.root + "/a.new", a);

    manager->reloadWindowContent(a, storageFactory);
    const auto shown = manager->getMainWindow(manager->getActiveMainWindow())->getStorage();
    EXPECT_EQ(shown, kept);
    EXPECT_EQ(manager->getWindowStorage(idA), kept);
    EXPECT_NE(manager->getWindowStorage(idB), nullptr);
    // An id that was never used gives a null pointer and no exception.
    EXPECT_EQ(manager->getWindowStorage(Uuid(std::string(32, 'f'))), nullptr);
    std::vector<char> bytes;
    // Reads from the beginning. "hello" is the old file's text; the renamed one would give
    // "OTHER".
    shown->setCursor(0);
    shown->readChunk(bytes, 5, false);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "hello");
}

TEST_F(WindowsManagerTest, SteppingThroughOpenedFilesSkipsFilesThatAreGone)
{
    start();
    auto filesystem = std::make_shared<utils::Filesystem>();
    // With no file listed there is nothing to step to in either direction.
    EXPECT_FALSE(manager->getNexWindowToLoad("anything", filesystem).has_value());
    EXPECT_FALSE(manager->getPrevWindowToLoad("anything", filesystem).has_value());

    const std::string a = workspace.file("a.txt", "a\n");
    const std::string b = workspace.file("b.txt", "b\n");
    const std::string c = workspace.file("c.txt", "c\n");
    std::shared_ptr<MainWindowInterface> first = manager->addNCursesMainWindow(fillerFor(a));
    useOrchestrator(first);
    first.reset();

    // The only listed file is returned even when it is gone.
    fs::remove(a);
    EXPECT_EQ(manager->getNexWindowToLoad(a, filesystem), a);
    // Put back so that the steps below find the first file on disk again.
    workspace.file("a.txt", "a\n");

    manager->reloadWindowContent(b, storageFactory);
    manager->reloadWindowContent(c, storageFactory); // listed a, b, c

    // A name that is not listed steps to the first file going forward and to the last going back.
    EXPECT_EQ(manager->getNexWindowToLoad("unlisted", filesystem), a);
    EXPECT_EQ(manager->getPrevWindowToLoad("unlisted", filesystem), c);
    EXPECT_EQ(manager->getPrevWindowToLoad(a, filesystem), c);
    fs::remove(b);
    // `b` stays listed but is passed over because it no longer exists.
    EXPECT_EQ(manager->getNexWindowToLoad(a, filesystem), c);
    fs::remove(c);
    // With `b` and `c` gone, the search comes round to the starting file, which still exists and
    // is returned itself.
    EXPECT_EQ(manager->getNexWindowToLoad(a, filesystem), a);
    EXPECT_EQ(manager->getPrevWindowToLoad(a, filesystem), a);
    fs::remove(a);
    // Once several files are listed, the starting file has to exist as well, so with all of them
    // gone the result is empty.
    EXPECT_FALSE(manager->getNexWindowToLoad(a, filesystem).has_value());

    // A file that cannot be opened changes nothing shown but stays listed.
    const Uuid active = manager->getActiveMainWindow();
    const std::string missing = workspace.root + "/missing.txt";
    // The failed switch leaves the current window and its storage in place, as the next two checks
    // show.
    EXPECT_ANY_THROW(manager->reloadWindowContent(missing, storageFactory));
    EXPECT_EQ(manager->getActiveMainWindow(), active);
    EXPECT_EQ(manager->getMainWindow(active)->getStorage()->getName(), c);
    workspace.file("missing.txt", "now here\n");
    // `missing` was listed right after `c`, the file shown when opening it failed, so it is found
    // as soon as it exists.
    EXPECT_EQ(manager->getNexWindowToLoad(c, filesystem), missing);
}

TEST_F(WindowsManagerTest, SwitchingAwayAndBackInHexModeRestoresTheSecondaryPane)
{
    start(true);
    const std::string a = workspace.file("a.bin", "hello world\n");
    const std::string b = workspace.file("b.bin", "other\n");
    std::shared_ptr<MainWindowInterface> main = manager->addNCursesMainWindow(fillerFor(a));
    useOrchestrator(main);
    const Uuid idA = main->getUUID(false);
    std::shared_ptr<MainWindowInterface> pane =
        manager->addSecondaryNCursesMainWindowForHexMode(fillerFor(a), idA);
    const Uuid oldPane = pane->getUUID(true);
    utils::windows::WindowStateContainer marked = pane->getState();
    // The marker is set on a copy of the state and written back with setState(), giving the pane
    // something recognisable to restore.
    marked.secondaryCursor = {{2, 4}, {2, 6}};
    pane->setState(marked);
    // Both local pointers are dropped, so the switch below deals with windows the test no longer
    // holds.
    main.reset();
    pane.reset();

    EXPECT_EQ(manager->reloadWindowContent(b, storageFactory), VirtualPosition(0, 0));
    const Uuid idB = manager->getActiveMainWindow();
    // The second file gets a pane of its own, tied to the new main window's id, and the old pane
    // is no longer registered.
    std::shared_ptr<MainWindowInterface> paneB = manager->getMainWindow(manager->getSecondaryActiveMainWindowForHexMode());
    EXPECT_EQ(paneB->getUUID(false), idB);
    EXPECT_THROW(manager->getMainWindow(oldPane), std::out_of_range);
    paneB.reset();

    // The main cursor was never moved in this file, so it comes back at the start. The marker set
    // on the pane is checked separately below.
    EXPECT_EQ(manager->reloadWindowContent(a, storageFactory), VirtualPosition(0, 0));
    EXPECT_EQ(manager->getActiveMainWindow(), idA);
    std::shared_ptr<MainWindowInterface> restored =
        manager->getMainWindow(manager->getSecondaryActiveMainWindowForHexMode());
    EXPECT_TRUE(restored->isSecondaryHexModeMainWindow());
    EXPECT_EQ(restored->getUUID(false), idA);
    EXPECT_EQ(restored->getState().secondaryCursor, marked.secondaryCursor);
}

TEST_F(WindowsManagerTest, DestructionRemovesOnlyEmptyOwnChangeStoreDirectories)
{
    start();
    const std::string file = workspace.file("a.txt", "a\n");
    const std::string store = workspace.storage() + "/";
    // The ids double as directory names under the store. Each stands for one case: an empty
    // directory, one with a record in it, a symbolic link, a directory given to another owner, and
    // a path that leads out of the store.
    const Uuid empty(std::string(32, '1'));
    const Uuid full(std::string(32, '2'));
    const Uuid link(std::string(32, '3'));
    const Uuid foreign(std::string(32, '4'));
    // Appended to the store path, this id leads to the directory `outside` beside the store. That
    // directory is empty too, so only its location can be what keeps it from being removed.
    const Uuid outside(std::string("../outside"));

    fs::create_directory(store + empty.getString());
    fs::create_directory(store + full.getString());
    workspace.file("store/" + full.getString() + "/0.oxl", "record");
    fs::create_directory(workspace.root + "/target");
    fs::create_directory_symlink(workspace.root + "/target", store + link.getString());
    fs::create_directory(store + foreign.getString());
    // Changing the owner usually needs privileges. The result is remembered so that the matching
    // check runs only if it worked.
    const bool canChown = ::chown((store + foreign.getString()).c_str(), 65534, 65534) == 0;
    fs::create_directory(workspace.root + "/outside");

    for (const Uuid& id : {empty, full, link, foreign, outside})
    {
        // The same file is opened under five different ids, which makes the manager treat all five
        // directories as belonging to its windows.
        manager->addNCursesMainWindow(fillerFor(file), id);
    }
    // The fixture's pointer is the last one to the manager, so the cleanup runs here. The later
    // reset in TearDown() then finds it empty and does nothing.
    manager.reset();

    EXPECT_FALSE(fs::exists(store + empty.getString()));
    EXPECT_TRUE(fs::exists(store + full.getString() + "/0.oxl"));
    // The link itself has to remain, and so does the directory it points to, although that one is
    // empty.
    EXPECT_TRUE(fs::is_symlink(store + link.getString()));
    EXPECT_TRUE(fs::is_directory(workspace.root + "/target"));
    EXPECT_TRUE(fs::is_directory(workspace.root + "/outside"));
    if (canChown)
    {
        EXPECT_TRUE(fs::is_directory(store + foreign.getString()));
    }
}
} // namespace
} // namespace ostrel::test
