/*
 * Finds the start of the cursor's line by searching back for the LF of the line before and
 * stepping one character past it. A cursor on an LF is answered at once, without a search.
 */
#include "actions/MoveToLineBeginAction.h"

#include "actions/ActionHandler.h"
#include "actions/MovementScans.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

MoveToLineBeginAction::MoveToLineBeginAction(MoveToLineBeginActionInput&& input)
    : CursorOperands(std::move(input))
{
}

MoveToLineBeginActionOutput ActionHandler::handle(std::unique_ptr<MoveToLineBeginAction> action)
{
    return action->execute();
}

MoveToLineBeginActionOutput MoveToLineBeginAction::execute()
{
    const movement::DocumentView document(windowId, storage, orchestrator, windowsManager);
    // An empty line, or the cursor on its line's LF.
    if (document.isAt(cursor, Lambda::isNewLineChar))
    {
        result = cursor;
        return MoveToLineBeginActionOutput(result);
    }
    const auto found =
        Lambda::findPrevious(cursor, Lambda::isNewLineChar, orchestrator, windowId, storage, windowsManager, false);
    if (found)
    {
        // In "ab\ncd" with the cursor on d, the LF at offset 2 is found and next() gives the c at
        // offset 3.
        result = document.next(found->first);
    }
    else
    {
        // The cursor is on the document's first line.
        const VirtualPosition first = document.first();
        // A cursor at or before the first character keeps its place, so this move does not go
        // forward.
        result = cursor <= first ? cursor : first;
    }
    return MoveToLineBeginActionOutput(result);
}
} // namespace ostrel::action
