/*
 * Keeps the program's terminal windows registered by id, draws them in layers and puts the cursor
 * back afterwards. The abstract factory builds the windows; mainWindows and subWindows hold them,
 * and dependants links a main window's id to the ids of its sub-windows. A sub-window's kind is
 * not stored anywhere: it is found by dynamic_cast on the registered object. A redraw goes through
 * the main windows first and the sub-windows after them, lending the caller's visitor to each one.
 * The constructor starts ncurses before any window is added, and recreateWindows later swaps the
 * terminal side of each window while the registered objects and their ids stay.
 */
#include "screen/WindowsManager.h"

#include "core/Configuration.h"
#include "core/Exceptions.h"
#include "core/Filesystem.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "screen/BufferFillerInterface.h"
#include "screen/PrintingVisitors.h"
#include "screen/NCursesBottomBarWindowDecorator.h"
#include "screen/NCursesExitWindowDecorator.h"
#include "screen/NCursesInfoWindowDecorator.h"
#include "screen/NCursesProgressWindowDecorator.h"
#include "screen/NCursesShortcutsWindowDecorator.h"
#include "screen/NCursesTopWindowDecorator.h"
#include "screen/NCursesWrapper.h"
#include "screen/WindowImplInterface.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace ostrel::windows
{
namespace
{
using utils::NCursesWrapper;
using utils::exception::OstrelLogicalException;
using utils::helpers::Lambda;

// A window id that names exactly one entry right under the storage
// directory; anything else ("", ".", "..", a path) names no change store.
bool isPlainDirectoryName(const std::string& name)
{
    // The embedded null matters because lstat gets the path through c_str(): a name of "a", a null
    // and "b" would be checked as the directory "a" although the string names something else.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
} // namespace

// ---------------------------------------------------------------- creation

std::shared_ptr<WindowsManager> WindowsManager::getInstance(WindowsAbstractFactory* factory,
                                                            std::shared_ptr<utils::logger::FileLogPolicy> log)
{
    // The static type of the log handle alone picks the overload and so the member that keeps it.
    // A bare nullptr would fit all three overloads and not compile, which is why even an empty
    // handle has to be typed.
    return std::make_shared<WindowsManagerDummy>(factory, std::move(log));
}

std::shared_ptr<WindowsManager> WindowsManager::getInstance(WindowsAbstractFactory* factory,
                                                            std::shared_ptr<utils::logger::MemoryLogPolicy> log)
{
    return std::make_shared<WindowsManagerDummy>(factory, std::move(log));
}

std::shared_ptr<WindowsManager> WindowsManager::getInstance(WindowsAbstractFactory* factory,
                                                            std::shared_ptr<utils::logger::OutputDeviceLogPolicy> log)
{
    return std::make_shared<WindowsManagerDummy>(factory, std::move(log));
}

// The raw factory pointer goes straight into a unique_ptr member, so the caller must not delete it
// or hand it to a second manager. Each constructor fills one of the three log members and leaves
// the other two null.
WindowsManager::WindowsManager(WindowsAbstractFactory* factory, std::shared_ptr<utils::logger::FileLogPolicy> log)
    : windowsFactory(factory), fileLog(std::move(log))
{
    NCursesWrapper::initNCurses();
}

WindowsManager::WindowsManager(WindowsAbstractFactory* factory, std::shared_ptr<utils::logger::MemoryLogPolicy> log)
    : windowsFactory(factory), memoryLog(std::move(log))
{
    NCursesWrapper::initNCurses();
}

WindowsManager::WindowsManager(WindowsAbstractFactory* factory,
                               std::shared_ptr<utils::logger::OutputDeviceLogPolicy> log)
    : windowsFactory(factory), outputDeviceLog(std::move(log))
{
    NCursesWrapper::initNCurses();
}

WindowsManager::~WindowsManager()
{
    // Has to run in the destructor body: the directory names are the ids in mainWindows, and the
    // members are destroyed only after the body ends.
    removeEmptyChangeStoreDirectories();
}

void WindowsManager::removeEmptyChangeStoreDirectories() noexcept
{
    try
    {
        // Without a configuration there is no storage directory to look in, so nothing is removed.
        if (!configuration)
        {
            return;
        }
        const std::string storageDirectory = configuration->getStorageDirectory();
        utils::Filesystem filesystem;
        for (const auto& [id, window] : mainWindows)
        {
            try
            {
                const std::string& name = id.getString();
                if (!isPlainDirectoryName(name))
                {
                    continue;
                }
                // The two parts are joined without a separator, so the configured storage
                // directory has to end in one for the name to be an entry inside it.
                const std::string directory = storageDirectory + name;
                // Only a real directory of the user's own is a change store:
                // a symbolic link (whatever it points to) or another user's
                // directory is left alone. rmdir itself never follows a link
                // that replaces the directory meanwhile.
                struct stat status{};
                if (::lstat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
                    status.st_uid != ::geteuid())
                {
                    continue;
                }
                if (filesystem.isFolderExist(directory) && filesystem.isFolderEmpty(directory))
                {
                    filesystem.removeDir(directory);
                }
            }
            catch (...)
            {
                // One directory that cannot be inspected does not keep the others.
            }
        }
    }
    catch (...)
    {
        // Nothing leaves the destructor.
    }
}

// ---------------------------------------------------------- adding windows

std::shared_ptr<MainWindowInterface> WindowsManager::addNCursesMainWindow(
    std::unique_ptr<utils::BufferFillerInterface> filler, const std::optional<Uuid>& id)
{
    // Read before the registration below, which makes the map non-empty and would turn this into
    // false for every window.
    const bool firstWindow = mainWindows.empty();
    // Copied now because the filler is moved into the factory call below and is null afterwards.
    const std::string name = filler->getStorage()->getName();

    std::shared_ptr<MainWindowInterface> window = addMainWindow(windowsFactory->createMainWindow(std::move(filler), id));
    // Only the first window is listed as an opened file and given the cursor here; a window added
    // while another is registered gets neither from this method.
    if (firstWindow)
    {
        openedFiles.push_back(name);
        window->enableCursor();
    }
    window->show();
    // The first ordinary window becomes active and stays so when more are added. The active id
    // comes from getUUID(false) while mainWindows is keyed by getUUID(true), so finding the active
    // window in the map relies on both calls giving the same id for an ordinary main window.
    if (!window->isSecondaryHexModeMainWindow() && !activeMainWindow)
    {
        activeMainWindow = window->getUUID(false);
    }
    exitWindowVisible = false;
    return window;
}

std::shared_ptr<MainWindowInterface> WindowsManager::addMainWindow(std::shared_ptr<MainWindowInterface> window)
{
    const Uuid id = window->getUUID(true);
    // The id is taken first because the pointer is moved here. With an id already present,
    // try_emplace leaves the argument alone, so the new window is released with the parameter and
    // the caller goes on with the registered one.
    auto [it, inserted] = mainWindows.try_emplace(id, std::move(window));
    return it->second;
}

std::shared_ptr<MainWindowInterface> WindowsManager::addSecondaryNCursesMainWindowForHexMode(
    std::unique_ptr<utils::BufferFillerInterface> filler, const std::optional<Uuid>& hexWindowId)
{
    // A pane without the id of its hex window could answer no document
    // question: it is refused before it is built or registered.
    const Uuid& hexWindow = hexWindowId.value();

    std::shared_ptr<MainWindowInterface> pane =
        addMainWindow(std::shared_ptr<MainWindowInterface>(
            windowsFactory->createSecondaryHexModeMainWindow(std::move(filler), hexWindowId)));
    // The pane starts without a cursor, and refreshAllWindows never picks a pane as the cursor's
    // owner, so the cursor stays with an ordinary main window or a sub-window.
    pane->disableCursor();
    pane->show();
    // Only the pair of ids is kept here; the pane itself is held by mainWindows. A later pane for
    // the same hex window replaces the earlier pairing.
    secondaryWindows.insert_or_assign(hexWindow, pane->getUUID(true));
    return pane;
}

// subWindows owns the window and dependants holds only its id under the parent, so both have to be
// updated together. With an id already registered the stored window is kept and the new one is
// destroyed. The returned reference survives later insertions, since unordered_map does not move
// its elements on a rehash, but it ends when the entry is erased.
std::unique_ptr<SubWindowInterface>& WindowsManager::addSubWindow(std::unique_ptr<SubWindowInterface> window,
                                                                  const Uuid& parent)
{
    const Uuid id = window->getUUID();
    auto [it, inserted] = subWindows.try_emplace(id, std::move(window));
    dependants[parent].insert(id);
    return it->second;
}

// The parent is keyed by getUUID(false), the same key the find and refresh methods must be given
// to reach this sub-window. The visible flag only sets the starting state: the exit and shortcuts
// windows are registered hidden, the other kinds shown.
std::unique_ptr<SubWindowInterface>& WindowsManager::registerSubWindow(std::unique_ptr<SubWindowInterface> window,
                                                                       const std::shared_ptr<MainWindowInterface>& parent,
                                                                       bool visible)
{
    std::unique_ptr<SubWindowInterface>& stored = addSubWindow(std::move(window), parent->getUUID(false));
    stored->disableCursor();
    if (visible)
    {
        stored->show();
    }
    else
    {
        stored->hide();
    }
    return stored;
}

std::unique_ptr<SubWindowInterface>& WindowsManager::addNCursesBottomBarWindow(
    std::shared_ptr<MainWindowInterface> parent)
{
    return registerSubWindow(windowsFactory->createBottomBarWindow(parent), parent, true);
}

std::unique_ptr<SubWindowInterface>& WindowsManager::addNCursesExitWindow(std::shared_ptr<MainWindowInterface> parent)
{
    return registerSubWindow(windowsFactory->createExitWindow(parent), parent, false);
}

std::unique_ptr<SubWindowInterface>& WindowsManager::addNCursesInfoWindow(std::shared_ptr<MainWindowInterface> parent)
{
    return registerSubWindow(windowsFactory->createInfoWindow(parent), parent, true);
}

std::unique_ptr<SubWindowInterface>& WindowsManager::addNCursesProgressWindow(
    std::shared_ptr<MainWindowInterface> parent)
{
    return registerSubWindow(windowsFactory->createProgressWindow(parent), parent, true);
}

std::unique_ptr<SubWindowInterface>& WindowsManager::addNCursesShortcutsWindow(
    std::shared_ptr<MainWindowInterface> parent)
{
    return registerSubWindow(windowsFactory->createShortcutsWindow(parent), parent, false);
}

std::unique_ptr<SubWindowInterface>& WindowsManager::addNCursesTopWindow(std::shared_ptr<MainWindowInterface> parent)
{
    return registerSubWindow(windowsFactory->createTopWindow(parent), parent, true);
}

void WindowsManager::addWindowsNeedingMinimumSize()
{
    if (!activeMainWindow || !Lambda::isScreenBigEnough())
    {
        return;
    }
    auto it = mainWindows.find(*activeMainWindow);
    if (it == mainWindows.end())
    {
        return;
    }
    const std::shared_ptr<MainWindowInterface> parent = it->second;
    const Uuid id = parent->getUUID(false);
    // Checking for each kind separately makes the call repeatable: a second call adds nothing, and
    // if only the shortcuts window is missing, only that one is created.
    if (!getExitWindow(id))
    {
        addNCursesExitWindow(parent);
    }
    if (!getShortcutsWindow(id))
    {
        addNCursesShortcutsWindow(parent);
    }
}

// --------------------------------------------------------- finding windows

std::shared_ptr<MainWindowInterface> WindowsManager::getMainWindow(const Uuid& id)
{
    return mainWindows.at(id);
}

std::unique_ptr<SubWindowInterface>& WindowsManager::getSubWindow(const Uuid& id)
{
    return subWindows.at(id);
}

std::unique_ptr<SubWindowInterface>& WindowsManager::getSubWindowById(const Uuid& id)
{
    auto it = subWindows.find(id);
    if (it == subWindows.end())
    {
        throw OstrelLogicalException("No window, with id", id.getString());
    }
    return it->second;
}

// The pointer leads into the map and is lent, not owned. Null means that no sub-window was ever
// added for this id, which callers have to check before they iterate.
const std::set<WindowsManager::Uuid>* WindowsManager::dependantsOf(const Uuid& mainWindow) const
{
    auto it = dependants.find(mainWindow);
    return it == dependants.end() ? nullptr : &it->second;
}

// Goes through the main window's sub-window ids in order and returns the first whose registered
// object casts to Kind. Should two of one kind belong to the same main window, the one with the
// smaller id is found. An id without an entry in subWindows is passed over, so a returned id can
// be looked up with at() straight away.
template <typename Kind>
std::optional<WindowsManager::Uuid> WindowsManager::findSubWindowOfKind(const Uuid& mainWindow) const
{
    const std::set<Uuid>* ids = dependantsOf(mainWindow);
    if (ids == nullptr)
    {
        return std::nullopt;
    }
    for (const Uuid& id : *ids)
    {
        auto it = subWindows.find(id);
        if (it != subWindows.end() && dynamic_cast<const Kind*>(it->second.get()) != nullptr)
        {
            return id;
        }
    }
    return std::nullopt;
}

std::unique_ptr<SubWindowInterface>& WindowsManager::getProgressSubWindow(const Uuid& mainWindow)
{
    const std::optional<Uuid> id = findSubWindowOfKind<NCursesProgressWindowDecorator>(mainWindow);
    if (!id)
    {
        throw OstrelLogicalException("No window, with id", mainWindow.getString());
    }
    // at() cannot throw here, because the search has just seen this id in subWindows.
    return subWindows.at(*id);
}

std::optional<WindowsManager::Uuid> WindowsManager::getBottomBarWindow(const Uuid& mainWindow) const
{
    return findSubWindowOfKind<NCursesBottomBarWindowDecorator>(mainWindow);
}

std::optional<WindowsManager::Uuid> WindowsManager::getExitWindow(const Uuid& mainWindow) const
{
    return findSubWindowOfKind<NCursesExitWindowDecorator>(mainWindow);
}

std::optional<WindowsManager::Uuid> WindowsManager::getProgressBarWindow(const Uuid& mainWindow) const
{
    return findSubWindowOfKind<NCursesProgressWindowDecorator>(mainWindow);
}

std::optional<WindowsManager::Uuid> WindowsManager::getShortcutsWindow(const Uuid& mainWindow) const
{
    return findSubWindowOfKind<NCursesShortcutsWindowDecorator>(mainWindow);
}

WindowsManager::Uuid WindowsManager::getActiveMainWindow() const
{
    if (!activeMainWindow)
    {
        throw OstrelLogicalException("No active windows...");
    }
    return *activeMainWindow;
}

void WindowsManager::setActiveMainWindow(const Uuid& id)
{
    // The id is stored unchecked. An unregistered one shows up only at a later lookup, where
    // addWindowsNeedingMinimumSize, for example, returns without adding anything.
    activeMainWindow = id;
}

WindowsManager::Uuid WindowsManager::getSecondaryActiveMainWindowForHexMode() const
{
    // Scans the registered windows and does not consult secondaryWindows, so the result is not
    // tied to a particular hex window. With several panes the map's unspecified order decides
    // which one is returned.
    for (const auto& [id, window] : mainWindows)
    {
        if (window->isSecondaryHexModeMainWindow())
        {
            return id;
        }
    }
    throw OstrelLogicalException("Ostrel crashed...");
}

// -------------------------------------------------------------- visibility

void WindowsManager::hideWindow(const Uuid& id, Visitor& visitor)
{
    // Main windows are searched first, then sub-windows. An unknown id is no error: nothing is
    // hidden, but the redraw at the end still takes place.
    if (auto main = mainWindows.find(id); main != mainWindows.end())
    {
        main->second->hide();
    }
    else if (auto sub = subWindows.find(id); sub != subWindows.end())
    {
        SubWindowInterface* window = sub->second.get();
        if (dynamic_cast<NCursesExitWindowDecorator*>(window) != nullptr)
        {
            exitWindowVisible = false;
        }
        else if (auto* shortcuts = dynamic_cast<NCursesShortcutsWindowDecorator*>(window))
        {
            // Done at hiding time, so that the next showing does not begin at the line number this
            // one had reached.
            shortcuts->resetFirstLineNumber();
        }
        window->hide();
    }
    // The hidden window may have covered others, so they are all drawn again. The visitor is an
    // lvalue here, which selects the overload that keeps the progress area above the bottom bar.
    refreshAllWindows(visitor, {});
}

void WindowsManager::showWindow(const Uuid& id, Visitor& visitor)
{
    if (auto main = mainWindows.find(id); main != mainWindows.end())
    {
        main->second->show();
    }
    else if (auto sub = subWindows.find(id); sub != subWindows.end())
    {
        sub->second->show();
    }
    refreshAllWindows(visitor, {});
    // Pushes the redraw to the terminal at once, whereas hideWindow leaves that to the next
    // update.
    NCursesWrapper::applyRefresh();
}

void WindowsManager::setExitWindowVisibility(bool visible)
{
    // Changes only the flag; the window itself is shown or hidden through showWindow and
    // hideWindow.
    exitWindowVisible = visible;
}

// ------------------------------------------------------------- redrawing

namespace
{
// The window whose cursor is shown after a redraw.
struct CursorOwner
{
    // An id alone does not tell which map holds the window, so the flag below selects mainWindows
    // or subWindows when the cursor is restored.
    WindowsManager::Uuid id;
    bool mainWindow;
};
} // namespace

// Draws ordinary main windows, then hex panes, then sub-windows. Each window found with an enabled
// cursor overwrites the owner, so the last one wins: if both the document and the bottom bar have
// theirs enabled, the bottom bar gets it. The skip set applies to sub-windows only, and a skipped
// one cannot become the owner.
void WindowsManager::refreshAllWindows(Visitor& visitor, std::set<Uuid> skip)
{
    if (!Lambda::isScreenBigEnough())
    {
        return;
    }
    std::optional<CursorOwner> owner;

    for (const auto& [id, window] : mainWindows)
    {
        if (window->isSecondaryHexModeMainWindow())
        {
            continue;
        }
        if (window->getLibraryWindowHandler()->isCursorEnabled())
        {
            owner = CursorOwner{id, true};
        }
        window->refreshBuffer(visitor.get());
    }
    // The panes need a second pass because the map is unordered: in a single loop a pane could be
    // drawn before the hex window.
    for (const auto& [id, window] : mainWindows)
    {
        if (window->isSecondaryHexModeMainWindow())
        {
            window->refreshBuffer(visitor.get());
        }
    }

    // The progress area lies over the end of the bottom bar's row, so it is
    // drawn after the bottom bar whatever the map order.
    bool bottomBarDrawn = false;
    std::vector<SubWindowInterface*> progressPutAside;
    for (const auto& [id, window] : subWindows)
    {
        if (skip.contains(id))
        {
            continue;
        }
        // A progress window met before the bottom bar waits until the loop has ended. For the
        // order top, progress, bottom bar the drawing order becomes top, bottom bar, progress; for
        // bottom bar, progress nothing is put aside. If the bottom bar is in the skip set, the
        // flag stays false and the progress window is still drawn, at the end.
        if (!bottomBarDrawn && dynamic_cast<NCursesProgressWindowDecorator*>(window.get()) != nullptr)
        {
            progressPutAside.push_back(window.get());
            continue;
        }
        if (window->getLibraryWindowHandler()->isCursorEnabled())
        {
            owner = CursorOwner{id, false};
        }
        window->refreshBuffer(visitor.get(), std::nullopt);
        if (dynamic_cast<NCursesBottomBarWindowDecorator*>(window.get()) != nullptr)
        {
            bottomBarDrawn = true;
        }
    }
    for (SubWindowInterface* progress : progressPutAside)
    {
        progress->refreshBuffer(visitor.get(), std::nullopt);
    }

    // Drawing the other windows moves the terminal's cursor, so the owner's own position is set
    // again as the last step. Both at() lookups find their entry, since the id was taken from the
    // same map during this call.
    if (owner && owner->mainWindow)
    {
        const std::shared_ptr<MainWindowInterface>& window = mainWindows.at(owner->id);
        window->setCursorPosition(window->getCursorPosition());
        window->enableCursor();
    }
    else if (owner)
    {
        const std::unique_ptr<SubWindowInterface>& window = subWindows.at(owner->id);
        WindowImplInterface* impl = window->getLibraryWindowHandler();
        impl->setCursorAtPos(impl->getCursorPosition(true), true);
        window->enableCursor();
    }
}

// Chosen for a temporary visitor, which is only borrowed through get() and never moved from.
// Sub-windows are drawn in plain map order with nothing put aside. The cursor comes back by
// drawing the owner a second time, which makes it the last window drawn, instead of by setting its
// position again.
void WindowsManager::refreshAllWindows(Visitor&& visitor, std::set<Uuid> skip)
{
    if (!Lambda::isScreenBigEnough())
    {
        return;
    }
    std::optional<CursorOwner> owner;

    for (const auto& [id, window] : mainWindows)
    {
        if (window->isSecondaryHexModeMainWindow())
        {
            continue;
        }
        window->refreshBuffer(visitor.get());
        if (window->getLibraryWindowHandler()->isCursorEnabled())
        {
            owner = CursorOwner{id, true};
        }
    }
    for (const auto& [id, window] : mainWindows)
    {
        if (window->isSecondaryHexModeMainWindow())
        {
            window->refreshBuffer(visitor.get());
        }
    }
    for (const auto& [id, window] : subWindows)
    {
        if (skip.contains(id))
        {
            continue;
        }
        if (window->getLibraryWindowHandler()->isCursorEnabled())
        {
            owner = CursorOwner{id, false};
        }
        window->refreshBuffer(visitor.get(), std::nullopt);
    }

    if (owner && owner->mainWindow)
    {
        const std::shared_ptr<MainWindowInterface>& window = mainWindows.at(owner->id);
        window->refreshBuffer(visitor.get());
        window->enableCursor();
    }
    else if (owner)
    {
        const std::unique_ptr<SubWindowInterface>& window = subWindows.at(owner->id);
        window->refreshBuffer(visitor.get(), std::nullopt);
        window->enableCursor();
    }
}

// Shared body of the four refresh methods below. A main window without a sub-window of this kind
// is ignored silently, so callers need not ask first whether, for instance, the exit window has
// been created yet.
template <typename Kind>
void WindowsManager::refreshSubWindowOfKind(Visitor& visitor, const Uuid& mainWindow, OptionalFrame frame)
{
    if (!Lambda::isScreenBigEnough())
    {
        return;
    }
    if (const std::optional<Uuid> id = findSubWindowOfKind<Kind>(mainWindow))
    {
        subWindows.at(*id)->refreshBuffer(visitor.get(), std::move(frame));
    }
}

void WindowsManager::refreshExitWindow(Visitor& visitor, const Uuid& mainWindow, OptionalFrame frame)
{
    refreshSubWindowOfKind<NCursesExitWindowDecorator>(visitor, mainWindow, std::move(frame));
}

void WindowsManager::refreshInfoWindow(Visitor& visitor, const Uuid& mainWindow, OptionalFrame frame)
{
    refreshSubWindowOfKind<NCursesInfoWindowDecorator>(visitor, mainWindow, std::move(frame));
}

void WindowsManager::refreshProgresWindow(Visitor& visitor, const Uuid& mainWindow, OptionalFrame frame)
{
    refreshSubWindowOfKind<NCursesProgressWindowDecorator>(visitor, mainWindow, std::move(frame));
}

void WindowsManager::refreshShortcutsWindow(Visitor& visitor, const Uuid& mainWindow, OptionalFrame frame)
{
    refreshSubWindowOfKind<NCursesShortcutsWindowDecorator>(visitor, mainWindow, std::move(frame));
}

void WindowsManager::refreshMainWindow(Visitor& visitor, const Uuid& id)
{
    if (!Lambda::isScreenBigEnough())
    {
        return;
    }
    // Unlike getMainWindow, an unregistered id is ignored here rather than thrown on.
    if (auto it = mainWindows.find(id); it != mainWindows.end())
    {
        it->second->refreshBuffer(visitor.get());
    }
}

// Works in three steps: all main windows are drawn with the caller's visitor, the sub-windows of
// the given main window with a visitor for the current frame, and then the mode decides who gets
// the cursor. The cursor step has to come last, because drawing moves the terminal's cursor.
void WindowsManager::refreshWindowWithItsDependants(const Uuid& mainWindow, const Uuid& bottomBar,
                                                    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                                    VirtualPosition position, Visitor& visitor,
                                                    const utils::datatypes::OSTREL_MODE& mode)
{
    using utils::datatypes::OSTREL_MODE;

    for (const auto& [id, window] : mainWindows)
    {
        window->refreshBuffer(visitor.get());
    }

    // Throws std::out_of_range if the id is not registered, by which time the main windows have
    // already been drawn.
    const std::shared_ptr<MainWindowInterface> main = mainWindows.at(mainWindow);
    Visitor currentFrame = std::make_unique<printer::CurrFrameVisitor>(orchestrator);
    if (const std::set<Uuid>* ids = dependantsOf(mainWindow))
    {
        for (const Uuid& id : *ids)
        {
            auto it = subWindows.find(id);
            if (it == subWindows.end())
            {
                continue;
            }
            SubWindowInterface* window = it->second.get();
            // The shortcuts window takes no part in this redraw; refreshShortcutsWindow and
            // refreshAllWindows are the ways to draw it.
            if (dynamic_cast<NCursesShortcutsWindowDecorator*>(window) != nullptr)
            {
                continue;
            }
            if (dynamic_cast<NCursesProgressWindowDecorator*>(window) != nullptr)
            {
                // The progress window alone gets the frame and the cursor position; the other
                // kinds get none. The frame position is read after the main windows were drawn
                // above, so it reflects that drawing.
                window->refreshBuffer(currentFrame.get(), std::make_pair(main->getFramePosition(), position));
            }
            else
            {
                window->refreshBuffer(currentFrame.get(), std::nullopt);
            }
        }
    }

    switch (mode)
    {
    case OSTREL_MODE::BROWSE_SEARCH_DOWN:
    case OSTREL_MODE::BROWSE_SEARCH:
    case OSTREL_MODE::BROWSE_SEARCH_UP:
    case OSTREL_MODE::READ:
    case OSTREL_MODE::SELECTION:
    case OSTREL_MODE::WRITE:
        main->setCursorFromRealPosition(position, orchestrator, visitor, false);
        main->enableCursor();
        break;
    case OSTREL_MODE::COMMAND:
    case OSTREL_MODE::COLOR_COMMAND:
    case OSTREL_MODE::SAVE_COMMAND:
    case OSTREL_MODE::UNCOLOR_COMMAND:
    case OSTREL_MODE::TEXT_SEARCH:
        // The typed line owns the shown cursor; the document keeps the
        // position in view beneath it.
        main->setCursorFromRealPosition(position, orchestrator, currentFrame, false);
        // The bottom bar's id is used only in this group of modes, where an unregistered one
        // throws std::out_of_range.
        subWindows.at(bottomBar)->enableCursor();
        break;
    // In the remaining modes the cursor is left as the drawing above left it.
    default:
        break;
    }
}

// ---------------------------------------------------------------- terminal

void WindowsManager::recreateWindows()
{
    // The order matters: the displayed windows of both maps are destroyed first, then ncurses is
    // started again, and only then are new wrappers built. No curses window is meant to outlive
    // the restart of its screen.
    for (const auto& [id, window] : mainWindows)
    {
        window->getLibraryWindowHandler()->destroyDisplayedWindow();
    }
    for (const auto& [id, window] : subWindows)
    {
        window->getLibraryWindowHandler()->destroyDisplayedWindow();
    }

    NCursesWrapper::initNCurses();

    // release() gives up the wrapper as a raw pointer that nothing here deletes, so switchWrapper
    // has to take ownership of it. The geometry is asked from the factory for each window after
    // the restart above.
    auto switchTo = [this](WindowImplInterface* impl, const NCursesWrapper::Geometry& geometry) {
        auto wrapper = std::make_unique<NCursesWrapper>(geometry, windowsFactory->getLog());
        impl->switchWrapper(wrapper.release());
    };
    for (const auto& [id, window] : mainWindows)
    {
        switchTo(window->getLibraryWindowHandler(), window->isSecondaryHexModeMainWindow()
                                                        ? windowsFactory->getSecondaryHexModeMainWindowDimensions()
                                                        : windowsFactory->getMainWindowDimensions());
    }
    // The missing exit and shortcuts windows are added only after this loop, because that inserts
    // into subWindows, and an insertion that rehashes would invalidate the iteration.
    for (const auto& [id, window] : subWindows)
    {
        SubWindowInterface* sub = window.get();
        std::optional<NCursesWrapper::Geometry> geometry;
        if (dynamic_cast<NCursesBottomBarWindowDecorator*>(sub) != nullptr)
        {
            geometry = windowsFactory->getBottomBarWidowDimensions();
        }
        else if (dynamic_cast<NCursesExitWindowDecorator*>(sub) != nullptr)
        {
            geometry = windowsFactory->getExitWidowDimensions();
        }
        else if (dynamic_cast<NCursesInfoWindowDecorator*>(sub) != nullptr)
        {
            geometry = windowsFactory->getInfoWidowDimensions();
        }
        else if (dynamic_cast<NCursesProgressWindowDecorator*>(sub) != nullptr)
        {
            geometry = windowsFactory->getProgressWidowDimensions();
        }
        else if (dynamic_cast<NCursesShortcutsWindowDecorator*>(sub) != nullptr)
        {
            geometry = windowsFactory->getShortcutsWidowDimensions();
        }
        else if (dynamic_cast<NCursesTopWindowDecorator*>(sub) != nullptr)
        {
            geometry = windowsFactory->getTopWidowDimensions();
        }
        // A sub-window that matches none of the casts has no geometry and gets no new wrapper,
        // although its displayed window was destroyed above. A new kind of sub-window therefore
        // needs its own branch in this chain.
        if (geometry)
        {
            switchTo(sub->getLibraryWindowHandler(), *geometry);
        }
    }    addWindowsNeedingMinimumSize();
}
} // namespace ostrel::windows
