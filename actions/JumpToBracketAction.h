#pragma once

#include "actions/ActionMembers.h"

#include <optional>

namespace ostrel::action
{
// A bracket key pressed while the cursor stands on a bracket: `bracket` is
// the key, which must be the partner of the bracket under the cursor.
class JumpToBracketActionInput : public CursorOperands
{
public:
    JumpToBracketActionInput(const utils::datatypes::Uuid& windowId, utils::datatypes::VirtualPosition cursor,
                             std::shared_ptr<utils::storage::AbstractStorage> storage,
                             std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                             std::shared_ptr<windows::WindowsManager> windowsManager, char32_t bracket);

    char32_t bracket;
};

class JumpToBracketAction : public CursorOperands
{
public:
    explicit JumpToBracketAction(JumpToBracketActionInput&& input);

    // The position of the bracket that matches the one under the cursor,
    // counting nesting of that one kind only; nothing when the cursor is not
    // on a bracket, the key is not its partner, or no match exists.
    std::optional<utils::datatypes::VirtualPosition> execute();

    char32_t bracket;
    std::optional<utils::datatypes::VirtualPosition> result;
};
} // namespace ostrel::action
