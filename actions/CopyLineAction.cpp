/*
 * Turns a cursor position into the bounds of its line by looking for the newline before it and the
 * one after it. A cursor on a newline and a document without characters are settled first, so the
 * two scans run only when there is text to search. The outcome is both kept in the action and
 * returned.
 */
#include "actions/CopyLineAction.h"

#include "actions/LineScanSupport.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

#include <utility>

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

CopyLineActionOutput::CopyLineActionOutput(VirtualPosition start, VirtualPosition end, bool ok)
    : start(start), end(end), ok(ok)
{
}

std::tuple<CopyLineActionOutput::VirtualPosition, CopyLineActionOutput::VirtualPosition, bool> CopyLineActionOutput::
    getResult() const
{
    return {start, end, ok};
}

// The result starts with ok false, so execute can return it unchanged when there is no line.
CopyLineAction::CopyLineAction(CopyLineActionInput&& input)
    : CursorOperands(std::move(input)), result({0, 0}, {0, 0}, false)
{
}

CopyLineActionOutput CopyLineAction::execute()
{
    const linescan::Document document{windowId, storage, orchestrator, windowsManager};
    // An empty line is its newline alone.
    if (linescan::isCharAt(document, cursor, Lambda::isNewLineChar))
    {
        result = CopyLineActionOutput(cursor, linescan::next(document, cursor), true);
        return result;
    }
    // No character at all: neither an empty file nor a document whose every
    // byte is deleted has a line to copy.
    if (linescan::isEmptyUneditedFile(document) || linescan::isEverythingRemoved(document))
    {
        return result;
    }
    // In "ab\ncd\n" with the cursor on d, start is c and end is the position just past the second
    // newline.
    const VirtualPosition start = linescan::afterPrevious(document, cursor, Lambda::isNewLineChar);
    const VirtualPosition end = linescan::afterNext(document, cursor, Lambda::isNewLineChar);
    result = CopyLineActionOutput(start, end, true);
    return result;
}

CopyLineActionOutput ActionHandler::handle(std::unique_ptr<CopyLineAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
