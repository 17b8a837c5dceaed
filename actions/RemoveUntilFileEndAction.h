#pragma once

#include "actions/ActionHandler.h"
#include "actions/ActionMembers.h"

namespace ostrel::action
{
// Removes everything from the cursor on ('dG').
class RemoveUntilFileEndActionInput : public RemovalOperands
{
public:
    using RemovalOperands::RemovalOperands;
};

class RemoveUntilFileEndActionOutput : public RemovalResult
{
public:
    using RemovalResult::RemovalResult;
};

class RemoveUntilFileEndAction : public RemovalOperands
{
public:
    explicit RemoveUntilFileEndAction(RemoveUntilFileEndActionInput&& input);
    // Called once. Scans run before anything is removed, so an interrupted
    // scan leaves the document and its undo stack as they were.
    RemoveUntilFileEndActionOutput execute();

    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
