#pragma once

#include "actions/ActionMembers.h"

namespace ostrel::action
{
// Ctrl+w: removes the word, the run of blanks or the run of punctuation and
// LFs before the cursor; the result is where the cursor goes.
class RemoveWordBackwardActionInput : public CursorOperands
{
public:
    RemoveWordBackwardActionInput(const utils::datatypes::Uuid& windowId,
                                  std::shared_ptr<windows::WindowsManager> windowsManager,
                                  utils::datatypes::VirtualPosition cursor,
                                  std::shared_ptr<utils::storage::AbstractStorage> storage,
                                  std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator);
};

class RemoveWordBackwardActionOutput : public PositionResult
{
public:
    using PositionResult::PositionResult;
};

class RemoveWordBackwardAction : public CursorOperands
{
public:
    explicit RemoveWordBackwardAction(RemoveWordBackwardActionInput&& input);

    RemoveWordBackwardActionOutput execute();

    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
