// Keys of the key loop that leave the main window for a while: switching to
// the next or previous opened file ('9', '8'), the ':' command line, the
// search lines ('/', '?', and in hex mode '\', '|'), and the shortcuts
// window (ctrl+k). After an input line the editor is back in read mode.
#include "app/KeyStroke.h"

#include "core/Filesystem.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"
#include "input/ActionReader.h"
#include "input/KeyReader.h"
#include "input/SearchReader.h"
#include "screen/FramePositions.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesWrapper.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowImplInterface.h"
#include "screen/WindowLinesLengthInformationVisitor.h"
#include "screen/WindowsManager.h"

#include <optional>
#include <string>

namespace ostrel::reader
{
namespace
{
using utils::datatypes::OSTREL_MODE;
using utils::helpers::Lambda;

constexpr char32_t SHORTCUTS_LINE_DOWN = 258;
constexpr char32_t SHORTCUTS_LINE_UP = 259;

// After an input line: keys typed while it ran are no commands. When it
// ended with a message they went then, and the keys typed since act.
void dropKeysTypedMeanwhile(const Reader& line)
{
    if (!line.endsWithMessage())
    {
        utils::NCursesWrapper::flushInputBuffer();
    }
}
} // namespace

void KeyStroke::switchWindow(const MainWindow& window, bool next)
{
    const std::string path = window->getStorage()->getName();
    const std::optional<std::string> target =
        next ? windowsManager->getNexWindowToLoad(path, filesystem) : windowsManager->getPrevWindowToLoad(path, filesystem);
    if (!target || *target == path)
    {
        refreshProgressWindow();
        return;
    }
    const std::optional<VirtualPosition> position = windowsManager->reloadWindowContent(*target, storageFactory);
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    if (position)
    {
        Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, *position);
    }
    refreshProgressWindow();
}

void KeyStroke::openCommandLine(const MainWindow& window, SubWindow& bottomBar)
{
    unhiglightSelectedText(window);
    currentOstrelMode = OSTREL_MODE::COMMAND;

    ScreenPosition cursor = window->getCursorPosition();
    VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
    refreshInfoWindow(currFrameVisitor);

    const Uuid& id = window->getUUID(false);
    BreakPointList& list = breakPointsOf(id);
    bool placed = false;
    {
        ActionReader reader(bottomBar, actionHandler, printingOrchestrator, storageFactory, windowsManager,
                            changesStack, keyReader, {window->getFramePosition(), position}, filesystem, list,
                            breakPointsAdded[id], currentBreakPoint[id]);
        placed = reader();
        dropKeysTypedMeanwhile(reader);
    }

    if (!placed)
    {
        // The window fetched when ':' was pressed, also when the command
        // has shown another file meanwhile: that window is no longer drawn.
        updateCursorPosIfFileModified(window, cursor, position);
        window->setCursorPosition(cursor);
        window->moveCursor(utils::Direction::NONE, linesLengthVisitor, std::nullopt);
    }

    currentOstrelMode = OSTREL_MODE::READ;
    bottomBar->disableCursor();
    refreshProgressWindow();
    setModeToReadMode(bottomBar);

    // A command such as ':e' may have made another file's window active.
    const Uuid active = windowsManager->getActiveMainWindow();
    BreakPointList& activeList = breakPointsOf(active);
    if (activeList.empty())
    {
        currentBreakPoint[active] = activeList.end();
    }
}

void KeyStroke::openSearchLine(const MainWindow& window, SubWindow& bottomBar, bool hex, utils::Direction direction)
{
    unhiglightSelectedText(window);
    currentOstrelMode = hex ? OSTREL_MODE::HEX_SEARCH : OSTREL_MODE::TEXT_SEARCH;
    refreshInfoWindow(currFrameVisitor);

    const VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
    const Uuid& id = window->getUUID(false);
    BreakPointList& list = breakPointsOf(id);
    VirtualPosition target = position;
    {
        SearchReader reader(bottomBar, actionHandler, printingOrchestrator, storageFactory, windowsManager, keyReader,
                            list, breakPointsAdded[id], currentBreakPoint[id], {window->getFramePosition(), position},
                            position, direction);
        // Browsing the hits shows another program's change as read mode does.
        reader.setBrowsingKeys([this, &window, &bottomBar]() { return readKeyTakingInChanges(window, bottomBar); });
        target = reader();
        dropKeysTypedMeanwhile(reader);
    }

    currentOstrelMode = OSTREL_MODE::READ;
    bottomBar->disableCursor();
    refresh(window, true, target);
}

void KeyStroke::showShortcutsWindow(const MainWindow& window)
{
    if (currentOstrelMode != OSTREL_MODE::READ && currentOstrelMode != OSTREL_MODE::WRITE)
    {
        return;
    }
    const Uuid& id = window->getUUID(false);
    const std::optional<Uuid> shortcuts = windowsManager->getShortcutsWindow(id);
    if (!shortcuts)
    {
        return;
    }
    const OSTREL_MODE savedMode = currentOstrelMode;
    const VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
    currentOstrelMode =
        savedMode == OSTREL_MODE::READ ? OSTREL_MODE::SHORTCUTS_FROM_READ : OSTREL_MODE::SHORTCUTS_FROM_WRITE;

    windowsManager->showWindow(*shortcuts, currFrameVisitor);
    refreshInfoWindow(currFrameVisitor);
    window->disableCursor();

    // Write mode may have left the terminal reading without waiting in the
    // middle of a typing burst; the view waits for its keys.
    window->getLibraryWindowHandler()->setBlockingRead();
    while (true)
    {
        const char32_t key = keyReader->getNextCharacterFromInputBuffer(window->getLibraryWindowHandler());
        if (key == SHORTCUTS_LINE_DOWN)
        {
            refreshShortcutsWindow(lineDownVisitor);
            continue;
        }
        if (key == SHORTCUTS_LINE_UP)
        {
            refreshShortcutsWindow(lineUpVisitor);
            continue;
        }
        break;
    }

    currentOstrelMode = savedMode;
    windowsManager->hideWindow(*shortcuts, currFrameVisitor);
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, position);
    highlightTextIfNeeded(window);
    refreshProgressWindow();
}
} // namespace ostrel::reader
