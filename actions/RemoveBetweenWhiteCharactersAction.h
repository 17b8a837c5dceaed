#pragma once

#include "actions/ActionHandler.h"
#include "actions/ActionMembers.h"

namespace ostrel::action
{
// Removes the run of non-blank characters around the cursor ('ds'), bounded
// by blanks, TABs and newlines.
class RemoveBetweenWhiteCharactersActionInput : public RemovalOperands
{
public:
    using RemovalOperands::RemovalOperands;
};

class RemoveBetweenWhiteCharactersActionOutput : public RemovalResult
{
public:
    using RemovalResult::RemovalResult;
};

class RemoveBetweenWhiteCharactersAction : public RemovalOperands
{
public:
    explicit RemoveBetweenWhiteCharactersAction(RemoveBetweenWhiteCharactersActionInput&& input);
    // Called once. Scans run before anything is removed, so an interrupted
    // scan leaves the document and its undo stack as they were.
    RemoveBetweenWhiteCharactersActionOutput execute();

    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
