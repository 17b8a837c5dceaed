/*
 * Removes the characters from the cursor to the next newline and returns the aligned position, or
 * the unchanged cursor when there is nothing to remove.
 */
#include "actions/RemoveUntilLineEndAction.h"

#include "actions/LineScanSupport.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

#include <utility>

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

RemoveUntilLineEndAction::RemoveUntilLineEndAction(RemoveUntilLineEndActionInput&& input)
    : RemovalOperands(std::move(input))
{
}

RemoveUntilLineEndActionOutput RemoveUntilLineEndAction::execute()
{
    const linescan::Document document{windowId, storage, orchestrator, windowsManager};
    // Checked before isCharAt, so no character is looked up in a document that has none left.
    if (linescan::isEverythingRemoved(document))
    {
        return RemoveUntilLineEndActionOutput(cursor);
    }
    if (linescan::isCharAt(document, cursor, Lambda::isNewLineChar) || linescan::isEmptyUneditedFile(document))
    {
        return RemoveUntilLineEndActionOutput(cursor);
    }
    const VirtualPosition to = linescan::atNext(document, cursor, Lambda::isNewLineChar);
    // With the cursor on the c of abcdef, cdef goes and ab keeps its newline.
    result = orchestrator->removeCharacters(windowId, storage, cursor, to, true, std::nullopt, std::nullopt);
    // The removal reached the line's end, so the position it leaves may be the newline itself;
    // hence the alignment.
    return RemoveUntilLineEndActionOutput(Lambda::alignToProperPosition(result, storage, orchestrator, windowId));
}

RemoveUntilLineEndActionOutput ActionHandler::handle(std::unique_ptr<RemoveUntilLineEndAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
