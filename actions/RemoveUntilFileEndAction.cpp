#include "actions/RemoveUntilFileEndAction.h"

#include "actions/LineScanSupport.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

#include <utility>

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

RemoveUntilFileEndAction::RemoveUntilFileEndAction(RemoveUntilFileEndActionInput&& input)
    : RemovalOperands(std::move(input))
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
