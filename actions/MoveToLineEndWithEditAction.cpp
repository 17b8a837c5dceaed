#include "actions/MoveToLineEndWithEditAction.h"

#include "actions/ActionHandler.h"
#include "actions/MovementScans.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

MoveToLineEndWithEditActionInput::MoveToLineEndWithEditActionInput(
    const utils::datatypes::Uuid& windowId, utils::datatypes::VirtualPosition cursor,
    std::shared_ptr<utils::storage::AbstractStorage> storage,
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
    std::shared_ptr<windows::WindowsManager> windowsManager)
    : windowId(windowId), cursor(cursor), storage(std::move(storage)), orchestrator(std::move(orchestrator)),
      windowsManager(std::move(windowsManager))
{
}

MoveToLineEndWithEditAction::MoveToLineEndWithEditAction(MoveToLineEndWithEditActionInput&& input)
    : windowId(input.windowId), cursor(input.cursor), storage(std::move(input.storage)),
      orchestrator(std::move(input.orchestrator)), windowsManager(std::move(input.windowsManager))
{
}

MoveToLineEndWithEditActionOutput ActionHandler::handle(std::unique_ptr<MoveToLineEndWithEditAction> action)
{
    return action->execute();
}

MoveToLineEndWithEditActionOutput MoveToLineEndWithEditAction::execute()
{
    const movement::DocumentView document(windowId, storage, orchestrator, windowsManager);
    result = document.firstFrom(cursor, Lambda::isNewLineChar, false, true);
    return MoveToLineEndWithEditActionOutput(result);
}
} // namespace ostrel::action
