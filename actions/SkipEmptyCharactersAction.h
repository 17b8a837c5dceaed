#pragma once

#include "actions/MovementForwards.h"

#include <cstdint>
#include <memory>

namespace ostrel::action
{
// The first character at or after the window's cursor that is not a blank or
// a TAB (the last character when only blanks follow).
class SkipEmptyCharactersActionInput
{
public:
    SkipEmptyCharactersActionInput(std::shared_ptr<windows::MainWindowInterface> mainWindow,
                                   std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                   std::shared_ptr<windows::WindowsManager> windowsManager);

    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::MainWindowInterface> mainWindow;
    std::shared_ptr<windows::WindowsManager> windowsManager;
};

class SkipEmptyCharactersActionOutput
{
public:
    SkipEmptyCharactersActionOutput() = default;
    explicit SkipEmptyCharactersActionOutput(utils::datatypes::VirtualPosition result) : result(result) {}

    utils::datatypes::VirtualPosition getResult() const { return result; }

    utils::datatypes::VirtualPosition result{0, 0};
};

class SkipEmptyCharactersAction
{
public:
    explicit SkipEmptyCharactersAction(SkipEmptyCharactersActionInput&& input);

    SkipEmptyCharactersActionOutput execute();

    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::MainWindowInterface> mainWindow;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
