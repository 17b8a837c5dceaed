#pragma once

#include "actions/ActionMembers.h"

namespace ostrel::action
{
// Key $: the last character of the cursor's line (its LF in selection mode).
class MoveToLineEndActionInput : public CursorOperands
{
public:
    using CursorOperands::CursorOperands;
};

class MoveToLineEndActionOutput : public PositionResult
{
public:
    using PositionResult::PositionResult;
};

class MoveToLineEndAction : public CursorOperands
{
public:
    explicit MoveToLineEndAction(MoveToLineEndActionInput&& input);

    MoveToLineEndActionOutput execute();

    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
