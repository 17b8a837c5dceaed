/*
 * Edits the prompt line key by key until Enter or Escape ends it. operator() reads a key and
 * handleLineKey passes it to a handler, which works on commandBuffer and repaints or, for Enter,
 * runs the line through handleCommand. Tab completion keeps state between keys: candidate lists
 * for commands, colours and paths, and a path suggestion that is on the screen but not yet in
 * commandBuffer. Handlers that edit the line take that suggestion in first, so that the text held
 * matches the text shown. The edited flag keeps history browsing from overwriting what the user
 * typed.
 */
#include "input/ActionReader.h"

#include "core/Conversion.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Strings.h"
#include "screen/NCursesBottomBarWindowDecorator.h"
#include "screen/PrintingVisitorInterface.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowImplInterface.h"

#include <algorithm>

namespace ostrel::reader
{
using namespace ostrel::utils::keys;

using utils::datatypes::Strings;
using utils::helpers::Conversion;
using utils::helpers::Lambda;

namespace
{
bool isPathCommand(const std::u32string& word) { return word == U":w" || word == U":e"; }

// An empty prefix matches every text, so completion straight after a '/' or a '|' can offer the
// whole list.
bool startsWith(const std::u32string& text, const std::u32string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

// The words after the command word, joined by single blanks.
std::u32string argumentsOf(const std::vector<std::u32string>& words)
{
    // For ":e my file" the result is "my file". With nothing but the command word it is empty.
    std::u32string joined;
    for (std::size_t i = 1; i < words.size(); ++i)
    {
        if (i > 1)
        {
            joined.push_back(U' ');
        }
        joined += words[i];
    }
    return joined;
}
} // namespace

bool ActionReader::operator()()
{
    openLine();
    while (true)
    {
        const LineKey input = readLineKey();
        // The cursor can stand past the end of commandBuffer while a suggestion is shown. With ":e
        // fo" held and "o.txt" shown after it, an index of 10 is cut to 5, the end of the held
        // text.
        const uint64_t idx = std::min<uint64_t>(input.index, commandBuffer.size());
        // An empty optional means that reading goes on. A contained false is a real result that
        // ends the line, so the test is on the optional and not on the bool in it.
        if (std::optional<bool> result = handleLineKey(input.key, idx, input.lastVisible))
        {
            return *result;
        }
    }
}

std::optional<bool> ActionReader::handleLineKey(char32_t key, uint64_t idx, uint64_t last)
{
    // Tested ahead of the switch, whose default case would otherwise insert an unlisted Backspace
    // code as text.
    if (Lambda::isBackspace(key))
    {
        handleBackspace(idx);
        return std::nullopt;
    }
    switch (key)
    {
    case NO_KEY:
        break;
    case TAB:
        handleCompletion(idx);
        break;
    case LINE_FEED:
    case KEY_ENTER_CODE:
        return handleEnter();
    case CTRL_W:
        handleRemoveWord(idx);
        break;
    case ESCAPE:
        // Escape blanks the shown line and ends it without running it or adding it to the history.
        printWithoutDelay(Strings::EMPTY_STRING, false);
        return false;
    case KEY_DOWN_CODE:
        handleHistoryDown();
        break;
    case KEY_UP_CODE:
        handleHistoryUp();
        break;
    case KEY_LEFT_CODE:
        handleCursorLeft(idx);
        break;
    case KEY_RIGHT_CODE:
        handleCursorRight(idx, last);
        break;
    case KEY_RESIZE_CODE:
        terminalDimensionsChangeHandler(std::optional<std::u32string>(commandBuffer), idx);
        break;
    default:
        insertTypedKey(key, idx);
        break;
    }
    return std::nullopt;
}

uint64_t ActionReader::cursorIndex() const { return std::min<uint64_t>(indexUnderCursor(), commandBuffer.size()); }

// Returns whether the line grew. A caller that holds a cursor index must then move it to the new
// end, because the old one points to where the suggestion began.
bool ActionReader::takePendingSuggestion()
{
    if (pendingPathSuggestion.empty())
    {
        return false;
    }
    commandBuffer += pendingPathSuggestion;
    pendingPathSuggestion.clear();
    return true;
}

void ActionReader::clearPathCandidates()
{
    pathCandidates.clear();
    // Clearing the list invalidates the iterator, and completePath compares it with cend(), so the
    // two are reset together.
    pathCandidate = pathCandidates.cend();
}

bool ActionReader::isPathCommandWithArgument() const
{
    const std::vector<std::u32string> words = Conversion::splitString(commandBuffer);
    return words.size() >= 2 && isPathCommand(words.front());
}

void ActionReader::insertTypedKey(char32_t key, uint64_t idx)
{
    edited = true;
    // A typed key changes the text the lists were built for, so they are dropped and the next Tab
    // builds new ones.
    clearPathCandidates();
    colorCandidates.clear();
    // With ":e fo" held and "o.txt" shown, typing x gives ":e foo.txtx": the suggestion joins
    // first and the key goes after it.
    if (takePendingSuggestion())
    {
        idx = commandBuffer.size();
    }
    insertTypedKeys(key, idx);
    handleModeChange();
    setCursor(idx);
    printWithoutDelay(commandBuffer, false);
    pendingPathSuggestion.clear();
    commandCandidates.clear();
}

void ActionReader::handleBackspace(uint64_t idx)
{
    scrollBackAtLeftEdge(idx);
    edited = true;
    // The opening ':' is not erased. A line reduced to it counts as unedited again, which lets the
    // up and down keys browse the history.
    if (commandBuffer.size() <= 1)
    {
        edited = false;
        commandCandidates.clear();
        colorCandidates.clear();
        return;
    }
    // Taking the suggestion in first makes Backspace remove the last character on the screen and
    // not the last one typed.
    if (takePendingSuggestion())
    {
        setCursorAtTheEnd();
        idx = commandBuffer.size();
    }
    eraseInFront(idx);
    handleModeChange();
    printWithoutDelay(commandBuffer, false);
    pendingPathSuggestion.clear();
    clearPathCandidates();
    if (commandBuffer.size() <= 1)
    {
        edited = false;
    }
    commandCandidates.clear();
    colorCandidates.clear();
}

void ActionReader::handleRemoveWord(uint64_t idx)
{
    edited = true;
    if (commandBuffer.size() < 2)
    {
        if (commandBuffer.size() == 1)
        {
            edited = false;
        }
        commandCandidates.clear();
        return;
    }
    if (takePendingSuggestion())
    {
        setCursorAtTheEnd();
        idx = commandBuffer.size();
    }
    const uint64_t newIndex = removeWordBackward(idx);
    handleModeChange();
    setCursor(newIndex);
    printWithoutDelay(commandBuffer, false);
    clearPathCandidates();
    bottomBar->enableCursor();
    if (commandBuffer.size() <= 1)
    {
        edited = false;
    }
    commandCandidates.clear();
}

void ActionReader::handleCursorLeft(uint64_t idx)
{
    scrollBackAtLeftEdge(idx);
    if (isPathCommandWithArgument() && !pendingPathSuggestion.empty())
    {
        takePendingSuggestion();
        clearPathCandidates();
        const uint64_t width = getUsableWidth();
        // The line has just grown and may be wider than the bar, so the first visible character
        // moves right until the rest fits. The index bound ends the loop even when no remainder
        // fits.
        while (firstVisibleIndex < commandBuffer.size() &&
               Lambda::getStringWidth(commandBuffer, firstVisibleIndex, commandBuffer.size() - 1, false, false) >
                   width)
        {
            ++firstVisibleIndex;
        }
        setCursor(commandBuffer.size());
        printWithoutDelay(commandBuffer, false);
    }
    // The cursor is read afresh because idx was taken before the suggestion joined the line and
    // would start the move from the old end.
    moveCursorLeft(cursorIndex());
}

void ActionReader::handleCursorRight(uint64_t idx, uint64_t last)
{
    // Here the key only accepts the suggestion and leaves the cursor at its end. It moves the
    // cursor when there was nothing to accept.
    if (isPathCommandWithArgument() && !pendingPathSuggestion.empty())
    {
        takePendingSuggestion();
        clearPathCandidates();
        setCursorAtTheEnd();
        printWithoutDelay(commandBuffer, false);
        return;
    }
    moveCursorRight(idx, last);
}

void ActionReader::handleHistoryUp()
{
    auto* bar = getBottomBarDecorator();
    // Edited text is not overwritten by a history entry; erasing the line down to ':' clears the
    // flag and opens browsing again.
    if (edited || bar == nullptr || bar->isActionHistoryEmpty())
    {
        return;
    }
    // The bar steps through the history only in the plain line modes; a
    // recalled ":stash" or ":drop" must not stop the browsing there.
    currentOstrelMode = utils::datatypes::OSTREL_MODE::COMMAND;
    bottomBar->refreshBuffer(lineUpVisitor.get(), std::nullopt);
    // refreshBuffer with the visitor makes the step, so the current entry can be read only after
    // it. A missing or empty entry leaves the line unchanged.
    if (std::optional<std::u32string> entry = bar->getCurrFromActionHistory(); entry && !entry->empty())
    {
        commandBuffer = *entry;
    }
    // The mode was forced to COMMAND for the step, so it has to be matched to the recalled text
    // again.
    handleModeChange();
    setCursorAtTheEnd();
    printWithoutDelay(commandBuffer, false);
}

void ActionReader::handleHistoryDown()
{
    if (!edited)
    {
        if (auto* bar = getBottomBarDecorator())
        {
            currentOstrelMode = utils::datatypes::OSTREL_MODE::COMMAND;
            bottomBar->refreshBuffer(lineDownVisitor.get(), std::nullopt);
            // At the last position the line returns to a bare ':', for which the COMMAND mode set
            // above already fits.
            if (bar->isActionHistoryIteratorAtLastPos())
            {
                commandBuffer.assign(1, U':');
            }
            else
            {
                if (std::optional<std::u32string> entry = bar->getCurrFromActionHistory(); entry && !entry->empty())
                {
                    commandBuffer = *entry;
                }
                handleModeChange();
            }
        }
    }
    // This also runs for an edited line, where Down just moves the cursor to the end.
    setCursorAtTheEnd();
    printWithoutDelay(commandBuffer, false);
}

bool ActionReader::handleEnter()
{
    const std::vector<std::u32string> words = Conversion::splitString(commandBuffer);
    if (words.size() >= 2 && isPathCommand(words.front()))
    {
        // The suggested rest of the path must join before the next steps, since both the history
        // and handleCommand read commandBuffer.
        takePendingSuggestion();
    }
    if (auto* bar = getBottomBarDecorator())
    {
        // Recorded before it runs, so even a line that fails can be recalled and corrected.
        bar->addToActionHistory(std::u32string(commandBuffer));
    }
    return handleCommand();
}

void ActionReader::handleCompletion(uint64_t idx)
{
    // Completion works only at the end of the line. While a suggestion is shown, the index limited
    // in operator() equals the held size, so repeated Tabs still pass.
    if (idx != commandBuffer.size() || commandBuffer.size() <= 1)
    {
        return;
    }
    const std::vector<std::u32string> words = Conversion::splitString(commandBuffer);
    if (words.empty())
    {
        return;
    }
    if (isPathCommand(words.front()))
    {
        completePath(words);
    }
    else if (words.size() == 1)
    {
        completeCommandWord(words.front());
    }
    else if (words.size() == 2 && words.front() == U":color" && commandBuffer.back() != U' ')
    {
        completeColor(words);
    }
}

void ActionReader::completeCommandWord(const std::u32string& typed)
{
    // Built on the first Tab only. Later Tabs find the completed word in typed, which would narrow
    // the matches, so the first list is kept and stepped through.
    if (commandCandidates.empty())
    {
        for (const std::u32string& command : actionCommands)
        {
            if (startsWith(command, typed))
            {
                commandCandidates.push_back(command);
            }
        }
        commandCandidate = 0;
        if (commandCandidates.empty())
        {
            return;
        }
    }
    commandCandidate = std::min(commandCandidate, commandCandidates.size() - 1);
    // Held by reference, so an added blank stays in the list. The check of the last character
    // keeps later rounds from adding another.
    std::u32string& candidate = commandCandidates[commandCandidate];
    // Commands that take no argument are complete without a blank.
    if (candidate != U":stash" && candidate != U":drop" && candidate != U":reload" && candidate.back() != U' ')
    {
        candidate.push_back(U' ');
    }
    commandBuffer = candidate;
    printWithoutDelay(commandBuffer, false);
    handleModeChange();
    setCursorAtTheEnd();
    printWithoutDelay(commandBuffer, false);
    // Three candidates are offered in the order 0, 1, 2, 0; a single one stays at 0.
    commandCandidate = (commandCandidate + 1) % commandCandidates.size();
}

void ActionReader::completeColor(const std::vector<std::u32string>& words)
{
    const std::u32string& list = words[1];
    const std::size_t bar = list.rfind(U'|');
    // Only the name after the last '|' is completed: "red|gre" leaves "gre" as the typed part.
    const std::u32string typed = bar == std::u32string::npos ? list : list.substr(bar + 1);
    if (colorCandidates.empty())
    {
        for (const auto& [name, color] : colorMapper)
        {
            if (startsWith(name, typed))
            {
                colorCandidates.push_back(name);
            }
        }
        colorCandidate = 0;
    }
    else
    {
        colorCandidate = (colorCandidate + 1) % colorCandidates.size();
    }
    if (colorCandidates.empty())
    {
        return;
    }
    const std::u32string& candidate = colorCandidates[colorCandidate];
    // The two are equal only without a '|', and then the whole line is rebuilt. Otherwise the
    // earlier names must stay: ":color red|gre" has 14 characters, the last 3 are erased, and the
    // candidate follows ":color red|".
    if (typed == list)
    {
        commandBuffer = U":color " + candidate;
    }
    else
    {
        commandBuffer.erase(commandBuffer.size() - std::min(typed.size(), commandBuffer.size() - 1));
        commandBuffer += candidate;
    }
    // The blank after a lone match also stops further Tabs, because handleCompletion skips a
    // colour line that ends in one.
    if (colorCandidates.size() == 1)
    {
        commandBuffer.push_back(U' ');
    }
    printWithoutDelay(commandBuffer, false);
    handleModeChange();
    setCursorAtTheEnd();
    printWithoutDelay(commandBuffer, false);
}

// The result keeps its closing '/': "src/ma" and "src/" both give "src/", while "ma" gives an
// empty string.
std::u32string ActionReader::pathFolder(const std::u32string& path)
{
    if (!path.empty() && path.back() == U'/')
    {
        return path;
    }
    const std::size_t slash = path.rfind(U'/');
    return slash == std::u32string::npos ? std::u32string() : path.substr(0, slash + 1);
}

void ActionReader::completePath(const std::vector<std::u32string>& words)
{
    const std::u32string path = argumentsOf(words);
    // A rewritten path uses up this Tab: the list is loaded, but a suggestion appears only with
    // the next one.
    if (fixUserInputPath(path, words.front()))
    {
        // The whole rewritten path, blanks included, names the folder to list.
        const std::vector<std::u32string> rewritten = Conversion::splitString(commandBuffer);
        pathCandidates = Lambda::getAllFilesInDirectory(pathFolder(argumentsOf(rewritten)));
        pathCandidate = pathCandidates.cbegin();
        return;
    }
    if (pathCandidates.empty())
    {
        pathCandidates = Lambda::getAllFilesInDirectory(pathFolder(path));
        pathCandidate = pathCandidates.cbegin();
        if (pathCandidates.empty())
        {
            return;
        }
    }
    // In a folder holding just foo.c and foo.h, repeated Tabs after "fo" show foo.c, foo.h, the
    // bare line and then foo.c again.
    if (pathCandidate == pathCandidates.cend())
    {
        // Past the last entry: the bare line, then the first entry again.
        pendingPathSuggestion.clear();
        setCursorAtTheEnd();
        printWithoutDelay(commandBuffer, false);
        pathCandidate = pathCandidates.cbegin();
        return;
    }
    const std::size_t slash = path.rfind(U'/');
    pathPrefix = slash == std::u32string::npos ? path : path.substr(slash + 1);
    // Passes over entries that do not begin with the typed name. If none is left, the screen stays
    // as it is and the next Tab returns to the bare line.
    while (pathCandidate != pathCandidates.cend() && !startsWith(*pathCandidate, pathPrefix))
    {
        ++pathCandidate;
    }
    if (pathCandidate == pathCandidates.cend())
    {
        return;
    }
    // For the typed "fo" and the entry "foo.txt" this is "o.txt", the part still to be shown.
    pendingPathSuggestion = pathCandidate->substr(pathPrefix.size());
    const std::size_t lineSize = commandBuffer.size();
    // Lengthened just for painting, so that the cursor placement and the print take in the
    // suggestion.
    commandBuffer += pendingPathSuggestion;
    setCursorAtTheEnd();
    printWithoutDelay(commandBuffer, false);
    ++pathCandidate;
    // The suggestion is only shown; it joins the line when a key takes it in.
    commandBuffer.resize(lineSize);
}

// Returns true only if commandBuffer was rewritten. The words and path the caller holds then
// describe the old line, so it has to split the new one.
bool ActionReader::fixUserInputPath(const std::u32string& path, const std::u32string& command)
{
    const std::u32string fixed = Lambda::fixPath(path);
    if (fixed == path)
    {
        return false;
    }
    commandBuffer = command + U" " + fixed;
    printWithoutDelay(commandBuffer, false);
    handleModeChange();
    setCursorAtTheEnd();
    printWithoutDelay(commandBuffer, false);
    return true;
}
} // namespace ostrel::reader
