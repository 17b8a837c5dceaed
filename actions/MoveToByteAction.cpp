/*
 * Turns a byte offset of the edited document into the position of a character. execute() limits
 * the offset to the last character, converts it by starting from the first one, and then steps
 * back from an LF that ends a non-empty text line.
 */
#include "actions/MoveToByteAction.h"

#include "actions/ActionHandler.h"
#include "actions/MovementScans.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

MoveToByteActionInput::MoveToByteActionInput(uint64_t byteOffset, const utils::datatypes::Uuid& windowId,
                                             std::shared_ptr<utils::storage::AbstractStorage> storage,
                                             std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator)
    : byteOffset(byteOffset), orchestrator(std::move(orchestrator)), windowId(windowId), storage(std::move(storage))
{
}

MoveToByteAction::MoveToByteAction(MoveToByteActionInput&& input)
    : byteOffset(input.byteOffset), orchestrator(std::move(input.orchestrator)), windowId(input.windowId),
      storage(std::move(input.storage))
{
}

MoveToByteActionOutput ActionHandler::handle(std::unique_ptr<MoveToByteAction> action) { return action->execute(); }

MoveToByteActionOutput MoveToByteAction::execute()
{
    // The null windowsManager is enough here: only first(), last(), previous() and isAt() are
    // called, and just the view's two scans pass the manager on.
    const movement::DocumentView document(windowId, storage, orchestrator, nullptr);
    const VirtualPosition first = document.first();
    const VirtualPosition last = document.last();
    // Only offsets before the last character's own offset are converted. If last lies at offset 9,
    // then 8 is converted, while 9 and 500 both give last.
    const VirtualPosition target =
        byteOffset < orchestrator->convertVirtualPositionToByteOffset(last, windowId)
            ? Lambda::convertByteOffsetToPosition(first, byteOffset, orchestrator, windowId, storage, false)
            : last;

    // The LF of an empty line stays the target; in text mode the LF that
    // ends a non-empty line gives way to the line's last character.
    const VirtualPosition before = document.previous(target);
    // In "ab\n\n" offset 2 is the LF after b and gives b, while offset 3 follows another LF and
    // stays.
    if ((before != target && document.isAt(before, Lambda::isNewLineChar)) || movement::DocumentView::hexMode() ||
        !document.isAt(target, Lambda::isNewLineChar))
    {
        result = target;
    }
    else
    {
        result = before;
    }
    return MoveToByteActionOutput(result);
}
} // namespace ostrel::action
