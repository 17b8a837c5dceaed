#include "core/KeyCodes.h"
#include "input/ActionReader.h"

#include "actions/ActionHandler.h"
#include "actions/AgreedTarget.h"
#include "actions/AtomicFileWriter.h"
#include "actions/SaveChangesAction.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/FileWrites.h"
#include "core/FileExtents.h"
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

// What one ':w' works with, from the line typed to the save's outcome.
struct ActionReader::SaveRequest
{
    explicit SaveRequest(std::shared_ptr<windows::MainWindowInterface> active)
        : window(std::move(active)), windowId(window->getUUID(false)), storage(window->getStorage())
    {
    }

    std::shared_ptr<windows::MainWindowInterface> window;
    utils::datatypes::Uuid windowId;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    bool pathGiven = false;
    std::string documentName;
    // The name saved to: the document's own, or the path typed (a
    // directory's the document's name in it).
    std::string target;
    bool directoryTarget = false;
    std::u32string progressText;
    // The time the file on disk was last written; none when its name holds
    // no regular file.
    std::optional<std::chrono::nanoseconds> diskTime;
    // What the save may replace. Over the document's own name: its file as
    // the window read it, until the user agrees to replace what the name
    // holds instead. Over another name: what it held when its user was
    // asked about it (nothing: a new name). Every question can take its
    // time, so the name is looked at again after the last one.
    action::AgreedTarget agreed;
    // What is agreed to is the edited file as the window read it.
    bool ownFileAsRead = false;
};

bool ActionReader::handleSaveCommand()
{
    std::optional<SaveRequest> request = saveRequest();
    if (!request || !checkSaveFolder(*request) || !checkSaveRoom(*request) || !agreeToReplace(*request))
    {
        return false;
    }
    return reportSave(*request, runSave(*request));
}

std::optional<ActionReader::SaveRequest> ActionReader::saveRequest()
{
    SaveRequest request(bottomBar->getParentWindowHandler());
    request.pathGiven = Conversion::splitString(commandBuffer).size() > 1;
    request.documentName = request.storage->getName();

    std::string resolved;
    try
    {
        resolved = resolveTypedPath(request.documentName);
    }
    catch (const utils::exception::OstrelRuntimeException&)
    {
        printError(Strings::UNKNOWN_PROBLEM);
        return std::nullopt;
    }
    request.target = request.pathGiven ? resolved : request.documentName;
    request.progressText =
        request.pathGiven ? SAVING_TO + Lambda::mapStringToWideString(resolved) : SAVING_TO_CURRENT_FILE;

    // The time the file on disk was last written, as the file's status
    // gives it. Opening a storage over the name for it would create a
    // missing file anew (making a vanished document look present), refuse a
    // folder in its place or a file no longer readable, and check the
    // window's change folder: none of that may stop a save elsewhere. No
    // regular file there: no time; the save itself then reports the loss.
    request.diskTime = Lambda::getRegularFileWriteTime(request.documentName);

    // A directory given as the target stands for the document's name in it;
    // the checks of the folder then look at that directory itself.
    request.directoryTarget = request.pathGiven && filesystem->isFileExist(request.target) &&
                              filesystem->isFileDirectory(request.target);
    if (request.directoryTarget)
    {
        if (request.target.back() != '/')
        {
            request.target += '/';
        }
        request.target += baseName(request.documentName);
    }
    request.ownFileAsRead = request.target == request.documentName && request.diskTime.has_value();
    request.agreed = request.ownFileAsRead ? action::AgreedTarget::editedFile(request.storage)
                                           : action::AgreedTarget::asFoundAt(request.target);
    return request;
}

bool ActionReader::checkSaveFolder(const SaveRequest& request)
{
    if (!filesystem->isFolderExist(utils::FileWrites::folderOf(request.target)))
    {
        printError(Strings::FOLDER_DOES_NOT_EXIST);
        return false;
    }
    if (!filesystem->hasFolderWritePermissions(request.target))
    {
        printError(Strings::FOLDER_NO_PERMISSIONS_TO_WRITE);
        return false;
    }
    // What the name holds must be a file (or nothing) to be replaced; the
    // document's own name is the save's to look at (a FIFO there is a file
    // gone).
    if (request.target != request.documentName)
    {
        if (const auto refusal = action::SaveChangesAction::refusedTarget(request.target))
        {
            printError(*refusal);
            return false;
        }
    }
    return true;
}

bool ActionReader::checkSaveRoom(const SaveRequest& request)
{
    // Files that saves of ended runs left beside the target take room.
    action::AtomicFileWriter::removeLeftovers(request.target);
    if (!filesystem->hasDiskEnoughSpace(request.target,
                                        roomNeeded(*request.storage, request.windowId, *printingOrchestrator)))
    {
        printError(Strings::DISK_NO_SPACE_LEFT);
        return false;
    }
    return true;
}

