#pragma once

#include "core/DataTypes.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"
#include "screen/FramePositions.h"
#include "screen/MainWindowInterface.h"
#include "screen/PrintingVisitorInterface.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsAbstractFactory.h"

#include <list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ostrel::utils
{
class BufferFillerInterface;
class FilesystemInterface;
} // namespace ostrel::utils

namespace ostrel::utils::logger
{
class FileLogPolicy;
class MemoryLogPolicy;
class OutputDeviceLogPolicy;
} // namespace ostrel::utils::logger

namespace ostrel::utils::storage
{
class AbstractStorage;
class AbstractStorageFactory;
} // namespace ostrel::utils::storage

namespace ostrel::printer
{
class PrintingOrchestratorInterface;
}

namespace ostrel::windows
{
// The one registry and owner of every window on the screen: the main windows
// (the document window and, in hex mode, its secondary text pane), the
// sub-windows that belong to a main window, which main window is active, the
// files opened in this run and the saved state of each file's window while
// another file is shown. Everybody reaches windows through it. Main thread only.
class WindowsManager
{
public:
    using Uuid = utils::datatypes::Uuid;
    using UuidHasher = utils::datatypes::UuidHasher;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using Visitor = std::unique_ptr<printer::PrintingVisitorInterface>;
    using OptionalFrame = printer::OptionalFrame;
    using WindowState = std::pair<utils::windows::WindowStateContainer,
                                  std::optional<utils::windows::WindowStateContainer>>;

    // A new manager on every call; it owns the factory from then on and
    // starts the terminal screen. Pass a typed (possibly empty) log handle.
    static std::shared_ptr<WindowsManager> getInstance(WindowsAbstractFactory* factory,
                                                       std::shared_ptr<utils::logger::FileLogPolicy> log);
    static std::shared_ptr<WindowsManager> getInstance(WindowsAbstractFactory* factory,
                                                       std::shared_ptr<utils::logger::MemoryLogPolicy> log);
    static std::shared_ptr<WindowsManager> getInstance(WindowsAbstractFactory* factory,
                                                       std::shared_ptr<utils::logger::OutputDeviceLogPolicy> log);

    WindowsManager(const WindowsManager&) = delete;
    WindowsManager& operator=(const WindowsManager&) = delete;

    // Removes the empty change-store directories of the registered main
    // windows, then releases every window and the factory. Throws nothing.
    virtual ~WindowsManager();

    // ---- adding windows
    std::shared_ptr<MainWindowInterface> addNCursesMainWindow(std::unique_ptr<utils::BufferFillerInterface> filler,
                                                              const std::optional<Uuid>& id = std::nullopt);
    // Registers under getUUID(true); an id already registered keeps the
    // registered window, which is returned.
    std::shared_ptr<MainWindowInterface> addMainWindow(std::shared_ptr<MainWindowInterface> window);
    // The text pane beside the hex window whose id is given; throws
    // std::bad_optional_access (before anything is registered) without one.
    std::shared_ptr<MainWindowInterface> addSecondaryNCursesMainWindowForHexMode(
        std::unique_ptr<utils::BufferFillerInterface> filler, const std::optional<Uuid>& hexWindowId);
    std::unique_ptr<SubWindowInterface>& addSubWindow(std::unique_ptr<SubWindowInterface> window, const Uuid& parent);
    std::unique_ptr<SubWindowInterface>& addNCursesBottomBarWindow(std::shared_ptr<MainWindowInterface> parent);
    std::unique_ptr<SubWindowInterface>& addNCursesExitWindow(std::shared_ptr<MainWindowInterface> parent);
    std::unique_ptr<SubWindowInterface>& addNCursesInfoWindow(std::shared_ptr<MainWindowInterface> parent);
    std::unique_ptr<SubWindowInterface>& addNCursesProgressWindow(std::shared_ptr<MainWindowInterface> parent);
    std::unique_ptr<SubWindowInterface>& addNCursesShortcutsWindow(std::shared_ptr<MainWindowInterface> parent);
    std::unique_ptr<SubWindowInterface>& addNCursesTopWindow(std::shared_ptr<MainWindowInterface> parent);
    // The windows that need a terminal of the minimum size, the exit window
    // and the shortcuts window: each one the active main window lacks is
    // added (hidden) while the terminal is big enough, and nothing happens
    // while it is smaller. Called before the first key and after every
    // resize (recreateWindows), so that a run started on a small terminal
    // gets them once the terminal has grown.
    void addWindowsNeedingMinimumSize();

