// Undo ('u') and redo (ctrl+r) of read mode. Neither drops nor re-inserts
// bytes: an insertion is hidden by deleting its range and shown again by
// undeleting it, a removal the other way round, and a colouring is taken
// off or put back with its order number.
#include "app/KeyStroke.h"

#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Strings.h"
#include "document/ChangesStack.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/SubWindowInterface.h"

#include <chrono>

namespace ostrel::reader
{
using utils::datatypes::ChangeType;
using utils::datatypes::Strings;
using utils::helpers::Lambda;

void KeyStroke::undo(const MainWindow& window, SubWindow& bottomBar)
{
    undoOrRedo(window, bottomBar, true);
}

void KeyStroke::redo(const MainWindow& window, SubWindow& bottomBar)
{
    undoOrRedo(window, bottomBar, false);
}

void KeyStroke::undoOrRedo(const MainWindow& window, SubWindow& bottomBar, bool undoing)
{
    unhiglightSelectedText(window);
    const Uuid& id = window->getUUID(false);
    const auto record = undoing ? changesStack->undoChange(id) : changesStack->redoChange(id);
    if (!record)
    {
        const VirtualPosition position = window->getCursorRealPosition(printingOrchestrator.get());
        window->disableCursor();
        // A held key would otherwise show the message over and over.
        if (std::chrono::steady_clock::now() - lastBlinkTime > REPEATED_MESSAGE_PAUSE)
        {
            Lambda::blinkPrint(undoing ? Strings::NOTHING_TO_UNDO : Strings::NOTHING_TO_REDO, Strings::READ_MODE, 1,
                               bottomBar);
        }
        lastBlinkTime = std::chrono::steady_clock::now();
        refresh(window, true, position);
        return;
    }

    switch (record->type)
    {
    case ChangeType::HIGHLIGHT:
        if (record->highlight)
        {
            if (undoing)
            {
                printingOrchestrator->unhighlightSelection(*record->highlight, id);
            }
            else
            {
                printingOrchestrator->highlightSelection(*record->highlight, id);
            }
        }
        break;
    case ChangeType::INSERT:
    case ChangeType::REMOVE:
        // Undoing an insertion and redoing a removal hide the record's
        // intervals; the other two show them again.
        if (undoing == (record->type == ChangeType::INSERT))
        {
            hideIntervals(record->deletions, id);
        }
        else
        {
            for (const auto& [start, end] : record->deletions)
            {
                printingOrchestrator->undelete(start, end, id);
            }
        }
        break;
    default:
        break;
    }
    const VirtualPosition target = undoing ? record->from : record->to;
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, target);
    refresh(window, true, target);
}

void KeyStroke::hideIntervals(const utils::datatypes::PositionRanges& intervals, const Uuid& window)
{
    printingOrchestrator->applyDeletions(
        Lambda::mergeIntervals(printingOrchestrator->getDeletionsPositions(window), intervals), window);
}

void KeyStroke::withdrawLastInsertion(const Uuid& window)
{
    const auto record = changesStack->undoChange(window);
    if (record && record->type == ChangeType::INSERT)
    {
        hideIntervals(record->deletions, window);
    }
    changesStack->clearRedoChanges(window);
}
} // namespace ostrel::reader
