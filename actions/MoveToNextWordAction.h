#pragma once

#include "actions/ActionMembers.h"

namespace ostrel::action
{
// Key w: the start of the next word or run of punctuation.
class MoveToNextWordActionInput : public CursorOperands
{
public:
    using CursorOperands::CursorOperands;
};

class MoveToNextWordActionOutput : public PositionResult
{
public:
    using PositionResult::PositionResult;
};

class MoveToNextWordAction : public CursorOperands
{
public:
    explicit MoveToNextWordAction(MoveToNextWordActionInput&& input);

    MoveToNextWordActionOutput execute();

    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
