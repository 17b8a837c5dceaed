#include "actions/RemoveWordForwardAction.h"

#include "actions/ActionHandler.h"
#include "actions/MovementScans.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

#include <algorithm>
#include <optional>

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

RemoveWordForwardAction::RemoveWordForwardAction(RemoveWordForwardActionInput&& input)
    : RemovalOperands(std::move(input))
{
}

RemoveWordForwardActionOutput ActionHandler::handle(std::unique_ptr<RemoveWordForwardAction> action)
{
    return action->execute();
}

RemoveWordForwardActionOutput RemoveWordForwardAction::execute()
{
    const movement::DocumentView document(windowId, storage, orchestrator, windowsManager);
    // A LF is never removed, and an empty unedited file has nothing to remove.
    if (document.isAt(cursor, Lambda::isNewLineChar) ||
        (!orchestrator->isAnyChangesMade(windowId) && storage->getSize() == 0))
    {
        result = cursor;
        return RemoveWordForwardActionOutput(result);
    }
    const VirtualPosition separator = document.firstFrom(cursor, Lambda::characterDontBelongToWord, false, true);
    const VirtualPosition afterBlanks = document.firstFrom(separator, Lambda::isNotWhiteChar, false, false);
    if (afterBlanks != cursor)
    {
        // The rest of the word and the blanks after it, or the run of blanks;
        // a LF is not blank, so the removal stays within the line.
        result =
            orchestrator->removeCharacters(windowId, storage, cursor, afterBlanks, true, std::nullopt, std::nullopt);
        return RemoveWordForwardActionOutput(result);
    }
    // On punctuation: up to the next word, within the line.
    const VirtualPosition word = document.firstFrom(cursor, Lambda::characterBelongToWord, false, false);
    const VirtualPosition lineEnd = document.firstFrom(cursor, Lambda::isNewLineChar, false, false);
    const VirtualPosition end = std::min(word, lineEnd);
    result = Lambda::alignToProperPosition(
        orchestrator->removeCharacters(windowId, storage, cursor, end, true, std::nullopt, std::nullopt),
        storage,
        orchestrator,
        windowId);
    return RemoveWordForwardActionOutput(result);
}
} // namespace ostrel::action
