#pragma once

#include "actions/ActionMembers.h"

namespace ostrel::action
{
// Key b: the nearest character before the window's cursor that lies in
// another character class (blank, word, separator).
class MoveToPreviousWordActionInput : public MainWindowScanOperands
{
public:
    using MainWindowScanOperands::MainWindowScanOperands;
};

class MoveToPreviousWordActionOutput : public PositionResult
{
public:
    using PositionResult::PositionResult;
};

class MoveToPreviousWordAction : public MainWindowScanOperands
{
public:
    explicit MoveToPreviousWordAction(MoveToPreviousWordActionInput&& input);

    MoveToPreviousWordActionOutput execute();

    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
