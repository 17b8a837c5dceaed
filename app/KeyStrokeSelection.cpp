#include "app/KeyStroke.h"

#include "core/Globals.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/WindowsManager.h"

namespace ostrel::reader
{
using utils::datatypes::OSTREL_MODE;

void KeyStroke::highlightTextIfNeeded(const MainWindow& window)
{
    if (currentOstrelMode != OSTREL_MODE::SELECTION)
    {
        unhiglightSelectedText(window);
        return;
    }
    if (!selection)
    {
        return;
    }
    // -1 while the start follows the cursor, 1 while the end does, 0 while
    // the selection is empty. The end that does not follow is the anchor.
    static int selectionDirection = 0;

    auto& [start, end] = *selection;
    if (start == end)
    {
        selectionDirection = 0;
    }
    const VirtualPosition cursor = window->getCursorRealPosition(printingOrchestrator.get());
    if (cursor < end && selectionDirection <= 0)
    {
        start = cursor;
        selectionDirection = -1;
    }
    else if (start < cursor && selectionDirection >= 0)
    {
        end = cursor;
        selectionDirection = 1;
    }
    else if (selectionDirection == -1)
    {
        // The cursor reached or passed the anchor, which is the end.
        start = end;
        end = cursor;
        selectionDirection = 1;
    }
    else
    {
        // The cursor reached or passed the anchor, which is the start.
        end = start;
        start = cursor;
        selectionDirection = -1;
    }

    const auto screenCursor = window->getCursorPosition();
    window->disableCursor();
    printingOrchestrator->highlightSelection(*selection, window->getUUID(false), {});
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    window->setCursorPosition(screenCursor);
    window->enableCursor();
}

void KeyStroke::unhiglightSelectedText(const MainWindow& window)
{
    printingOrchestrator->unhighlightSelection(window->getUUID(false));
    selection.reset();
    if (currentOstrelMode != OSTREL_MODE::WORKING && currentOstrelMode != OSTREL_MODE::WRITE)
    {
        currentOstrelMode = OSTREL_MODE::READ;
    }
}
} // namespace ostrel::reader
