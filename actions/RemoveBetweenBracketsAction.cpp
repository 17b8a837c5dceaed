#include "actions/RemoveBetweenBracketsAction.h"

#include "actions/ActionHandler.h"
#include "actions/BracketScans.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

RemoveBetweenBracketsAction::RemoveBetweenBracketsAction(RemoveBetweenBracketsActionInput&& input)
    : BracketRangeOperands(std::move(input))
{
}

std::optional<VirtualPosition> RemoveBetweenBracketsAction::execute()
{
    // Every scan is done before anything is removed, so an interrupted scan
    // leaves the document as it was.
    const auto range =
        brackets::findRangeBetweenBrackets({windowId, storage, orchestrator, windowsManager}, cursor, bracket);
    if (!range)
    {
        return std::nullopt;
    }
    // The undo record starts at the cursor, so undo puts the cursor back.
    const VirtualPosition removedTo =
        orchestrator->removeCharacters(windowId, storage, range->first, range->second, true, cursor, std::nullopt);
    return Lambda::alignToProperPosition(removedTo, storage, orchestrator, windowId);
}

std::pair<VirtualPosition, std::optional<char32_t>> RemoveBetweenBracketsAction::findOpeningBracket(char32_t open,
                                                                                                char32_t close)
{
    return brackets::findOpeningBracket({windowId, storage, orchestrator, windowsManager}, cursor, open, close);
}

std::optional<VirtualPosition> ActionHandler::handle(std::unique_ptr<RemoveBetweenBracketsAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
