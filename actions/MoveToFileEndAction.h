#pragma once

#include "actions/MovementForwards.h"

#include <cstdint>
#include <memory>

namespace ostrel::action
{
// Key G: the last character of the document, by mode: in read mode never a
// final LF of a text document, in selection mode one past the last character
// but not past a final LF.
class MoveToFileEndActionInput
{
public:
    MoveToFileEndActionInput(std::shared_ptr<windows::MainWindowInterface> mainWindow,
                             std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator);

    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::MainWindowInterface> mainWindow;
};

class MoveToFileEndActionOutput
{
public:
    MoveToFileEndActionOutput() = default;
    explicit MoveToFileEndActionOutput(utils::datatypes::VirtualPosition result) : result(result) {}

    utils::datatypes::VirtualPosition getResult() const { return result; }

    utils::datatypes::VirtualPosition result{0, 0};
};

class MoveToFileEndAction
{
public:
    explicit MoveToFileEndAction(MoveToFileEndActionInput&& input);

    MoveToFileEndActionOutput execute();

    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::MainWindowInterface> mainWindow;
    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
