#pragma once

#include "actions/ActionHandler.h"
#include "actions/ActionMembers.h"

namespace ostrel::action
{
// Removes everything before the cursor ('dg'); the character under the
// cursor becomes the document's first.
class RemoveUntilFileBeginActionInput : public RemovalOperands
{
public:
    using RemovalOperands::RemovalOperands;
};

class RemoveUntilFileBeginActionOutput : public RemovalResult
{
public:
    using RemovalResult::RemovalResult;
};

class RemoveUntilFileBeginAction : public RemovalOperands
{
public:
    explicit RemoveUntilFileBeginAction(RemoveUntilFileBeginActionInput&& input);
    // Called once. Scans run before anything is removed, so an interrupted
    // scan leaves the document and its undo stack as they were.
    RemoveUntilFileBeginActionOutput execute();

    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
