#pragma once

#include "actions/ActionMembers.h"

namespace ostrel::action
{
// ':jump': the character holding a byte offset of the document as edited;
// in text mode the LF ending a non-empty line gives that line's last character.
class MoveToByteActionInput
{
public:
    MoveToByteActionInput(uint64_t byteOffset, const utils::datatypes::Uuid& windowId,
                          std::shared_ptr<utils::storage::AbstractStorage> storage,
                          std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator);

    uint64_t byteOffset;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    const utils::datatypes::Uuid& windowId;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
};

class MoveToByteActionOutput : public PositionResult
{
public:
    using PositionResult::PositionResult;
};

class MoveToByteAction
{
public:
    explicit MoveToByteAction(MoveToByteActionInput&& input);

    MoveToByteActionOutput execute();

    uint64_t byteOffset;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    const utils::datatypes::Uuid& windowId;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
