#pragma once

#include "actions/MovementForwards.h"

#include <cstdint>
#include <memory>

namespace ostrel::action
{
// Key w: the start of the next word or run of punctuation.
class MoveToNextWordActionInput
{
public:
    MoveToNextWordActionInput(const utils::datatypes::Uuid& windowId, utils::datatypes::VirtualPosition cursor,
                              std::shared_ptr<utils::storage::AbstractStorage> storage,
                              std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                              std::shared_ptr<windows::WindowsManager> windowsManager);

    const utils::datatypes::Uuid& windowId;
    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::WindowsManager> windowsManager;
};

class MoveToNextWordActionOutput
{
public:
    MoveToNextWordActionOutput() = default;
    explicit MoveToNextWordActionOutput(utils::datatypes::VirtualPosition result) : result(result) {}

    utils::datatypes::VirtualPosition getResult() const { return result; }

    utils::datatypes::VirtualPosition result{0, 0};
};

class MoveToNextWordAction
{
public:
    explicit MoveToNextWordAction(MoveToNextWordActionInput&& input);

    MoveToNextWordActionOutput execute();

    const utils::datatypes::Uuid& windowId;
    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
