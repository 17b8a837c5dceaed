#pragma once

#include "actions/MovementForwards.h"

#include <cstdint>
#include <memory>

namespace ostrel::action
{
// Key g: the first character of the document of the main window.
class MoveToFileBeginActionInput
{
public:
    MoveToFileBeginActionInput(std::shared_ptr<windows::MainWindowInterface> mainWindow,
                               std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator);

    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::MainWindowInterface> mainWindow;
};

class MoveToFileBeginActionOutput
{
public:
    MoveToFileBeginActionOutput() = default;
    explicit MoveToFileBeginActionOutput(utils::datatypes::VirtualPosition result) : result(result) {}

    utils::datatypes::VirtualPosition getResult() const { return result; }

    utils::datatypes::VirtualPosition result{0, 0};
};

class MoveToFileBeginAction
{
public:
    explicit MoveToFileBeginAction(MoveToFileBeginActionInput&& input);

    MoveToFileBeginActionOutput execute();

    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::MainWindowInterface> mainWindow;
    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
