// The clipboard keys of read mode ('y' 'y' copies the cursor line, 'p'
// pastes) and the colouring keys ('h' 'h' colours the cursor line, 'h' with
// an opening bracket colours what the bracket pair encloses).
//
// The clipboard never holds text: the document model keeps where the text
// is (window, file, range) with a snapshot of that window's deletions, and
// a paste reads the range again through the snapshot.
#include "app/KeyStroke.h"

#include "actions/ActionHandler.h"
#include "actions/CopyLineAction.h"
#include "actions/HighlightBetweenBracketsAction.h"
#include "actions/PasteAction.h"
#include "core/Filesystem.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/ChangesStack.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowLinesLengthInformationVisitor.h"
#include "screen/WindowsManager.h"

#include <chrono>
#include <optional>
#include <utility>

namespace ostrel::reader
{
using utils::datatypes::ChangeType;
using utils::datatypes::Strings;
using utils::helpers::Lambda;

namespace
{
// Takes the raw value stored with the second key, which is wider than a character, so values that
// are no character at all can be tested too.
bool isOpeningBracket(uint64_t value)
{
    return value == U'(' || value == U'<' || value == U'[' || value == U'{';
}
} // namespace

// The progress window is looked up through the bar's parent window. If there is one, it is passed
// along with the print as the dependent window; otherwise the bar is printed alone.
void KeyStroke::showShortMessage(const std::u32string& text, SubWindow& bottomBar)
{
    const auto owner = bottomBar->getParentWindowHandler();
    const auto progress = windowsManager->getProgressBarWindow(owner->getUUID(false));
    if (progress)
    {
        Lambda::subWindowPrint(text, {0, false}, bottomBar, windowsManager->getSubWindow(*progress), currFrameVisitor);
    }
    else
    {
        Lambda::subWindowPrintWithoutDependent(text, {0, false}, bottomBar);
    }
}

// Stores an empty set of ranges tagged with this window and its storage name, instead of removing
// the record. A paste leaves its own ranges behind, and a new copy must not inherit them.
void KeyStroke::resetPositionsToSkip(const MainWindow& window)
{
    printingOrchestrator->setTextToCopyPositionsToSkip(
        std::make_pair(std::make_pair(window->getUUID(false), window->getStorage()->getName()),
                       utils::datatypes::PositionRanges{}));
}

// Captures the window's deletions at this moment: their total in bytes and the positions in both
// directions, tagged with the window id and the absolute path. A later paste can then read the
// copied range as it looked when it was copied, whatever is deleted afterwards.
std::pair<std::pair<KeyStroke::Uuid, std::string>, utils::datatypes::DeletionsSnapshot>
KeyStroke::clipboardSnapshot(const MainWindow& window)
{
    const Uuid& id = window->getUUID(false);
    std::string resolved = Lambda::getAbsolutePath(window->getStorage()->getName(), U"", filesystem);
    const uint64_t total = printingOrchestrator->getTotalBytesOfDeletions(id);
    auto deletions = printingOrchestrator->getDeletionsPositions(id);
    auto reverse = printingOrchestrator->getReverseDeletionsPositions(id);
    return std::make_pair(std::make_pair(id, std::move(resolved)),
                          utils::datatypes::DeletionsSnapshot(total, std::move(deletions), std::move(reverse)));
}

// Runs after the first 'y' and waits for the second key. Each way out, including the exception
// path, ends with resetPositionsToSkip, so the next paste does not start with ranges left by an
// earlier one.
void KeyStroke::copyLine(const MainWindow& window, SubWindow& bottomBar)
{
    unhiglightSelectedText(window);
    // Kept in a member because the bracket colouring reads the key's value from it later; a wait
    // here overwrites that value.
    secondKey = waitForSecondKey(window, ChangeType::COPY);
    if (secondKey.first != SecondKeyKind::Y_KEY)
    {
        resetPositionsToSkip(window);
        return;
    }
    const Uuid& id = window->getUUID(false);
    const auto& storage = window->getStorage();
    const VirtualPosition cursor = window->getCursorRealPosition(printingOrchestrator.get());
    window->disableCursor();
    selection.reset();
    // Text and cut records are dropped before the scan, so that a successful copy leaves the line
    // as the one thing to paste.
    printingOrchestrator->setTextToCopy(std::nullopt, std::nullopt);
    printingOrchestrator->setTextToCut(std::nullopt, std::nullopt);

    bool ok = false;
    try
    {
        const auto output = actionHandler->handle(std::make_unique<action::CopyLineAction>(
            action::CopyLineActionInput(id, cursor, storage, printingOrchestrator, windowsManager)));
        // A scan without a line clears the line record as well, and the next paste then reports
        // that there is nothing to paste.
        ok = output.ok;
        if (ok)
        {
            printingOrchestrator->setLineToCopy(
                std::make_pair(std::make_pair(id, storage->getName()), std::make_pair(output.start, output.end)),
                clipboardSnapshot(window));
        }
        else
        {
            printingOrchestrator->setLineToCopy(std::nullopt, std::nullopt);
        }
    }
    catch (...)
    {
        // The closing step runs also when the scan is cut short; the key
        // loop recovers from the rest.
        resetPositionsToSkip(window);
        throw;
    }
    window->enableCursor();
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    if (ok)
    {
        showShortMessage(Strings::COPIED_LINE, bottomBar);
    }
    // The cursor goes back to the position read before the scan, once the windows are redrawn and
    // the message is printed.
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, cursor);
    refreshProgressWindow();
    resetPositionsToSkip(window);
}

