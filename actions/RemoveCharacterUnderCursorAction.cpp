/*
 * Removes one character at the cursor and answers where the cursor goes. Execution rules out
 * documents with nothing to remove, then a newline outside hex mode, and only then measures the
 * character and removes it through the orchestrator. Each early exit returns the original cursor
 * and leaves the document untouched.
 */
#include "actions/RemoveCharacterUnderCursorAction.h"

#include "actions/LineScanSupport.h"
#include "core/Configuration.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

#include <utility>

namespace ostrel::action
{
using utils::helpers::Lambda;

RemoveCharacterUnderCursorActionInput::RemoveCharacterUnderCursorActionInput(
    const Uuid& windowId, VirtualPosition cursor, std::shared_ptr<AbstractStorage> storage,
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator, std::shared_ptr<WindowsManager> windowsManager)
    : windowId(windowId), cursor(cursor), orchestrator(std::move(orchestrator)), storage(std::move(storage)),
      windowsManager(std::move(windowsManager))
{
}

RemoveCharacterUnderCursorAction::RemoveCharacterUnderCursorAction(RemoveCharacterUnderCursorActionInput&& input)
    : windowId(input.windowId), cursor(input.cursor), orchestrator(std::move(input.orchestrator)),
      storage(std::move(input.storage)), windowsManager(std::move(input.windowsManager)), result(0, 0)
{
}

RemoveCharacterUnderCursorActionOutput RemoveCharacterUnderCursorAction::execute()
{
    const linescan::Document document{windowId, storage, orchestrator, windowsManager};
    // This guard precedes the character test and the step to the next position, so both work on a
    // document that has content.
    if (linescan::isEverythingRemoved(document) || linescan::isEmptyUneditedFile(document))
    {
        return RemoveCharacterUnderCursorActionOutput(cursor);
    }
    // A newline is a line break on screen; only hex mode shows it as a byte.
    if (!configuration->isHexMode() && linescan::isCharAt(document, cursor, Lambda::isNewLineChar))
    {
        return RemoveCharacterUnderCursorActionOutput(cursor);
    }
    // The end is the start of the following character, so a two-byte UTF-8 character at {5, 0} in
    // text mode gives {7, 0} and no stray byte is left.
    const VirtualPosition to = linescan::next(document, cursor);
    // The range already begins at the cursor, so no separate cursor position is passed for the
    // undo record.
    result = orchestrator->removeCharacters(windowId, storage, cursor, to, true, std::nullopt, std::nullopt);
    return RemoveCharacterUnderCursorActionOutput(
        Lambda::alignToProperPosition(result, storage, orchestrator, windowId));
}

// The handler owns the action, which is destroyed on return; callers keep only the output.
RemoveCharacterUnderCursorActionOutput ActionHandler::handle(std::unique_ptr<RemoveCharacterUnderCursorAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
