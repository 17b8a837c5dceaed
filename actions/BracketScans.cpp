/*
 * Two scans together find the text inside a pair of brackets. The first walks back from the cursor
 * to the nearest opening bracket that nothing before the cursor closes. The second runs a
 * JumpToBracketAction from that bracket to find its partner. A failure in either one yields an
 * empty optional rather than a partial range.
 */
#include "actions/BracketScans.h"

#include "actions/JumpToBracketAction.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/WindowsManager.h"

#include <deque>
#include <limits>

namespace ostrel::action::brackets
{
using utils::helpers::Lambda;

OpeningBracket findOpeningBracket(const Document& document, VirtualPosition cursor, char32_t open, char32_t close)
{
    constexpr uint64_t LARGEST = std::numeric_limits<uint64_t>::max();
    const auto ofThisPair = [open, close](char32_t character) { return character == open || character == close; };
    // Closing brackets met on the way back, each waiting for its opening one.
    std::deque<char32_t> closed;
    auto found = Lambda::findPrevious(cursor, ofThisPair, document.orchestrator, document.windowId, document.storage,
                                      document.windowsManager, true);
    while (found)
    {
        if (found->second == close)
        {
            // In "(a(b)c" with the cursor on c, the ')' is pushed, the inner '(' pops it, and the
            // outer '(' meets an empty stack and is returned.
            closed.push_back(close);
        }
        else if (closed.empty())
        {
            return {found->first, found->second};
        }
        else
        {
            closed.pop_back();
        }
        found = Lambda::findPrevious(found->first, ofThisPair, document.orchestrator, document.windowId,
                                     document.storage, document.windowsManager, false);
    }
    return {{LARGEST, LARGEST}, std::nullopt};
}

std::optional<Range> findRangeBetweenBrackets(const Document& document, VirtualPosition cursor, char32_t open)
{
    const auto closing = Lambda::openToCloseBracket.find(open);
    if (closing == Lambda::openToCloseBracket.end())
    {
        return std::nullopt;
    }
    const OpeningBracket opening = findOpeningBracket(document, cursor, open, closing->second);
    if (!opening.second)
    {
        return std::nullopt;
    }
    // The lookup by at() finds its key, because the character returned is `open`, already looked
    // up above.
    JumpToBracketActionInput input(document.windowId, opening.first, document.storage, document.orchestrator,
                                   document.windowsManager, Lambda::openToCloseBracket.at(*opening.second));
    const std::optional<VirtualPosition> match = JumpToBracketAction(std::move(input)).execute();
    // A match equal to the cursor passes, so a cursor on the closing bracket still gets its range.
    if (!match || *match < cursor)
    {
        return std::nullopt;
    }
    // For "(ab)" the range runs from a to the ')', which is its exclusive end; for "()" both ends
    // coincide.
    const VirtualPosition inside =
        document.orchestrator->getNextVirtualPosition(document.windowId, document.storage, opening.first, false);
    return Range{inside, *match};
}
} // namespace ostrel::action::brackets
