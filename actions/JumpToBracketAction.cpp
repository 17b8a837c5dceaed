/*
 * Finds the partner of the bracket under the cursor when the pressed key names that partner. The
 * direction follows from the bracket itself: an opening one searches forward, a closing one
 * backward. The search visits just the two characters of this pair and tracks the depth on a stack
 * until the cursor's own level closes.
 */
#include "actions/JumpToBracketAction.h"

#include "actions/ActionHandler.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/WindowsManager.h"

#include <deque>

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

JumpToBracketActionInput::JumpToBracketActionInput(const utils::datatypes::Uuid& windowId, VirtualPosition cursor,
                                                   std::shared_ptr<utils::storage::AbstractStorage> storage,
                                                   std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                                   std::shared_ptr<windows::WindowsManager> windowsManager,
                                                   char32_t bracket)
    : CursorOperands(windowId, cursor, std::move(storage), std::move(orchestrator), std::move(windowsManager)),
      bracket(bracket)
{
}

// Only the shared block is moved out of the input; its bracket is copied.
JumpToBracketAction::JumpToBracketAction(JumpToBracketActionInput&& input)
    : CursorOperands(std::move(input)), bracket(input.bracket)
{
}

std::optional<VirtualPosition> JumpToBracketAction::execute()
{
    // The outer optional is empty when there is no character at the cursor; the inner flag is
    // false when the character is not a bracket. Both end the action before the character is used.
    const auto underCursor = Lambda::isCharAtPos(cursor, Lambda::isBracket, windowId, storage, orchestrator);
    if (!underCursor || !underCursor->first)
    {
        return std::nullopt;
    }
    const char32_t current = underCursor->second;

    const bool forward = Lambda::isOpenBracket(current);
    const auto& partners = forward ? Lambda::openToCloseBracket : Lambda::closedToOpenBracket;
    const auto partner = partners.find(current);
    // With the cursor on ( the key ) goes on, while ] or a second ( returns nothing.
    if (partner == partners.end() || partner->second != bracket)
    {
        return std::nullopt;
    }

    // Brackets of the kind under the cursor open a further level, the key's
    // bracket closes one; the match closes the level of the cursor's bracket.
    const char32_t partnerBracket = bracket;
    // Other kinds of bracket are skipped, so in (a[) the round brackets match although the square
    // one stays open.
    const auto ofThisPair = [current, partnerBracket](char32_t character) {
        return character == current || character == partnerBracket;
    };
    // The stack starts with the cursor's bracket, so the depth is 1 before the first scan. Every
    // entry is the same character; what counts is how many there are. For (a(b)c) from column 0,
    // the depth goes to 2 at column 2, back to 1 at column 4 and to 0 at column 6, which is
    // returned.
    std::deque<char32_t> nesting{current};
    // The scan has to leave out the cursor's own bracket, which is already on the stack; counting
    // it again would demand one closing bracket too many.
    std::optional<std::pair<VirtualPosition, char32_t>> found =
        forward ? Lambda::findNext(cursor, ofThisPair, orchestrator, windowId, storage, windowsManager, true, true)
                : Lambda::findPrevious(cursor, ofThisPair, orchestrator, windowId, storage, windowsManager, true);
    while (found)
    {
        if (found->second == current)
        {
            nesting.push_back(current);
        }
        else
        {
            nesting.pop_back();
            if (nesting.empty())
            {
                return found->first;
            }
        }
        // The search resumes from the bracket just handled, so each one changes the depth once.
        found = forward ? Lambda::findNext(found->first, ofThisPair, orchestrator, windowId, storage, windowsManager,
                                           true, false)
                        : Lambda::findPrevious(found->first, ofThisPair, orchestrator, windowId, storage,
                                               windowsManager, false);
    }
    // The brackets ran out while at least one level was still open.
    return std::nullopt;
}

std::optional<VirtualPosition> ActionHandler::handle(std::unique_ptr<JumpToBracketAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
