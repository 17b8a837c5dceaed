/*
 * Scans forward from the cursor to the first LF and answers with its position, so that inserted
 * text lands at the end of the line.
 */
#include "actions/MoveToLineEndWithEditAction.h"

#include "actions/ActionHandler.h"
#include "actions/MovementScans.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

MoveToLineEndWithEditAction::MoveToLineEndWithEditAction(MoveToLineEndWithEditActionInput&& input)
    : CursorOperands(std::move(input))
{
}

MoveToLineEndWithEditActionOutput ActionHandler::handle(std::unique_ptr<MoveToLineEndWithEditAction> action)
{
    return action->execute();
}

MoveToLineEndWithEditActionOutput MoveToLineEndWithEditAction::execute()
{
    const movement::DocumentView document(windowId, storage, orchestrator, windowsManager);
    // With skipFirst false, a cursor already on the LF stays there. In "ab" without an LF the
    // answer is the position just past b.
    result = document.firstFrom(cursor, Lambda::isNewLineChar, false, true);
    return MoveToLineEndWithEditActionOutput(result);
}
} // namespace ostrel::action
