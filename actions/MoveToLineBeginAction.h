/*
 * Carries the cursor operands from an input object into an action, whose execute() works out the
 * position and returns it as the output.
 */
#pragma once

#include "actions/ActionMembers.h"

namespace ostrel::action
{
// Key 0: the first character of the cursor's line.
class MoveToLineBeginActionInput : public CursorOperands
{
public:
    using CursorOperands::CursorOperands;
};

class MoveToLineBeginActionOutput : public PositionResult
{
public:
    using PositionResult::PositionResult;
};

class MoveToLineBeginAction : public CursorOperands
{
public:
    explicit MoveToLineBeginAction(MoveToLineBeginActionInput&& input);

    MoveToLineBeginActionOutput execute();

    // Stays {0, 0} until execute() sets it.
    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
