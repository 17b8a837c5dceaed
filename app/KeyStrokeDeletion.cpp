// The read-mode deletion commands ('x', 'D', ctrl+w and the 'd' two-key
// commands), the 'd' prefix and the '.' key that repeats the window's last
// recorded command.
//
// Every deletion runs one removal action; the document model records the
// removal on the window's undo stack. The commands differ only in how they
// put the cursor back and redraw afterwards, so each spells out its steps
// with the small vocabulary of the Steps helper below.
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
#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/MessagePause.h"
#include "screen/WindowLinesLengthInformationVisitor.h"
#include "screen/WindowsManager.h"

#include <ctime>
#include <memory>
#include <optional>

namespace ostrel::reader
{
namespace
{
using utils::datatypes::ChangeType;
using utils::datatypes::OSTREL_MODE;
using utils::exception::OstrelInterruptedException;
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

private:
    KeyStroke& keys;
    const KeyStroke::MainWindow& window;
};
} // namespace

void KeyStroke::removeCharacterUnderCursor(const MainWindow& window)
{
    const Steps steps(*this, window);
    steps.clean();
    const VirtualPosition start = steps.take();
    steps.rewind(start);
    const VirtualPosition position = steps.take();
    const Uuid id = window->getUUID(false);
    action::RemoveCharacterUnderCursorActionInput input(id, position, window->getStorage(), printingOrchestrator,
                                                        windowsManager);
    const VirtualPosition result =
        actionHandler->handle(std::make_unique<action::RemoveCharacterUnderCursorAction>(std::move(input)))
            .getResult();
    refresh(window, true, result);
}

void KeyStroke::removeUntilLineEnd(const MainWindow& window)
{
    const Steps steps(*this, window);
    const VirtualPosition start = steps.take();
    try
    {
        steps.clean();
        if (isCursorAtFirstLine())
        {
            const VirtualPosition position = steps.take();
            steps.hide();
            windowsManager->refreshAllWindows(halfFrameUpVisitor, {});
            steps.place(position);
            steps.show();
        }
        const VirtualPosition p0 = steps.take();
        steps.hide();
        const Uuid id = window->getUUID(false);
        action::RemoveUntilLineEndActionInput input(id, windowsManager, p0, window->getStorage(),
                                                    printingOrchestrator);
        const VirtualPosition result =
            actionHandler->handle(std::make_unique<action::RemoveUntilLineEndAction>(std::move(input))).getResult();
        windowsManager->refreshMainWindow(currFrameVisitor, id);
        steps.set(result);
        steps.show();
        steps.stay();
        steps.place(steps.take());
        steps.progress();
    }
    catch (const OstrelInterruptedException&)
    {
        recoverInterruptedCommand(window, start, true);
    }
}

void KeyStroke::removeWordBackward(const MainWindow& window)
{
    const Steps steps(*this, window);
    const VirtualPosition p0 = steps.take();
    try
    {
        steps.hide();
        steps.clean();
        const Uuid id = window->getUUID(false);
        action::RemoveWordBackwardActionInput input(id, windowsManager, p0, window->getStorage(),
                                                    printingOrchestrator);
        const VirtualPosition result =
            actionHandler->handle(std::make_unique<action::RemoveWordBackwardAction>(std::move(input))).getResult();
        steps.place(result);
        steps.hide();
        steps.firstLineRedraw();
        steps.place(result);
        steps.show();
        steps.progress();
    }
    catch (const OstrelInterruptedException&)
    {
        recoverInterruptedCommand(window, p0, true);
    }
}

void KeyStroke::removeLines(const MainWindow& window, uint64_t count, bool pause)
{
    const Steps steps(*this, window);
    const VirtualPosition p0 = steps.take();
    try
    {
        const Uuid id = window->getUUID(false);
        action::RemoveLineActionInput input(id, windowsManager, p0, count, window->getStorage(),
                                            printingOrchestrator);
        const VirtualPosition result =
            actionHandler->handle(std::make_unique<action::RemoveLineAction>(std::move(input))).getResult();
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
        steps.place(steps.take());
        steps.show();
        steps.stay();
        steps.progress();
    }
    catch (const OstrelInterruptedException&)
    {
        recoverInterruptedCommand(window, p0, true);
    }
}

