/*
 * Removes whole lines beginning with the one that holds the cursor. Execution settles the special
 * cases first, then finds the line's start backwards and the end of the range forwards, one
 * newline per requested line. The orchestrator gets the finished range as a single removal, and
 * its answer is aligned to give the new cursor.
 */
#include "actions/RemoveLineAction.h"

#include "actions/LineScanSupport.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

#include <utility>

namespace ostrel::action
{
using utils::helpers::Lambda;

RemoveLineActionInput::RemoveLineActionInput(const Uuid& windowId, std::shared_ptr<WindowsManager> windowsManager,
                                             VirtualPosition cursor, uint64_t lineCount,
                                             std::shared_ptr<AbstractStorage> storage,
                                             std::shared_ptr<PrintingOrchestratorInterface> orchestrator)
    : windowId(windowId), windowsManager(std::move(windowsManager)), cursor(cursor), lineCount(lineCount),
      storage(std::move(storage)), orchestrator(std::move(orchestrator))
{
}

RemoveLineAction::RemoveLineAction(RemoveLineActionInput&& input)
    : windowId(input.windowId), windowsManager(std::move(input.windowsManager)), cursor(input.cursor),
      lineCount(input.lineCount), storage(std::move(input.storage)), orchestrator(std::move(input.orchestrator)),
      result(0, 0)
{
}

RemoveLineActionOutput RemoveLineAction::execute()
{
    const linescan::Document document{windowId, storage, orchestrator, windowsManager};
    if (linescan::isEverythingRemoved(document))
    {
        return RemoveLineActionOutput(cursor);
    }
    // The cursor on a newline stands on an empty line: that newline is the
    // whole line, whatever the count.
    if (linescan::isCharAt(document, cursor, Lambda::isNewLineChar))
    {
        const VirtualPosition to = linescan::next(document, cursor);
        result = orchestrator->removeCharacters(windowId, storage, cursor, to, true, cursor, std::nullopt);
        return RemoveLineActionOutput(Lambda::alignToProperPosition(result, storage, orchestrator, windowId));
    }
    // Reached only when the cursor is not on a newline.
    if (linescan::isEmptyUneditedFile(document))
    {
        return RemoveLineActionOutput(cursor);
    }
    const VirtualPosition start = linescan::afterPrevious(document, cursor, Lambda::isNewLineChar);
    VirtualPosition end = cursor;
    // Searching from the cursor instead of start finds the same newline, as none lies between
    // them. Example: in "a\nb\nc" with the cursor at {0, 0} and lineCount 2, end moves to {2, 0},
    // then {4, 0}, and "c" remains. With lineCount 5 the third pass finds no newline and end
    // becomes the document's end.
    for (uint64_t line = 0; line < lineCount; ++line)
    {
        auto found =
            Lambda::findNext(end, Lambda::isNewLineChar, orchestrator, windowId, storage, windowsManager, false, true);
        if (!found)
        {
            // No newline left: the last line runs to the end of the document.
            end = linescan::endFrom(document, end);
            break;
        }
        // Stepping past the newline puts it inside the half-open range and starts the next pass on
        // the following line.
        end = linescan::next(document, found->first);
    }
    // Start can lie before the cursor, so the cursor is passed along for undo to return to. The
    // newline that ends the line above is outside the range and stays.
    result = orchestrator->removeCharacters(windowId, storage, start, end, true, cursor, std::nullopt);
    return RemoveLineActionOutput(Lambda::alignToProperPosition(result, storage, orchestrator, windowId));
}

RemoveLineActionOutput ActionHandler::handle(std::unique_ptr<RemoveLineAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
