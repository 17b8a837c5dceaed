#include "actions/RemoveUntilFileBeginAction.h"

#include "actions/LineScanSupport.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

#include <utility>

namespace ostrel::action
{
RemoveUntilFileBeginActionInput::RemoveUntilFileBeginActionInput(
    const Uuid& windowId, std::shared_ptr<WindowsManager> windowsManager, VirtualPosition cursor,
    std::shared_ptr<AbstractStorage> storage, std::shared_ptr<PrintingOrchestratorInterface> orchestrator)
    : windowId(windowId), windowsManager(std::move(windowsManager)), cursor(cursor), storage(std::move(storage)),
      orchestrator(std::move(orchestrator))
{
}

RemoveUntilFileBeginActionOutput::RemoveUntilFileBeginActionOutput(utils::datatypes::VirtualPosition cursor)
    : cursor(cursor)
{
}

utils::datatypes::VirtualPosition RemoveUntilFileBeginActionOutput::getResult() const
{
    return cursor;
}

RemoveUntilFileBeginAction::RemoveUntilFileBeginAction(RemoveUntilFileBeginActionInput&& input)
    : windowId(input.windowId), windowsManager(std::move(input.windowsManager)), cursor(input.cursor),
      storage(std::move(input.storage)), orchestrator(std::move(input.orchestrator)), result(0, 0)
{
}

RemoveUntilFileBeginActionOutput RemoveUntilFileBeginAction::execute()
{
    const linescan::Document document{windowId, storage, orchestrator, windowsManager};
    if (linescan::isEverythingRemoved(document) || linescan::isEmptyUneditedFile(document))
    {
        return RemoveUntilFileBeginActionOutput(cursor);
    }
    const VirtualPosition from = orchestrator->getFirstValidPosition(windowId);
    if (cursor <= from)
    {
        // Nothing lies before the cursor.
        return RemoveUntilFileBeginActionOutput(cursor);
    }
    result = orchestrator->removeCharacters(windowId, storage, from, cursor, true, std::nullopt, std::nullopt);
    return RemoveUntilFileBeginActionOutput(result);
}

RemoveUntilFileBeginActionOutput ActionHandler::handle(std::unique_ptr<RemoveUntilFileBeginAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
