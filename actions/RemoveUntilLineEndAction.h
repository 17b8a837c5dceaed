#pragma once

#include "actions/ActionHandler.h"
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
// Removes from the cursor up to the end of its line ('D'); the newline stays.
class RemoveUntilLineEndActionInput
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;

    RemoveUntilLineEndActionInput(const Uuid& windowId, std::shared_ptr<WindowsManager> windowsManager,
                                  VirtualPosition cursor, std::shared_ptr<AbstractStorage> storage,
                                  std::shared_ptr<PrintingOrchestratorInterface> orchestrator);

    const Uuid& windowId;
    std::shared_ptr<WindowsManager> windowsManager;
    VirtualPosition cursor;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
};

class RemoveUntilLineEndActionOutput
{
public:
    explicit RemoveUntilLineEndActionOutput(utils::datatypes::VirtualPosition cursor);
    utils::datatypes::VirtualPosition getResult() const;

    // Where the cursor goes after the removal.
    utils::datatypes::VirtualPosition cursor;
};

class RemoveUntilLineEndAction
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;

    explicit RemoveUntilLineEndAction(RemoveUntilLineEndActionInput&& input);
    // Called once. Scans run before anything is removed, so an interrupted
    // scan leaves the document and its undo stack as they were.
    RemoveUntilLineEndActionOutput execute();

    const Uuid& windowId;
    std::shared_ptr<WindowsManager> windowsManager;
    VirtualPosition cursor;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
    VirtualPosition result;
};
} // namespace ostrel::action
