#pragma once

#include "actions/ActionMembers.h"

#include <optional>
#include <utility>

namespace ostrel::action
{
// d followed by an opening bracket: `bracket` is that opening bracket.
class RemoveBetweenBracketsActionInput : public BracketRangeOperands
{
public:
    using BracketRangeOperands::BracketRangeOperands;
};

class RemoveBetweenBracketsAction : public BracketRangeOperands
{
public:
    explicit RemoveBetweenBracketsAction(RemoveBetweenBracketsActionInput&& input);

    // Removes what lies strictly inside the innermost pair of the kind of
    // `bracket` that encloses the cursor, keeping both brackets, with one
    // undo record that starts at the cursor; answers the new cursor, nothing
    // when there is no such pair.
    std::optional<utils::datatypes::VirtualPosition> execute();

    // The nearest opening bracket `open` before the cursor not closed by a
    // `close` before the cursor: its position and character, or the largest
    // position and no character.
    std::pair<utils::datatypes::VirtualPosition, std::optional<char32_t>> findOpeningBracket(char32_t open,
                                                                                            char32_t close);

    std::optional<utils::datatypes::VirtualPosition> result;
};
} // namespace ostrel::action
