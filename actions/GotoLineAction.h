#pragma once

#include "actions/MovementForwards.h"

#include <cstdint>
#include <memory>

namespace ostrel::action
{
// ':N': the start of line N, lines counted from 1. The key reader and the
// visitor are carried for the caller; the action does not use them.
class GotoLineActionInput
{
public:
    GotoLineActionInput(uint64_t lineNumber, std::shared_ptr<utils::helpers::KeyReader> keyReader,
                        const utils::datatypes::Uuid& windowId,
                        std::shared_ptr<utils::storage::AbstractStorage> storage,
                        std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                        std::shared_ptr<windows::WindowsManager> windowsManager,
                        std::unique_ptr<printer::PrintingVisitorInterface>& visitor);

    uint64_t lineNumber;
    std::shared_ptr<utils::helpers::KeyReader> keyReader;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    const utils::datatypes::Uuid& windowId;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    std::unique_ptr<printer::PrintingVisitorInterface>& visitor;
};

// found is false when the document has fewer lines; position then means
// nothing.
class GotoLineActionOutput
{
public:
    GotoLineActionOutput() = default;
    GotoLineActionOutput(utils::datatypes::VirtualPosition position, bool found) : position(position), found(found) {}

    utils::datatypes::VirtualPosition getResult() const { return position; }

    utils::datatypes::VirtualPosition position{0, 0};
    bool found = false;
};

class GotoLineAction
{
public:
    explicit GotoLineAction(GotoLineActionInput&& input);

    GotoLineActionOutput execute();

    uint64_t lineNumber;
    std::shared_ptr<utils::helpers::KeyReader> keyReader;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    const utils::datatypes::Uuid& windowId;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    std::unique_ptr<printer::PrintingVisitorInterface>& visitor;
    GotoLineActionOutput result{};
};
} // namespace ostrel::action