    // ---- finding windows
    // std::out_of_range for an id that is not registered.
    virtual std::shared_ptr<MainWindowInterface> getMainWindow(const Uuid& id);
    // std::out_of_range for an id that is not registered.
    std::unique_ptr<SubWindowInterface>& getSubWindow(const Uuid& id);
    // OstrelLogicalException "No window, with id" for an id that is not registered.
    std::unique_ptr<SubWindowInterface>& getSubWindowById(const Uuid& id);
    // The main window's progress window; OstrelLogicalException without one.
    std::unique_ptr<SubWindowInterface>& getProgressSubWindow(const Uuid& mainWindow);
    // The id of the main window's sub-window of a kind, if it has one.
    std::optional<Uuid> getBottomBarWindow(const Uuid& mainWindow) const;
    std::optional<Uuid> getExitWindow(const Uuid& mainWindow) const;
    std::optional<Uuid> getProgressBarWindow(const Uuid& mainWindow) const;
    std::optional<Uuid> getShortcutsWindow(const Uuid& mainWindow) const;
    // OstrelLogicalException "No active windows..." when none is active.
    Uuid getActiveMainWindow() const;
    void setActiveMainWindow(const Uuid& id);
    // OstrelLogicalException "Ostrel crashed..." without a secondary pane.
    Uuid getSecondaryActiveMainWindowForHexMode() const;

    // ---- visibility
    void hideWindow(const Uuid& id, Visitor& visitor);
    void showWindow(const Uuid& id, Visitor& visitor);
    void setExitWindowVisibility(bool visible);

    // ---- redrawing; nothing is drawn while the terminal is too small
    // Every window not skipped, the progress area after the bottom bar, the
    // cursor put back. The terminal shows it with the next update: the wait
    // for the next key, or the caller's applyRefresh during a long action.
    virtual void refreshAllWindows(Visitor& visitor, std::set<Uuid> skip);
    // As above, the progress area in the windows' order.
    virtual void refreshAllWindows(Visitor&& visitor, std::set<Uuid> skip);
    virtual void refreshExitWindow(Visitor& visitor, const Uuid& mainWindow, OptionalFrame frame);
    virtual void refreshInfoWindow(Visitor& visitor, const Uuid& mainWindow, OptionalFrame frame);
    virtual void refreshMainWindow(Visitor& visitor, const Uuid& id);
    virtual void refreshProgresWindow(Visitor& visitor, const Uuid& mainWindow, OptionalFrame frame);
    virtual void refreshShortcutsWindow(Visitor& visitor, const Uuid& mainWindow, OptionalFrame frame);
    void refreshWindowWithItsDependants(const Uuid& mainWindow, const Uuid& bottomBar,
                                        std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                        VirtualPosition position, Visitor& visitor,
                                        const utils::datatypes::OSTREL_MODE& mode);

    // ---- files shown (file switching)
    // Shows the file in place of the active one; the position where the
    // caller puts the cursor, or none when the file is already shown.
    std::optional<VirtualPosition> reloadWindowContent(
        const std::string& path, std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory);
    // Saves the active window's state and puts the registered window in its place.
    void replaceActiveWindow(std::shared_ptr<MainWindowInterface> window);
    // The next (previous) opened file that still exists, cyclically.
    std::optional<std::string> getNexWindowToLoad(const std::string& current,
                                                  std::shared_ptr<utils::FilesystemInterface> filesystem);
    std::optional<std::string> getPrevWindowToLoad(const std::string& current,
                                                   std::shared_ptr<utils::FilesystemInterface> filesystem);
    // The window of every file shown in this run, shown now or not, with
    // the file's absolute path (the name it was opened by when the file is
    // no longer there); the active one first, each id once.
    std::vector<std::pair<std::string, Uuid>> getFileWindows() const;
    // The storage of a file's window, shown or not (the file its edits
    // stand on); null for an id that names no file's window.
    std::shared_ptr<utils::storage::AbstractStorage> getWindowStorage(const Uuid& window) const;

