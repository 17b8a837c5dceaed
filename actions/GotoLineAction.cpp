#include "actions/GotoLineAction.h"

#include "actions/ActionHandler.h"
#include "actions/MovementScans.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

GotoLineActionInput::GotoLineActionInput(uint64_t lineNumber, std::shared_ptr<utils::helpers::KeyReader> keyReader,
                                         const utils::datatypes::Uuid& windowId,
                                         std::shared_ptr<utils::storage::AbstractStorage> storage,
                                         std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                         std::shared_ptr<windows::WindowsManager> windowsManager,
                                         std::unique_ptr<printer::PrintingVisitorInterface>& visitor)
    : lineNumber(lineNumber), keyReader(std::move(keyReader)), orchestrator(std::move(orchestrator)),
      windowId(windowId), storage(std::move(storage)), windowsManager(std::move(windowsManager)), visitor(visitor)
{
}

// windowId and visitor remain references to the caller's objects, which must outlive the action;
// the shared pointers are moved out of the input.
GotoLineAction::GotoLineAction(GotoLineActionInput&& input)
    : lineNumber(input.lineNumber), keyReader(std::move(input.keyReader)), orchestrator(std::move(input.orchestrator)),
      windowId(input.windowId), storage(std::move(input.storage)), windowsManager(std::move(input.windowsManager)),
      visitor(input.visitor)
{
}

GotoLineActionOutput ActionHandler::handle(std::unique_ptr<GotoLineAction> action) { return action->execute(); }

GotoLineActionOutput GotoLineAction::execute()
{
    const movement::DocumentView document(windowId, storage, orchestrator, windowsManager);
    const VirtualPosition first = document.first();
    if (lineNumber <= 1)
    {
        result = GotoLineActionOutput(first, true);
        return result;
    }
    // Line n starts after the (n - 1)-th LF. The character at the first
    // position is counted too: a document that opens with an empty line has
    // its first LF there.
    const auto found = Lambda::findNthNext(
        first, Lambda::isNewLineChar, orchestrator, windowId, storage, windowsManager, lineNumber - 1, false, true);
    result = found ? GotoLineActionOutput(document.next(found->first), true) : GotoLineActionOutput(first, false);
    return result;
}
} // namespace ostrel::action
