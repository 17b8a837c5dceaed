// Selection mode: 'v' marks the anchor at the cursor, the movement keys
// stretch the selection from the anchor to the cursor (the cursor's own
// character not included), and 'y' copies it, 'x' cuts it, 'h' colours it,
// backspace removes it; each of them returns to read mode.
#include "app/KeyStroke.h"

#include "core/Filesystem.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/ChangesStack.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/BufferFillerInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowLinesLengthInformationVisitor.h"
#include "screen/WindowsManager.h"

#include <optional>
#include <utility>

namespace ostrel::reader
{
using utils::datatypes::ChangeType;
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::Strings;
using utils::helpers::Lambda;

namespace
{
using Orchestrator = printer::PrintingOrchestratorInterface;

utils::datatypes::DeletionsSnapshot snapshotOf(Orchestrator& orchestrator, const KeyStroke::Uuid& id)
{
    const uint64_t total = orchestrator.getTotalBytesOfDeletions(id);
    auto deletions = orchestrator.getDeletionsPositions(id);
    auto reverse = orchestrator.getReverseDeletionsPositions(id);
    return {total, std::move(deletions), std::move(reverse)};
}

// The selection with its ends in document order.
std::pair<KeyStroke::VirtualPosition, KeyStroke::VirtualPosition>
ordered(const std::pair<KeyStroke::VirtualPosition, KeyStroke::VirtualPosition>& range)
{
    return range.second < range.first ? std::make_pair(range.second, range.first) : range;
}
} // namespace

void KeyStroke::toggleSelectionMode(const MainWindow& window, SubWindow& bottomBar)
{
    if (currentOstrelMode == OSTREL_MODE::SELECTION)
    {
        setModeToReadMode(bottomBar);
        return;
    }
    if (currentOstrelMode != OSTREL_MODE::READ)
    {
        return;
    }
    const VirtualPosition cursor = window->getCursorRealPosition(printingOrchestrator.get());
    selection = std::make_pair(cursor, cursor);
    currentOstrelMode = OSTREL_MODE::SELECTION;
}

void KeyStroke::copySelection(const MainWindow& window, SubWindow& bottomBar)
{
    if (!selection)
    {
        setModeToReadMode(bottomBar);
        return;
    }
    const auto range = ordered(*selection);
    const Uuid& id = window->getUUID(false);
    const auto& storage = window->getStorage();
    printingOrchestrator->setLineToCopy(std::nullopt, std::nullopt);
    printingOrchestrator->setTextToCut(std::nullopt, std::nullopt);
    const std::string resolved = Lambda::getAbsolutePath(storage->getName(), U"", filesystem);
    printingOrchestrator->setTextToCopy(std::make_pair(std::make_pair(id, storage->getAbsolutePath()), range),
                                        std::make_pair(std::make_pair(id, resolved),
                                                       snapshotOf(*printingOrchestrator, id)));
    selection.reset();

    const VirtualPosition cursor = window->getCursorRealPosition(printingOrchestrator.get());
    window->disableCursor();
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    window->setCursorFromRealPosition(cursor, printingOrchestrator, currFrameVisitor, false);
    window->moveCursor(utils::Direction::NONE, linesLengthVisitor, std::nullopt);
    setModeToReadMode(bottomBar);
    showShortMessage(Strings::COPIED_TEXT, bottomBar);
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor,
                      window->getCursorRealPosition(printingOrchestrator.get()));
    window->enableCursor();
    refreshProgressWindow();
    resetPositionsToSkip(window);
}

void KeyStroke::cutSelection(const MainWindow& window, SubWindow& bottomBar)
{
    if (!selection)
    {
        setModeToReadMode(bottomBar);
        return;
    }
    const auto range = ordered(*selection);
    const Uuid& id = window->getUUID(false);
    const auto& storage = window->getStorage();
    printingOrchestrator->setLineToCopy(std::nullopt, std::nullopt);
    printingOrchestrator->setTextToCopy(std::nullopt, std::nullopt);
    const std::string resolved = Lambda::getAbsolutePath(storage->getName(), U"", filesystem);
    // The snapshot is taken before the removal: the paste reads the cut
    // range through it.
    printingOrchestrator->setTextToCut(std::make_pair(std::make_pair(id, resolved), range),
                                       std::make_pair(std::make_pair(id, resolved),
                                                      snapshotOf(*printingOrchestrator, id)));
    const auto cut = printingOrchestrator->getTextToCut();
    const auto [from, to] = cut ? cut->second : range;
    const VirtualPosition end =
        printingOrchestrator->removeCharacters(id, storage, from, to, true, std::nullopt, std::nullopt);

    selection.reset();
    window->disableCursor();
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    window->setCursorFromRealPosition(end, printingOrchestrator, currFrameVisitor, false);
    setModeToReadMode(bottomBar);
    window->moveCursor(utils::Direction::NONE, linesLengthVisitor, std::nullopt);
    // After the return to read mode, which redraws the bottom bar: shown
    // before it, the message would be overwritten at once.
    showShortMessage(Strings::CUT_TEXT, bottomBar);
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor,
                      window->getCursorRealPosition(printingOrchestrator.get()));
    window->enableCursor();
    refreshProgressWindow();
    resetPositionsToSkip(window);
}

void KeyStroke::highlightSelectedText(const MainWindow& window, SubWindow& bottomBar)
{
    if (!selection)
    {
        setModeToReadMode(bottomBar);
        return;
    }
    const Uuid& id = window->getUUID(false);
    const auto entry = printingOrchestrator->highlightTextChunk(ordered(*selection), id);
    changesStack->addChange(ChangeType::HIGHLIGHT, id, entry.first.first, entry.first.second, entry);
    setModeToReadMode(bottomBar);
    bottomBar->getParentWindowHandler()->moveCursor(utils::Direction::NONE, linesLengthVisitor, std::nullopt);
    refreshProgressWindow();
}

void KeyStroke::removeSelectedText(const MainWindow& window, SubWindow& bottomBar)
{
    if (!selection)
    {
        setModeToReadMode(bottomBar);
        return;
    }
    const auto [start, end] = ordered(*selection);
    const Uuid& id = window->getUUID(false);
    if (shouldFrameBeRewindedBeforeDelete(start))
    {
        windowsManager->refreshAllWindows(halfFrameUpVisitor, {});
        window->setCursorFromRealPosition(
            Lambda::alignToProperPosition(start, window->getStorage(), printingOrchestrator, id),
            printingOrchestrator, halfFrameUpVisitor, false);
    }
    const auto& storage = window->getBufferFiller()->getStorage();
    const VirtualPosition after =
        printingOrchestrator->removeCharacters(id, storage, start, end, true, std::nullopt, std::nullopt);
    window->disableCursor();
    windowsManager->refreshMainWindow(currFrameVisitor, id);
    window->setCursorFromRealPosition(Lambda::alignToProperPosition(after, storage, printingOrchestrator, id),
                                      printingOrchestrator, halfFrameUpVisitor, false);
    bottomBar->getParentWindowHandler()->moveCursor(utils::Direction::NONE, linesLengthVisitor, std::nullopt);
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor,
                      window->getCursorRealPosition(printingOrchestrator.get()));
    setModeToReadMode(bottomBar);
}
} // namespace ostrel::reader
