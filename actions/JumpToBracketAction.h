#pragma once

#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <memory>
#include <optional>

namespace ostrel::printer
{
class PrintingOrchestratorInterface;
}
namespace ostrel::utils::storage
{
class AbstractStorage;
}
namespace ostrel::windows
{
class WindowsManager;
}

namespace ostrel::action
{
// A bracket key pressed while the cursor stands on a bracket: `bracket` is
// the key, which must be the partner of the bracket under the cursor.
class JumpToBracketActionInput
{
public:
    JumpToBracketActionInput(const utils::datatypes::Uuid& windowId, utils::datatypes::VirtualPosition cursor,
                             std::shared_ptr<utils::storage::AbstractStorage> storage,
                             std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                             std::shared_ptr<windows::WindowsManager> windowsManager, char32_t bracket);

    const utils::datatypes::Uuid& windowId;
    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    char32_t bracket;
};

class JumpToBracketAction
{
public:
    explicit JumpToBracketAction(JumpToBracketActionInput&& input);

    // The position of the bracket that matches the one under the cursor,
    // counting nesting of that one kind only; nothing when the cursor is not
    // on a bracket, the key is not its partner, or no match exists.
    std::optional<utils::datatypes::VirtualPosition> execute();

    const utils::datatypes::Uuid& windowId;
    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    char32_t bracket;
    std::optional<utils::datatypes::VirtualPosition> result;
};
} // namespace ostrel::action
