#include "actions/RemoveUntilFileEndAction.h"

#include "actions/LineScanSupport.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

#include <utility>

namespace ostrel::action
{
using utils::helpers::Lambda;

RemoveUntilFileEndActionInput::RemoveUntilFileEndActionInput(
    const Uuid& windowId, std::shared_ptr<WindowsManager> windowsManager, VirtualPosition cursor,
    std::shared_ptr<AbstractStorage> storage, std::shared_ptr<PrintingOrchestratorInterface> orchestrator)
    : windowId(windowId), windowsManager(std::move(windowsManager)), cursor(cursor), storage(std::move(storage)),
      orchestrator(std::move(orchestrator))
{
}

RemoveUntilFileEndActionOutput::RemoveUntilFileEndActionOutput(utils::datatypes::VirtualPosition cursor)
    : cursor(cursor)
{
}

utils::datatypes::VirtualPosition RemoveUntilFileEndActionOutput::getResult() const
{
    return cursor;
}

RemoveUntilFileEndAction::RemoveUntilFileEndAction(RemoveUntilFileEndActionInput&& input)
    : windowId(input.windowId), windowsManager(std::move(input.windowsManager)), cursor(input.cursor),
      storage(std::move(input.storage)), orchestrator(std::move(input.orchestrator)), result(0, 0)
{
}

RemoveUntilFileEndActionOutput RemoveUntilFileEndAction::execute()
{
    const linescan::Document document{windowId, storage, orchestrator, windowsManager};
    if (linescan::isEverythingRemoved(document) || linescan::isEmptyUneditedFile(document))
    {
        return RemoveUntilFileEndActionOutput(cursor);
    }
    const VirtualPosition last = orchestrator->getLastValidPosition(windowId, storage);
    const VirtualPosition to = linescan::next(document, last);
    if (to <= cursor)
    {
        // The cursor stands past the last character: nothing to remove.
        return RemoveUntilFileEndActionOutput(cursor);
    }
    result = orchestrator->removeCharacters(windowId, storage, cursor, to, true, std::nullopt, std::nullopt);
    VirtualPosition landing = Lambda::alignToProperPosition(result, storage, orchestrator, windowId);
    // The cursor rests on the last character of the last line, not on the
    // newline that ends the line before.
    if (linescan::isCharAt(document, landing, Lambda::isNewLineChar))
    {
        landing = orchestrator->getPreviousVirtualPosition(windowId, storage, landing);
    }
    return RemoveUntilFileEndActionOutput(landing);
}

RemoveUntilFileEndActionOutput ActionHandler::handle(std::unique_ptr<RemoveUntilFileEndAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
