#pragma once

#include "actions/ActionMembers.h"

namespace ostrel::action
{
// Key A: the LF that ends the cursor's line (past the last character on a
// last line without one); typing there appends to the line.
class MoveToLineEndWithEditActionInput : public CursorOperands
{
public:
    using CursorOperands::CursorOperands;
};

class MoveToLineEndWithEditActionOutput : public PositionResult
{
public:
    using PositionResult::PositionResult;
};

class MoveToLineEndWithEditAction : public CursorOperands
{
public:
    explicit MoveToLineEndWithEditAction(MoveToLineEndWithEditActionInput&& input);

    MoveToLineEndWithEditActionOutput execute();

    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
