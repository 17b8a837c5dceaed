#pragma once

#include "actions/ActionHandler.h"
#include "actions/ActionMembers.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <cstdint>
#include <memory>

namespace ostrel::utils::storage
{
class AbstractStorage;
}

namespace ostrel::action
{
// Removes the character under the cursor ('x'), all of its bytes. A newline
// stays in text mode; in hex mode every byte goes.
class RemoveCharacterUnderCursorActionInput
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;

    RemoveCharacterUnderCursorActionInput(const Uuid& windowId, VirtualPosition cursor,
                                          std::shared_ptr<AbstractStorage> storage,
                                          std::shared_ptr<PrintingOrchestratorInterface> orchestrator,
                                          std::shared_ptr<WindowsManager> windowsManager);

    const Uuid& windowId;
    VirtualPosition cursor;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<WindowsManager> windowsManager;
};

class RemoveCharacterUnderCursorActionOutput : public RemovalResult
{
public:
    using RemovalResult::RemovalResult;
};

class RemoveCharacterUnderCursorAction
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;

    explicit RemoveCharacterUnderCursorAction(RemoveCharacterUnderCursorActionInput&& input);
    // Called once. Scans run before anything is removed, so an interrupted
    // scan leaves the document and its undo stack as they were.
    RemoveCharacterUnderCursorActionOutput execute();

    const Uuid& windowId;
    VirtualPosition cursor;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<WindowsManager> windowsManager;
    VirtualPosition result;
};
} // namespace ostrel::action
