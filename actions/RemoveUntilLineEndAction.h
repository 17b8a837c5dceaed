#pragma once

#include "actions/ActionHandler.h"
#include "actions/ActionMembers.h"

namespace ostrel::action
{
// Removes from the cursor up to the end of its line ('D'); the newline stays.
class RemoveUntilLineEndActionInput : public RemovalOperands
{
public:
    using RemovalOperands::RemovalOperands;
};

class RemoveUntilLineEndActionOutput : public RemovalResult
{
public:
    using RemovalResult::RemovalResult;
};

class RemoveUntilLineEndAction : public RemovalOperands
{
public:
    explicit RemoveUntilLineEndAction(RemoveUntilLineEndActionInput&& input);
    // Called once. Scans run before anything is removed, so an interrupted
    // scan leaves the document and its undo stack as they were.
    RemoveUntilLineEndActionOutput execute();

    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
