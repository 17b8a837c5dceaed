/*
 * Answers bracket questions around the cursor by handing the action's window, storage,
 * orchestrator and windows manager to the shared scans in brackets. The handler runs execute,
 * which takes the bracket kind from the stored operand, while findOpeningBracket takes its pair
 * from the arguments.
 */
#include "actions/HighlightBetweenBracketsAction.h"

#include "actions/ActionHandler.h"
#include "actions/BracketScans.h"

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;

// The whole operand block moves across in one step, the bracket included.
HighlightBetweenBracketsAction::HighlightBetweenBracketsAction(HighlightBetweenBracketsActionInput&& input)
    : BracketRangeOperands(std::move(input))
{
}

std::optional<std::pair<VirtualPosition, VirtualPosition>> HighlightBetweenBracketsAction::execute()
{
    return brackets::findRangeBetweenBrackets({windowId, storage, orchestrator, windowsManager}, cursor, bracket);
}

std::pair<VirtualPosition, std::optional<char32_t>> HighlightBetweenBracketsAction::findOpeningBracket(char32_t open,
                                                                                                   char32_t close)
{
    return brackets::findOpeningBracket({windowId, storage, orchestrator, windowsManager}, cursor, open, close);
}

std::optional<std::pair<VirtualPosition, VirtualPosition>>
ActionHandler::handle(std::unique_ptr<HighlightBetweenBracketsAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
