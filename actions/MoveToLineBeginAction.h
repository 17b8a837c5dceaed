#pragma once

#include "actions/MovementForwards.h"

#include <cstdint>
#include <memory>

namespace ostrel::action
{
// Key 0: the first character of the cursor's line.
class MoveToLineBeginActionInput
{
public:
    MoveToLineBeginActionInput(const utils::datatypes::Uuid& windowId, utils::datatypes::VirtualPosition cursor,
                               std::shared_ptr<utils::storage::AbstractStorage> storage,
                               std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                               std::shared_ptr<windows::WindowsManager> windowsManager);

    const utils::datatypes::Uuid& windowId;
    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::WindowsManager> windowsManager;
};

class MoveToLineBeginActionOutput
{
public:
    MoveToLineBeginActionOutput() = default;
    explicit MoveToLineBeginActionOutput(utils::datatypes::VirtualPosition result) : result(result) {}

    utils::datatypes::VirtualPosition getResult() const { return result; }

    utils::datatypes::VirtualPosition result{0, 0};
};

class MoveToLineBeginAction
{
public:
    explicit MoveToLineBeginAction(MoveToLineBeginActionInput&& input);

    MoveToLineBeginActionOutput execute();

    const utils::datatypes::Uuid& windowId;
    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
