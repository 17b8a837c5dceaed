#include "actions/HighlightBetweenBracketsAction.h"

#include "actions/ActionHandler.h"
#include "actions/BracketScans.h"

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;

HighlightBetweenBracketsActionInput::HighlightBetweenBracketsActionInput(
    const utils::datatypes::Uuid& windowId, std::shared_ptr<windows::WindowsManager> windowsManager,
    VirtualPosition cursor, char32_t bracket, std::shared_ptr<utils::storage::AbstractStorage> storage,
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator)
    : windowId(windowId), windowsManager(std::move(windowsManager)), cursor(cursor), bracket(bracket),
      storage(std::move(storage)), orchestrator(std::move(orchestrator))
{
}

HighlightBetweenBracketsAction::HighlightBetweenBracketsAction(HighlightBetweenBracketsActionInput&& input)
    : windowId(input.windowId), windowsManager(std::move(input.windowsManager)), cursor(input.cursor),
      bracket(input.bracket), storage(std::move(input.storage)), orchestrator(std::move(input.orchestrator))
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
