/*
 * Shows a progress message for a window and, separately, walks a position forward through a
 * document's merged bytes. The input object only carries operands, which the action takes over by
 * move; the handler then runs the action once and passes on its result. Printing goes through the
 * search operands' frame visitor, while the position walk asks the orchestrator about deletions
 * and inserted runs and changes neither.
 */
#include "actions/RemoveAllAction.h"

#include "core/Lambda.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/NCursesWrapper.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsManager.h"

#include <algorithm>
#include <utility>

namespace ostrel::action
{
using utils::NCursesWrapper;
using utils::datatypes::Strings;
using utils::helpers::Lambda;

RemoveAllActionInput::RemoveAllActionInput(SearchSubstringActionInput searchInput, const Uuid& windowId,
                                           std::shared_ptr<WindowsManager> windowsManager, VirtualPosition cursor,
                                           std::shared_ptr<AbstractStorage> storage,
                                           std::shared_ptr<PrintingOrchestratorInterface> orchestrator, uint64_t count)
    : searchInput(std::move(searchInput)), windowId(windowId), windowsManager(std::move(windowsManager)),
      cursor(cursor), storage(std::move(storage)), orchestrator(std::move(orchestrator)), count(count)
{
}

// The window id is a reference bound to the caller's Uuid, not to the input, so that Uuid must
// outlive the action although the input need not.
RemoveAllAction::RemoveAllAction(RemoveAllActionInput&& input)
    : searchInput(std::move(input.searchInput)), windowId(input.windowId),
      windowsManager(std::move(input.windowsManager)), cursor(input.cursor), storage(std::move(input.storage)),
      orchestrator(std::move(input.orchestrator)), count(input.count), result()
{
}

RemoveAllResult RemoveAllAction::execute()
{
    const Uuid bottomBar = windowsManager->getBottomBarWindow(windowId).value();
    const Uuid progress = windowsManager->getProgressBarWindow(windowId).value();
    Lambda::subWindowPrint(Strings::WORKING_STRING, {0, false}, windowsManager->getSubWindow(bottomBar),
                           windowsManager->getSubWindow(progress), searchInput.currFrameVisitor);
    // ncurses draws into a buffer, so the message reaches the terminal only with a refresh.
    NCursesWrapper::applyRefresh();
    return result;
}

// Example with 3 bytes inserted at offset 10 and nothing deleted: from {10, 1} with n = 4, the run
// gives 2 bytes and p becomes {10, 3}, the file byte at 10 makes it {11, 0}, and the next one {12,
// 0}.
RemoveAllAction::VirtualPosition RemoveAllAction::getShiftedPos(VirtualPosition p, uint64_t n)
{
    while (n > 0)
    {
        if (orchestrator->isCharAtPosDeleted(p, windowId))
        {
            // n stays as it is here, so the loop ends only because the deletion end lies beyond p.
            p = orchestrator->getDeletionEnd(windowId, p);
            continue;
        }
        const uint64_t inserted = orchestrator->getNumberOfChangesBytesAtPos(p.first, windowId);
        if (p.second >= inserted)
        {
            p = {p.first + 1, 0};
            --n;
            continue;
        }
        const uint64_t step = std::min(inserted - p.second, n);
        p.second += step;
        n -= step;
    }
    return p;
}

RemoveAllResult ActionHandler::handle(std::unique_ptr<RemoveAllAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
