#pragma once

#include "actions/MovementForwards.h"

#include <cstdint>
#include <memory>

namespace ostrel::action
{
// Key A: the LF that ends the cursor's line (past the last character on a
// last line without one); typing there appends to the line.
class MoveToLineEndWithEditActionInput
{
public:
    MoveToLineEndWithEditActionInput(const utils::datatypes::Uuid& windowId, utils::datatypes::VirtualPosition cursor,
                                     std::shared_ptr<utils::storage::AbstractStorage> storage,
                                     std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                     std::shared_ptr<windows::WindowsManager> windowsManager);

    const utils::datatypes::Uuid& windowId;
    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::WindowsManager> windowsManager;
};

class MoveToLineEndWithEditActionOutput
{
public:
    MoveToLineEndWithEditActionOutput() = default;
    explicit MoveToLineEndWithEditActionOutput(utils::datatypes::VirtualPosition result) : result(result) {}

    utils::datatypes::VirtualPosition getResult() const { return result; }

    utils::datatypes::VirtualPosition result{0, 0};
};

class MoveToLineEndWithEditAction
{
public:
    explicit MoveToLineEndWithEditAction(MoveToLineEndWithEditActionInput&& input);

    MoveToLineEndWithEditActionOutput execute();

    const utils::datatypes::Uuid& windowId;
    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
