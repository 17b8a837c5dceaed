// Selection mode: 'v' marks the anchor at the cursor, the movement keys
// stretch the selection from the anchor to the cursor (the cursor's own
// character not included), and 'y' copies it, 'x' cuts it, 'h' colours it,
// backspace removes it; each of them returns to read mode.
#include "app/KeyStroke.h"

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

// Returns the selection with the smaller position first, as a copy. Without a selection it returns
// to read mode itself, so callers just leave on an empty result.
std::optional<std::pair<KeyStroke::VirtualPosition, KeyStroke::VirtualPosition>>
KeyStroke::selectionInOrder(SubWindow& bottomBar)
{
    if (!selection)
    {
        setModeToReadMode(bottomBar);
        return std::nullopt;
    }
    const auto& [first, second] = *selection;
    // The returned pair is independent of the member, which is why callers can reset the selection
    // or change the mode and still use the range.
    return second < first ? std::make_pair(second, first) : *selection;
}

// Shared ending of copy and cut, called once read mode is back. The cursor is placed again after
// the message and then shown.
void KeyStroke::finishSelectionCopy(const MainWindow& window, SubWindow& bottomBar, const std::u32string& message)
{
    showShortMessage(message, bottomBar);
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor,
                      window->getCursorRealPosition(printingOrchestrator.get()));
    window->enableCursor();
    refreshProgressWindow();
    resetPositionsToSkip(window);
}

// Starts a selection from read mode and ends one from selection mode; in other modes the key has
// no effect.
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
    // Both ends start at the cursor, so the selection is empty until it moves. With the anchor at
    // column 5, moving to column 8 gives 5 to 8 and covers characters 5, 6 and 7; jumping from
    // there to column 2 gives 2 to 5.
    selection = std::make_pair(cursor, cursor);
    currentOstrelMode = OSTREL_MODE::SELECTION;
}

// Stores the range with the window's id, the file path and a snapshot, and leaves the text as it
// is. The cursor ends where it was.
void KeyStroke::copySelection(const MainWindow& window, SubWindow& bottomBar)
{
    const auto range = selectionInOrder(bottomBar);
    if (!range)
    {
        return;
    }
    const Uuid& id = window->getUUID(false);
    // The copied line, the cut text and the copied text are separate records. The other two are
    // emptied so that a paste finds only the newest one.
    printingOrchestrator->setLineToCopy(std::nullopt, std::nullopt);
    printingOrchestrator->setTextToCut(std::nullopt, std::nullopt);
    printingOrchestrator->setTextToCopy(
        std::make_pair(std::make_pair(id, window->getStorage()->getAbsolutePath()), *range), clipboardSnapshot(window));
    selection.reset();

    // Taken before the redraw and used to put the cursor back after it.
    const VirtualPosition cursor = window->getCursorRealPosition(printingOrchestrator.get());
    window->disableCursor();
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    window->setCursorFromRealPosition(cursor, printingOrchestrator, currFrameVisitor, false);
    window->moveCursor(utils::Direction::NONE, linesLengthVisitor, std::nullopt);
    setModeToReadMode(bottomBar);
    finishSelectionCopy(window, bottomBar, Strings::COPIED_TEXT);
}

// Fills the cut record first and removes the text second. Everything after the removal uses the
// position that removeCharacters returned, since the old cursor may stand in removed text.
void KeyStroke::cutSelection(const MainWindow& window, SubWindow& bottomBar)
{
    const auto range = selectionInOrder(bottomBar);
    if (!range)
    {
        return;
    }
    const Uuid& id = window->getUUID(false);
    printingOrchestrator->setLineToCopy(std::nullopt, std::nullopt);
    printingOrchestrator->setTextToCopy(std::nullopt, std::nullopt);
    // The snapshot is taken before the removal: the paste reads the cut
    // range through it. The record has the snapshot's tag.
    auto snapshot = clipboardSnapshot(window);
    // Copied out before the snapshot is moved. The order in which call arguments are evaluated is
    // not fixed, so reading it inside the call could find a snapshot already moved from.
    auto tag = snapshot.first;
    printingOrchestrator->setTextToCut(std::make_pair(std::move(tag), *range), std::move(snapshot));
    // The removal uses the range as the record holds it, so that what disappears matches what a
    // paste will insert. The selection's own range serves only if the record is empty.
    const auto cut = printingOrchestrator->getTextToCut();
    const auto [from, to] = cut ? cut->second : *range;
    const VirtualPosition end = printingOrchestrator->removeCharacters(id, window->getStorage(), from, to, true,
                                                                       std::nullopt, std::nullopt);

    selection.reset();
    window->disableCursor();
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    window->setCursorFromRealPosition(end, printingOrchestrator, currFrameVisitor, false);
    setModeToReadMode(bottomBar);
    window->moveCursor(utils::Direction::NONE, linesLengthVisitor, std::nullopt);
    // After the return to read mode, which redraws the bottom bar: shown
    // before it, the message would be overwritten at once.
    finishSelectionCopy(window, bottomBar, Strings::CUT_TEXT);
}

// Colours the range and puts the returned entry on the changes stack together with its two
// positions. The selection itself is cleared afterwards by the return to read mode; the range here
// is a copy.
void KeyStroke::highlightSelectedText(const MainWindow& window, SubWindow& bottomBar)
{
    const auto range = selectionInOrder(bottomBar);
    if (!range)
    {
        return;
    }
    const Uuid& id = window->getUUID(false);
    const auto entry = printingOrchestrator->highlightTextChunk(*range, id);
    changesStack->addChange(ChangeType::HIGHLIGHT, id, entry.first.first, entry.first.second, entry);
    setModeToReadMode(bottomBar);
    bottomBar->getParentWindowHandler()->moveCursor(utils::Direction::NONE, linesLengthVisitor, std::nullopt);
    refreshProgressWindow();
}

// Removes the range without filling a clipboard record, so an earlier copy or cut stays available
// for pasting.
void KeyStroke::removeSelectedText(const MainWindow& window, SubWindow& bottomBar)
{
    const auto range = selectionInOrder(bottomBar);
    if (!range)
    {
        return;
    }
    const auto [start, end] = *range;
    const Uuid& id = window->getUUID(false);
    // The rewinding has to come before the removal, while start still refers to the unchanged text
    // and the frame can be built around it.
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
    // The position after the removal is aligned because the characters that stood there may be
    // gone, for example when the selection reached the end of the text.
    window->setCursorFromRealPosition(Lambda::alignToProperPosition(after, storage, printingOrchestrator, id),
                                      printingOrchestrator, halfFrameUpVisitor, false);
    bottomBar->getParentWindowHandler()->moveCursor(utils::Direction::NONE, linesLengthVisitor, std::nullopt);
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor,
                      window->getCursorRealPosition(printingOrchestrator.get()));
    // Comes last because it keeps the cursor it finds: the cell and position must already be those
    // after the removal.
    setModeToReadMode(bottomBar);
}
} // namespace ostrel::reader
