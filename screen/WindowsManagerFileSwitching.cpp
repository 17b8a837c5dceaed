// Switching the file shown in the active main window.

#include "screen/WindowsManager.h"

#include "core/Configuration.h"
#include "core/Exceptions.h"
#include "core/FilesystemInterface.h"
#include "core/Globals.h"
#include "document/AbstractStorage.h"
#include "document/AbstractStorageFactory.h"
#include "screen/BufferFiller.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace ostrel::windows
{
namespace
{
using utils::exception::OstrelLogicalException;

// Swaps the file in the active main window for another and keeps what is needed to bring the old
// one back. A reload builds the new window first, over a held storage or a fresh one, and only
// then retires the old window, filing its state and storage under its absolute path. Once a switch
// succeeds, the shown file's storage is no longer held, but its saved state from an earlier visit
// may remain, so the lookups by window treat the active window first. The walk over the opened
// files only picks a path; it loads nothing.
bool isHexModeConfigured()
{
    // A null configuration counts as not being in hex mode.
    return configuration && configuration->isHexMode();
}
} // namespace

// Retires the active window in favour of one that is already registered: its state and storage are
// filed by path, its dependants pass to the new window, and it is erased from the registry last.
void WindowsManager::replaceActiveWindow(std::shared_ptr<MainWindowInterface> window)
{
    if (!activeMainWindow)
    {
        throw OstrelLogicalException("No active windows...");
    }
    const Uuid active = *activeMainWindow;
    const std::shared_ptr<MainWindowInterface> activeWindow = mainWindows.at(active);
    if (activeWindow == window)
    {
        return; // already in place: dropping it would leave no active window
    }

    // Every state is taken before anything changes, so that a failure
    // leaves the manager as it was.
    const std::shared_ptr<utils::storage::AbstractStorage> storage = activeWindow->getStorage();
    // May throw when the file is gone from its name; nothing has changed by then, so the switch
    // fails with the old window still active.
    const std::string path = storage->getAbsolutePath();
    std::optional<utils::windows::WindowStateContainer> paneState;
    std::optional<Uuid> pane;
    if (isHexModeConfigured())
    {
        if (auto it = secondaryWindows.find(active); it != secondaryWindows.end())
        {
            pane = it->second;
            // The active window's id leads to its pane's id, and the pane itself is registered
            // among the main windows, so both maps have to be cleared below.
            if (auto paneWindow = mainWindows.find(it->second); paneWindow != mainWindows.end())
            {
                paneState = paneWindow->second->getState();
            }
        }
    }
    utils::windows::WindowStateContainer state = activeWindow->getState();

    if (pane)
    {
        mainWindows.erase(*pane);
        secondaryWindows.erase(active);
    }
    windowStates.insert_or_assign(path, WindowState{std::move(state), std::move(paneState)});
    heldStorages.insert_or_assign(path, storage);

    const Uuid replacement = window->getUUID(false);
    std::set<Uuid> children;
    if (const std::set<Uuid>* ids = dependantsOf(active))
    {
        children = *ids;
    }
    // The dependants are filed under the new id as well, since lookups go by the id of the active
    // window.
    dependants.insert_or_assign(replacement, children);
    activeMainWindow = replacement;
    for (const Uuid& id : children)
    {
        if (auto it = subWindows.find(id); it != subWindows.end())
        {
            // The children get their new parent before the old window leaves the registry.
            it->second->setNewParent(window);
        }
    }
    mainWindows.erase(active);
}

// Returns the cursor position to go on from, or nullopt when the path is already the active
// window's name and nothing was done.
std::optional<WindowsManager::VirtualPosition> WindowsManager::reloadWindowContent(
    const std::string& path, std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory)
{
    if (!activeMainWindow)
    {
        throw OstrelLogicalException("No active windows...");
    }
    const std::string activeName = mainWindows.at(*activeMainWindow)->getStorage()->getName();
    if (path == activeName)
    {
        return std::nullopt;
    }

    std::optional<WindowState> saved;
    if (auto it = windowStates.find(path); it != windowStates.end())
    {
        // A copy, because retiring the active window writes to windowStates while this state is
        // still needed for the return value.
        saved = it->second;
    }
    else
    {
        auto current = std::find(openedFiles.begin(), openedFiles.end(), activeName);
        // A new file goes right after the active one: with a, b listed and a active, loading c
        // gives a, c, b. If the active name is not listed, it goes to the front.
        openedFiles.insert(current == openedFiles.end() ? openedFiles.begin() : std::next(current), path);
    }

    // A file shown before comes back over the storage its window kept, so
    // that its edits stay over the file they were made over; the redraw
    // takes in a change as it does for the window shown.
    const auto held = heldStorages.find(path);
    std::shared_ptr<utils::storage::AbstractStorage> storage =
        held != heldStorages.end() ? held->second : storageFactory->getStorageWithUtf8Check(path);

    // The windows registered for the new file are taken out again when a
    // later step fails, so that only the file shown before stays on screen.
    std::vector<Uuid> added;
    try
    {
        const std::optional<Uuid> id = saved ? saved->first.windowId : std::nullopt;
        // Has to be asked before the window is added, since afterwards the id is registered in
        // either case. A window that already had the id is not this call's to remove on failure.
        const bool idTaken = id && mainWindows.contains(*id);
        std::shared_ptr<MainWindowInterface> window =
            addNCursesMainWindow(std::make_unique<utils::BufferFiller>(storage, storageFactory), id);
        if (!idTaken)
        {
            added.push_back(window->getUUID(true));
        }
        if (isHexModeConfigured())
        {
            std::shared_ptr<MainWindowInterface> pane = addSecondaryNCursesMainWindowForHexMode(
                std::make_unique<utils::BufferFiller>(window->getStorage(), storageFactory), window->getUUID(false));
            added.push_back(pane->getUUID(true));
            if (saved)
            {
                pane->setState(saved->second.value());
            }
        }
        if (saved)
        {
            window->setState(saved->first);
        }
        replaceActiveWindow(window);
        // The hold ends only after the switch has succeeded; after a failure the storage, with its
        // edits, can still be found for the next try.
        heldStorages.erase(path);
    }
    catch (...)
    {
        for (const Uuid& id : added)
        {
            mainWindows.erase(id);
            // Pane entries are keyed by their main window's id, so the pane is looked for by
            // value.
            std::erase_if(secondaryWindows, [&id](const auto& entry) { return entry.second == id; });
        }
        throw;
    }
    // A file without a saved state starts at the top left.
    return saved ? saved->first.cursorPosition : VirtualPosition{0, 0};
}

// Finds the nearest existing file in the given direction, wrapping round at the ends. The current
// file is the last candidate, so it can be the answer when no other exists.
std::optional<std::string> WindowsManager::walkOpenedFiles(const std::string& current,
                                                           std::shared_ptr<utils::FilesystemInterface> filesystem,
                                                           bool forward)
{
    if (openedFiles.empty())
    {
        return std::nullopt;
    }
    // A sole entry is returned without asking whether it exists.
    if (openedFiles.size() == 1)
    {
        return openedFiles.front();
    }
    const std::vector<std::string> files(openedFiles.begin(), openedFiles.end());
    const std::size_t count = files.size();
    // Not listed: the walk starts as if from just past the end (forward) or
    // just before the front (backward), so the first candidate is the
    // first (last) entry.
    std::size_t index = forward ? count - 1 : 0;
    if (auto it = std::find(files.begin(), files.end(), current); it != files.end())
    {
        index = static_cast<std::size_t>(std::distance(files.begin(), it));
    }
    for (std::size_t step = 0; step < count; ++step)
    {
        // Adding count before subtracting keeps the unsigned index from wrapping below zero: with
        // three files, backward from 0 gives (0 + 3 - 1) % 3 = 2, and forward from 2 gives 0.
        index = forward ? (index + 1) % count : (index + count - 1) % count;
        if (filesystem->isFileExist(files[index]))
        {
            return files[index];
        }
    }
    return std::nullopt;
}

std::optional<std::string> WindowsManager::getNexWindowToLoad(const std::string& current,
                                                              std::shared_ptr<utils::FilesystemInterface> filesystem)
{
    return walkOpenedFiles(current, std::move(filesystem), true);
}

std::optional<std::string> WindowsManager::getPrevWindowToLoad(const std::string& current,
                                                               std::shared_ptr<utils::FilesystemInterface> filesystem)
{
    return walkOpenedFiles(current, std::move(filesystem), false);
}

std::shared_ptr<utils::storage::AbstractStorage> WindowsManager::getHeldStorage(const std::string& path) const
{
    const auto held = heldStorages.find(path);
    return held != heldStorages.end() ? held->second : nullptr;
}

std::shared_ptr<utils::storage::AbstractStorage> WindowsManager::getWindowStorage(const Uuid& window) const
{
    // The active window has to be asked first: a state left from an earlier visit may carry its
    // id, while its storage is no longer held.
    if (activeMainWindow && *activeMainWindow == window)
    {
        return mainWindows.at(window)->getStorage();
    }
    for (const auto& [path, state] : windowStates)
    {
        if (state.first.windowId == window)
        {
            return getHeldStorage(path);
        }
    }
    return nullptr;
}

// Lists the active file first, then the files with a saved state that names a window.
std::vector<std::pair<std::string, WindowsManager::Uuid>> WindowsManager::getFileWindows() const
{
    std::vector<std::pair<std::string, Uuid>> windows;
    const auto listed = [&windows](const Uuid& id) {
        return std::any_of(windows.begin(), windows.end(), [&id](const auto& entry) { return entry.second == id; });
    };
    if (activeMainWindow)
    {
        if (auto active = mainWindows.find(*activeMainWindow); active != mainWindows.end())
        {
            const auto& storage = active->second->getStorage();
            std::string path;
            try
            {
                path = storage->getAbsolutePath();
            }
            catch (const std::exception&)
            {
                // The file is gone from its name (removed or moved away
                // meanwhile): its window still counts, under the name it
                // was opened by.
                path = storage->getName();
            }
            windows.emplace_back(std::move(path), *activeMainWindow);
        }
    }
    for (const auto& [path, state] : windowStates)
    {
        // Skips the state the active file may have left on an earlier visit, so that its window is
        // not listed twice.
        if (state.first.windowId && !listed(*state.first.windowId))
        {
            windows.emplace_back(path, *state.first.windowId);
        }
    }
    return windows;
}
} // namespace ostrel::windows
