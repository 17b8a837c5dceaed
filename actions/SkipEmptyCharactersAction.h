#pragma once

#include "actions/ActionMembers.h"

namespace ostrel::action
{
// The first character at or after the window's cursor that is not a blank or
// a TAB (the last character when only blanks follow).
class SkipEmptyCharactersActionInput : public MainWindowScanOperands
{
public:
    using MainWindowScanOperands::MainWindowScanOperands;
};

class SkipEmptyCharactersActionOutput : public PositionResult
{
public:
    using PositionResult::PositionResult;
};

class SkipEmptyCharactersAction : public MainWindowScanOperands
{
public:
    explicit SkipEmptyCharactersAction(SkipEmptyCharactersActionInput&& input);

    SkipEmptyCharactersActionOutput execute();

    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
