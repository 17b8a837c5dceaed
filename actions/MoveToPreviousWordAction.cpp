/*
 * Steps back from the main window's cursor to the nearest character of another class. The
 * character under the cursor selects one of three predicates, and a single backward scan runs with
 * it.
 */
#include "actions/MoveToPreviousWordAction.h"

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

MoveToPreviousWordAction::MoveToPreviousWordAction(MoveToPreviousWordActionInput&& input)
    : MainWindowScanOperands(std::move(input))
{
}

MoveToPreviousWordActionOutput ActionHandler::handle(std::unique_ptr<MoveToPreviousWordAction> action)
{
    return action->execute();
}

MoveToPreviousWordActionOutput MoveToPreviousWordAction::execute()
{
    const movement::DocumentView document(
        mainWindow->getUUID(false), mainWindow->getStorage(), orchestrator, windowsManager);
    const VirtualPosition cursor = mainWindow->getCursorRealPosition(orchestrator.get());
    // What is neither blank nor part of a word falls to the last branch. So does a cursor with no
    // character under it, since isAt() is then false in both tests.
    if (document.isAt(cursor, Lambda::isWhiteChar))
    {
        result = document.nearestBefore(cursor, Lambda::characterIsNotWhiteCharacter, true);
    }
    else if (document.isAt(cursor, Lambda::characterBelongToWord))
    {
        // In "foo bar" from the r this stops on the blank at offset 3, not on the b.
        result = document.nearestBefore(cursor, Lambda::characterDontBelongToWord, true);
    }
    else
    {
        result = document.nearestBefore(cursor, Lambda::characterBelongToWord, true);
    }
    return MoveToPreviousWordActionOutput(result);
}
} // namespace ostrel::action
