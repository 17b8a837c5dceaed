/*
 * Carries the zz operation from its caller to its result: the input gathers the services and the
 * two visitors, the action is built by consuming that input, and execute() scrolls and returns the
 * position in the output. The visitors are held by reference throughout, so they stay the
 * caller's.
 */
#pragma once

#include "actions/ActionMembers.h"

namespace ostrel::action
{
// Keys zz: scrolls every window until the cursor's row is the main window's
// middle row; the result is the document position under the cursor.
class AlignToMiddleOfScreenActionInput : public MainWindowScanOperands
{
public:
    AlignToMiddleOfScreenActionInput(std::shared_ptr<windows::MainWindowInterface> mainWindow,
                                     std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                     std::shared_ptr<windows::WindowsManager> windowsManager,
                                     std::unique_ptr<printer::PrintingVisitorInterface>& lineUpVisitor,
                                     std::unique_ptr<printer::PrintingVisitorInterface>& lineDownVisitor);

    std::unique_ptr<printer::PrintingVisitorInterface>& lineUpVisitor;
    std::unique_ptr<printer::PrintingVisitorInterface>& lineDownVisitor;
};

class AlignToMiddleOfScreenActionOutput : public PositionResult
{
public:
    using PositionResult::PositionResult;
};

class AlignToMiddleOfScreenAction : public MainWindowScanOperands
{
public:
    explicit AlignToMiddleOfScreenAction(AlignToMiddleOfScreenActionInput&& input);

    AlignToMiddleOfScreenActionOutput execute();

    // Bound to the caller's unique_ptr itself and not to the input, so the action may outlive the
    // input, but the caller's pointer must last until execute() returns.
    std::unique_ptr<printer::PrintingVisitorInterface>& lineUpVisitor;
    std::unique_ptr<printer::PrintingVisitorInterface>& lineDownVisitor;
    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
