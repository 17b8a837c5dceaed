#pragma once

#include "actions/ActionHandler.h"
#include "actions/ActionMembers.h"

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
class EditLineAboveActionInput : public CursorOperands
{
public:
    EditLineAboveActionInput(const utils::datatypes::Uuid& windowId, utils::datatypes::VirtualPosition cursor,
                             std::shared_ptr<utils::storage::AbstractStorage> storage,
                             std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                             reader::KeyStroke* keyStroke, std::shared_ptr<windows::WindowsManager> windowsManager);

    reader::KeyStroke* keyStroke;
};

class EditLineAboveActionOutput : public OpenedLineResult
{
public:
    using OpenedLineResult::OpenedLineResult;
};

class EditLineAboveAction : public CursorOperands
{
public:
    explicit EditLineAboveAction(EditLineAboveActionInput&& input);
    // Called once. The scans run before the insertion, so an interrupted
    // scan changes nothing.
    EditLineAboveActionOutput execute();

    reader::KeyStroke* keyStroke;
    EditLineAboveActionOutput result;
};
} // namespace ostrel::action
