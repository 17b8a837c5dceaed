/*
 * Hands the cursor and the shared operands to openline::openLine, which does the scanning and the
 * insertion, and repacks what it reports as this action's own output type. The output is kept in
 * the action as well as returned.
 */
#include "actions/EditLineAboveAction.h"

#include "actions/OpenLineSupport.h"

#include <utility>

namespace ostrel::action
{
// The keyStroke pointer is only stored, never dereferenced or owned here.
EditLineAboveActionInput::EditLineAboveActionInput(const utils::datatypes::Uuid& windowId,
                                                   utils::datatypes::VirtualPosition cursor,
                                                   std::shared_ptr<utils::storage::AbstractStorage> storage,
                                                   std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                                   reader::KeyStroke* keyStroke,
                                                   std::shared_ptr<windows::WindowsManager> windowsManager)
    : CursorOperands(windowId, cursor, std::move(storage), std::move(orchestrator), std::move(windowsManager)),
      keyStroke(keyStroke)
{
}

// Only the shared block is moved out of the input; its keyStroke is copied.
EditLineAboveAction::EditLineAboveAction(EditLineAboveActionInput&& input)
    : CursorOperands(std::move(input)), keyStroke(input.keyStroke), result({0, 0}, 0, {0, 0})
{
}

EditLineAboveActionOutput EditLineAboveAction::execute()
{
    const linescan::Document document{windowId, storage, orchestrator, windowsManager};
    const OpenedLineResult opened = openline::openLine(document, cursor, true);
    // The inherited constructor takes the position, the length and the new cursor in this order.
    result = EditLineAboveActionOutput(opened.at, opened.length, opened.cursor);
    return result;
}

// The action is destroyed when this returns; the caller keeps the output because it is returned by
// value.
EditLineAboveActionOutput ActionHandler::handle(std::unique_ptr<EditLineAboveAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
