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
// Removes lineCount lines from the start of the cursor's line ('dd', 'd'
// followed by a digit), their newlines included; on an empty line only its
// newline goes.
class RemoveLineActionInput
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;

    RemoveLineActionInput(const Uuid& windowId, std::shared_ptr<WindowsManager> windowsManager, VirtualPosition cursor,
                          uint64_t lineCount, std::shared_ptr<AbstractStorage> storage,
                          std::shared_ptr<PrintingOrchestratorInterface> orchestrator);

    const Uuid& windowId;
    std::shared_ptr<WindowsManager> windowsManager;
    VirtualPosition cursor;
    uint64_t lineCount;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
};

class RemoveLineActionOutput : public RemovalResult
{
public:
    using RemovalResult::RemovalResult;
};

class RemoveLineAction
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;

    explicit RemoveLineAction(RemoveLineActionInput&& input);
    // Called once. Scans run before anything is removed, so an interrupted
    // scan leaves the document and its undo stack as they were.
    RemoveLineActionOutput execute();

    const Uuid& windowId;
    std::shared_ptr<WindowsManager> windowsManager;
    VirtualPosition cursor;
    uint64_t lineCount;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
    VirtualPosition result;
};
} // namespace ostrel::action
