#include "actions/EditLineAboveAction.h"

#include "actions/OpenLineSupport.h"

#include <utility>

namespace ostrel::action
{
EditLineAboveActionInput::EditLineAboveActionInput(const Uuid& windowId, VirtualPosition cursor,
                                                   std::shared_ptr<AbstractStorage> storage,
                                                   std::shared_ptr<PrintingOrchestratorInterface> orchestrator,
                                                   reader::KeyStroke* keyStroke,
                                                   std::shared_ptr<WindowsManager> windowsManager)
    : windowId(windowId), cursor(cursor), storage(std::move(storage)), orchestrator(std::move(orchestrator)),
      windowsManager(std::move(windowsManager)), keyStroke(keyStroke)
{
}

EditLineAboveActionOutput::EditLineAboveActionOutput(VirtualPosition at, uint64_t length, VirtualPosition cursor)
    : at(at), length(length), cursor(cursor)
{
}

utils::datatypes::VirtualPosition EditLineAboveActionOutput::getResult() const
{
    return cursor;
}

EditLineAboveAction::EditLineAboveAction(EditLineAboveActionInput&& input)
    : windowId(input.windowId), cursor(input.cursor), storage(std::move(input.storage)),
      orchestrator(std::move(input.orchestrator)), windowsManager(std::move(input.windowsManager)),
      keyStroke(input.keyStroke), result({0, 0}, 0, {0, 0})
{
}

EditLineAboveActionOutput EditLineAboveAction::execute()
{
    const linescan::Document document{windowId, storage, orchestrator, windowsManager};
    const openline::Opened opened = openline::openLine(document, cursor, true);
    result = EditLineAboveActionOutput(opened.at, opened.length, opened.cursor);
    return result;
}

EditLineAboveActionOutput ActionHandler::handle(std::unique_ptr<EditLineAboveAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
