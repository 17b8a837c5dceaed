#pragma once

#include "actions/MovementForwards.h"

#include <cstdint>
#include <memory>

namespace ostrel::action
{
// Key b: the nearest character before the window's cursor that lies in
// another character class (blank, word, separator).
class MoveToPreviousWordActionInput
{
public:
    MoveToPreviousWordActionInput(std::shared_ptr<windows::MainWindowInterface> mainWindow,
                                  std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                  std::shared_ptr<windows::WindowsManager> windowsManager);

    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::MainWindowInterface> mainWindow;
    std::shared_ptr<windows::WindowsManager> windowsManager;
};

class MoveToPreviousWordActionOutput
{
public:
    MoveToPreviousWordActionOutput() = default;
    explicit MoveToPreviousWordActionOutput(utils::datatypes::VirtualPosition result) : result(result) {}

    utils::datatypes::VirtualPosition getResult() const { return result; }

    utils::datatypes::VirtualPosition result{0, 0};
};

class MoveToPreviousWordAction
{
public:
    explicit MoveToPreviousWordAction(MoveToPreviousWordActionInput&& input);

    MoveToPreviousWordActionOutput execute();

    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::MainWindowInterface> mainWindow;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
