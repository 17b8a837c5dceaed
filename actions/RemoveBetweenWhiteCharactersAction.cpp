#include "actions/RemoveBetweenWhiteCharactersAction.h"

#include "actions/LineScanSupport.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

#include <utility>

namespace ostrel::action
{
using utils::helpers::Lambda;

RemoveBetweenWhiteCharactersActionInput::RemoveBetweenWhiteCharactersActionInput(
    const Uuid& windowId, std::shared_ptr<WindowsManager> windowsManager, VirtualPosition cursor,
    std::shared_ptr<AbstractStorage> storage, std::shared_ptr<PrintingOrchestratorInterface> orchestrator)
    : windowId(windowId), windowsManager(std::move(windowsManager)), cursor(cursor), storage(std::move(storage)),
      orchestrator(std::move(orchestrator))
{
}

RemoveBetweenWhiteCharactersActionOutput::RemoveBetweenWhiteCharactersActionOutput(
    utils::datatypes::VirtualPosition cursor)
    : cursor(cursor)
{
}

utils::datatypes::VirtualPosition RemoveBetweenWhiteCharactersActionOutput::getResult() const
{
    return cursor;
}

RemoveBetweenWhiteCharactersAction::RemoveBetweenWhiteCharactersAction(RemoveBetweenWhiteCharactersActionInput&& input)
    : windowId(input.windowId), windowsManager(std::move(input.windowsManager)), cursor(input.cursor),
      storage(std::move(input.storage)), orchestrator(std::move(input.orchestrator)), result(0, 0)
{
}

RemoveBetweenWhiteCharactersActionOutput RemoveBetweenWhiteCharactersAction::execute()
{
    const linescan::Document document{windowId, storage, orchestrator, windowsManager};
    if (linescan::isEverythingRemoved(document))
    {
        return RemoveBetweenWhiteCharactersActionOutput(cursor);
    }
    if (linescan::isCharAt(document, cursor, Lambda::isWhiteCharOrNewLine) || linescan::isEmptyUneditedFile(document))
    {
        return RemoveBetweenWhiteCharactersActionOutput(cursor);
    }
    const VirtualPosition from = linescan::afterPrevious(document, cursor, Lambda::isWhiteCharOrNewLine);
    const VirtualPosition to = linescan::atNext(document, cursor, Lambda::isWhiteCharOrNewLine);
    result = orchestrator->removeCharacters(windowId, storage, from, to, true, cursor, std::nullopt);
    return RemoveBetweenWhiteCharactersActionOutput(
        Lambda::alignToProperPosition(result, storage, orchestrator, windowId));
}

RemoveBetweenWhiteCharactersActionOutput ActionHandler::handle(
    std::unique_ptr<RemoveBetweenWhiteCharactersAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