    // ---- terminal
    // Rebuilds every terminal window at the current terminal size, keeping
    // each window's id, cursor and visibility, and adds the windows that
    // need the minimum size where they are still missing; draws nothing.
    void recreateWindows();

protected:
    WindowsManager(WindowsAbstractFactory* factory, std::shared_ptr<utils::logger::FileLogPolicy> log);
    WindowsManager(WindowsAbstractFactory* factory, std::shared_ptr<utils::logger::MemoryLogPolicy> log);
    WindowsManager(WindowsAbstractFactory* factory, std::shared_ptr<utils::logger::OutputDeviceLogPolicy> log);

private:
    // The sub-window ids of a main window (keyed by getUUID(false)), in id order.
    const std::set<Uuid>* dependantsOf(const Uuid& mainWindow) const;
    template <typename Kind>
    std::optional<Uuid> findSubWindowOfKind(const Uuid& mainWindow) const;
    template <typename Kind>
    void refreshSubWindowOfKind(Visitor& visitor, const Uuid& mainWindow, OptionalFrame frame);
    std::unique_ptr<SubWindowInterface>& registerSubWindow(std::unique_ptr<SubWindowInterface> window,
                                                           const std::shared_ptr<MainWindowInterface>& parent,
                                                           bool visible);
    std::optional<std::string> walkOpenedFiles(const std::string& current,
                                               std::shared_ptr<utils::FilesystemInterface> filesystem, bool forward);
    void removeEmptyChangeStoreDirectories() noexcept;
    // The storage a file's window keeps while another file is shown; null
    // for the file shown, and for one never left.
    std::shared_ptr<utils::storage::AbstractStorage> getHeldStorage(const std::string& path) const;

    std::unordered_map<Uuid, std::shared_ptr<MainWindowInterface>, UuidHasher> mainWindows;
    std::unordered_map<Uuid, std::unique_ptr<SubWindowInterface>, UuidHasher> subWindows;
    std::unordered_map<Uuid, std::set<Uuid>, UuidHasher> dependants;
    std::unordered_map<std::string, WindowState> windowStates;
    // The storage of each file's window while another file is shown: the
    // window's edits stand at byte offsets of the very file it opened, which
    // the storage holds whatever the name holds meanwhile, so the window is
    // shown again over that storage, never over a new one of the name.
    std::unordered_map<std::string, std::shared_ptr<utils::storage::AbstractStorage>> heldStorages;
    std::unordered_map<Uuid, Uuid, UuidHasher> secondaryWindows;
    std::optional<Uuid> activeMainWindow;
    std::unique_ptr<WindowsAbstractFactory> windowsFactory;
    std::shared_ptr<utils::logger::FileLogPolicy> fileLog;
    std::shared_ptr<utils::logger::MemoryLogPolicy> memoryLog;
    std::shared_ptr<utils::logger::OutputDeviceLogPolicy> outputDeviceLog;
    std::list<std::string> openedFiles;
    bool exitWindowVisible = false;
};

// Gives the manager public constructors for getInstance; adds nothing.
class WindowsManagerDummy : public WindowsManager
{
public:
    WindowsManagerDummy(WindowsAbstractFactory* factory, std::shared_ptr<utils::logger::FileLogPolicy> log)
        : WindowsManager(factory, std::move(log))
    {
    }
    WindowsManagerDummy(WindowsAbstractFactory* factory, std::shared_ptr<utils::logger::MemoryLogPolicy> log)
        : WindowsManager(factory, std::move(log))
    {
    }
    WindowsManagerDummy(WindowsAbstractFactory* factory, std::shared_ptr<utils::logger::OutputDeviceLogPolicy> log)
        : WindowsManager(factory, std::move(log))
    {
    }
};
} // namespace ostrel::windows
