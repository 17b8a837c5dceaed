// The movement commands of the read chain: file start and end ('g', 'G'),
// line start and end ('0', '$'), next and previous word ('w', 'b'), the
// jump to the partner bracket, and 'z' 'z' (cursor line to the middle).
#include "app/KeyStroke.h"

#include "actions/ActionHandler.h"
#include "actions/AlignToMiddleOfScreenAction.h"
#include "actions/JumpToBracketAction.h"
#include "actions/MoveToFileBeginAction.h"
#include "actions/MoveToFileEndAction.h"
#include "actions/MoveToLineBeginAction.h"
#include "actions/MoveToLineEndAction.h"
#include "actions/MoveToNextWordAction.h"
#include "actions/MoveToPreviousWordAction.h"
#include "core/Lambda.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/WindowLinesLengthInformationVisitor.h"
#include "screen/WindowsManager.h"

#include <memory>
#include <optional>

namespace ostrel::reader
{
namespace
{
using utils::Direction;
using utils::helpers::Lambda;

// The prefix value 'z' passes to the wait for its second key.
constexpr auto Z_PREFIX = static_cast<utils::datatypes::ChangeType>(5);

// How the result of a movement is shown.
enum class Placement
{
    DIRECT,             // the closing steps put the cursor on it
    FRAME_FIRST,        // the frame is moved to show it first
    FRAME_FIRST_REPLACE // as FRAME_FIRST, then the cursor re-placed on a valid cell
};

// Hides the cursor and puts it on the result; the caller ends with the
// closing steps.
void placeResult(KeyStroke& keys, const KeyStroke::MainWindow& window, utils::datatypes::VirtualPosition result,
                 Placement placement)
{
    // The cursor goes off before the frame can move, and neither branch turns it on again here;
    // that is left to the closing steps in finishCursorMove.
    window->disableCursor();
    if (placement == Placement::DIRECT)
    {
        // The result is handed over as the target, because the cursor still stands at its old
        // place. The other two placements pass no target at the end, since by then the cursor is
        // already on the result.
        keys.finishCursorMove(window, result);
        return;
    }
    // If the result lies outside the visible frame, the half-frame-up visitor is what the window
    // has at hand to bring it into view.
    window->setCursorFromRealPosition(result, keys.printingOrchestrator, keys.halfFrameUpVisitor, false);
    if (placement == Placement::FRAME_FIRST_REPLACE)
    {
        // Direction::NONE asks for no step. The call is made for its check of the cell against the
        // line lengths, so it has to follow the placing above.
        window->moveCursor(Direction::NONE, keys.linesLengthVisitor, std::nullopt);
    }
    keys.finishCursorMove(window, std::nullopt);
}
} // namespace

// Hands the window itself to the action and reads no cursor position first, unlike the line
// movements below, which pass the cursor explicitly.
void KeyStroke::moveToFileBegin(const MainWindow& window)
{
    // Declared outside the inner block so that it outlives the input, which is moved into the
    // action and ends with the block before anything is drawn.
    VirtualPosition result;
    {
        action::MoveToFileBeginActionInput input(window, printingOrchestrator);
        result = actionHandler->handle(std::make_unique<action::MoveToFileBeginAction>(std::move(input))).getResult();
    }
    placeResult(*this, window, result, Placement::DIRECT);
}

void KeyStroke::moveToFileEnd(const MainWindow& window)
{
    VirtualPosition result;
    {
        action::MoveToFileEndActionInput input(window, printingOrchestrator);
        result = actionHandler->handle(std::make_unique<action::MoveToFileEndAction>(std::move(input))).getResult();
    }
    placeResult(*this, window, result, Placement::DIRECT);
}

// Works on the document position under the cursor, not on its screen cell. The action gets the
// window's id, that position and the storage, and returns the target; the drawing happens
// afterwards in placeResult.
void KeyStroke::moveToLineBegin(const MainWindow& window)
{
    const VirtualPosition cursor = window->getCursorRealPosition(printingOrchestrator.get());
    VirtualPosition result;
    {
        action::MoveToLineBeginActionInput input(window->getUUID(false), cursor, window->getStorage(),
                                                 printingOrchestrator, windowsManager);
        result =
            actionHandler->handle(std::make_unique<action::MoveToLineBeginAction>(std::move(input))).getResult();
    }
    // The frame is moved first here, while moveToLineEnd leaves the placing to the closing steps.
    // No re-placing follows, in contrast to the word movements.
    placeResult(*this, window, result, Placement::FRAME_FIRST);
}

void KeyStroke::moveToLineEnd(const MainWindow& window)
{
    const VirtualPosition cursor = window->getCursorRealPosition(printingOrchestrator.get());
    VirtualPosition result;
    {
        action::MoveToLineEndActionInput input(window->getUUID(false), cursor, window->getStorage(),
                                               printingOrchestrator, windowsManager);
        result = actionHandler->handle(std::make_unique<action::MoveToLineEndAction>(std::move(input))).getResult();
    }
    placeResult(*this, window, result, Placement::DIRECT);
}

// Same path as the line movements, but the result is re-placed after the frame has moved, as in
// moveToPreviousWord. Keep the two word movements on the same placement, or 'w' and 'b' will treat
// the cursor cell differently.
void KeyStroke::moveToNextWord(const MainWindow& window)
{
    const VirtualPosition cursor = window->getCursorRealPosition(printingOrchestrator.get());
    VirtualPosition result;
    {
        action::MoveToNextWordActionInput input(window->getUUID(false), cursor, window->getStorage(),
                                                printingOrchestrator, windowsManager);
        result =
            actionHandler->handle(std::make_unique<action::MoveToNextWordAction>(std::move(input))).getResult();
    }
    placeResult(*this, window, result, Placement::FRAME_FIRST_REPLACE);
}

// The action receives the window instead of an id, cursor and storage, so no position is read here
// beforehand.
void KeyStroke::moveToPreviousWord(const MainWindow& window)
{
    VirtualPosition result;
    {
        action::MoveToPreviousWordActionInput input(window, printingOrchestrator, windowsManager);
        result = actionHandler->handle(std::make_unique<action::MoveToPreviousWordAction>(std::move(input)))
                     .getResult();
    }
    placeResult(*this, window, result, Placement::FRAME_FIRST_REPLACE);
}

// The one movement here that can fail: the action returns an empty optional when it has no target,
// and the cursor then stays where it is.
void KeyStroke::jumpToBracket(char32_t bracket, const MainWindow& window)
{
    const VirtualPosition cursor = window->getCursorRealPosition(printingOrchestrator.get());
    // Kept as an optional instead of calling getResult(), so that the missing target can be told
    // apart from a real position.
    std::optional<VirtualPosition> result;
    {
        action::JumpToBracketActionInput input(window->getUUID(false), cursor, window->getStorage(),
                                               printingOrchestrator, windowsManager, bracket);
        result = actionHandler->handle(std::make_unique<action::JumpToBracketAction>(std::move(input)));
    }
    // Hidden before the result is tested, so both outcomes start from the same state. On success
    // placeResult hides it once more, which changes nothing.
    window->disableCursor();
    if (!result)
    {
        // Besides redrawing the progress window this enables the cursor again. Returning without
        // it would leave the cursor hidden after a failed jump.
        refreshProgressWindow();
        return;
    }
    placeResult(*this, window, *result, Placement::FRAME_FIRST_REPLACE);
}

// Blocks until the second key arrives or the wait runs out, and only then computes a position. The
// cursor and frame stay untouched by this method when the second key is not 'z'.
void KeyStroke::alignToMiddleOfScreen(const MainWindow& window)
{
    // The answer is kept in the member, not in a local. The prefix only affects how an opening
    // bracket is classified, so a second 'z' gives Z_KEY whatever value is passed.
    secondKey = waitForSecondKey(window, Z_PREFIX);
    if (secondKey.first != SecondKeyKind::Z_KEY)
    {
        // Also taken after a timeout or a resize, both of which are reported as NONE. A wrong
        // second key has been consumed by then and does not run as a command of its own.
        return;
    }
    VirtualPosition position;
    {
        action::AlignToMiddleOfScreenActionInput input(window, printingOrchestrator, windowsManager, lineUpVisitor,
                                                       lineDownVisitor);
        position =
            actionHandler->handle(std::make_unique<action::AlignToMiddleOfScreenAction>(std::move(input))).getResult();
    }
    // placeResult is not used, so the steps after this line do the finishing themselves: show the
    // cursor, bring the selection up to date, redraw the progress window.
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, position);
    window->enableCursor();
    // In selection mode this stretches the selection to the cursor, so it must come after the
    // cursor is placed. In the other modes it clears the selection mark.
    highlightTextIfNeeded(window);
    refreshProgressWindow();
}
} // namespace ostrel::reader
