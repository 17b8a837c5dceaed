#pragma once

#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <memory>
#include <optional>
#include <utility>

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
// d followed by an opening bracket: `bracket` is that opening bracket.
class RemoveBetweenBracketsActionInput
{
public:
    RemoveBetweenBracketsActionInput(const utils::datatypes::Uuid& windowId,
                       std::shared_ptr<windows::WindowsManager> windowsManager,
                       utils::datatypes::VirtualPosition cursor, char32_t bracket,
                       std::shared_ptr<utils::storage::AbstractStorage> storage,
                       std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator);

    const utils::datatypes::Uuid& windowId;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    utils::datatypes::VirtualPosition cursor;
    char32_t bracket;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
};

class RemoveBetweenBracketsAction
{
public:
    explicit RemoveBetweenBracketsAction(RemoveBetweenBracketsActionInput&& input);

    // Removes what lies strictly inside the innermost pair of the kind of
    // `bracket` that encloses the cursor, keeping both brackets, with one
    // undo record that starts at the cursor; answers the new cursor, nothing
    // when there is no such pair.
    std::optional<utils::datatypes::VirtualPosition> execute();

    // The nearest opening bracket `open` before the cursor not closed by a
    // `close` before the cursor: its position and character, or the largest
    // position and no character.
    std::pair<utils::datatypes::VirtualPosition, std::optional<char32_t>> findOpeningBracket(char32_t open,
                                                                                            char32_t close);

    const utils::datatypes::Uuid& windowId;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    utils::datatypes::VirtualPosition cursor;
    char32_t bracket;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::optional<utils::datatypes::VirtualPosition> result;
};
} // namespace ostrel::action
