// Putting the cursor of the active main window on a document position.

#include "core/Configuration.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/WindowsManager.h"

namespace ostrel::utils::helpers
{
std::function<void(std::shared_ptr<ostrel::windows::WindowsManager>,
                   std::shared_ptr<printer::PrintingOrchestratorInterface>,
                   std::unique_ptr<printer::PrintingVisitorInterface>&,
                   std::unique_ptr<printer::PrintingVisitorInterface>&, VirtualPosition)>
    Lambda::setCursor = [](std::shared_ptr<ostrel::windows::WindowsManager> manager,
                           std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                           std::unique_ptr<printer::PrintingVisitorInterface>& redrawVisitor,
                           std::unique_ptr<printer::PrintingVisitorInterface>& frameVisitor, VirtualPosition position) {
    // Below the minimum size the call has no effect at all: neither the cursor nor the pane's
    // marked range changes.
    if (!isScreenBigEnough())
    {
        return;
    }
    auto window = manager->getMainWindow(manager->getActiveMainWindow());
    if (configuration->isHexMode())
    {
        auto pane = manager->getMainWindow(manager->getSecondaryActiveMainWindowForHexMode());
        pane->setCursorFromRealPosition(position, orchestrator, frameVisitor, false);
        // The range to mark runs from the position to the one after it. The document is queried
        // under getUUID(false), which for a secondary pane is the id of the hex window it belongs
        // to.
        const VirtualPosition next =
            orchestrator->getNextVirtualPosition(window->getUUID(false), window->getStorage(), position, false);
        pane->showSecondaryWindowCursor({position, next}, orchestrator);
        // Marking only prepares the cells for the next print, so without this refresh the pane
        // would not show the new range.
        manager->refreshAllWindows(redrawVisitor, {});
    }
    // Done in both modes, and last, so that in hex mode the final cursor placement made here is
    // the active window's and not the pane's.
    window->setCursorFromRealPosition(position, orchestrator, frameVisitor, false);
};
} // namespace ostrel::utils::helpers
