#include "actions/MoveToLineEndAction.h"

#include "actions/ActionHandler.h"
#include "actions/MovementScans.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

MoveToLineEndActionInput::MoveToLineEndActionInput(const utils::datatypes::Uuid& windowId,
                                                   utils::datatypes::VirtualPosition cursor,
                                                   std::shared_ptr<utils::storage::AbstractStorage> storage,
                                                   std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                                   std::shared_ptr<windows::WindowsManager> windowsManager)
    : windowId(windowId), cursor(cursor), storage(std::move(storage)), orchestrator(std::move(orchestrator)),
      windowsManager(std::move(windowsManager))
{
}

MoveToLineEndAction::MoveToLineEndAction(MoveToLineEndActionInput&& input)
    : windowId(input.windowId), cursor(input.cursor), storage(std::move(input.storage)),
      orchestrator(std::move(input.orchestrator)), windowsManager(std::move(input.windowsManager))
{
}

MoveToLineEndActionOutput ActionHandler::handle(std::unique_ptr<MoveToLineEndAction> action)
{
    return action->execute();
}

MoveToLineEndActionOutput MoveToLineEndAction::execute()
{
    // Taken before scanning: a long scan shows the busy mode meanwhile.
    const bool selection = currentOstrelMode == utils::datatypes::OSTREL_MODE::SELECTION;
    const movement::DocumentView document(windowId, storage, orchestrator, windowsManager);
    const VirtualPosition last = document.last();
    if (document.isAt(cursor, Lambda::isNewLineChar) || cursor == last)
    {
        result = cursor;
        return MoveToLineEndActionOutput(result);
    }
    // The LF ending the line, or just past a last line without one.
    const VirtualPosition lineEnd = document.firstFrom(cursor, Lambda::isNewLineChar, false, true);
    result = selection ? lineEnd : document.previous(lineEnd);
    return MoveToLineEndActionOutput(result);
}
} // namespace ostrel::action
