/*
 * Carries out a finished prompt line. handleCommand splits commandBuffer into words, picks a
 * handler by the first word, or by the line being a bare number, and returns a bool to its caller.
 * The goto, jump, reload and stash handlers reach their window through bottomBar. Goto and jump
 * share one path: an action finds the position, placeMainCursor puts the cursor there, and
 * refreshProgressFromCursor then reads the cursor back to redraw the progress, so that order has
 * to stay. Typed paths are resolved through a wrapper file system that also accepts names that do
 * not exist yet.
 */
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

#include <filesystem>
#include <limits>
#include <system_error>

namespace ostrel::reader
{
using utils::Utf8Util;
using utils::datatypes::Strings;
using utils::datatypes::Uuid;
using utils::helpers::Conversion;
using utils::helpers::Lambda;

namespace
{
// An empty range counts as all digits, since the loop finds nothing to reject. handleCommand
// therefore rules out a bare ':' before it asks about the line.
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
        // Works only on text that allDigits has accepted; the subtraction would give a meaningless
        // value for other characters.
        const uint64_t digit = static_cast<uint64_t>(unit & 0xFF) - static_cast<uint64_t>('0');
        // Tests before multiplying, so nothing overflows. The largest value is
        // 18446744073709551615: with value 1844674407370955161 a next digit 5 still fits exactly,
        // while for a 6 the limit drops to 1844674407370955160 and the result saturates.
        if (value > (largest - digit) / 10)
        {
            return largest;
        }
        value = value * 10 + digit;
    }
    return value;
}

// How many links a path may lead through, as for the system's own lookups.
constexpr int MAX_LINKS_FOLLOWED = 40;

// The file system as the resolution of a typed target sees it: a target
// whose file or folders do not exist yet is still made absolute (its
// existing part resolved, the rest normalised), since the save checks
// existence itself. Everything else goes to the real file system.
class TargetResolvingFilesystem : public utils::FilesystemInterface
{
public:
    explicit TargetResolvingFilesystem(std::shared_ptr<utils::FilesystemInterface> inner) : inner(std::move(inner)) {}

    // The real file system is asked first, and the more lenient resolution below runs only when it
    // throws OstrelRuntimeException. Exceptions of unrelated types pass through untouched.
    std::string getAbsolutePath(const std::string& path) override
    {
        try
        {
            return inner->getAbsolutePath(path);
        }
        catch (const utils::exception::OstrelRuntimeException&)
        {
            // weakly_canonical gives '~' no special meaning and would take "~/x" for a folder
            // named "~" under the current directory. Such a path, like an empty one, keeps the
            // original failure.
            if (path.empty() || path.front() == '~')
            {
                throw;
            }
            std::error_code error;
            std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
            if (error || !resolved.is_absolute())
            {
                // A bare throw passes on the exception caught above, so the caller gets the real
                // file system's reason and not the one held in error.
                throw;
            }
            // A link to a file that does not exist yet stands for that
            // file, as a link to an existing one does: what is written goes
            // through it (through a chain of links too, within the system's
            // limit on following them).
            for (int hops = 0; hops < MAX_LINKS_FOLLOWED && std::filesystem::is_symlink(resolved, error); ++hops)
            {
                const std::filesystem::path next = std::filesystem::read_symlink(resolved, error);
                // A relative link target counts from the folder that holds the link: /a/link
                // containing ../b/new becomes /a/../b/new and, with no further links, /b/new. If
                // the target is absolute, the path operator drops the folder and keeps the target
                // alone.
                const std::filesystem::path followed =
                    error ? std::filesystem::path() : std::filesystem::weakly_canonical(resolved.parent_path() / next, error);
                if (error || !followed.is_absolute())
                {
                    // A link that cannot be followed is no failure here. The path reached so far
                    // is returned, as it is when the limit on hops runs out.
                    break;
                }
                resolved = followed;
            }
            return resolved.string();
        }
    }
    std::vector<std::string> getAllFiles(std::string directory) override { return inner->getAllFiles(directory); }
    uint64_t getFileSize(std::string path) override { return inner->getFileSize(path); }
    std::string getCurrentDirectory() override { return inner->getCurrentDirectory(); }
    std::string getUserName() override { return inner->getUserName(); }
    bool hasFolderExecutePermissions(std::string path) override { return inner->hasFolderExecutePermissions(path); }
    bool hasFolderWritePermissions(std::string path) override { return inner->hasFolderWritePermissions(path); }
    bool hasDiskEnoughSpace(std::string path, uint64_t bytes) override { return inner->hasDiskEnoughSpace(path, bytes); }
    bool isRegularFile(std::string path) override { return inner->isRegularFile(path); }
    bool isFileDirectory(std::string path) override { return inner->isFileDirectory(path); }
    bool isFileExist(std::string path) override { return inner->isFileExist(path); }
    bool isFolderEmpty(std::string path) override { return inner->isFolderEmpty(path); }
    bool isFolderExist(std::string path) override { return inner->isFolderExist(path); }
    void createDirectory(const std::string& parent, const std::string& name) override
    {
        inner->createDirectory(parent, name);
    }
    int removeDir(std::string path) override { return inner->removeDir(path); }
    int removeFile(std::string path) override { return inner->removeFile(path); }

private:
    std::shared_ptr<utils::FilesystemInterface> inner;
};
} // namespace

