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
// Removes everything from the cursor on ('dG').
class RemoveUntilFileEndActionInput
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;

    RemoveUntilFileEndActionInput(const Uuid& windowId, std::shared_ptr<WindowsManager> windowsManager,
                                  VirtualPosition cursor, std::shared_ptr<AbstractStorage> storage,
                                  std::shared_ptr<PrintingOrchestratorInterface> orchestrator);

    const Uuid& windowId;
    std::shared_ptr<WindowsManager> windowsManager;
    VirtualPosition cursor;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
};

class RemoveUntilFileEndActionOutput
{
public:
    explicit RemoveUntilFileEndActionOutput(utils::datatypes::VirtualPosition cursor);
    utils::datatypes::VirtualPosition getResult() const;

    // Where the cursor goes after the removal.
    utils::datatypes::VirtualPosition cursor;
};

class RemoveUntilFileEndAction
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;

    explicit RemoveUntilFileEndAction(RemoveUntilFileEndActionInput&& input);
    // Called once. Scans run before anything is removed, so an interrupted
    // scan leaves the document and its undo stack as they were.
    RemoveUntilFileEndActionOutput execute();

    const Uuid& windowId;
    std::shared_ptr<WindowsManager> windowsManager;
    VirtualPosition cursor;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
    VirtualPosition result;
};
} // namespace ostrel::action
