#pragma once

#include "actions/ActionMembers.h"

namespace ostrel::action
{
// Key a: the character after the cursor, where typing goes; a LF in text mode
// and an empty unedited file keep the cursor.
class EditNextCharacterActionInput
{
public:
    EditNextCharacterActionInput(const utils::datatypes::Uuid& windowId, utils::datatypes::VirtualPosition cursor,
                                 std::shared_ptr<utils::storage::AbstractStorage> storage,
                                 std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator);

    const utils::datatypes::Uuid& windowId;
    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
};

class EditNextCharacterActionOutput : public PositionResult
{
public:
    using PositionResult::PositionResult;
};

class EditNextCharacterAction
{
public:
    explicit EditNextCharacterAction(EditNextCharacterActionInput&& input);

    EditNextCharacterActionOutput execute();

    const utils::datatypes::Uuid& windowId;
    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