// Index 1 skips the ':' that opens the line, so ":120" is tested as "120".
bool ActionReader::isInputAllDigits() const { return allDigits(commandBuffer, 1); }

bool ActionReader::handleCommand()
{
    // Both cursors are switched off before anything is checked, so this happens for an empty or
    // unknown command too.
    bottomBar->disableCursor();
    bottomBar->getParentWindowHandler()->disableCursor();
    const std::vector<std::u32string> words = Conversion::splitString(commandBuffer);
    // words.front() below needs at least one word, and a line of one character has no room for a
    // command after the ':'.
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
        reloadDocument();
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
    // Only the start of this frame comes from the cursor; its end remains that of the window's
    // current frame.
    const FramePositions frame(cursor, window->getFramePosition().end);
    windowsManager->refreshProgresWindow(currFrameVisitor, window->getUUID(false), std::make_pair(frame, cursor));
}

// Moves in two steps, first to the position GotoLineAction finds and then to the one
// SkipEmptyCharactersAction returns. An interrupted or unsuccessful search returns before either
// step, so the cursor stays where it was.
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
    // The skip action is given the window but no position, so the cursor has to stand on the found
    // line before that action runs.
    placeMainCursor(found.getResult());
    const action::SkipEmptyCharactersActionOutput firstCharacter =
        actionHandler->handle(std::make_unique<action::SkipEmptyCharactersAction>(
            action::SkipEmptyCharactersActionInput(window, printingOrchestrator, windowsManager)));
    placeMainCursor(firstCharacter.getResult());
    refreshProgressFromCursor();
    return true;
}

// Words after the offset are ignored. A missing offset returns false, while one that is not a
// number returns true after its error is printed.
bool ActionReader::handleJumpCommand(const std::vector<std::u32string>& words)
{
    if (words.size() < 2)
    {
        printError(Strings::NOT_ENOUGH_ARGUMENTS);
        return false;
    }
    std::u32string offset = words[1];
    // One unit letter may follow the number: "512b" and "512" both give 512. Only the last
    // character is dropped, so "512bb" fails the digit check below.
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

std::string ActionReader::resolveTypedPath(const std::string& reference) const
{
    // The wrapper exists for this one call, so only the resolution is lenient about missing
    // targets. The checks callers make afterwards go to filesystem itself.
    return Lambda::getAbsolutePath(reference, std::u32string(commandBuffer),
                                   std::make_shared<TargetResolvingFilesystem>(filesystem));
}

void ActionReader::handleEditCommand(const std::vector<std::u32string>& words)
{
    // Takes the whole rest of the line and not the second word, so a path may contain blanks: for
    // ":e my file" the trimmed text is "my file".
    const std::string typedPath = Conversion::squeezeu32String(
        Conversion::removeWhiteCharactersOnBothEnds(commandBuffer.size() > 2 ? commandBuffer.substr(2) : U""));
    std::string target;
    try
    {
        target = resolveTypedPath(typedPath);
    }
    catch (const utils::exception::OstrelRuntimeException&)
    {
        printError(Strings::UNKNOWN_PROBLEM);
        return;
    }
    if (words.size() == 1)
    {
        // The end of the key cycle notices a reload and says so.
        reloadDocument();
        return;
    }
    // Resolution succeeds for a name that holds nothing yet, so existence has to be checked
    // separately before the window's content is replaced.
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
    // The windows are redrawn first and the cursor is set on top of that. Without a returned
    // position no cursor is set here.
    if (position)
    {
        Lambda::setCursor(windowsManager, printingOrchestrator, currFrameVisitor, halfFrameUpVisitor, *position);
    }
}

void ActionReader::reloadDocument()
{
    const auto window = bottomBar->getParentWindowHandler();
    window->getStorage()->reload(printingOrchestrator->isAnyChangesMade(window->getUUID(false)));
}

void ActionReader::handleStashCommand()
{
    if (!configuration->isCacheOn())
    {
        printError(Strings::CACHE_TURNED_OFF);
        return;
    }
    const auto window = bottomBar->getParentWindowHandler();
    try
    {
        // A result of 0 means that nothing was stashed. The success message is reached only with
        // another result and no exception.
        if (printingOrchestrator->dumpCache(window->getUUID(false), window->getStorage()) == 0)
        {
            printError(Strings::CACHE_NOTHING_TO_STASH);
            return;
        }
    }
    catch (const utils::exception::OstrelStashUnconfirmedException& error)
    {
        // The stash is in place; what is not known is said as an error.
        throw utils::exception::OstrelRuntimeException(
            "Changes stashed, but whether they reached the disk could not be confirmed:", utils::errorText(error));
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
    // Clearing the container invalidates iterators into it, so currentBreakPoint has to be reset
    // in the same step before other code uses it.
    currentBreakPoint = breakPoints.end();
    print(Strings::DROPPPED_ALL_BREAKPOINTS, true);
}
} // namespace ostrel::reader
