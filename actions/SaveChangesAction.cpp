#include "actions/SaveChangesAction.h"

#include "actions/AtomicFileWriter.h"
#include "actions/DocumentRangesWriter.h"
#include "actions/FileRangeCopier.h"
#include "actions/LongActionScreen.h"
#include "app/KeyStroke.h"
#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/Filesystem.h"
#include "core/FilesystemInterface.h"
#include "core/Globals.h"
#include "core/PrivateFile.h"
#include "core/Signals.h"
#include "document/AbstractStorage.h"
#include "document/AbstractStorageFactory.h"
#include "document/ChangesStack.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/BufferFillerInterface.h"
#include "screen/NCursesWrapper.h"
#include "screen/PrintingVisitorInterface.h"
#include "screen/WindowsManager.h"
#include "search/SearchResultsController.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::action
{
using utils::datatypes::ERROR;
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::PositionRanges;
using utils::datatypes::Uuid;
using utils::datatypes::VirtualPosition;

namespace
{
// The progress text and the saving mode appear once a save has run this long.
constexpr std::chrono::nanoseconds PROGRESS_TEXT_DELAY{101'000'000};
// How often a running save redraws its progress and looks for a key.
constexpr std::chrono::milliseconds SCREEN_INTERVAL{40};
} // namespace

SaveChangesOperands::SaveChangesOperands(std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                                         std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory,
                                         const Uuid& windowId,
                                         const std::unique_ptr<utils::BufferFillerInterface>& bufferFiller,
                                         std::shared_ptr<utils::storage::AbstractStorage> storage,
                                         std::shared_ptr<windows::WindowsManager> windowsManager,
                                         std::string targetPath,
                                         std::unique_ptr<printer::PrintingVisitorInterface>& visitor,
                                         std::shared_ptr<printer::ChangesStack> changesStack,
                                         std::u32string progressText)
    : orchestrator(std::move(orchestrator)), storageFactory(std::move(storageFactory)), windowId(windowId),
      bufferFiller(bufferFiller), storage(std::move(storage)), windowsManager(std::move(windowsManager)),
      targetPath(std::move(targetPath)), visitor(visitor), changesStack(std::move(changesStack)),
      progressText(std::move(progressText))
{
}

SaveChangesActionOutput::SaveChangesActionOutput(ERROR result, const std::optional<std::string>& fileName)
    : result(result), fileName(fileName)
{
}

// The input is copied, not moved from: the caller's input stays as it was.
SaveChangesAction::SaveChangesAction(SaveChangesActionInput&& input)
    : SaveChangesOperands(input), result(ERROR::SAVED, std::nullopt),
      copier(std::make_shared<KernelFileRangeCopier>())
{
}

void SaveChangesAction::setFileRangeCopier(std::shared_ptr<FileRangeCopierInterface> rangeCopier)
{
    copier = std::move(rangeCopier);
}

void SaveChangesAction::cleanUp(const Uuid& window)
{
    orchestrator->removeChangesRelatedToWindow(window);
}

SaveChangesActionOutput SaveChangesAction::execute(std::shared_ptr<utils::FilesystemInterface> filesystem)
{
    // ctrl+c stops the save, and only the save.
    utils::helpers::LongOperationSignals signals;
    const std::string editedName = storage->getName();
    // The document is read from the file the window holds open, as the
    // window shows it. A storage opened by name now could be another file
    // (replaced on disk since), a new empty one (deleted since), or none at
    // all (no longer readable, or the window's change folder refused).
    std::shared_ptr<utils::storage::AbstractStorage> source = storage;
    if (!filesystem->isRegularFile(editedName))
    {
        // A file deleted on disk cannot be replaced, but its document can
        // go to another file. So for a name that now holds no regular file
        // (a FIFO, a device, a folder): what is there is not the user's
        // document, and is left as it is.
        if (targetPath == editedName)
        {
            return result = SaveChangesActionOutput(ERROR::FAILED, std::nullopt);
        }
        utils::storage::ReadsAfterRemoval readsAfterRemoval(*storage);
        return result = writeDocument(false, source);
    }
    const bool sameFile = targetPath == source->getName();
    if (sameFile && !orchestrator->isAnyChangesMade(windowId))
    {
        return result = SaveChangesActionOutput(ERROR::SAVED, std::nullopt);
    }
    try
    {
        return result = writeDocument(sameFile, source);
    }
    catch (const utils::exception::OstrelFileNotExistException&)
    {
        // The edited file went away while the save read it: what was
        // written is no copy of the document, and went with the writer.
        return result = SaveChangesActionOutput(ERROR::FAILED, std::nullopt);
    }
    catch (const utils::exception::OstrelFileConcurrentlyModifiedException&)
    {
        // The same for a file cut shorter meanwhile: its reads came short.
        return result = SaveChangesActionOutput(ERROR::FAILED, std::nullopt);
    }
}

namespace
{
// Runs a redraw of the windows during the save. A window whose file is gone
// from its name reports that by throwing; the save goes on regardless: it
// reads the file it holds open, and a save that must fail when the file
// goes (the file itself as the target) notices that between two pieces.
template <typename Redraw> void whileFileMayBeGone(Redraw redraw)
{
    try
    {
        redraw();
    }
    catch (const utils::exception::OstrelFileNotExistException&)
    {
    }
}
} // namespace

SaveChangesActionOutput SaveChangesAction::writeDocument(bool sameFile,
                                                         std::shared_ptr<utils::storage::AbstractStorage> source)
{
    const auto started = std::chrono::steady_clock::now();
    const VirtualPosition end = orchestrator->getFirstInvalidPosition(windowId, source);
    // Where the first character the window shows lands in the saved file.
    const uint64_t frameOffset =
        orchestrator->convertVirtualPositionToByteOffset(bufferFiller->getFramePositions().start, windowId);
    VirtualPosition pos = orchestrator->getFirstValidPosition(windowId);

    // Removed again by its destructor if anything below throws.
    AtomicFileWriter output(utils::helpers::Conversion::toHiddenFile(sameFile ? source->getName() : targetPath));
    const std::string& outputName = output.getPath();
    const uint64_t pieceSize = configuration->getMemoryBytesRelaxed();
    std::vector<char> piece; // one buffer for every piece read
    DocumentRangesWriter writer(output, *source, *copier, piece);
    // With a descriptor, which notices a deletion of the file itself, the
    // file is looked up by name once for the whole save, not per piece.
    std::unique_ptr<utils::storage::StorageOperation> wholeSave;
    bool shown = false;
    auto drawn = std::chrono::steady_clock::time_point{};
    while (true)
    {
        // A piece that has started is always written whole; the flags are
        // looked at only between pieces.
        if (utils::helpers::sigIntReceived.load() != 0)
        {
            output.keep();
            return SaveChangesActionOutput(ERROR::INTERRUPTED, outputName);
        }
        if (utils::helpers::sigBusReceived.load() != 0)
        {
            output.keep();
            return SaveChangesActionOutput(ERROR::FAILED, outputName);
        }
        const int descriptor = source->getOpenDescriptor();
        if (descriptor >= 0 && !wholeSave)
        {
            wholeSave = std::make_unique<utils::storage::StorageOperation>(*source);
        }
        writer.setSourceDescriptor(descriptor);
        const auto next = orchestrator->getContinousRanges(pos, pieceSize, source, windowId, writer);
        if (!(pos < next))
        {
            break;
        }
        pos = next;

        // The terminal is served (progress drawn, keys polled) a few dozen
        // times a second, not after every piece: a piece takes well under
        // a millisecond, and each update costs several system calls.
        const auto now = std::chrono::steady_clock::now();
        const bool last = !(pos < end);
        if (last || now - drawn >= SCREEN_INTERVAL)
        {
            drawn = now;
            windowsManager->refreshProgresWindow(
                visitor, windowId, printer::OptionalFrame({utils::windows::FramePositions(pos, {0, 0}), pos}));
            utils::NCursesWrapper::applyRefresh();
            if (last)
            {
                break;
            }
            if (LongActionScreen::pollKey(*windowsManager, windowId) == LongActionScreen::RESIZE_KEY)
            {
                whileFileMayBeGone([&] {
                    LongActionScreen::redrawAfterResize(*windowsManager, windowId, progressText, visitor);
                });
            }
        }
        if (!shown && now - started >= PROGRESS_TEXT_DELAY)
        {
            currentOstrelMode = OSTREL_MODE::SAVE_IN_PROGRESS;
            whileFileMayBeGone([&] { windowsManager->refreshAllWindows(visitor, {}); });
            LongActionScreen::printInBottomBar(*windowsManager, windowId, progressText, 0, false, visitor);
            utils::NCursesWrapper::applyRefresh();
            shown = true;
        }
    }

    wholeSave.reset();
    // A file that is replaced keeps its owner and group wherever the
    // process may give them (a save as root over another user's file); the
    // permissions are the edited file's.
    struct stat replaced {};
    const struct stat* owner = ::stat(targetPath.c_str(), &replaced) == 0 ? &replaced : nullptr;
    if (sameFile)
    {
        output.finish(storage->getPermissions(), owner);
        replaceEditedFile(outputName, frameOffset);
    }
    else
    {
        output.finish(source->getPermissions(), owner);
        output.replace(targetPath);
    }
    return SaveChangesActionOutput(ERROR::SAVED, std::nullopt);
}

void SaveChangesAction::replaceEditedFile(const std::string& hiddenName, uint64_t frameOffset)
{
    const std::string editedName = storage->getName();
    try
    {
        std::shared_ptr<utils::storage::AbstractStorage> hidden = storageFactory->getStorage(hiddenName, windowId);
        bufferFiller->replaceMappedFile(hidden, frameOffset);
    }
    catch (...)
    {
        // The edited file must not end up missing: when it is gone already,
        // the complete new file takes its name; otherwise the new file goes.
        if (utils::PrivateFile::exists(editedName))
        {
            ::unlink(hiddenName.c_str());
        }
        else if (utils::PrivateFile::exists(hiddenName))
        {
            std::rename(hiddenName.c_str(), editedName.c_str());
        }
        throw;
    }
    // The re-basings convert positions through the window's changes, so
    // they come before the changes are dropped.
    utils::algorithm::SearchResultsController::normalizeResultsAfterSave(windowId, orchestrator, storage);
    reader::KeyStroke::normalizeAfterSave(orchestrator, windowId);
    orchestrator->normalizeAfterSave(windowId);
    orchestrator->removeChangesRelatedToWindow(windowId);
}

SaveChangesActionOutput ActionHandler::handle(std::unique_ptr<SaveChangesAction> action)
{
    return action->execute(std::make_shared<utils::Filesystem>());
}
} // namespace ostrel::action
