/*
 * Centres the cursor's row by repeated refreshes of all windows, one for each row of distance from
 * the middle. The handler only forwards to execute(), which reads the cursor, frame and window
 * size before the first refresh and then picks one of the two visitors by the side of the middle
 * the cursor is on.
 */
#include "actions/AlignToMiddleOfScreenAction.h"

#include "actions/ActionHandler.h"
#include "actions/MovementScans.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/PrintingVisitorInterface.h"
#include "screen/WindowsManager.h"

#include <set>

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

AlignToMiddleOfScreenActionInput::AlignToMiddleOfScreenActionInput(
    std::shared_ptr<windows::MainWindowInterface> mainWindow,
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
    std::shared_ptr<windows::WindowsManager> windowsManager,
    std::unique_ptr<printer::PrintingVisitorInterface>& lineUpVisitor,
    std::unique_ptr<printer::PrintingVisitorInterface>& lineDownVisitor)
    : MainWindowScanOperands(std::move(mainWindow), std::move(orchestrator), std::move(windowsManager)),
      lineUpVisitor(lineUpVisitor), lineDownVisitor(lineDownVisitor)
{
}

// Only the shared block is moved out of the input; its visitors are taken as
// references.
AlignToMiddleOfScreenAction::AlignToMiddleOfScreenAction(AlignToMiddleOfScreenActionInput&& input)
    : MainWindowScanOperands(std::move(input)), lineUpVisitor(input.lineUpVisitor),
      lineDownVisitor(input.lineDownVisitor)
{
}

AlignToMiddleOfScreenActionOutput ActionHandler::handle(std::unique_ptr<AlignToMiddleOfScreenAction> action)
{
    return action->execute();
}

AlignToMiddleOfScreenActionOutput AlignToMiddleOfScreenAction::execute()
{
    const uint64_t row = mainWindow->getCursorPosition().first;
    // Read before any refresh, while the screen cell still maps to the text the cursor was on;
    // this is the position returned.
    const VirtualPosition cursor = mainWindow->getCursorRealPosition(orchestrator.get());
    const VirtualPosition frameStart = mainWindow->getFramePosition().start;
    const uint64_t half = mainWindow->getWindowDimensions().first / 2;

    mainWindow->disableCursor();
    // Comparing first keeps the unsigned subtractions from wrapping. With 40 rows half is 20: row
    // 25 gives 5 refreshes with lineDownVisitor, row 12 gives 8 with lineUpVisitor, and row 20
    // gives none. The upward case is also skipped when the frame already starts at the first valid
    // position, as no text is left above it.
    if (row > half)
    {
        for (uint64_t step = 0; step < row - half; ++step)
        {
            windowsManager->refreshAllWindows(lineDownVisitor, std::set<utils::datatypes::Uuid>{});
        }
    }
    else if (orchestrator->getFirstValidPosition(mainWindow->getUUID(false)) != frameStart)
    {
        for (uint64_t step = 0; step < half - row; ++step)
        {
            windowsManager->refreshAllWindows(lineUpVisitor, std::set<utils::datatypes::Uuid>{});
        }
    }
    result = cursor;
    return AlignToMiddleOfScreenActionOutput(result);
}
} // namespace ostrel::action
