/*
 * Carries out the command that opens a line below the cursor's line. The handler takes ownership
 * of a finished action and calls execute, which describes the window as a linescan::Document and
 * leaves both the scanning and the insertion to openline::openLine. The place, length and new
 * cursor that come back are kept in result and also returned by value, so they outlive the action
 * that the handler destroys.
 */
#include "actions/EditLineBelowAction.h"

#include "actions/OpenLineSupport.h"

#include <utility>

namespace ostrel::action
{
EditLineBelowActionInput::EditLineBelowActionInput(const Uuid& windowId, VirtualPosition cursor,
                                                   std::shared_ptr<AbstractStorage> storage,
                                                   std::shared_ptr<PrintingOrchestratorInterface> orchestrator,
                                                   reader::KeyStroke* keyStroke,
                                                   std::shared_ptr<WindowsManager> windowsManager)
    : windowId(windowId), cursor(cursor), storage(std::move(storage)), orchestrator(std::move(orchestrator)),
      keyStroke(keyStroke), windowsManager(std::move(windowsManager))
{
}

// windowId stays a reference to the Uuid given to the input, so that Uuid must outlive the action.
// The shared pointers are moved, which leaves the input's own empty.
EditLineBelowAction::EditLineBelowAction(EditLineBelowActionInput&& input)
    : windowId(input.windowId), cursor(input.cursor), storage(std::move(input.storage)),
      orchestrator(std::move(input.orchestrator)), keyStroke(input.keyStroke),
      windowsManager(std::move(input.windowsManager)), result({0, 0}, 0, {0, 0})
{
}

EditLineBelowActionOutput EditLineBelowAction::execute()
{
    const linescan::Document document{windowId, storage, orchestrator, windowsManager};
    const OpenedLineResult opened = openline::openLine(document, cursor, false);
    result = EditLineBelowActionOutput(opened.at, opened.length, opened.cursor);
    return result;
}

EditLineBelowActionOutput ActionHandler::handle(std::unique_ptr<EditLineBelowAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
