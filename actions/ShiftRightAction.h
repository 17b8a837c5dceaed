#pragma once

#include "actions/ActionHandler.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <memory>
#include <utility>

namespace ostrel::utils::storage
{
class AbstractStorage;
}

namespace ostrel::action
{
// Indents every line that a range touches by one TAB. The range is read in
// pieces; each TAB is an insertion of its own, with its own undo record.
class ShiftRightActionInput
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;
    using Visitor = std::unique_ptr<printer::PrintingVisitorInterface>;

    ShiftRightActionInput(std::pair<VirtualPosition, VirtualPosition> range, VirtualPosition position,
                          const Uuid& windowId, std::shared_ptr<AbstractStorage> storage,
                          std::shared_ptr<PrintingOrchestratorInterface> orchestrator,
                          std::shared_ptr<WindowsManager> windowsManager, Visitor& visitor);

    // [from, to) of the document.
    std::pair<VirtualPosition, VirtualPosition> range;
    // Kept for the caller; the action does not read it.
    VirtualPosition position;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
    const Uuid& windowId;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<WindowsManager> windowsManager;
    // Redraws the windows after a terminal resize.
    Visitor& visitor;
};

class ShiftRightActionOutput
{
public:
    using VirtualPosition = utils::datatypes::VirtualPosition;

    explicit ShiftRightActionOutput(VirtualPosition position);
    // The start of the range.
    VirtualPosition getResult() const;

    VirtualPosition position;
};

class ShiftRightAction
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;
    using Visitor = std::unique_ptr<printer::PrintingVisitorInterface>;

    explicit ShiftRightAction(ShiftRightActionInput&& input);
    // Called once. Only the search for the first line's start reacts to
    // Ctrl-C, before anything is inserted; the rest runs to its end.
    ShiftRightActionOutput execute();

    std::pair<VirtualPosition, VirtualPosition> range;
    VirtualPosition position;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
    const Uuid& windowId;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<WindowsManager> windowsManager;
    Visitor& visitor;
    ShiftRightActionOutput result;

private:
    void showWorking();
    // Inserts one TAB at the position; positions on the same file offset at
    // or after it move one inner index further, as the document did.
    void insertTab(VirtualPosition at, std::initializer_list<VirtualPosition*> followers);
};
} // namespace ostrel::action