// Picks the source in a fixed order, line, then text, then cut, and hands its range to
// PasteAction. Afterwards the same record is stored again with the snapshot the paste returned, so
// that the clipboard can be pasted repeatedly. A line goes below the cursor's line, while text and
// cut go in at the cursor.
void KeyStroke::paste(const MainWindow& window, SubWindow& bottomBar)
{
    enum class Source
    {
        LINE,
        TEXT,
        CUT
    };
    const Uuid& id = window->getUUID(false);
    const auto& storage = window->getStorage();
    const VirtualPosition cursor = window->getCursorRealPosition(printingOrchestrator.get());

    // The initial value does not reach the switch below: if no branch picks a source, copied stays
    // empty and the method returns early.
    Source source = Source::TEXT;
    std::optional<action::PasteCopiedText> copied;
    VirtualPosition pastePosition = cursor;
    if (printingOrchestrator->isLineCopied())
    {
        // The mode is saved before the newline search and restored after it, so that the search
        // does not leave the window in another mode.
        const auto kept = currentOstrelMode;
        const auto newline = Lambda::findNext(cursor, Lambda::isNewLineChar, printingOrchestrator, id, storage,
                                              windowsManager, false, true);
        Lambda::restoreOstrelMode(windowsManager, currFrameVisitor, kept);
        // Without a newline after the cursor the line goes to the end of
        // the document.
        pastePosition = newline ? printingOrchestrator->getNextVirtualPosition(id, storage, newline->first, false)
                                : printingOrchestrator->getFirstInvalidPosition(id, storage);
        window->disableCursor();
        source = Source::LINE;
        copied = printingOrchestrator->getLineToCopy();
    }
    else if (printingOrchestrator->isTextCopied() || printingOrchestrator->isTextCut())
    {
        const bool text = printingOrchestrator->isTextCopied();
        window->disableCursor();
        // Shown before the action runs, so that the user sees it while a long paste is in
        // progress.
        showShortMessage(Strings::WORKING_STRING, bottomBar);
        source = text ? Source::TEXT : Source::CUT;
        copied = text ? printingOrchestrator->getTextToCopy() : printingOrchestrator->getTextToCut();
    }

    // Also covers a record that was reported as present but came back empty, so copied can be
    // dereferenced from here on.
    if (!copied)
    {
        window->disableCursor();
        if (std::chrono::steady_clock::now() - lastBlinkTime > REPEATED_MESSAGE_PAUSE)
        {
            Lambda::blinkPrint(Strings::NOTHING_TO_PASTE, Strings::READ_MODE, 1, bottomBar);
        }
        // Renewed on each failed paste, blinking or not, so holding 'p' does not blink again for
        // every repeat. It is read after blinkPrint returns, so the time spent there does not
        // count towards the pause.
        lastBlinkTime = std::chrono::steady_clock::now();
        Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, cursor);
        window->enableCursor();
        refreshProgressWindow();
        return;
    }

    // Without a stored record the paste starts with no ranges to skip, tagged with the window and
    // file the text comes from.
    const auto skipRecord = printingOrchestrator->getTextToCopyPositionsToSkip();
    action::PastePositionsToSkip skip =
        skipRecord ? *skipRecord : action::PastePositionsToSkip(copied->first, utils::datatypes::PositionRanges{});
    // This call has to come before currentBreakPoint is indexed: it gives a new window an iterator
    // at list.end(), where operator[] alone would create a default-constructed one.
    BreakPointList& list = breakPointsOf(id);
    auto& current = currentBreakPoint[id];
    const auto output = actionHandler->handle(std::make_unique<action::PasteAction>(action::PasteActionInput(
        id, *copied, storageFactory, pastePosition, storage, printingOrchestrator, std::move(skip), list, current,
        printingOrchestrator->getTextToCutSnapshot(), breakPointsAdded[id], windowsManager, currFrameVisitor,
        source == Source::LINE)));

    // The paste may have moved the record (a paste into its own window):
    // it is read again and kept with the deletions the paste ended with.
    switch (source)
    {
    case Source::LINE:
        if (auto line = printingOrchestrator->getLineToCopy())
        {
            // The tag is copied out first because the record is moved in the same call, and the
            // order in which arguments are evaluated is not fixed.
            auto tag = line->first;
            printingOrchestrator->setLineToCopy(std::move(line), std::make_pair(std::move(tag), output.snapshot));
        }
        break;
    case Source::TEXT:
        if (auto text = printingOrchestrator->getTextToCopy())
        {
            auto tag = text->first;
            printingOrchestrator->setTextToCopy(text, std::make_pair(std::move(tag), output.snapshot));
        }
        break;
    case Source::CUT:
        if (auto cut = printingOrchestrator->getTextToCut())
        {
            auto tag = cut->first;
            printingOrchestrator->setTextToCut(std::move(cut), std::make_pair(std::move(tag), output.snapshot));
        }
        break;
    }
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    window->setCursorFromRealPosition(output.cursor, printingOrchestrator, halfFrameUpVisitor, false);
    window->moveCursor(utils::Direction::NONE, linesLengthVisitor, std::nullopt);
    // The position is read back from the window instead of being taken from output.cursor, so that
    // it includes whatever moveCursor adjusted.
    Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor,
                      window->getCursorRealPosition(printingOrchestrator.get()));
    refresh(window, true, output.cursor);
    // Kept for the next paste of the same record, which reads it back through
    // getTextToCopyPositionsToSkip; copyLine empties it.
    printingOrchestrator->setTextToCopyPositionsToSkip(output.positionsToSkip);
    breakPointsAdded[id] = output.breakPointsAdded;
    if (source == Source::LINE)
    {
        window->enableCursor();
    }
}

