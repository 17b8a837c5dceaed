#include "core/KeyCodes.h"
#include "input/ActionReader.h"

#include "actions/ActionHandler.h"
#include "actions/AtomicFileWriter.h"
#include "actions/SaveChangesAction.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/FileWrites.h"
#include "core/FileExtents.h"
#include "core/FileIdentity.h"
#include "core/FilesystemInterface.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/AbstractStorageFactory.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsManager.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::reader
{
using utils::datatypes::ERROR;
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::Strings;
using utils::helpers::Conversion;
using utils::helpers::Lambda;

namespace
{
using namespace ostrel::utils::keys;

const std::u32string SAVING_TO_CURRENT_FILE = U"Saving to current file";
const std::u32string SAVING_TO = U"Saving to : ";

// Waits for y/Y or n/N; a resize rebuilds the screen and shows the question
// again, every other key is ignored.
bool askYesNo(Reader& reader, std::unique_ptr<windows::SubWindowInterface>& bottomBar, const std::u32string& question)
{
    while (true)
    {
        const char32_t key = reader.getNextCharacter(bottomBar->getLibraryWindowHandler());
        if (key == U'y' || key == U'Y')
        {
            return true;
        }
        if (key == U'n' || key == U'N')
        {
            return false;
        }
        if (key == KEY_RESIZE_CODE)
        {
            reader.terminalDimensionsChangeHandler(std::optional<std::u32string>(question), uint64_t{0});
        }
    }
}

// What a name holds, as one look found it: a file (its status, a link not
// followed) or nothing.
std::optional<struct stat> lookAt(const std::string& name)
{
    struct stat found
    {
    };
    if (::lstat(name.c_str(), &found) != 0)
    {
        return std::nullopt;
    }
    return found;
}

std::string baseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The room on disk the saved document can take at most: its size, or less
// where holes of a sparse file stay holes.
uint64_t roomNeeded(utils::storage::AbstractStorage& storage, const utils::datatypes::Uuid& windowId,
                    printer::PrintingOrchestratorInterface& orchestrator)
{
    const uint64_t inserted = orchestrator.getTotalBytesOfNewChanges(windowId);
    const uint64_t documentSize = storage.getSize() + inserted - orchestrator.getTotalBytesOfDeletions(windowId);
    try
    {
        const uint64_t room = utils::FileExtents::roomForCopy(storage.getOpenDescriptor(), storage.getSize());
        return std::min(documentSize, room + inserted);
    }
    catch (const std::exception&)
    {
        // The file is gone from its name: no holes are known.
        return documentSize;
    }
}
} // namespace

bool ActionReader::handleSaveCommand()
{
    const std::shared_ptr<windows::MainWindowInterface> window = bottomBar->getParentWindowHandler();
    const utils::datatypes::Uuid windowId = window->getUUID(false);
    std::shared_ptr<utils::storage::AbstractStorage> storage = window->getStorage();

    const bool pathGiven = Conversion::splitString(commandBuffer).size() > 1;
    const std::string documentName = storage->getName();

    std::string resolved;
    try
    {
        resolved = resolveTypedPath(documentName);
    }
    catch (const utils::exception::OstrelRuntimeException&)
    {
        printError(Strings::UNKNOWN_PROBLEM);
        return false;
    }
    std::string target = pathGiven ? resolved : documentName;
    const std::u32string progressText =
        pathGiven ? SAVING_TO + Lambda::mapStringToWideString(resolved) : SAVING_TO_CURRENT_FILE;

    // The time the file on disk was last written, as the file's status
    // gives it. Opening a storage over the name for it would create a
    // missing file anew (making a vanished document look present), refuse a
    // folder in its place or a file no longer readable, and check the
    // window's change folder: none of that may stop a save elsewhere. No
    // regular file there: no time; the save itself then reports the loss.
    const std::optional<std::chrono::nanoseconds> diskTime = Lambda::getRegularFileWriteTime(documentName);

    // A directory given as the target stands for the document's name in it;
    // the checks of the folder then look at that directory itself.
    const bool directoryTarget = pathGiven && filesystem->isFileExist(target) && filesystem->isFileDirectory(target);
    if (directoryTarget)
    {
        if (target.back() != '/')
        {
            target += '/';
        }
        target += baseName(documentName);
    }

    if (!filesystem->isFolderExist(utils::FileWrites::folderOf(target)))
    {
        printError(Strings::FOLDER_DOES_NOT_EXIST);
        return false;
    }
    if (!filesystem->hasFolderWritePermissions(target))
    {
        printError(Strings::FOLDER_NO_PERMISSIONS_TO_WRITE);
        return false;
    }
    // What the name holds must be a file (or nothing) to be replaced; the
    // document's own name is the save's to look at (a FIFO there is a file
    // gone).
    if (target != documentName)
    {
        if (const auto refusal = action::SaveChangesAction::refusedTarget(target))
        {
            printError(*refusal);
            return false;
        }
    }
    // Files that saves of ended runs left beside the target take room.
    action::AtomicFileWriter::removeLeftovers(target);
    if (!filesystem->hasDiskEnoughSpace(target, roomNeeded(*storage, windowId, *printingOrchestrator)))
    {
        printError(Strings::DISK_NO_SPACE_LEFT);
        return false;
    }

    // What the save may replace. Over the document's own name: its file as
    // the window read it, until the user agrees to replace what the name
    // holds instead. Over another name: what it held when its user was
    // asked about it (nothing: a new name). Every question can take its
    // time, so the name is looked at again after the last one.
    bool ownFileAsRead = target == documentName && diskTime.has_value();
    std::optional<struct stat> agreed = lookAt(target);
    // Asks question; a yes agrees to replace what the name holds at the
    // time of the question, in place of the document's own file as read
    // where the question says that the file changed.
    const auto ask = [&](const std::u32string& question) {
        const std::optional<struct stat> seen = lookAt(target);
        currentOstrelMode = OSTREL_MODE::YES_NO_PROMPT;
        printWithoutDelay(question, true);
        if (!askYesNo(*this, bottomBar, question))
        {
            return false;
        }
        if (!ownFileAsRead || question == Strings::FILE_WAS_MODIFIED)
        {
            ownFileAsRead = false;
            agreed = seen;
        }
        return true;
    };

    bool askOverwrite = false;
    if (directoryTarget)
    {
        askOverwrite = filesystem->isFileExist(target);
    }
    else
    {
        // Only a save over the document's own name would override the
        // file on disk that changed since the document's edits were made
        // over it (newer, or older put back), or that changed while a save
        // read it; a save elsewhere leaves it alone. A name that holds no
        // file has nothing to override.
        const bool changedOnDisk = storage->wasConcurrentlyModified() ||
                                   (diskTime.has_value() && storage->getLastModificationTimestamp() != *diskTime);
        if (target == documentName && diskTime.has_value() && changedOnDisk && !ask(Strings::FILE_WAS_MODIFIED))
        {
            return false;
        }
        if (!pathGiven)
        {
            if (!printingOrchestrator->isAnyChangesMade(windowId))
            {
                printError(Strings::NO_CHANGES_MADE);
                return false;
            }
        }
        else
        {
            askOverwrite = filesystem->isFileExist(target);
        }
    }

    // A file the user could not write is replaced only when the user says
    // so; the question stands for the one about an existing file too.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
    {
        if (!ask(Strings::FILE_READ_ONLY))
        {
            return false;
        }
        askOverwrite = false;
    }

    if (askOverwrite && !ask(Strings::FILE_ALREADY_EXIST))
    {
        return false;
    }

    // A plain ':w' of a document whose file is gone is refused by the save.
    const bool replacing = pathGiven || diskTime.has_value();
    while (replacing)
    {
        const std::optional<struct stat> now = lookAt(target);
        const bool asAgreed =
            ownFileAsRead ? now && storage->standsOn(*now) && !storage->wasConcurrentlyModified()
                          : (agreed ? now && utils::FileIdentity::isUnchanged(*agreed, *now) : !now);
        if (asAgreed)
        {
            agreed = now;
            break;
        }
        if (!ask(Strings::FILE_WAS_MODIFIED))
        {
            return false;
        }
    }

    auto save = std::make_unique<action::SaveChangesAction>(
        action::SaveChangesActionInput(printingOrchestrator, storageFactory, windowId, window->getBufferFiller(),
                                       storage, windowsManager, target, currFrameVisitor, changesStack, progressText));
    if (replacing)
    {
        // Checked again by the save the moment before it replaces the name.
        save->expectTarget(agreed);
    }
    const action::SaveChangesActionOutput output = actionHandler->handle(std::move(save));
    // A save that replaced the file leaves the window on the new one; the
    // replaced file must not stay open while the outcome shows.
    storage.reset();

    if (output.getResult() == ERROR::SAVED)
    {
        print(output.reason.value_or(Strings::SAVE_SUCCESS), true);
        return true;
    }
    if (output.getResult() == ERROR::FAILED)
    {
        printError(output.reason.value_or(Strings::FILE_DELETED_DURING_SAVING));
    }
    else
    {
        Lambda::subWindowPrint(Strings::SAVE_INTERRUPTED, {0, false}, bottomBar, getProgressWindow(),
                               currFrameVisitor);
        if (askYesNo(*this, bottomBar, Strings::SAVE_INTERRUPTED) && output.fileName.has_value())
        {
            // The name is that of the file the save created for itself and
            // wrote in part; never the document nor the file the save was to
            // replace. A failure to remove it leaves the editor running,
            // edits and all, and says why.
            const std::string& partial = *output.fileName;
            if (partial != documentName && partial != target)
            {
                storageFactory->removeStorage(partial);
            }
        }
    }
    printWithoutDelay(Strings::EMPTY_STRING, false);
    currentOstrelMode = OSTREL_MODE::COMMAND;
    windowsManager->refreshAllWindows(currFrameVisitor, {});
    return true;
}
} // namespace ostrel::reader
