#pragma once

#include "actions/ActionMembers.h"

#include <optional>
#include <utility>

namespace ostrel::action
{
// h followed by an opening bracket: `bracket` is that opening bracket.
class HighlightBetweenBracketsActionInput : public BracketRangeOperands
{
public:
    using BracketRangeOperands::BracketRangeOperands;
};

class HighlightBetweenBracketsAction : public BracketRangeOperands
{
public:
    explicit HighlightBetweenBracketsAction(HighlightBetweenBracketsActionInput&& input);

    // The range strictly inside the innermost pair of the kind of `bracket`
    // that encloses the cursor, its end excluded; nothing when there is none.
    std::optional<std::pair<utils::datatypes::VirtualPosition, utils::datatypes::VirtualPosition>> execute();

    // The nearest opening bracket `open` before the cursor not closed by a
    // `close` before the cursor: its position and character, or the largest
    // position and no character.
    std::pair<utils::datatypes::VirtualPosition, std::optional<char32_t>> findOpeningBracket(char32_t open,
                                                                                            char32_t close);

    std::optional<std::pair<utils::datatypes::VirtualPosition, utils::datatypes::VirtualPosition>> result;
};
} // namespace ostrel::action
