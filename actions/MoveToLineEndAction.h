#pragma once

#include "actions/MovementForwards.h"

#include <cstdint>
#include <memory>

namespace ostrel::action
{
// Key $: the last character of the cursor's line (its LF in selection mode).
class MoveToLineEndActionInput
{
public:
    MoveToLineEndActionInput(const utils::datatypes::Uuid& windowId, utils::datatypes::VirtualPosition cursor,
                             std::shared_ptr<utils::storage::AbstractStorage> storage,
                             std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                             std::shared_ptr<windows::WindowsManager> windowsManager);

    const utils::datatypes::Uuid& windowId;
    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::WindowsManager> windowsManager;
};

class MoveToLineEndActionOutput
{
public:
    MoveToLineEndActionOutput() = default;
    explicit MoveToLineEndActionOutput(utils::datatypes::VirtualPosition result) : result(result) {}

    utils::datatypes::VirtualPosition getResult() const { return result; }

    utils::datatypes::VirtualPosition result{0, 0};
};

class MoveToLineEndAction
{
public:
    explicit MoveToLineEndAction(MoveToLineEndActionInput&& input);

    MoveToLineEndActionOutput execute();

    const utils::datatypes::Uuid& windowId;
    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
