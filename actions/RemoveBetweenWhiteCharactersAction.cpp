/*
 * Removes the word-like run around the cursor in one step, after finding its two edges with the
 * line scan helpers. The guards come first and hand back the unchanged cursor when there is no run
 * to remove. Otherwise both edges are known before the orchestrator is asked to remove, and the
 * position it answers is aligned before it becomes the output.
 */
#include "actions/RemoveBetweenWhiteCharactersAction.h"

#include "actions/LineScanSupport.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

#include <utility>

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

RemoveBetweenWhiteCharactersAction::RemoveBetweenWhiteCharactersAction(RemoveBetweenWhiteCharactersActionInput&& input)
    : RemovalOperands(std::move(input))
{
}

RemoveBetweenWhiteCharactersActionOutput RemoveBetweenWhiteCharactersAction::execute()
{
    const linescan::Document document{windowId, storage, orchestrator, windowsManager};
    if (linescan::isEverythingRemoved(document))
    {
        return RemoveBetweenWhiteCharactersActionOutput(cursor);
    }
    if (linescan::isCharAt(document, cursor, Lambda::isWhiteCharOrNewLine) || linescan::isEmptyUneditedFile(document))
    {
        return RemoveBetweenWhiteCharactersActionOutput(cursor);
    }
    const VirtualPosition from = linescan::afterPrevious(document, cursor, Lambda::isWhiteCharOrNewLine);
    // The range is half-open, so both bounding blanks stay: in "ab cde f" with the cursor on d,
    // from is {3, 0} and to is {6, 0}.
    const VirtualPosition to = linescan::atNext(document, cursor, Lambda::isWhiteCharOrNewLine);
    result = orchestrator->removeCharacters(windowId, storage, from, to, true, cursor, std::nullopt);
    return RemoveBetweenWhiteCharactersActionOutput(
        Lambda::alignToProperPosition(result, storage, orchestrator, windowId));
}

RemoveBetweenWhiteCharactersActionOutput ActionHandler::handle(
    std::unique_ptr<RemoveBetweenWhiteCharactersAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