// Waits for the key after 'h' and picks the colouring. The command is remembered before it runs,
// so it can be repeated even if it found nothing to colour. Any other second key leaves
// lastCommand as it was, though the previous selection has already been cleared.
void KeyStroke::highlightPrefix(const MainWindow& window, SubWindow& bottomBar)
{
    unhiglightSelectedText(window);
    secondKey = waitForSecondKey(window, ChangeType::HIGHLIGHT);
    const Uuid& id = window->getUUID(false);
    if (secondKey.first == SecondKeyKind::BRACKET_TO_HIGHLIGHT)
    {
        lastCommand[id] = Command::HIGHLIGHT_BETWEEN_BRACKETS;
        highlightBetweenBrackets(window, bottomBar);
    }
    else if (secondKey.first == SecondKeyKind::H_KEY)
    {
        lastCommand[id] = Command::HIGHLIGHT_LINE;
        highlightLine(window, bottomBar);
    }
}

// Borrows the line scan of CopyLineAction for its start and end only. The result goes into
// selection and not into a clipboard record, so what was copied before can still be pasted.
void KeyStroke::highlightLine(const MainWindow& window, SubWindow& bottomBar)
{
    const Uuid& id = window->getUUID(false);
    const VirtualPosition cursor = window->getCursorRealPosition(printingOrchestrator.get());
    window->disableCursor();
    selection.reset();
    const auto output = actionHandler->handle(std::make_unique<action::CopyLineAction>(
        action::CopyLineActionInput(id, cursor, window->getStorage(), printingOrchestrator, windowsManager)));
    if (!output.ok)
    {
        // An empty document: nothing to colour.
        window->enableCursor();
        return;
    }
    // Must be set before the call below, which dereferences selection without checking it.
    selection = std::make_pair(output.start, output.end);
    colourSelectionAsChunk(window, bottomBar, cursor);
}

// Uses the bracket left in secondKey, both right after the key press and on a repeat. If no pair
// is found, selection stays empty and the cursor is not disabled.
void KeyStroke::highlightBetweenBrackets(const MainWindow& window, SubWindow& bottomBar)
{
    // A repeat may find the value of a later wait that was no bracket.
    if (!isOpeningBracket(secondKey.second))
    {
        return;
    }
    const Uuid& id = window->getUUID(false);
    const VirtualPosition cursor = window->getCursorRealPosition(printingOrchestrator.get());
    selection.reset();
    // The cast to char32_t loses nothing, because the check above lets through just the four
    // brackets, the largest of which is '{' at 123.
    const auto range = actionHandler->handle(std::make_unique<action::HighlightBetweenBracketsAction>(
        action::HighlightBetweenBracketsActionInput(id, windowsManager, cursor,
                                                    static_cast<char32_t>(secondKey.second), window->getStorage(),
                                                    printingOrchestrator)));
    if (!range)
    {
        return;
    }
    selection = *range;
    window->disableCursor();
    colourSelectionAsChunk(window, bottomBar, cursor);
}

// Shared last step of both colouring commands; selection must hold a range. It colours the range,
// records the change and returns to read mode.
void KeyStroke::colourSelectionAsChunk(const MainWindow& window, SubWindow& bottomBar, VirtualPosition cursor)
{
    const Uuid& id = window->getUUID(false);
    printingOrchestrator->highlightSelection(*selection, id, {});
    // The returned entry goes onto the changes stack, so the colouring is recorded as a change of
    // its own. The cursor is given for both positions, since colouring inserts and removes no
    // text.
    const auto entry = printingOrchestrator->highlightTextChunk(*selection, id);
    changesStack->addChange(ChangeType::HIGHLIGHT, id, cursor, cursor, entry);
    setModeToReadMode(bottomBar);
    bottomBar->getParentWindowHandler()->moveCursor(utils::Direction::NONE, linesLengthVisitor, std::nullopt);
    refreshProgressWindow();
}
} // namespace ostrel::reader
