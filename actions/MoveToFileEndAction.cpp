/*
 * Finds the last position of the main window's document and lets getLastValidPosInReadMode settle
 * the final one. That choice rests on three facts gathered here: whether the last character is an
 * LF, whether the display is in hex mode, and the current mode.
 */
#include "actions/MoveToFileEndAction.h"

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

MoveToFileEndAction::MoveToFileEndAction(MoveToFileEndActionInput&& input) : MainWindowOperands(std::move(input)) {}

MoveToFileEndActionOutput ActionHandler::handle(std::unique_ptr<MoveToFileEndAction> action)
{
    return action->execute();
}

MoveToFileEndActionOutput MoveToFileEndAction::execute()
{
    const movement::DocumentView document(mainWindow->getUUID(false), mainWindow->getStorage(), orchestrator, nullptr);
    const VirtualPosition last = document.last();
    // isAt() is false where there is no character, so an empty document counts as one that does
    // not end in an LF.
    const bool lastIsNewLine = document.isAt(last, Lambda::isNewLineChar);
    result = Lambda::getLastValidPosInReadMode(last,
                                               lastIsNewLine,
                                               movement::DocumentView::hexMode(),
                                               currentOstrelMode,
                                               document.window,
                                               orchestrator,
                                               document.storage);
    return MoveToFileEndActionOutput(result);
}
} // namespace ostrel::action
