#pragma once

#include "actions/ActionMembers.h"

namespace ostrel::action
{
// Keys dw: removes from the cursor to the next word, never past the LF that
// ends the line; the result is where the cursor goes.
class RemoveWordForwardActionInput : public RemovalOperands
{
public:
    using RemovalOperands::RemovalOperands;
};

class RemoveWordForwardActionOutput : public PositionResult
{
public:
    using PositionResult::PositionResult;
};

class RemoveWordForwardAction : public RemovalOperands
{
public:
    explicit RemoveWordForwardAction(RemoveWordForwardActionInput&& input);

    RemoveWordForwardActionOutput execute();

    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
