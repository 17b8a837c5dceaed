#pragma once

#include "actions/MovementForwards.h"

#include <cstdint>
#include <memory>

namespace ostrel::action
{
// Keys dw: removes from the cursor to the next word, never past the LF that
// ends the line; the result is where the cursor goes.
class RemoveWordForwardActionInput
{
public:
    RemoveWordForwardActionInput(const utils::datatypes::Uuid& windowId,
                                 std::shared_ptr<windows::WindowsManager> windowsManager,
                                 utils::datatypes::VirtualPosition cursor,
                                 std::shared_ptr<utils::storage::AbstractStorage> storage,
                                 std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator);

    const utils::datatypes::Uuid& windowId;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
};

class RemoveWordForwardActionOutput
{
public:
    RemoveWordForwardActionOutput() = default;
    explicit RemoveWordForwardActionOutput(utils::datatypes::VirtualPosition result) : result(result) {}

    utils::datatypes::VirtualPosition getResult() const { return result; }

    utils::datatypes::VirtualPosition result{0, 0};
};

class RemoveWordForwardAction
{
public:
    explicit RemoveWordForwardAction(RemoveWordForwardActionInput&& input);

    RemoveWordForwardActionOutput execute();

    const utils::datatypes::Uuid& windowId;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
