#include "actions/RemoveUntilLineEndAction.h"

#include "actions/LineScanSupport.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

#include <utility>

namespace ostrel::action
{
using utils::helpers::Lambda;

RemoveUntilLineEndActionInput::RemoveUntilLineEndActionInput(
    const Uuid& windowId, std::shared_ptr<WindowsManager> windowsManager, VirtualPosition cursor,
    std::shared_ptr<AbstractStorage> storage, std::shared_ptr<PrintingOrchestratorInterface> orchestrator)
    : windowId(windowId), windowsManager(std::move(windowsManager)), cursor(cursor), storage(std::move(storage)),
      orchestrator(std::move(orchestrator))
{
}

RemoveUntilLineEndActionOutput::RemoveUntilLineEndActionOutput(utils::datatypes::VirtualPosition cursor)
    : cursor(cursor)
{
}

utils::datatypes::VirtualPosition RemoveUntilLineEndActionOutput::getResult() const
{
    return cursor;
}

RemoveUntilLineEndAction::RemoveUntilLineEndAction(RemoveUntilLineEndActionInput&& input)
    : windowId(input.windowId), windowsManager(std::move(input.windowsManager)), cursor(input.cursor),
      storage(std::move(input.storage)), orchestrator(std::move(input.orchestrator)), result(0, 0)
{
}

RemoveUntilLineEndActionOutput RemoveUntilLineEndAction::execute()
{
    const linescan::Document document{windowId, storage, orchestrator, windowsManager};
    if (linescan::isEverythingRemoved(document))
    {
        return RemoveUntilLineEndActionOutput(cursor);
    }
    if (linescan::isCharAt(document, cursor, Lambda::isNewLineChar) || linescan::isEmptyUneditedFile(document))
    {
        return RemoveUntilLineEndActionOutput(cursor);
    }
    const VirtualPosition to = linescan::atNext(document, cursor, Lambda::isNewLineChar);
    result = orchestrator->removeCharacters(windowId, storage, cursor, to, true, std::nullopt, std::nullopt);
    return RemoveUntilLineEndActionOutput(Lambda::alignToProperPosition(result, storage, orchestrator, windowId));
}

RemoveUntilLineEndActionOutput ActionHandler::handle(std::unique_ptr<RemoveUntilLineEndAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
