#pragma once

#include "actions/MovementForwards.h"

#include <cstdint>
#include <memory>

namespace ostrel::action
{
// Ctrl+w: removes the word, the run of blanks or the run of punctuation and
// LFs before the cursor; the result is where the cursor goes.
class RemoveWordBackwardActionInput
{
public:
    RemoveWordBackwardActionInput(const utils::datatypes::Uuid& windowId,
                                  std::shared_ptr<windows::WindowsManager> windowsManager,
                                  utils::datatypes::VirtualPosition cursor,
                                  std::shared_ptr<utils::storage::AbstractStorage> storage,
                                  std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator);

    const utils::datatypes::Uuid& windowId;
    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::WindowsManager> windowsManager;
};

class RemoveWordBackwardActionOutput
{
public:
    RemoveWordBackwardActionOutput() = default;
    explicit RemoveWordBackwardActionOutput(utils::datatypes::VirtualPosition result) : result(result) {}

    utils::datatypes::VirtualPosition getResult() const { return result; }

    utils::datatypes::VirtualPosition result{0, 0};
};

class RemoveWordBackwardAction
{
public:
    explicit RemoveWordBackwardAction(RemoveWordBackwardActionInput&& input);

    RemoveWordBackwardActionOutput execute();

    const utils::datatypes::Uuid& windowId;
    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
