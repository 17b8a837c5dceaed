/*
 * Moves forward to the next word or run of punctuation. execute() first settles a cursor at or
 * beyond the last character, then one that stands on a character the non-blank scan rejects.
 * Otherwise it scans to the end of the cursor's own class and from there over blanks.
 */
#include "actions/MoveToNextWordAction.h"

#include "actions/ActionHandler.h"
#include "actions/MovementScans.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

MoveToNextWordAction::MoveToNextWordAction(MoveToNextWordActionInput&& input)
    : CursorOperands(std::move(input))
{
}

MoveToNextWordActionOutput ActionHandler::handle(std::unique_ptr<MoveToNextWordAction> action)
{
    return action->execute();
}

MoveToNextWordActionOutput MoveToNextWordAction::execute()
{
    using utils::datatypes::OSTREL_MODE;
    // Taken before scanning: a long scan shows the busy mode meanwhile.
    const OSTREL_MODE mode = currentOstrelMode;
    const movement::DocumentView document(windowId, storage, orchestrator, windowsManager);
    const VirtualPosition last = document.last();
    const bool lastIsNewLine = document.isAt(last, Lambda::isNewLineChar);
    // Because skipFirst is false, this equals cursor when the cursor's own character is accepted,
    // which the comparison further down relies on. Only this first scan passes restartTimer as
    // true; the later ones of the same move pass false.
    const VirtualPosition nonBlank = document.firstFrom(cursor, Lambda::characterIsNotWhiteCharacter, false, true);

    if (cursor >= last)
    {
        result = mode == OSTREL_MODE::SELECTION ? cursor : document.previous(cursor);
        return MoveToNextWordActionOutput(result);
    }
    // On a blank, TAB, LF or multi-byte character: the next one-byte
    // character that is none of those.
    if (nonBlank != cursor)
    {
        result = nonBlank;
        return MoveToNextWordActionOutput(result);
    }
    // In "foo bar" from f, classEnd is the blank at offset 3 and next is the b at 4. In "foo, bar"
    // classEnd is the comma, which is not blank, so next stays on it.
    const VirtualPosition classEnd = document.isAt(cursor, Lambda::characterBelongToWord)
                                         ? document.firstFrom(cursor, Lambda::characterDontBelongToWord, false, false)
                                         : document.firstFrom(cursor, Lambda::characterBelongToWord, false, false);
    const VirtualPosition next = document.firstFrom(classEnd, Lambda::characterIsNotWhiteCharacter, false, false);
    // A next equal to last takes the second branch too, as does a scan that ran past the end.
    result = next < last ? next
                         : Lambda::getLastValidPosInReadMode(last,
                                                             lastIsNewLine,
                                                             movement::DocumentView::hexMode(),
                                                             mode,
                                                             windowId,
                                                             orchestrator,
                                                             storage);
    return MoveToNextWordActionOutput(result);
}
} // namespace ostrel::action
