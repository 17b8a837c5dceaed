#pragma once

#include "actions/ActionHandler.h"
#include "actions/ActionMembers.h"

#include <tuple>

namespace ostrel::action
{
// Finds the line under the cursor, its newline included ('yy' copies it,
// 'hh' colours it). Changes nothing.
class CopyLineActionInput : public CursorOperands
{
public:
    using CursorOperands::CursorOperands;
};

class CopyLineActionOutput
{
public:
    using VirtualPosition = utils::datatypes::VirtualPosition;

    CopyLineActionOutput(VirtualPosition start, VirtualPosition end, bool ok);
    // (start, end, ok).
    std::tuple<VirtualPosition, VirtualPosition, bool> getResult() const;

    VirtualPosition start;
    // Not part of the line.
    VirtualPosition end;
    // False for a document without characters; start and end mean nothing then.
    bool ok;
};

class CopyLineAction : public CursorOperands
{
public:
    explicit CopyLineAction(CopyLineActionInput&& input);
    CopyLineActionOutput execute();

    CopyLineActionOutput result;
};
} // namespace ostrel::action
