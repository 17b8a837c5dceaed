/*
 * Stores the two shared services for the handle() overloads, and answers a ReplaceAllAction with a
 * fixed (0, 0) without reading the action it is given.
 */
#include "actions/ActionHandler.h"

namespace ostrel::action
{
ActionHandler::ActionHandler(std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                             std::shared_ptr<windows::WindowsManager> windowsManager)
    : orchestrator(std::move(orchestrator)), windowsManager(std::move(windowsManager))
{
}

utils::datatypes::VirtualPosition ActionHandler::handle(std::unique_ptr<ReplaceAllAction>)
{
    return {0, 0};
}
} // namespace ostrel::action
