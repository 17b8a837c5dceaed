#include "input/ActionReader.h"

#include "actions/ActionHandler.h"
#include "actions/GotoLineAction.h"
#include "actions/MoveToByteAction.h"
#include "actions/SkipEmptyCharactersAction.h"
#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/FilesystemInterface.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Strings.h"
#include "core/Utf8Util.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsManager.h"

#include <limits>

namespace ostrel::reader
{
using utils::Utf8Util;
using utils::datatypes::Strings;
using utils::datatypes::Uuid;
using utils::helpers::Conversion;
using utils::helpers::Lambda;

namespace
{
bool allDigits(const std::u32string& text, std::size_t from)
{
    for (std::size_t i = from; i < text.size(); ++i)
    {
        if (!Utf8Util::isDigit(text[i], false))
        {
            return false;
        }
    }
    return true;
}

// The decimal value of a run of digits; a value too large for 64 bits is
// the largest one, which names no line and lies past every document's end,
// instead of wrapping round to some line or byte in the middle.
uint64_t saturatedValue(const std::u32string& digits)
{
    constexpr uint64_t largest = std::numeric_limits<uint64_t>::max();
    uint64_t value = 0;
    for (char32_t unit : digits)
    {
        const uint64_t digit = static_cast<uint64_t>(unit & 0xFF) - static_cast<uint64_t>('0');
        if (value > (largest - digit) / 10)
        {
            return largest;
        }
        value = value * 10 + digit;
    }
    return value;
}
} // namespace

bool ActionReader::isInputAllDigits() const { return allDigits(commandBuffer, 1); }

bool ActionReader::handleCommand()
{
    bottomBar->disableCursor();
    bottomBar->getParentWindowHandler()->disableCursor();
    const std::vector<std::u32string> words = Conversion::splitString(commandBuffer);
    if (commandBuffer.size() <= 1 || words.empty())
    {
        return false;
    }
    const std::u32string& command = words.front();
    if (command == U":e")
    {
        handleEditCommand(words);
        return false;
    }
    if (command == U":w")
    {
        return handleSaveCommand();
    }
    if (isInputAllDigits())
    {
        return handleGotoLineCommand();
    }
    if (command == U":jump")
    {
        return handleJumpCommand(words);
    }
    if (command == U":color")
    {
        return handleColorCommand();
    }
    if (command == U":uncolor")
    {
        return handleUncolorCommand();
    }
    if (command == U":stash")
    {
        handleStashCommand();
        return false;
    }
    if (command == U":reload")
    {
        bottomBar->getParentWindowHandler()->getStorage()->reload();
        return false;
    }
    if (command == U":drop")
    {
        handleDropCommand();
        return false;
    }
    if (command == U":removeuntil")
    {
        return handleRemoveUntilCommand();
    }
    if (command == U":copyuntil")
    {
        return handleCopyUntilCommand();
    }
    printError(Strings::UNRECOGNIZED_COMMAND);
    return false;
}

void ActionReader::placeMainCursor(const VirtualPosition& position)
{
    bottomBar->getParentWindowHandler()->setCursorFromRealPosition(position, printingOrchestrator, halfFrameUpVisitor,
                                                                   false);
}

void ActionReader::refreshProgressFromCursor()
{
    const auto window = bottomBar->getParentWindowHandler();
    const VirtualPosition cursor = window->getCursorRealPosition(printingOrchestrator.get());
    const FramePositions frame(cursor, window->getFramePosition().end);
    windowsManager->refreshProgresWindow(currFrameVisitor, window->getUUID(false), std::make_pair(frame, cursor));
}

bool ActionReader::handleGotoLineCommand()
{
    const auto window = bottomBar->getParentWindowHandler();
    const Uuid id = window->getUUID(false);
    const uint64_t line = saturatedValue(commandBuffer.substr(1));
    action::GotoLineActionOutput found;
    try
    {
        found = actionHandler->handle(std::make_unique<action::GotoLineAction>(action::GotoLineActionInput(
            line, keyReader, id, window->getStorage(), printingOrchestrator, windowsManager, currFrameVisitor)));
    }
    catch (const utils::exception::OstrelInterruptedException&)
    {
        // The line search has told the user it was interrupted.
        return true;
    }
    if (!found.found)
    {
        printError(Strings::LINE_DOES_NOT_EXIST);
        return true;
    }
    placeMainCursor(found.getResult());
    const action::SkipEmptyCharactersActionOutput firstCharacter =
        actionHandler->handle(std::make_unique<action::SkipEmptyCharactersAction>(
            action::SkipEmptyCharactersActionInput(window, printingOrchestrator, windowsManager)));
    placeMainCursor(firstCharacter.getResult());
    refreshProgressFromCursor();
    return true;
}

bool ActionReader::handleJumpCommand(const std::vector<std::u32string>& words)
{
    if (words.size() < 2)
    {
        printError(Strings::NOT_ENOUGH_ARGUMENTS);
        return false;
    }
    std::u32string offset = words[1];
    if (offset.back() == U'b' || offset.back() == U'B')
    {
        offset.pop_back();
    }
    if (!allDigits(offset, 0))
    {
        printError(Strings::BYTE_DOES_NOT_EXIST);
        return true;
    }
    const auto window = bottomBar->getParentWindowHandler();
    const Uuid id = window->getUUID(false);
    const action::MoveToByteActionOutput moved = actionHandler->handle(std::make_unique<action::MoveToByteAction>(
        action::MoveToByteActionInput(saturatedValue(offset), id, window->getStorage(), printingOrchestrator)));
    placeMainCursor(moved.getResult());
    refreshProgressFromCursor();
    return true;
}

void ActionReader::handleEditCommand(const std::vector<std::u32string>& words)
{
    const std::string typedPath = Conversion::squeezeu32String(
        Conversion::removeWhiteCharactersOnBothEnds(commandBuffer.size() > 2 ? commandBuffer.substr(2) : U""));
    std::string target;
    try
    {
        target = Lambda::getAbsolutePath(typedPath, std::u32string(commandBuffer), filesystem);
    }
    catch (const utils::exception::OstrelRuntimeException&)
    {
        printError(Strings::UNKNOWN_PROBLEM);
        return;
    }
    if (words.size() == 1)
    {
        // The end of the key cycle notices a reload and says so.
        bottomBar->getParentWindowHandler()->getStorage()->reload();
        return;
    }
    if (!filesystem->isFileExist(target))
    {
        printError(Strings::FILE_DOES_NOT_EXIST);
        return;
    }
    if (filesystem->isFileDirectory(target))
    {
        printError(Strings::FILE_IS_FOLDER);
        return;
    }
    const std::optional<VirtualPosition> position = windowsManager->reloadWindowContent(target, storageFactory);
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    if (position)
    {
        Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, *position);
    }
}

void ActionReader::handleStashCommand()
{
    if (!configuration->isCacheOn())
    {
        printError(Strings::CACHE_TURNED_OFF);
        return;
    }
    const Uuid id = bottomBar->getParentWindowHandler()->getUUID(false);
    if (printingOrchestrator->dumpCache(id) == 0)
    {
        printError(Strings::CACHE_NOTHING_TO_STASH);
        return;
    }
    print(Strings::CACHE_STASHED, true);
}

void ActionReader::handleDropCommand()
{
    if (breakPoints.empty())
    {
        printError(Strings::NO_BREAKPOINTS_SET);
        return;
    }
    breakPoints.clear();
    breakPointsAdded.clear();
    currentBreakPoint = breakPoints.end();
    print(Strings::DROPPPED_ALL_BREAKPOINTS, true);
}
} // namespace ostrel::reader
