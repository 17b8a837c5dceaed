#pragma once

#include "actions/ActionMembers.h"

namespace ostrel::action
{
// Key g: the first character of the document of the main window.
class MoveToFileBeginActionInput : public MainWindowOperands
{
public:
    using MainWindowOperands::MainWindowOperands;
};

class MoveToFileBeginActionOutput : public PositionResult
{
public:
    using PositionResult::PositionResult;
};

class MoveToFileBeginAction : public MainWindowOperands
{
public:
    explicit MoveToFileBeginAction(MoveToFileBeginActionInput&& input);

    MoveToFileBeginActionOutput execute();

    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
