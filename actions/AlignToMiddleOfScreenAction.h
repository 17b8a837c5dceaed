#pragma once

#include "actions/MovementForwards.h"

#include <cstdint>
#include <memory>

namespace ostrel::action
{
// Keys zz: scrolls every window until the cursor's row is the main window's
// middle row; the result is the document position under the cursor.
class AlignToMiddleOfScreenActionInput
{
public:
    AlignToMiddleOfScreenActionInput(std::shared_ptr<windows::MainWindowInterface> mainWindow,
                                     std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                     std::shared_ptr<windows::WindowsManager> windowsManager,
                                     std::unique_ptr<printer::PrintingVisitorInterface>& lineUpVisitor,
                                     std::unique_ptr<printer::PrintingVisitorInterface>& lineDownVisitor);

    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::MainWindowInterface> mainWindow;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    std::unique_ptr<printer::PrintingVisitorInterface>& lineUpVisitor;
    std::unique_ptr<printer::PrintingVisitorInterface>& lineDownVisitor;
};

class AlignToMiddleOfScreenActionOutput
{
public:
    AlignToMiddleOfScreenActionOutput() = default;
    explicit AlignToMiddleOfScreenActionOutput(utils::datatypes::VirtualPosition result) : result(result) {}

    utils::datatypes::VirtualPosition getResult() const { return result; }

    utils::datatypes::VirtualPosition result{0, 0};
};

class AlignToMiddleOfScreenAction
{
public:
    explicit AlignToMiddleOfScreenAction(AlignToMiddleOfScreenActionInput&& input);

    AlignToMiddleOfScreenActionOutput execute();

    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::MainWindowInterface> mainWindow;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    std::unique_ptr<printer::PrintingVisitorInterface>& lineUpVisitor;
    std::unique_ptr<printer::PrintingVisitorInterface>& lineDownVisitor;
    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
