#pragma once

#include "actions/ActionMembers.h"

namespace ostrel::action
{
// Key G: the last character of the document, by mode: in read mode never a
// final LF of a text document, in selection mode one past the last character
// but not past a final LF.
class MoveToFileEndActionInput : public MainWindowOperands
{
public:
    using MainWindowOperands::MainWindowOperands;
};

class MoveToFileEndActionOutput : public PositionResult
{
public:
    using PositionResult::PositionResult;
};

class MoveToFileEndAction : public MainWindowOperands
{
public:
    explicit MoveToFileEndAction(MoveToFileEndActionInput&& input);

    MoveToFileEndActionOutput execute();

    utils::datatypes::VirtualPosition result{0, 0};
};
} // namespace ostrel::action
