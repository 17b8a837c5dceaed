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
namespace ostrel::reader
{
class KeyStroke;
}

namespace ostrel::action
{
// Opens a new line above the cursor's line ('O'), indented like the cursor's
// line.
// The window's breakpoints are shifted through KeyStroke's static table;
// keyStroke itself is not used.
class EditLineAboveActionInput
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;

    EditLineAboveActionInput(const Uuid& windowId, VirtualPosition cursor, std::shared_ptr<AbstractStorage> storage,
                             std::shared_ptr<PrintingOrchestratorInterface> orchestrator, reader::KeyStroke* keyStroke,
                             std::shared_ptr<WindowsManager> windowsManager);

    const Uuid& windowId;
    VirtualPosition cursor;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<WindowsManager> windowsManager;
    reader::KeyStroke* keyStroke;
};

class EditLineAboveActionOutput
{
public:
    using VirtualPosition = utils::datatypes::VirtualPosition;

    EditLineAboveActionOutput(VirtualPosition at, uint64_t length, VirtualPosition cursor);
    // The cursor on the new line.
    VirtualPosition getResult() const;

    // Where the text was inserted.
    VirtualPosition at;
    // Bytes inserted: the indentation and one newline.
    uint64_t length;
    VirtualPosition cursor;
};

class EditLineAboveAction
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;

    explicit EditLineAboveAction(EditLineAboveActionInput&& input);
    // Called once. The scans run before the insertion, so an interrupted
    // scan changes nothing.
    EditLineAboveActionOutput execute();

    const Uuid& windowId;
    VirtualPosition cursor;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<WindowsManager> windowsManager;
    reader::KeyStroke* keyStroke;
    EditLineAboveActionOutput result;
};
} // namespace ostrel::action
