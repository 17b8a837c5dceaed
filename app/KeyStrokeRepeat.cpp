// The repeatable read-mode commands: the record of a window's last one, with
// its own copy of the count or bracket its second key gave, and what '.' runs
// for each.
#include "app/KeyStroke.h"

#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"

namespace ostrel::reader
{
// Decides which commands runRepeatableCommand must first check against text changed on disk. A new
// command that edits has to be listed here, because the default answer is false and would let it
// skip that check.
bool KeyStroke::changesText(Command command)
{
    switch (command)
    {
    case Command::PASTE:
    case Command::REMOVE_BETWEEN_BRACKETS:
    case Command::REMOVE_BETWEEN_WHITE_CHARACTERS:
    case Command::REMOVE_LINE:
    case Command::REMOVE_LINES:
    case Command::REMOVE_CHARACTER_UNDER_CURSOR:
    case Command::REMOVE_UNTIL_FILE_BEGIN:
    case Command::REMOVE_UNTIL_FILE_END:
    case Command::REMOVE_UNTIL_LINE_END:
    case Command::REMOVE_WORD_BACKWARD:
    case Command::REMOVE_WORD_FORWARD:
        return true;
    default:
        return false;
    }
}

// Keeps one command per window id, so '.' in one window does not repeat what was done in another.
// Command and operand are written together, so an operand left from an earlier command cannot
// reach a later one.
void KeyStroke::recordCommand(const Uuid& window, Command command, uint64_t operand)
{
    lastCommand[window] = command;
    lastCommandOperand[window] = operand;
}

// The operand's meaning depends on the command: a bracket character for the two bracket commands,
// a line count for REMOVE_LINES, and unused for the rest. Nothing is recorded here.
void KeyStroke::runRepeatableCommand(Command command, uint64_t operand, const MainWindow& window,
                                     SubWindow& bottomBar)
{
    // The refusal is asked for only when the command edits, so movements, copying and highlighting
    // still run over changed text.
    if (changesText(command) && refuseEditOverChangedText(bottomBar))
    {
        return;
    }
    switch (command)
    {
    case Command::ADD_BREAKPOINT:
        // Takes away the drawn mark only; the stored selection and the mode are not touched by
        // this call.
        printingOrchestrator->unhighlightSelection(window->getUUID(false));
        addBreakpoint(window, bottomBar);
        return;
    case Command::NEXT_BREAKPOINT:
        printingOrchestrator->unhighlightSelection(window->getUUID(false));
        nextBreakpoint(window, bottomBar);
        return;
    case Command::PREVIOUS_BREAKPOINT:
        printingOrchestrator->unhighlightSelection(window->getUUID(false));
        previousBreakpoint(window, bottomBar);
        return;
    case Command::COPY_LINE:
        // Waits for its second key again.
        copyLine(window, bottomBar);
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
    case Command::HIGHLIGHT_LINE:
        highlightLine(window, bottomBar);
        return;
    case Command::HIGHLIGHT_BETWEEN_BRACKETS:
        // The operand is held as a 64-bit number to serve counts and characters alike. It started
        // as a char32_t, so the cast back loses nothing: '(' is stored as 40 and becomes '('
        // again.
        highlightBetweenBrackets(window, bottomBar, static_cast<char32_t>(operand));
        return;
    case Command::PASTE:
        paste(window, bottomBar);
        return;
    case Command::REMOVE_BETWEEN_BRACKETS:
        removeBetweenBrackets(window, static_cast<char32_t>(operand));
        return;
    case Command::REMOVE_BETWEEN_WHITE_CHARACTERS:
        removeBetweenWhiteCharacters(window);
        return;
    case Command::REMOVE_LINE:
        // The flag tells the plain line removal from the counted one: this case passes false,
        // REMOVE_LINES passes true even for a count of 1.
        removeLines(window, 1, false);
        return;
    case Command::REMOVE_LINES:
        // 'd' '0' removes nothing, and nor does its repeat.
        if (operand != 0)
        {
            // An operand of 3 removes three lines. Zero is stopped by the test above, so
            // removeLines is not called with a count of 0 from here.
            removeLines(window, operand, true);
        }
        return;
    case Command::REMOVE_CHARACTER_UNDER_CURSOR:
        removeCharacterUnderCursor(window);
        return;
    case Command::REMOVE_UNTIL_FILE_BEGIN:
        removeUntilFileBegin(window);
        return;
    case Command::REMOVE_UNTIL_FILE_END:
        removeUntilFileEnd(window);
        return;
    case Command::REMOVE_UNTIL_LINE_END:
        removeUntilLineEnd(window);
        return;
    case Command::REMOVE_WORD_BACKWARD:
        removeWordBackward(window);
        return;
    case Command::REMOVE_WORD_FORWARD:
        removeWordForward(window);
        return;
    case Command::NONE:
    default:
        // Nothing to repeat.
        return;
    }
}

// Looks up the window's last command and runs it with the operand recorded then, not with the
// current second key. A key pressed in between therefore does not change what is repeated.
void KeyStroke::repeatLastCommand(const MainWindow& window, SubWindow& bottomBar)
{
    const Uuid& id = window->getUUID(false);
    // find is used because operator[] would insert an entry for a window that has no command yet.
    const auto recorded = lastCommand.find(id);
    if (recorded == lastCommand.end())
    {
        return;
    }
    const auto operand = lastCommandOperand.find(id);
    // A missing operand counts as 0, with which REMOVE_LINES removes nothing.
    runRepeatableCommand(recorded->second, operand == lastCommandOperand.end() ? 0 : operand->second, window,
                         bottomBar);
}
} // namespace ostrel::reader
