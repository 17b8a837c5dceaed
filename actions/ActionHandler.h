#pragma once

#include "core/VirtualPosition.h"
#include "search/SearchEngine.h"

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace ostrel::printer
{
class PrintingOrchestratorInterface;
} // namespace ostrel::printer

namespace ostrel::windows
{
class WindowsManager;
} // namespace ostrel::windows

namespace ostrel::action
{
// Every editing and movement operation is a triple of plain types: an
// input built by the caller, the action constructed from it, and the
// output its execute() returns. Each operation's header defines all three
// and its .cpp defines the handle() overload below that runs it. Member
// blocks that several operations share are in actions/ActionMembers.h.
class AlignToMiddleOfScreenAction;
class AlignToMiddleOfScreenActionOutput;
class CopyLineAction;
class CopyLineActionOutput;
class EditLineAboveAction;
class EditLineAboveActionOutput;
class EditLineBelowAction;
class EditLineBelowActionOutput;
class EditNextCharacterAction;
class EditNextCharacterActionOutput;
class GetStringsAction;
class GotoLineAction;
class GotoLineActionOutput;
class HighlightBetweenBracketsAction;
class JumpToBracketAction;
class MoveToByteAction;
class MoveToByteActionOutput;
class MoveToFileBeginAction;
class MoveToFileBeginActionOutput;
class MoveToFileEndAction;
class MoveToFileEndActionOutput;
class MoveToLineBeginAction;
class MoveToLineBeginActionOutput;
class MoveToLineEndAction;
class MoveToLineEndActionOutput;
class MoveToLineEndWithEditAction;
class MoveToLineEndWithEditActionOutput;
class MoveToNextWordAction;
class MoveToNextWordActionOutput;
class MoveToPreviousWordAction;
class MoveToPreviousWordActionOutput;
class PasteAction;
class PasteActionOutput;
class RemoveBetweenBracketsAction;
class RemoveBetweenWhiteCharactersAction;
class RemoveBetweenWhiteCharactersActionOutput;
class RemoveAllAction;
class RemoveCharacterUnderCursorAction;
class RemoveCharacterUnderCursorActionOutput;
class RemoveLineAction;
class RemoveLineActionOutput;
class RemoveUntilFileBeginAction;
class RemoveUntilFileBeginActionOutput;
class RemoveUntilFileEndAction;
class RemoveUntilFileEndActionOutput;
class RemoveUntilLineEndAction;
class RemoveUntilLineEndActionOutput;
class RemoveWordBackwardAction;
class RemoveWordBackwardActionOutput;
class RemoveWordForwardAction;
class RemoveWordForwardActionOutput;
class ReplaceAllAction;
class SaveChangesAction;
class SaveChangesActionOutput;
class SearchSubstringAction;
class ShiftRightAction;
class ShiftRightActionOutput;
class SkipEmptyCharactersAction;
class SkipEmptyCharactersActionOutput;
class SwitchModeAction;
class SwitchModeActionOutput;

// A double-quoted literal on screen: ((start row, start column),
// (end row, end column)), the end being the cell after the closing quote.
using QuotedRange = std::pair<std::pair<uint64_t, uint64_t>, std::pair<uint64_t, uint64_t>>;

// Map returned by RemoveAllAction; always empty.
using RemoveAllResult = std::map<utils::datatypes::VirtualPosition, utils::datatypes::VirtualPosition>;

// Runs every action of the editor. One instance lives with the key-stroke
// controller; the input lines share it. The handler keeps no state of its
// own beyond the two services it was given: each action carries its own.
class ActionHandler
{
public:
    ActionHandler(std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                  std::shared_ptr<windows::WindowsManager> windowsManager);

    AlignToMiddleOfScreenActionOutput handle(std::unique_ptr<AlignToMiddleOfScreenAction> action);
    CopyLineActionOutput handle(std::unique_ptr<CopyLineAction> action);
    EditLineAboveActionOutput handle(std::unique_ptr<EditLineAboveAction> action);
    EditLineBelowActionOutput handle(std::unique_ptr<EditLineBelowAction> action);
    EditNextCharacterActionOutput handle(std::unique_ptr<EditNextCharacterAction> action);
    std::vector<QuotedRange> handle(std::unique_ptr<GetStringsAction> action);
    GotoLineActionOutput handle(std::unique_ptr<GotoLineAction> action);
    std::optional<std::pair<utils::datatypes::VirtualPosition, utils::datatypes::VirtualPosition>>
    handle(std::unique_ptr<HighlightBetweenBracketsAction> action);
    std::optional<utils::datatypes::VirtualPosition> handle(std::unique_ptr<JumpToBracketAction> action);
    MoveToByteActionOutput handle(std::unique_ptr<MoveToByteAction> action);
    MoveToFileBeginActionOutput handle(std::unique_ptr<MoveToFileBeginAction> action);
    MoveToFileEndActionOutput handle(std::unique_ptr<MoveToFileEndAction> action);
    MoveToLineBeginActionOutput handle(std::unique_ptr<MoveToLineBeginAction> action);
    MoveToLineEndActionOutput handle(std::unique_ptr<MoveToLineEndAction> action);
    MoveToLineEndWithEditActionOutput handle(std::unique_ptr<MoveToLineEndWithEditAction> action);
    MoveToNextWordActionOutput handle(std::unique_ptr<MoveToNextWordAction> action);
    MoveToPreviousWordActionOutput handle(std::unique_ptr<MoveToPreviousWordAction> action);
    PasteActionOutput handle(std::unique_ptr<PasteAction> action);
    std::optional<utils::datatypes::VirtualPosition> handle(std::unique_ptr<RemoveBetweenBracketsAction> action);
    RemoveBetweenWhiteCharactersActionOutput handle(std::unique_ptr<RemoveBetweenWhiteCharactersAction> action);
    RemoveAllResult handle(std::unique_ptr<RemoveAllAction> action);
    RemoveCharacterUnderCursorActionOutput handle(std::unique_ptr<RemoveCharacterUnderCursorAction> action);
    RemoveLineActionOutput handle(std::unique_ptr<RemoveLineAction> action);
    RemoveUntilFileBeginActionOutput handle(std::unique_ptr<RemoveUntilFileBeginAction> action);
    RemoveUntilFileEndActionOutput handle(std::unique_ptr<RemoveUntilFileEndAction> action);
    RemoveUntilLineEndActionOutput handle(std::unique_ptr<RemoveUntilLineEndAction> action);
    RemoveWordBackwardActionOutput handle(std::unique_ptr<RemoveWordBackwardAction> action);
    RemoveWordForwardActionOutput handle(std::unique_ptr<RemoveWordForwardAction> action);
    utils::datatypes::VirtualPosition handle(std::unique_ptr<ReplaceAllAction> action);
    SaveChangesActionOutput handle(std::unique_ptr<SaveChangesAction> action);
    utils::algorithm::SearchMatch handle(std::unique_ptr<SearchSubstringAction> action);
    ShiftRightActionOutput handle(std::unique_ptr<ShiftRightAction> action);
    SkipEmptyCharactersActionOutput handle(std::unique_ptr<SkipEmptyCharactersAction> action);
    SwitchModeActionOutput handle(std::unique_ptr<SwitchModeAction> action);

private:
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::WindowsManager> windowsManager;
};

// Has no operations of its own; handle() answers (0, 0) and touches nothing.
class ReplaceAllAction
{
};
} // namespace ostrel::action
