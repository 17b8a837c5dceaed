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

MoveToLineEndAction::MoveToLineEndAction(MoveToLineEndActionInput&& input)
    : CursorOperands(std::move(input))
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
