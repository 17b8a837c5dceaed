/*
 * Answers with the first valid position that the orchestrator reports for the main window's
 * document, and keeps a copy of it in result.
 */
#include "actions/MoveToFileBeginAction.h"

#include "actions/ActionHandler.h"
#include "actions/MovementScans.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

MoveToFileBeginAction::MoveToFileBeginAction(MoveToFileBeginActionInput&& input)
    : MainWindowOperands(std::move(input))
{
}

MoveToFileBeginActionOutput ActionHandler::handle(std::unique_ptr<MoveToFileBeginAction> action)
{
    return action->execute();
}

MoveToFileBeginActionOutput MoveToFileBeginAction::execute()
{
    // Unlike the move to the document's end, this takes the position as it comes, with no
    // adjustment for the mode or for an LF.
    result = orchestrator->getFirstValidPosition(mainWindow->getUUID(false));
    return MoveToFileBeginActionOutput(result);
}
} // namespace ostrel::action
