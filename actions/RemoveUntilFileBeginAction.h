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
// Removes everything before the cursor ('dg'); the character under the
// cursor becomes the document's first.
class RemoveUntilFileBeginActionInput
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;

    RemoveUntilFileBeginActionInput(const Uuid& windowId, std::shared_ptr<WindowsManager> windowsManager,
                                    VirtualPosition cursor, std::shared_ptr<AbstractStorage> storage,
                                    std::shared_ptr<PrintingOrchestratorInterface> orchestrator);

    const Uuid& windowId;
    std::shared_ptr<WindowsManager> windowsManager;
    VirtualPosition cursor;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
};

class RemoveUntilFileBeginActionOutput
{
public:
    explicit RemoveUntilFileBeginActionOutput(utils::datatypes::VirtualPosition cursor);
    utils::datatypes::VirtualPosition getResult() const;

    // Where the cursor goes after the removal.
    utils::datatypes::VirtualPosition cursor;
};

class RemoveUntilFileBeginAction
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;

    explicit RemoveUntilFileBeginAction(RemoveUntilFileBeginActionInput&& input);
    // Called once. Scans run before anything is removed, so an interrupted
    // scan leaves the document and its undo stack as they were.
    RemoveUntilFileBeginActionOutput execute();

    const Uuid& windowId;
    std::shared_ptr<WindowsManager> windowsManager;
    VirtualPosition cursor;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
    VirtualPosition result;
};
} // namespace ostrel::action
