/*
 * Flips the display between text and hex mode, then works out where the cursor belongs. A cursor
 * inside a multi-byte UTF-8 character is moved back to that character's first byte, found by
 * reading single bytes through the orchestrator. The mode is already switched when the search
 * begins, so each early return affects only the cursor.
 */
#include "actions/SwitchModeAction.h"

#include "actions/ActionHandler.h"
#include "core/Configuration.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

#include <string>
#include <vector>

namespace ostrel::action
{
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;

namespace
{
// A well-formed UTF-8 character has at most three bytes after its lead.
constexpr int MAX_CONTINUATION_BYTES = 3;

bool isContinuationByte(const std::vector<char>& bytes)
{
    // The mask keeps the top two bits, which are 10 in a continuation byte: 0x82 passes, the lead
    // byte 0xE2 gives 0xC0 and does not. An empty read counts as no continuation byte.
    return !bytes.empty() && (static_cast<unsigned char>(bytes.front()) & 0xC0) == 0x80;
}
} // namespace

SwitchModeActionInput::SwitchModeActionInput(VirtualPosition cursor, const utils::datatypes::Uuid& windowId,
                                             std::shared_ptr<utils::storage::AbstractStorage> storage,
                                             std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator)
    : cursor(cursor), orchestrator(std::move(orchestrator)), windowId(windowId), storage(std::move(storage))
{
}

SwitchModeAction::SwitchModeAction(SwitchModeActionInput&& input)
    : cursor(input.cursor), orchestrator(std::move(input.orchestrator)), windowId(input.windowId),
      storage(std::move(input.storage))
{
}

SwitchModeActionOutput SwitchModeAction::execute()
{
    std::string name = storage->getName();
    auto byteAt = [this](VirtualPosition position) {
        return orchestrator->getContinousCharacters(position, 1, storage, windowId, false, {}).first;
    };
    const std::vector<char> underCursor = byteAt(cursor);

    if (configuration->isHexMode())
    {
        configuration->forceTextMode(name);
    }
    else
    {
        configuration->forceHexMode(name);
    }

    if (underCursor.empty() || isHexMode || !isContinuationByte(underCursor))
    {
        return SwitchModeActionOutput(cursor);
    }

    // Back to the lead byte, but never further than a character can reach:
    // a long run of stray continuation bytes would otherwise be walked byte
    // by byte. Without a lead byte in reach the cursor's byte stands alone.
    const VirtualPosition first = orchestrator->getFirstValidPosition(windowId);
    VirtualPosition position = cursor;
    // With the bytes E2 82 AC and the cursor on AC, the first step lands on 82 and goes on, the
    // second lands on E2 and returns it.
    for (int step = 0; step < MAX_CONTINUATION_BYTES; ++step)
    {
        if (position <= first)
        {
            return SwitchModeActionOutput(position);
        }
        const VirtualPosition previous =
            Lambda::moveVirtualPositionBackward(position, 1, orchestrator.get(), windowId);
        // A backward move that makes no progress ends the search here.
        if (previous == position)
        {
            return SwitchModeActionOutput(position);
        }
        position = previous;
        if (!isContinuationByte(byteAt(position)))
        {
            return SwitchModeActionOutput(position);
        }
    }
    // Reached when three steps back met only continuation bytes. If the third step landed on the
    // document's first position, that position is the answer; otherwise the original cursor is.
    return SwitchModeActionOutput(position <= first ? position : cursor);
}

SwitchModeActionOutput ActionHandler::handle(std::unique_ptr<SwitchModeAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
