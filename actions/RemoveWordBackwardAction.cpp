#include "actions/RemoveWordBackwardAction.h"

#include "actions/ActionHandler.h"
#include "actions/MovementScans.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"

#include <optional>

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

RemoveWordBackwardActionInput::RemoveWordBackwardActionInput(
    const utils::datatypes::Uuid& windowId, std::shared_ptr<windows::WindowsManager> windowsManager,
    utils::datatypes::VirtualPosition cursor, std::shared_ptr<utils::storage::AbstractStorage> storage,
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator)
    : CursorOperands(windowId, cursor, std::move(storage), std::move(orchestrator), std::move(windowsManager))
{
}

RemoveWordBackwardAction::RemoveWordBackwardAction(RemoveWordBackwardActionInput&& input)
    : CursorOperands(std::move(input))
{
}

RemoveWordBackwardActionOutput ActionHandler::handle(std::unique_ptr<RemoveWordBackwardAction> action)
{
    return action->execute();
}

RemoveWordBackwardActionOutput RemoveWordBackwardAction::execute()
{
    const movement::DocumentView document(windowId, storage, orchestrator, windowsManager);
    const VirtualPosition first = document.first();
    if (cursor == first)
    {
        result = cursor;
        return RemoveWordBackwardActionOutput(result);
    }
    const VirtualPosition before = document.previous(cursor);
    // Appending past the last character in write mode.
    const bool cursorPastEnd = cursor > document.last();

    VirtualPosition start;
    if (document.isAt(before, Lambda::characterBelongToWord))
    {
        // The word ending before the cursor; the separator before it stays.
        // (The nearest blank never lies after the nearest separator, blanks
        // being separators themselves, so it needs no scan of its own.)
        const VirtualPosition separator = document.nearestBefore(before, Lambda::characterDontBelongToWord, true);
        start = document.isAt(separator, Lambda::characterBelongToWord) ? separator : document.next(separator);
    }
    else if (document.isAt(before, Lambda::isWhiteChar))
    {
        // The run of blanks and TABs; a LF before it stays.
        const VirtualPosition notBlank = document.nearestBefore(before, Lambda::isNotWhiteChar, true);
        start = document.isAt(notBlank, Lambda::isWhiteChar) ? notBlank : document.next(notBlank);
    }
    else
    {
        // Punctuation and LFs back to the nearest word character or blank;
        // a blank there goes too. This can join lines.
        const VirtualPosition word = document.nearestBefore(before, Lambda::characterBelongToWord, true);
        const VirtualPosition blank = document.nearestBefore(before, Lambda::isWhiteChar, false);
        const VirtualPosition boundary = blank > word ? blank : word;
        start = document.isAt(boundary, Lambda::characterDontBelongToWord) ? boundary : document.next(boundary);
    }

    VirtualPosition landing = Lambda::alignToProperPosition(
        orchestrator->removeCharacters(windowId, storage, start, cursor, true, std::nullopt, std::nullopt),
        storage,
        orchestrator,
        windowId);
    if (cursorPastEnd && landing > first)
    {
        landing = document.next(landing);
    }
    result = landing;
    return RemoveWordBackwardActionOutput(result);
}
} // namespace ostrel::action
