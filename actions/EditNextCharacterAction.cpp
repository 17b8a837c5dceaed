/*
 * Works out where typing starts when text is appended after the cursor. The answer is either the
 * cursor itself, when there is nothing to step over, or the position of the following character.
 * The two cases that keep the cursor are tested first, because the final step assumes a character
 * that may be passed.
 */
#include "actions/EditNextCharacterAction.h"

#include "actions/ActionHandler.h"
#include "actions/MovementScans.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

EditNextCharacterActionInput::EditNextCharacterActionInput(
    const utils::datatypes::Uuid& windowId, utils::datatypes::VirtualPosition cursor,
    std::shared_ptr<utils::storage::AbstractStorage> storage,
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator)
    : windowId(windowId), cursor(cursor), storage(std::move(storage)), orchestrator(std::move(orchestrator))
{
}

EditNextCharacterAction::EditNextCharacterAction(EditNextCharacterActionInput&& input)
    : windowId(input.windowId), cursor(input.cursor), storage(std::move(input.storage)),
      orchestrator(std::move(input.orchestrator))
{
}

EditNextCharacterActionOutput ActionHandler::handle(std::unique_ptr<EditNextCharacterAction> action)
{
    return action->execute();
}

EditNextCharacterActionOutput EditNextCharacterAction::execute()
{
    // No windows manager is handed over; the view gets a null pointer in its place.
    const movement::DocumentView document(windowId, storage, orchestrator, nullptr);
    // Appending on an empty line or at a line's LF inserts before the LF.
    if (!movement::DocumentView::hexMode() && document.isAt(cursor, Lambda::isNewLineChar))
    {
        result = cursor;
        return EditNextCharacterActionOutput(result);
    }
    // Both conditions are needed: a file of size 0 may already hold inserted text, and then the
    // cursor has a character to step over.
    if (!orchestrator->isAnyChangesMade(windowId) && storage->getSize() == 0)
    {
        result = cursor;
        return EditNextCharacterActionOutput(result);
    }
    // With the cursor on the b of "ab" and a LF after it, this gives the LF's position, so typed
    // text lands between b and the LF.
    result = document.next(cursor);
    return EditNextCharacterActionOutput(result);
}
} // namespace ostrel::action
