/*
 * Carries out the remove-until and copy-until commands. Each takes the second word of the command
 * line as a target character, optionally negated with a leading !, and scans forward from the
 * window's cursor. Both commands share searchUntil, which returns the start and end positions and
 * has already shown any message when there is no end. The printing orchestrator then removes the
 * range, or receives it as the text to copy. Both handlers return false on every path, whether or
 * not something was found.
 */
#include "input/ActionReader.h"

#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/DeletionsSnapshot.h"
#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsManager.h"

#include <functional>
#include <optional>
#include <vector>

namespace ostrel::reader
{
using utils::datatypes::Strings;
using utils::datatypes::VirtualPosition;
using utils::helpers::Conversion;
using utils::helpers::Lambda;

namespace
{
// The character an escape (\n, \t, \s) stands for; none for other text.
std::optional<char32_t> escapedCharacter(const std::u32string& text)
{
    // The text compared is two characters long, a backslash and a letter as the user types them,
    // not the control character itself.
    if (text == U"\\n")
    {
        return U'\n';
    }
    if (text == U"\\t")
    {
        return U'\t';
    }
    if (text == U"\\s")
    {
        return U' ';
    }
    return std::nullopt;
}

// Where the command starts and the character it works up to.
struct UntilSearch
{
    VirtualPosition cursor;
    // Empty both after an interruption and when nothing matched, so callers cannot tell the two
    // apart and simply stop.
    std::optional<VirtualPosition> found;
};

// Looks for the first character at or after the cursor that is (or, when
// negated, is not) the target, within the document. Nothing is found when
// the user interrupts the scan; "Not found" is shown when the document ends
// first.
UntilSearch searchUntil(Reader& reader, bool negated, char32_t target,
                        const std::shared_ptr<windows::MainWindowInterface>& window,
                        const std::shared_ptr<printer::PrintingOrchestratorInterface>& orchestrator,
                        const std::shared_ptr<windows::WindowsManager>& windowsManager,
                        std::unique_ptr<printer::PrintingVisitorInterface>& visitor)
{
    UntilSearch search;
    const utils::datatypes::Uuid windowId = window->getUUID(false);
    const auto storage = window->getStorage();
    search.cursor = window->getCursorRealPosition(orchestrator.get());
    const std::function<bool(char32_t)> predicate = [negated, target](char32_t c) {
        // With a space as the target, the negated form stops at the first character that is no
        // space, the plain form at the first space.
        return negated ? c != target : c == target;
    };
    // Taken before the scan, so that the mode the editor was in can be handed to restoreOstrelMode
    // once the scan is done.
    const auto mode = currentOstrelMode;
    std::optional<std::pair<VirtualPosition, char32_t>> match;
    try
    {
        match = Lambda::findNext(search.cursor, predicate, orchestrator, windowId, storage, windowsManager, false,
                                 true);
    }
    catch (const utils::exception::OstrelInterruptedException&)
    {
        return search;
    }
    Lambda::restoreOstrelMode(windowsManager, visitor, mode);
    const VirtualPosition last = orchestrator->getLastValidPosition(windowId, storage);
    // A match beyond the last valid position counts as none, while one exactly on that position is
    // accepted.
    if (!match.has_value() || last < match->first)
    {
        reader.printError(Strings::NOT_FOUND);
        return search;
    }
    search.found = match->first;
    return search;
}
} // namespace

// Checks the argument strictly before searching: one character or one escape, either of them with
// a ! in front. An argument such as ab or !ab is refused with a message and the document stays
// untouched.
bool ActionReader::handleRemoveUntilCommand()
{
    const std::vector<std::u32string> words = Conversion::splitString(commandBuffer);
    if (words.size() < 2)
    {
        printError(Strings::NOT_ENOUGH_ARGUMENTS);
        return false;
    }
    const std::u32string& argument = words[1];
    const bool bang = argument.front() == U'!';
    const std::u32string rest = argument.substr(1);
    // The length limits leave room for the !: x and \n pass without it, !x and !\n pass with it. A
    // lone ! passes as well, being a single character.
    if ((argument.size() >= 2 && !bang && !escapedCharacter(argument)) ||
        (argument.size() >= 3 && bang && !escapedCharacter(rest)))
    {
        printError(Strings::REMOVE_UNTIL_SINGLE_CHARACTER_ALLOWED);
        return false;
    }
    bool negated = false;
    char32_t target = argument.front();
    // A ! with nothing behind it is searched for literally. For !\n the rest is an escape, so the
    // target becomes a line feed and the match is inverted.
    if (bang && argument.size() >= 2)
    {
        negated = true;
        target = escapedCharacter(rest).value_or(rest.front());
    }
    else
    {
        target = escapedCharacter(argument).value_or(argument.front());
    }

    const auto window = bottomBar->getParentWindowHandler();
    const UntilSearch search =
        searchUntil(*this, negated, target, window, printingOrchestrator, windowsManager, currFrameVisitor);
    // Any message is already on screen at this point, so the command just ends.
    if (!search.found.has_value())
    {
        return false;
    }
    printingOrchestrator->removeCharacters(window->getUUID(false), window->getStorage(), search.cursor, *search.found,
                                           true, std::nullopt, std::nullopt);
    if (configuration->isHexMode())
    {
        // The text pane of the same document records the removal too, so
        // that both panes undo in step.
        if (const auto pane = windowsManager->getMainWindow(windowsManager->getSecondaryActiveMainWindowForHexMode()))
        {
            // The positions found in the first window are used again instead of a second search,
            // so both panes record the same range whatever the pane's own cursor is.
            printingOrchestrator->removeCharacters(pane->getUUID(false), pane->getStorage(), search.cursor,
                                                   *search.found, true, std::nullopt, std::nullopt);
        }
    }
    return false;
}

bool ActionReader::handleCopyUntilCommand()
{
    const std::vector<std::u32string> words = Conversion::splitString(commandBuffer);
    if (words.size() < 2)
    {
        printError(Strings::NOT_ENOUGH_ARGUMENTS);
        return false;
    }
    const std::u32string& argument = words[1];
    bool negated = false;
    char32_t target = argument.front();
    // A lone ! is the target itself; in !x the target is x and the match is inverted.
    if (argument.front() == U'!' && argument.size() >= 2)
    {
        negated = true;
        target = argument[1];
    }

    const auto window = bottomBar->getParentWindowHandler();
    const UntilSearch search =
        searchUntil(*this, negated, target, window, printingOrchestrator, windowsManager, currFrameVisitor);
    if (!search.found.has_value())
    {
        return false;
    }
    const utils::datatypes::Uuid windowId = window->getUUID(false);
    const auto storage = window->getStorage();
    const printer::PrintingOrchestratorInterface::ClipboardTag rangeTag{windowId, storage->getAbsolutePath()};
    const printer::PrintingOrchestratorInterface::ClipboardTag snapshotTag{
        windowId, Lambda::getAbsolutePath(storage->getName(), std::u32string(), filesystem)};
    // The text to cut and the line to copy are emptied before the new range is set, so that
    // neither stays behind beside it.
    printingOrchestrator->setTextToCut(std::nullopt, std::nullopt);
    printingOrchestrator->setLineToCopy(std::nullopt, std::nullopt);
    // What is stored is a pair of positions, not the characters between them. The window's
    // deletion data goes along, as the positions are to be read against the deletions present at
    // the time of the copy.
    printingOrchestrator->setTextToCopy(
        std::make_pair(rangeTag, std::make_pair(search.cursor, *search.found)),
        std::make_pair(snapshotTag, utils::datatypes::DeletionsSnapshot(
                                        printingOrchestrator->getTotalBytesOfDeletions(windowId),
                                        printingOrchestrator->getDeletionsPositions(windowId),
                                        printingOrchestrator->getReverseDeletionsPositions(windowId))));
    // The range is one unbroken stretch, so the list of positions to skip is set to empty under
    // the same tag as the range.
    printingOrchestrator->setTextToCopyPositionsToSkip(
        std::make_pair(rangeTag, utils::datatypes::PositionRanges{}));
    return false;
}
} // namespace ostrel::reader
