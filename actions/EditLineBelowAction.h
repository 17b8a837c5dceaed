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
namespace ostrel::reader
{
class KeyStroke;
}

namespace ostrel::action
{
// Opens a new line below the cursor's line ('o'), indented like the line
// after it.
// The window's breakpoints are shifted through KeyStroke's static table;
// keyStroke itself is not used.
class EditLineBelowActionInput
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;

    EditLineBelowActionInput(const Uuid& windowId, VirtualPosition cursor, std::shared_ptr<AbstractStorage> storage,
                             std::shared_ptr<PrintingOrchestratorInterface> orchestrator, reader::KeyStroke* keyStroke,
                             std::shared_ptr<WindowsManager> windowsManager);

    const Uuid& windowId;
    VirtualPosition cursor;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
    reader::KeyStroke* keyStroke;
    std::shared_ptr<WindowsManager> windowsManager;
};

class EditLineBelowActionOutput : public OpenedLineResult
{
public:
    using OpenedLineResult::OpenedLineResult;
};

class EditLineBelowAction
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;

    explicit EditLineBelowAction(EditLineBelowActionInput&& input);
    // Called once. The scans run before the insertion, so an interrupted
    // scan changes nothing.
    EditLineBelowActionOutput execute();

    const Uuid& windowId;
    VirtualPosition cursor;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
    reader::KeyStroke* keyStroke;
    std::shared_ptr<WindowsManager> windowsManager;
    EditLineBelowActionOutput result;
};
} // namespace ostrel::action
