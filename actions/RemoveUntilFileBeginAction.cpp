/*
 * Removes the characters between the document's first valid position and the cursor and returns
 * the position the removal reports, or the unchanged cursor when there is nothing to remove.
 */
#include "actions/RemoveUntilFileBeginAction.h"

#include "actions/LineScanSupport.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

#include <utility>

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;

RemoveUntilFileBeginAction::RemoveUntilFileBeginAction(RemoveUntilFileBeginActionInput&& input)
    : RemovalOperands(std::move(input))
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
    // The end is exclusive: with the cursor on the sixth character, the five before it go and the
    // sixth stays.
    result = orchestrator->removeCharacters(windowId, storage, from, cursor, true, std::nullopt, std::nullopt);
    return RemoveUntilFileBeginActionOutput(result);
}

// The action is destroyed once the call ends, so the returned output alone carries the position.
RemoveUntilFileBeginActionOutput ActionHandler::handle(std::unique_ptr<RemoveUntilFileBeginAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
