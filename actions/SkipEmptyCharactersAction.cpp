/*
 * Moves forward from the window's cursor over blanks and TABs and answers where it stops. The
 * handler only forwards to the action, which builds a document view from the window's file and
 * lets that view do the scanning.
 */
#include "actions/SkipEmptyCharactersAction.h"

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

SkipEmptyCharactersAction::SkipEmptyCharactersAction(SkipEmptyCharactersActionInput&& input)
    : MainWindowScanOperands(std::move(input))
{
}

SkipEmptyCharactersActionOutput ActionHandler::handle(std::unique_ptr<SkipEmptyCharactersAction> action)
{
    return action->execute();
}

SkipEmptyCharactersActionOutput SkipEmptyCharactersAction::execute()
{
    const movement::DocumentView document(
        mainWindow->getUUID(false), mainWindow->getStorage(), orchestrator, windowsManager);
    const VirtualPosition cursor = mainWindow->getCursorRealPosition(orchestrator.get());
    const VirtualPosition last = document.last();
    // A match lies at or before last, so a result beyond last means that nothing matched, and
    // stepping back one puts the answer on a real character again.
    const VirtualPosition notBlank = document.firstFrom(cursor, Lambda::isNotWhiteChar, false, true);
    // Only blanks and TABs up to the end: the last of them.
    result = notBlank > last ? document.previous(notBlank) : notBlank;
    return SkipEmptyCharactersActionOutput(result);
}
} // namespace ostrel::action
