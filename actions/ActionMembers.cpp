/*
 * Builds the operand blocks that inputs and actions derive from. The shared services come in by
 * value and are moved into the members, so a caller that hands over its own pointer adds no
 * reference count. No pointer is checked here: a null one is stored as it is.
 */
#include "actions/ActionMembers.h"

#include <utility>

namespace ostrel::action
{
// windowId is a reference member: it binds to the caller's Uuid and copies nothing, so that Uuid
// must outlive both the input and the action that the block is moved into. The reference also
// keeps one block from being assigned to another.
CursorOperands::CursorOperands(const utils::datatypes::Uuid& windowId, utils::datatypes::VirtualPosition cursor,
                               std::shared_ptr<utils::storage::AbstractStorage> storage,
                               std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                               std::shared_ptr<windows::WindowsManager> windowsManager)
    : windowId(windowId), cursor(cursor), storage(std::move(storage)), orchestrator(std::move(orchestrator)),
      windowsManager(std::move(windowsManager))
{
}

RemovalOperands::RemovalOperands(const utils::datatypes::Uuid& windowId,
                                 std::shared_ptr<windows::WindowsManager> windowsManager,
                                 utils::datatypes::VirtualPosition cursor,
                                 std::shared_ptr<utils::storage::AbstractStorage> storage,
                                 std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator)
    : windowId(windowId), windowsManager(std::move(windowsManager)), cursor(cursor), storage(std::move(storage)),
      orchestrator(std::move(orchestrator))
{
}

// bracket and cursor are copied, so later changes on the caller's side don't reach the block;
// windowId is bound by reference and does follow them.
BracketRangeOperands::BracketRangeOperands(const utils::datatypes::Uuid& windowId,
                                           std::shared_ptr<windows::WindowsManager> windowsManager,
                                           utils::datatypes::VirtualPosition cursor, char32_t bracket,
                                           std::shared_ptr<utils::storage::AbstractStorage> storage,
                                           std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator)
    : windowId(windowId), windowsManager(std::move(windowsManager)), cursor(cursor), bracket(bracket),
      storage(std::move(storage)), orchestrator(std::move(orchestrator))
{
}

// The window is the first parameter but the second member. Members are initialised in the order
// they are declared, and each initialiser reads only its own parameter, so the difference does no
// harm.
MainWindowOperands::MainWindowOperands(std::shared_ptr<windows::MainWindowInterface> mainWindow,
                                       std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator)
    : orchestrator(std::move(orchestrator)), mainWindow(std::move(mainWindow))
{
}

MainWindowScanOperands::MainWindowScanOperands(std::shared_ptr<windows::MainWindowInterface> mainWindow,
                                               std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                               std::shared_ptr<windows::WindowsManager> windowsManager)
    : orchestrator(std::move(orchestrator)), mainWindow(std::move(mainWindow)),
      windowsManager(std::move(windowsManager))
{
}
} // namespace ostrel::action
