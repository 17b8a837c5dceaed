#pragma once

#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <memory>

namespace ostrel::printer
{
class PrintingOrchestratorInterface;
}
namespace ostrel::utils::storage
{
class AbstractStorage;
}

namespace ostrel::action
{
// Switches the display of a window's file between text and hex mode.
class SwitchModeActionInput
{
public:
    SwitchModeActionInput(utils::datatypes::VirtualPosition cursor, const utils::datatypes::Uuid& windowId,
                          std::shared_ptr<utils::storage::AbstractStorage> storage,
                          std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator);

    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    const utils::datatypes::Uuid& windowId;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
};

class SwitchModeActionOutput
{
public:
    explicit SwitchModeActionOutput(utils::datatypes::VirtualPosition position) : position(position) {}
    utils::datatypes::VirtualPosition getResult() const { return position; }

    utils::datatypes::VirtualPosition position;
};

class SwitchModeAction
{
public:
    explicit SwitchModeAction(SwitchModeActionInput&& input);

    // Flips the configured display mode and answers the first byte of the
    // character that holds the cursor (the cursor itself when the editor was
    // started in hex mode, or the cursor is past the end or on a lead byte).
    SwitchModeActionOutput execute();

    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    const utils::datatypes::Uuid& windowId;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
