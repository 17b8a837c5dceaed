// The read-mode deletion commands ('x', 'D', ctrl+w and the 'd' two-key
// commands), the 'd' prefix and the '.' key that repeats the window's last
// recorded command.
//
// Every deletion runs one removal action; the document model records the
// removal on the window's undo stack. runDeletion runs what all of them have
// in common: the cursor taken at the start, the action and the progress
// window. The commands differ only in the
// steps before and after the action, which each spells out with the small
// vocabulary of the Steps helper below.
#include "app/KeyStroke.h"

#include "actions/ActionHandler.h"
#include "actions/RemoveBetweenBracketsAction.h"
#include "actions/RemoveBetweenWhiteCharactersAction.h"
#include "actions/RemoveCharacterUnderCursorAction.h"
#include "actions/RemoveLineAction.h"
#include "actions/RemoveUntilFileBeginAction.h"
#include "actions/RemoveUntilFileEndAction.h"
#include "actions/RemoveUntilLineEndAction.h"
#include "actions/RemoveWordBackwardAction.h"
#include "actions/RemoveWordForwardAction.h"
#include "actions/SkipEmptyCharactersAction.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/MessagePause.h"
#include "screen/WindowLinesLengthInformationVisitor.h"
#include "screen/WindowsManager.h"

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace ostrel::reader
{
// What differs between the deletion commands around their removal action.
struct KeyStroke::DeletionSteps
{
    // The removal action run with the window id at a position: the new
    // cursor, nothing when nothing was removed.
    std::function<std::optional<VirtualPosition>(const Uuid&, VirtualPosition)> remove{};
    // Runs before the action with the cursor's position at the start and
    // answers the position the action removes at; without it the action
    // removes at the start.
    std::function<VirtualPosition(VirtualPosition)> before{};
    // Runs after the action with its result.
    std::function<void(VirtualPosition)> after{};
    // Whether the progress window is redrawn at the end.
    bool progress = true;
};

namespace
{
using utils::datatypes::ChangeType;
using utils::datatypes::OSTREL_MODE;
using utils::helpers::Lambda;
using VirtualPosition = utils::datatypes::VirtualPosition;

// The pause after 'd' with a digit, before the screen is redrawn.
constexpr struct timespec REMOVE_LINES_PAUSE{0, 250'000'000};

// The cursor and redraw steps the deletion commands are made of.
class Steps
{
public:
    Steps(KeyStroke& keys, const KeyStroke::MainWindow& window) : keys(keys), window(window) {}

    // The document position under the cursor.
    VirtualPosition take() const { return window->getCursorRealPosition(keys.printingOrchestrator.get()); }
    void hide() const { window->disableCursor(); }
    void show() const { window->enableCursor(); }
    void clean() const { keys.unhiglightSelectedText(window); }
    void rewind(VirtualPosition position) const { keys.rewindFrameIfNeeded(position, window); }
    // The active window's cursor on the position (in hex mode both panes).
    void place(VirtualPosition position) const
    {
        Lambda::setCursor(keys.windowsManager, keys.printingOrchestrator, keys.currFrameVisitor,
                          keys.halfFrameUpVisitor, position);
    }
    // place() on the position under the cursor.
    void placeTaken() const { place(take()); }
    // The cursor on the position; the frame moves when it lies outside.
    void set(VirtualPosition position) const
    {
        window->setCursorFromRealPosition(position, keys.printingOrchestrator, keys.halfFrameUpVisitor, false);
    }
    void redraw() const { keys.windowsManager->refreshAllWindows(keys.currFrameVisitor, {}); }
    // Half a frame up when the cursor is on the first row, else in place;
    // hides the cursor first when asked and on the first row.
    void firstLineRedraw(bool hideOnFirstLine = false) const
    {
        const bool firstLine = keys.isCursorAtFirstLine();
        if (firstLine && hideOnFirstLine)
        {
            hide();
        }
        keys.windowsManager->refreshAllWindows(firstLine ? keys.halfFrameUpVisitor : keys.currFrameVisitor, {});
    }
    // The cursor set again on its cell (updates a bracket pair's marking).
    void stay() const { window->moveCursor(utils::Direction::NONE, keys.linesLengthVisitor, std::nullopt); }
    void progress() const { keys.refreshProgressWindow(); }

    // Runs of steps that several commands end with.
    // The cursor shown, set again on its cell and placed where it is.
    void showInPlace() const
    {
        show();
        stay();
        placeTaken();
    }
    // The cursor on the position, hidden for a first-line redraw, then on
    // the position again and shown.
    void redrawAround(VirtualPosition position) const
    {
        place(position);
        hide();
        firstLineRedraw();
        place(position);
        show();
    }
    // A redraw with the cursor placed where it is, then the cursor on the
    // position, set again on its cell, placed there and shown.
    void redrawAndSet(VirtualPosition position) const
    {
        redraw();
        placeTaken();
        set(position);
        stay();
        placeTaken();
        show();
    }

private:
    KeyStroke& keys;
    const KeyStroke::MainWindow& window;
};

// Hands the action built from the input to the action handler: the new
// cursor, nothing when the action removed nothing.
template <class Action, class Input>
std::optional<VirtualPosition> handleRemoval(KeyStroke& keys, Input&& input)
{
    auto output = keys.actionHandler->handle(std::make_unique<Action>(std::forward<Input>(input)));
    if constexpr (std::is_same_v<decltype(output), std::optional<VirtualPosition>>)
    {
        return output;
    }
    else
    {
        return output.getResult();
    }
}

// The removal of an action whose input takes the window id, the windows
// manager, the position, the extra values, the storage and the orchestrator.
template <class Action, class Input, class... Extra>
auto removalOf(KeyStroke& keys, const KeyStroke::MainWindow& window, Extra... extra)
{
    return [&keys, &window, extra...](const KeyStroke::Uuid& id, VirtualPosition at) {
        return handleRemoval<Action>(
            keys, Input(id, keys.windowsManager, at, extra..., window->getStorage(), keys.printingOrchestrator));
    };
}
} // namespace

void KeyStroke::runDeletion(const MainWindow& window, const DeletionSteps& run)
{
    const Steps steps(*this, window);
    // A removal cut short leaves the cursor on the position after its start.
    commandStart.removes = true;
    const VirtualPosition start = steps.take();
    const VirtualPosition at = run.before ? run.before(start) : start;
    // The action's input keeps a reference to the id.
    const Uuid id = window->getUUID(false);
    const std::optional<VirtualPosition> result = run.remove(id, at);
    if (!result)
    {
        // Nothing was removed: the cursor back on the start.
        steps.set(start);
        steps.show();
        return;
    }
    run.after(*result);
    if (run.progress)
    {
        steps.progress();
    }
}

void KeyStroke::removeCharacterUnderCursor(const MainWindow& window)
{
    const Steps steps(*this, window);
    runDeletion(window, {
        .remove = [&](const Uuid& id, VirtualPosition at) {
            return handleRemoval<action::RemoveCharacterUnderCursorAction>(
                *this, action::RemoveCharacterUnderCursorActionInput(id, at, window->getStorage(),
                                                                     printingOrchestrator, windowsManager));
        },
        // The character under the cursor once the frame has moved.
        .before = [&](VirtualPosition start) {
            steps.clean();
            steps.rewind(start);
            return steps.take();
        },
        .after = [&](VirtualPosition result) { refresh(window, true, result); },
        .progress = false,
    });
}

void KeyStroke::removeUntilLineEnd(const MainWindow& window)
{
    const Steps steps(*this, window);
    runDeletion(window, {
        .remove = removalOf<action::RemoveUntilLineEndAction, action::RemoveUntilLineEndActionInput>(*this, window),
        .before = [&](VirtualPosition) {
            steps.clean();
            if (isCursorAtFirstLine())
            {
                const VirtualPosition position = steps.take();
                steps.hide();
                windowsManager->refreshAllWindows(halfFrameUpVisitor, {});
                steps.place(position);
                steps.show();
            }
            const VirtualPosition at = steps.take();
            steps.hide();
            return at;
        },
        .after = [&](VirtualPosition result) {
            windowsManager->refreshMainWindow(currFrameVisitor, window->getUUID(false));
            steps.set(result);
            steps.showInPlace();
        },
    });
}

void KeyStroke::removeWordBackward(const MainWindow& window)
{
    const Steps steps(*this, window);
    runDeletion(window, {
        .remove = removalOf<action::RemoveWordBackwardAction, action::RemoveWordBackwardActionInput>(*this, window),
        .before = [&](VirtualPosition start) {
            steps.hide();
            steps.clean();
            return start;
        },
        .after = [&](VirtualPosition result) { steps.redrawAround(result); },
    });
}

void KeyStroke::removeLines(const MainWindow& window, uint64_t count, bool pause)
{
    const Steps steps(*this, window);
    runDeletion(window, {
        .remove = removalOf<action::RemoveLineAction, action::RemoveLineActionInput>(*this, window, count),
        .after = [&](VirtualPosition result) {
            if (pause)
            {
                windows::sleepWhole(REMOVE_LINES_PAUSE);
            }
            steps.place(result);
            steps.firstLineRedraw(!pause);
            steps.place(result);
            action::SkipEmptyCharactersActionInput skipInput(window, printingOrchestrator, windowsManager);
            const VirtualPosition firstNonWhite =
                actionHandler->handle(std::make_unique<action::SkipEmptyCharactersAction>(std::move(skipInput)))
                    .getResult();
            steps.set(firstNonWhite);
            steps.placeTaken();
            steps.show();
            steps.stay();
        },
    });
}

void KeyStroke::removeUntilFileBegin(const MainWindow& window)
{
    const Steps steps(*this, window);
    runDeletion(window, {
        .remove =
            removalOf<action::RemoveUntilFileBeginAction, action::RemoveUntilFileBeginActionInput>(*this, window),
        .after = [&](VirtualPosition result) {
            steps.hide();
            steps.place(result);
            steps.redraw();
            steps.showInPlace();
        },
    });
}

void KeyStroke::removeUntilFileEnd(const MainWindow& window)
{
    const Steps steps(*this, window);
    runDeletion(window, {
        .remove = removalOf<action::RemoveUntilFileEndAction, action::RemoveUntilFileEndActionInput>(*this, window),
        .after = [&](VirtualPosition result) {
            steps.hide();
            steps.firstLineRedraw();
            steps.set(result);
            steps.showInPlace();
        },
    });
}

void KeyStroke::removeWordForward(const MainWindow& window)
{
    const Steps steps(*this, window);
    runDeletion(window, {
        .remove = removalOf<action::RemoveWordForwardAction, action::RemoveWordForwardActionInput>(*this, window),
        .before = [&](VirtualPosition start) {
            steps.rewind(start);
            steps.hide();
            return start;
        },
        .after = [&](VirtualPosition result) { steps.redrawAndSet(result); },
    });
}

void KeyStroke::removeBetweenWhiteCharacters(const MainWindow& window)
{
    const Steps steps(*this, window);
    runDeletion(window, {
        .remove = removalOf<action::RemoveBetweenWhiteCharactersAction,
                            action::RemoveBetweenWhiteCharactersActionInput>(*this, window),
        .before = [&](VirtualPosition start) {
            steps.hide();
            return start;
        },
        .after = [&](VirtualPosition result) {
            steps.redrawAround(result);
            steps.stay();
        },
    });
}

// Without a pair around the cursor nothing is removed, and runDeletion puts
// the cursor back on its start.
void KeyStroke::removeBetweenBrackets(const MainWindow& window, char32_t bracket)
{
    const Steps steps(*this, window);
    runDeletion(window, {
        .remove = removalOf<action::RemoveBetweenBracketsAction, action::RemoveBetweenBracketsActionInput>(
            *this, window, bracket),
        .before = [&](VirtualPosition start) {
            steps.rewind(start);
            steps.hide();
            return start;
        },
        .after = [&](VirtualPosition result) { steps.redrawAndSet(result); },
    });
}

bool KeyStroke::runDeletionAfterSecondKey(Command command, const MainWindow& window)
{
    switch (command)
    {
    case Command::REMOVE_BETWEEN_BRACKETS:
        removeBetweenBrackets(window, static_cast<char32_t>(secondKey.second));
        return true;
    case Command::REMOVE_BETWEEN_WHITE_CHARACTERS:
        removeBetweenWhiteCharacters(window);
        return true;
    case Command::REMOVE_LINE:
        removeLines(window, 1, false);
        return true;
    case Command::REMOVE_LINES:
        // The count is the digit of the latest wait. When that wait read no
        // digit (a bracket, 'y' 'y', ...) its value is no line count.
        if (secondKey.first == SecondKeyKind::DIGIT && secondKey.second != 0)
        {
            removeLines(window, secondKey.second, true);
        }
        return true;
    case Command::REMOVE_UNTIL_FILE_BEGIN:
        removeUntilFileBegin(window);
        return true;
    case Command::REMOVE_UNTIL_FILE_END:
        removeUntilFileEnd(window);
        return true;
    case Command::REMOVE_WORD_FORWARD:
        removeWordForward(window);
        return true;
    default:
        return false;
    }
}

void KeyStroke::deletionPrefix(const MainWindow& window)
{
    unhiglightSelectedText(window);
    secondKey = waitForSecondKey(window, ChangeType::REMOVE);
    Command command = Command::NONE;
    switch (secondKey.first)
    {
    case SecondKeyKind::BRACKET:
        command = Command::REMOVE_BETWEEN_BRACKETS;
        break;
    case SecondKeyKind::S_KEY:
        command = Command::REMOVE_BETWEEN_WHITE_CHARACTERS;
        break;
    case SecondKeyKind::D_KEY:
        command = Command::REMOVE_LINE;
        break;
    case SecondKeyKind::DIGIT:
        command = Command::REMOVE_LINES;
        break;
    case SecondKeyKind::LOWER_G_KEY:
        command = Command::REMOVE_UNTIL_FILE_BEGIN;
        break;
    case SecondKeyKind::UPPER_G_KEY:
        command = Command::REMOVE_UNTIL_FILE_END;
        break;
    case SecondKeyKind::W_KEY:
        command = Command::REMOVE_WORD_FORWARD;
        break;
    default:
        // No second key of a deletion: the prefix ends, nothing recorded.
        return;
    }
    lastCommand[window->getUUID(false)] = command;
    runDeletionAfterSecondKey(command, window);
}

void KeyStroke::repeatLastCommand(const MainWindow& window, SubWindow& bottomBar)
{
    const auto recorded = lastCommand.find(window->getUUID(false));
    if (recorded == lastCommand.end())
    {
        return;
    }
    const Command command = recorded->second;
    if (runDeletionAfterSecondKey(command, window))
    {
        return;
    }
    switch (command)
    {
    case Command::ADD_BREAKPOINT:
    case Command::NEXT_BREAKPOINT:
    case Command::PREVIOUS_BREAKPOINT:
        printingOrchestrator->unhighlightSelection(window->getUUID(false));
        if (command == Command::ADD_BREAKPOINT)
        {
            addBreakpoint(window, bottomBar);
        }
        else if (command == Command::NEXT_BREAKPOINT)
        {
            nextBreakpoint(window, bottomBar);
        }
        else
        {
            previousBreakpoint(window, bottomBar);
        }
        return;
    case Command::COPY_LINE:
    case Command::HIGHLIGHT_LINE:
    case Command::HIGHLIGHT_BETWEEN_BRACKETS:
        if (command == Command::COPY_LINE)
        {
            copyLine(window, bottomBar);
        }
        else if (command == Command::HIGHLIGHT_LINE)
        {
            highlightLine(window, bottomBar);
        }
        else
        {
            highlightBetweenBrackets(window, bottomBar);
        }
        return;
    case Command::MOVE_TO_FILE_BEGIN:
        moveToFileBegin(window);
        return;
    case Command::MOVE_TO_FILE_END:
        moveToFileEnd(window);
        return;
    case Command::MOVE_TO_LINE_BEGIN:
        moveToLineBegin(window);
        return;
    case Command::MOVE_TO_LINE_END:
        moveToLineEnd(window);
        return;
    case Command::MOVE_TO_NEXT_WORD:
        moveToNextWord(window);
        return;
    case Command::MOVE_TO_PREVIOUS_WORD:
        moveToPreviousWord(window);
        return;
    case Command::PASTE:
        paste(window, bottomBar);
        return;
    case Command::REMOVE_CHARACTER_UNDER_CURSOR:
        removeCharacterUnderCursor(window);
        return;
    case Command::REMOVE_UNTIL_LINE_END:
        removeUntilLineEnd(window);
        return;
    case Command::REMOVE_WORD_BACKWARD:
        removeWordBackward(window);
        return;
    default:
        // NONE, or nothing a repeat knows.
        return;
    }
}
} // namespace ostrel::reader