void KeyStroke::removeUntilFileBegin(const MainWindow& window)
{
    const Steps steps(*this, window);
    const VirtualPosition p0 = steps.take();
    const Uuid id = window->getUUID(false);
    action::RemoveUntilFileBeginActionInput input(id, windowsManager, p0, window->getStorage(), printingOrchestrator);
    const VirtualPosition result =
        actionHandler->handle(std::make_unique<action::RemoveUntilFileBeginAction>(std::move(input))).getResult();
    steps.hide();
    steps.place(result);
    steps.redraw();
    steps.show();
    steps.stay();
    steps.place(steps.take());
    steps.progress();
}

void KeyStroke::removeUntilFileEnd(const MainWindow& window)
{
    const Steps steps(*this, window);
    const VirtualPosition p0 = steps.take();
    const Uuid id = window->getUUID(false);
    action::RemoveUntilFileEndActionInput input(id, windowsManager, p0, window->getStorage(), printingOrchestrator);
    const VirtualPosition result =
        actionHandler->handle(std::make_unique<action::RemoveUntilFileEndAction>(std::move(input))).getResult();
    steps.hide();
    steps.firstLineRedraw();
    steps.set(result);
    steps.show();
    steps.stay();
    steps.place(steps.take());
    steps.progress();
}

void KeyStroke::removeWordForward(const MainWindow& window)
{
    const Steps steps(*this, window);
    const VirtualPosition p0 = steps.take();
    try
    {
        steps.rewind(p0);
        steps.hide();
        const Uuid id = window->getUUID(false);
        action::RemoveWordForwardActionInput input(id, windowsManager, p0, window->getStorage(),
                                                   printingOrchestrator);
        const VirtualPosition result =
            actionHandler->handle(std::make_unique<action::RemoveWordForwardAction>(std::move(input))).getResult();
        steps.redraw();
        steps.place(steps.take());
        steps.set(result);
        steps.stay();
        steps.place(steps.take());
        steps.show();
        steps.progress();
    }
    catch (const OstrelInterruptedException&)
    {
        recoverInterruptedCommand(window, p0, true);
    }
}

void KeyStroke::removeBetweenWhiteCharacters(const MainWindow& window)
{
    const Steps steps(*this, window);
    const VirtualPosition p0 = steps.take();
    try
    {
        steps.hide();
        const Uuid id = window->getUUID(false);
        action::RemoveBetweenWhiteCharactersActionInput input(id, windowsManager, p0, window->getStorage(),
                                                              printingOrchestrator);
        const VirtualPosition result =
            actionHandler->handle(std::make_unique<action::RemoveBetweenWhiteCharactersAction>(std::move(input)))
                .getResult();
        steps.place(result);
        steps.hide();
        steps.firstLineRedraw();
        steps.place(result);
        steps.show();
        steps.stay();
        steps.progress();
    }
    catch (const OstrelInterruptedException&)
    {
        recoverInterruptedCommand(window, p0, true);
    }
}

void KeyStroke::removeBetweenBrackets(const MainWindow& window, char32_t bracket)
{
    const Steps steps(*this, window);
    const VirtualPosition p0 = steps.take();
    try
    {
        steps.rewind(p0);
        steps.hide();
        const Uuid id = window->getUUID(false);
        action::RemoveBetweenBracketsActionInput input(id, windowsManager, p0, bracket, window->getStorage(),
                                                       printingOrchestrator);
        const std::optional<VirtualPosition> result =
            actionHandler->handle(std::make_unique<action::RemoveBetweenBracketsAction>(std::move(input)));
        if (!result)
        {
            // No pair around the cursor: nothing was removed.
            steps.set(p0);
            steps.show();
            return;
        }
        steps.redraw();
        steps.place(steps.take());
        steps.set(*result);
        steps.stay();
        steps.place(steps.take());
        steps.show();
        steps.progress();
    }
    catch (const OstrelInterruptedException&)
    {
        recoverInterruptedCommand(window, p0, true);
    }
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
    const VirtualPosition start = window->getCursorRealPosition(printingOrchestrator.get());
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
        try
        {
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
        }
        catch (const OstrelInterruptedException&)
        {
            recoverInterruptedCommand(window, start, false);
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
