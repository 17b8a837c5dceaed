#include "actions/MoveToLineBeginAction.h"

#include "actions/ActionHandler.h"
#include "actions/MovementScans.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

MoveToLineBeginActionInput::MoveToLineBeginActionInput(
    const utils::datatypes::Uuid& windowId, utils::datatypes::VirtualPosition cursor,
    std::shared_ptr<utils::storage::AbstractStorage> storage,
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
    std::shared_ptr<windows::WindowsManager> windowsManager)
    : windowId(windowId), cursor(cursor), storage(std::move(storage)), orchestrator(std::move(orchestrator)),
      windowsManager(std::move(windowsManager))
{
}

MoveToLineBeginAction::MoveToLineBeginAction(MoveToLineBeginActionInput&& input)
    : windowId(input.windowId), cursor(input.cursor), storage(std::move(input.storage)),
      orchestrator(std::move(input.orchestrator)), windowsManager(std::move(input.windowsManager))
{
}

MoveToLineBeginActionOutput ActionHandler::handle(std::unique_ptr<MoveToLineBeginAction> action)
{
    return action->execute();
}

MoveToLineBeginActionOutput MoveToLineBeginAction::execute()
{
    const movement::DocumentView document(windowId, storage, orchestrator, windowsManager);
    // An empty line, or the cursor on its line's LF.
    if (document.isAt(cursor, Lambda::isNewLineChar))
    {
        result = cursor;
        return MoveToLineBeginActionOutput(result);
    }
    const auto found =
        Lambda::findPrevious(cursor, Lambda::isNewLineChar, orchestrator, windowId, storage, windowsManager, false);
    if (found)
    {
        result = document.next(found->first);
    }
    else
    {
        // The cursor is on the document's first line.
        const VirtualPosition first = document.first();
        result = cursor <= first ? cursor : first;
    }
    return MoveToLineBeginActionOutput(result);
}
} // namespace ostrel::action