bool ActionReader::askAboutTarget(SaveRequest& request, const std::u32string& question)
{
    // A yes agrees to replace what the name holds at the time of the
    // question, in place of the document's own file as read where the
    // question says that the file changed.
    const action::AgreedTarget seen = action::AgreedTarget::asFoundAt(request.target);
    currentOstrelMode = OSTREL_MODE::YES_NO_PROMPT;
    printWithoutDelay(question, true);
    if (!askYesNo(*this, bottomBar, question))
    {
        return false;
    }
    if (!request.ownFileAsRead || question == Strings::FILE_WAS_MODIFIED)
    {
        request.ownFileAsRead = false;
        request.agreed = seen;
    }
    return true;
}

bool ActionReader::agreeToReplace(SaveRequest& request)
{
    bool askOverwrite = false;
    if (request.directoryTarget)
    {
        askOverwrite = filesystem->isFileExist(request.target);
    }
    else
    {
        // Only a save over the document's own name would override the
        // file on disk that changed since the document's edits were made
        // over it (newer, or older put back), or that changed while a save
        // read it; a save elsewhere leaves it alone. A name that holds no
        // file has nothing to override.
        const bool changedOnDisk = request.storage->wasConcurrentlyModified() ||
                                   (request.diskTime.has_value() &&
                                    request.storage->getLastModificationTimestamp() != *request.diskTime);
        if (request.target == request.documentName && request.diskTime.has_value() && changedOnDisk &&
            !askAboutTarget(request, Strings::FILE_WAS_MODIFIED))
        {
            return false;
        }
        if (!request.pathGiven && !printingOrchestrator->isAnyChangesMade(request.windowId))
        {
            printError(Strings::NO_CHANGES_MADE);
            return false;
        }
        askOverwrite = request.pathGiven && filesystem->isFileExist(request.target);
    }

    // A file the user could not write is replaced only when the user says
    // so; the question stands for the one about an existing file too.
    if (::faccessat(AT_FDCWD, request.target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
    {
        if (!askAboutTarget(request, Strings::FILE_READ_ONLY))
        {
            return false;
        }
        askOverwrite = false;
    }
    if (askOverwrite && !askAboutTarget(request, Strings::FILE_ALREADY_EXIST))
    {
        return false;
    }

    // A plain ':w' of a document whose file is gone is refused by the save.
    while (replacing(request) && !request.agreed.isHeldBy(request.target))
    {
        if (!askAboutTarget(request, Strings::FILE_WAS_MODIFIED))
        {
            return false;
        }
    }
    return true;
}

bool ActionReader::replacing(const SaveRequest& request)
{
    return request.pathGiven || request.diskTime.has_value();
}

action::SaveChangesActionOutput ActionReader::runSave(SaveRequest& request)
{
    auto save = std::make_unique<action::SaveChangesAction>(action::SaveChangesActionInput(
        printingOrchestrator, storageFactory, request.windowId, request.window->getBufferFiller(), request.storage,
        windowsManager, request.target, currFrameVisitor, changesStack, request.progressText));
    if (replacing(request))
    {
        // Checked again by the save the moment before it replaces the name.
        save->expectTarget(request.agreed);
    }
    const action::SaveChangesActionOutput output = actionHandler->handle(std::move(save));
    // A save that replaced the file leaves the window on the new one; the
    // replaced file must not stay open while the outcome shows.
    request.storage.reset();
    request.agreed = {};
    return output;
}

bool ActionReader::reportSave(const SaveRequest& request, const action::SaveChangesActionOutput& output)
{
    if (output.getResult() == ERROR::SAVED)
    {
        print(output.reason.value_or(Strings::SAVE_SUCCESS), true);
        return true;
    }
    if (output.getResult() == ERROR::FAILED)
    {
        printError(output.reason.value_or(Strings::FILE_DELETED_DURING_SAVING));
    }
    else if (!output.fileName.has_value())
    {
        // Interrupted before anything was written under a name.
        printError(Strings::INTERRUPTED);
    }
    else
    {
        Lambda::subWindowPrint(Strings::SAVE_INTERRUPTED, {0, false}, bottomBar, getProgressWindow(),
                               currFrameVisitor);
        if (askYesNo(*this, bottomBar, Strings::SAVE_INTERRUPTED))
        {
            // The name is that of the file the save created for itself and
            // wrote in part; never the document nor the file the save was to
            // replace. A failure to remove it leaves the editor running,
            // edits and all, and says why.
            const std::string& partial = *output.fileName;
            if (partial != request.documentName && partial != request.target)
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
