#pragma once

#include "actions/ActionHandler.h"
#include "actions/SearchSubstringAction.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <cstdint>
#include <memory>

namespace ostrel::utils::storage
{
class AbstractStorage;
}

namespace ostrel::action
{
// Shows "Working..." for a removal of every hit of a search; removes nothing.
class RemoveAllActionInput
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;

    RemoveAllActionInput(SearchSubstringActionInput searchInput, const Uuid& windowId,
                         std::shared_ptr<WindowsManager> windowsManager, VirtualPosition cursor,
                         std::shared_ptr<AbstractStorage> storage,
                         std::shared_ptr<PrintingOrchestratorInterface> orchestrator, uint64_t count);

    SearchSubstringActionInput searchInput;
    const Uuid& windowId;
    std::shared_ptr<WindowsManager> windowsManager;
    VirtualPosition cursor;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
    uint64_t count;
};

class RemoveAllAction
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;

    explicit RemoveAllAction(RemoveAllActionInput&& input);
    // Shows "Working..." in the window's bottom bar and answers an empty map.
    // Throws std::bad_optional_access when the window has no bottom bar or
    // no progress window.
    RemoveAllResult execute();

    // The position n bytes of the merged document after p: deleted stretches
    // are jumped over without counting, a file byte counts one, and inside an
    // inserted run as many bytes as the run still holds count at once.
    VirtualPosition getShiftedPos(VirtualPosition p, uint64_t n);

    SearchSubstringActionInput searchInput;
    const Uuid& windowId;
    std::shared_ptr<WindowsManager> windowsManager;
    VirtualPosition cursor;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
    uint64_t count;
    RemoveAllResult result;
};
} // namespace ostrel::action
