#include "actions/SaveChangesAction.h"

#include "actions/AtomicFileWriter.h"
#include "actions/DocumentRangesWriter.h"
#include "actions/FileRangeCopier.h"
#include "actions/LongActionScreen.h"
#include "actions/SaveLock.h"
#include "app/KeyStroke.h"
#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/FileAttributes.h"
#include "core/FileIdentity.h"
#include "core/Filesystem.h"
#include "core/FilesystemInterface.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Signals.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/AbstractStorageFactory.h"
#include "document/ChangesStack.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/BufferFillerInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/MessageFit.h"
#include "screen/NCursesBottomBarWindowDecorator.h"
#include "screen/NCursesWrapper.h"
#include "screen/PrintingVisitorInterface.h"
#include "screen/WindowsManager.h"
#include "search/SearchResultsController.h"

#include <chrono>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::action
{
using utils::datatypes::ERROR;
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::PositionRanges;
using utils::datatypes::Strings;
using utils::datatypes::Uuid;
using utils::datatypes::VirtualPosition;

namespace
{
// The progress text and the saving mode appear once a save has run this long.
constexpr std::chrono::nanoseconds PROGRESS_TEXT_DELAY{101'000'000};
// How often a running save redraws its progress and looks for a key.
constexpr std::chrono::milliseconds SCREEN_INTERVAL{40};
// How long a save waits for another save of the same file to rename: one
// that holds its lock longer has stopped (a stopped process keeps it).
constexpr std::chrono::milliseconds SAVE_LOCK_LIMIT{10'000};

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

SaveChangesActionOutput::SaveChangesActionOutput(ERROR result, const std::optional<std::string>& fileName,
                                                 const std::optional<std::u32string>& reason)
    : result(result), fileName(fileName), reason(reason)
{
}

std::optional<std::u32string> SaveChangesAction::refusedTarget(const std::string& path)
{
    struct stat found
    {
    };
    if (::stat(path.c_str(), &found) != 0)
    {
        return std::nullopt;
    }
    if (S_ISCHR(found.st_mode))
    {
        return Strings::CANNOT_OVERRIDE_CHARACTER_DEVICE;
    }
    if (S_ISBLK(found.st_mode))
    {
        return Strings::CANNOT_OVERRIDE_BLOCK_DEVICE;
    }
    if (S_ISFIFO(found.st_mode))
    {
        return Strings::CANNOT_OVERRIDE_FIFO;
    }
    if (S_ISSOCK(found.st_mode))
    {
        return Strings::CANNOT_OVERRIDE_SOCKET;
    }
    return std::nullopt;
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

void SaveChangesAction::expectTarget(const AgreedTarget& agreed)
{
    expected = agreed;
}

std::optional<SaveChangesActionOutput> SaveChangesAction::lockTarget(SaveLock& lock, AtomicFileWriter& output)
{
    // A long name loses the middle of its folders, never the way out.
    const std::u32string waiting = utils::MessageFit::fit(
        Strings::WAITING_FOR_SAVE + utils::helpers::Lambda::mapStringToWideString(targetPath) +
            Strings::WAITING_FOR_SAVE_END,
        windows::NCursesBottomBarWindowDecorator::textColumns());
    bool waited = false;
    SaveLock::Wait wait{SAVE_LOCK_LIMIT,
                        [&] {
                            waited = true;
                            currentOstrelMode = OSTREL_MODE::SAVE_IN_PROGRESS;
                            whileFileMayBeGone([&] { windowsManager->refreshAllWindows(visitor, {}); });
                            LongActionScreen::printInBottomBar(*windowsManager, windowId, waiting, 0, false, visitor);
                            utils::NCursesWrapper::applyRefresh();
                        },
                        [&] {
                            if (LongActionScreen::pollKey(*windowsManager, windowId) == LongActionScreen::RESIZE_KEY)
                            {
                                whileFileMayBeGone([&] {
                                    LongActionScreen::redrawAfterResize(*windowsManager, windowId, waiting, visitor);
                                });
                            }
                            // The run that a hang-up or SIGTERM ends keeps its
                            // edits (stashed), not its place in the queue.
                            return utils::helpers::sigIntReceived.load() != 0 || utils::helpers::isTerminalLost();
                        }};
    const auto outcome = lock.take(targetPath, wait);
    if (outcome == SaveLock::Outcome::INTERRUPTED)
    {
        // Nothing of the save is left: its file has no name yet (or the
        // hidden name it had goes).
        output.discard();
        return SaveChangesActionOutput(ERROR::INTERRUPTED, std::nullopt);
    }
    if (outcome == SaveLock::Outcome::TIMED_OUT)
    {
        throw utils::exception::OstrelRuntimeException("Could not lock", targetPath, ":",
                                                       "another save of it has not ended");
    }
    if (waited)
    {
        // The save goes on.
        LongActionScreen::printInBottomBar(*windowsManager, windowId, progressText, 0, false, visitor);
        utils::NCursesWrapper::applyRefresh();
    }
    return std::nullopt;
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
    const bool present = filesystem->isRegularFile(editedName);
    const bool sameFile = present && targetPath == editedName;
    std::optional<utils::storage::ReadsAfterRemoval> readsAfterRemoval;
    if (!present)
    {
        // A file deleted on disk cannot be replaced, but its document can
        // go to another file, or to the name itself once it holds nothing
        // and the user named it to be written anew. So for a name that now
        // holds no regular file (a FIFO, a device, a folder): what is there
        // is not the user's document, and is left as it is.
        const bool writtenAnew = expected && expected->isNoFile() && expected->isHeldBy(editedName);
        if (targetPath == editedName && !writtenAnew)
        {
            return result = SaveChangesActionOutput(ERROR::FAILED, std::nullopt);
        }
        readsAfterRemoval.emplace(*storage);
    }
    else if (sameFile && !orchestrator->isAnyChangesMade(windowId))
    {
        return result = SaveChangesActionOutput(ERROR::SAVED, std::nullopt);
    }
    else if (const auto refusal = refusedTarget(targetPath))
    {
        return result = SaveChangesActionOutput(ERROR::FAILED, std::nullopt, refusal);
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
        // (Or a new name that another program took meanwhile.)
        return result = SaveChangesActionOutput(ERROR::FAILED, std::nullopt, Strings::FILE_CHANGED_DURING_SAVING);
    }
}

SaveChangesActionOutput SaveChangesAction::writeDocument(bool sameFile,
                                                         std::shared_ptr<utils::storage::AbstractStorage> source)
{
    const auto started = std::chrono::steady_clock::now();
    const VirtualPosition end = orchestrator->getFirstInvalidPosition(windowId, source);
    // Where the first character the window shows lands in the saved file.
    const uint64_t frameOffset =
        orchestrator->convertVirtualPositionToByteOffset(bufferFiller->getFramePositions().start, windowId);

    // The file as the save found it, through the descriptor the document
    // is read from: a file that has changed by the end (lines appended,
    // rewritten in place) must not be replaced by a document without it.
    const int held = source->getOpenDescriptor();
    struct stat atStart
    {
    };
    const bool watched = held >= 0 && ::fstat(held, &atStart) == 0;
    const auto unchanged = [&]() {
        struct stat now
        {
        };
        return !watched || (::fstat(held, &now) == 0 && utils::FileIdentity::isUnchanged(atStart, now));
    };
    // What the save may replace: as agreed, or the edited file as the
    // window read it, or what another name held when the save began.
    const AgreedTarget agreed =
        expected ? *expected : (sameFile ? AgreedTarget::editedFile(storage) : AgreedTarget::asFoundAt(targetPath));

    // Removed again by its destructor if anything below throws.
    AtomicFileWriter output(sameFile ? source->getName() : targetPath);

    std::vector<char> piece; // one buffer for every piece read
    DocumentRangesWriter writer(output, *source, *copier, piece);
    // With a descriptor, which notices a deletion of the file itself, the
    // file is looked up by name once for the whole save, not per piece.
    std::unique_ptr<utils::storage::StorageOperation> wholeSave;
    bool shown = false;
    auto drawn = std::chrono::steady_clock::time_point{};
    std::optional<ERROR> stopped;
    const VirtualPosition first = orchestrator->getFirstValidPosition(windowId);
    const bool whole = writer.writeDocument(
        *orchestrator, windowId, source, configuration->getMemoryBytesRelaxed(), [&](const VirtualPosition& pos) {
            const bool last = !(pos < end);
            if (pos != first || last)
            {
                // The terminal is served (progress drawn, keys polled) a few
                // dozen times a second, not after every piece: a piece takes
                // well under a millisecond, and each update costs several
                // system calls.
                const auto now = std::chrono::steady_clock::now();
                if (last || now - drawn >= SCREEN_INTERVAL)
                {
                    drawn = now;
                    windowsManager->refreshProgresWindow(
                        visitor, windowId,
                        printer::OptionalFrame({utils::windows::FramePositions(pos, {0, 0}), pos}));
                    utils::NCursesWrapper::applyRefresh();
                    if (last)
                    {
                        // A signal during the last piece is not reported:
                        // the save completes.
                        return true;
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
            // The flags are looked at only between pieces.
            if (utils::helpers::sigIntReceived.load() != 0)
            {
                stopped = ERROR::INTERRUPTED;
                return false;
            }
            if (utils::helpers::sigBusReceived.load() != 0)
            {
                stopped = ERROR::FAILED;
                return false;
            }
            if (source->getOpenDescriptor() >= 0 && !wholeSave)
            {
                wholeSave = std::make_unique<utils::storage::StorageOperation>(*source);
            }
            return true;
        });
    if (!whole)
    {
        output.keep();
        return SaveChangesActionOutput(*stopped, output.getPath());
    }

    wholeSave.reset();
    // From here until its rename, every other save of the name is held off
    // (the last look and the rename are one step), and a run that ends
    // meanwhile leaves a record of its file beside the name: the file it
    // is about to name is known for a leftover whatever mode it takes.
    SaveLock lock;
    if (auto stop = lockTarget(lock, output))
    {
        return *stop;
    }
    output.recordIn(lock);
    if (lock.abandoned())
    {
        AtomicFileWriter::removeLeftovers(targetPath, lock.abandoned());
    }

    // The new file keeps what the file it replaces was; a new name gets the
    // edited file's permissions, or those of a new file where the edited
    // file is gone.
    const std::optional<utils::FileAttributes> replaced = utils::FileAttributes::of(targetPath);
    const struct stat* permissions = source->getPermissions();
    struct stat fresh
    {
    };
    if (permissions == nullptr)
    {
        fresh.st_mode = AtomicFileWriter::newFileMode();
        permissions = &fresh;
    }
    // The window goes on with a document's storage of the file written
    // (which keeps what it needs to tell lines appended from other
    // changes), opened through the writer's own descriptor while the file
    // may still be read: the mode it takes may keep its owner from opening
    // it again.
    std::shared_ptr<utils::storage::AbstractStorage> written;
    output.finish(replaced ? &*replaced : nullptr, permissions, [&] {
        const auto reading = sameFile ? output.openForReading() : std::nullopt;
        if (reading)
        {
            written = storageFactory->getStorageOfOpenFile(reading->descriptor, reading->path, targetPath);
        }
    });
    // What the name holds is looked at again, the moment before it goes.
    if (const auto refusal = refusedTarget(targetPath))
    {
        // Something else took the name meanwhile (a FIFO, a device).
        written.reset();
        output.discard();
        return SaveChangesActionOutput(ERROR::FAILED, std::nullopt, refusal);
    }
    if (!agreed.isHeldBy(targetPath) || (sameFile && (!unchanged() || !written)))
    {
        // Another file took the name since its user saw what it held
        // (another run's save), or lines were appended to the edited file
        // meanwhile, or it was rewritten: the document written lacks what
        // changed. The file stays, the edits too, and the next save of the
        // edited file asks first.
        written.reset();
        output.discard();
        if (sameFile)
        {
            storage->recordConcurrentModification();
        }
        return SaveChangesActionOutput(ERROR::FAILED, std::nullopt, Strings::FILE_CHANGED_DURING_SAVING);
    }
    if (sameFile)
    {
        return replaceEditedFile(output, written, frameOffset);
    }
    return saved(output.replace(targetPath, agreed.isNoFile()));
}

SaveChangesActionOutput SaveChangesAction::replaceEditedFile(AtomicFileWriter& output,
                                                             std::shared_ptr<utils::storage::AbstractStorage> written,
                                                             uint64_t frameOffset)
{
    // The save has taken place once the rename is done, whether or not the
    // folder can be synced then: the window takes up the file it wrote.
    const std::string unconfirmed = output.replace(storage->getName());
    bufferFiller->takeOverStorage(written, frameOffset);
    // The re-basings convert positions through the window's changes, so
    // they come before the changes are dropped.
    utils::algorithm::SearchResultsController::normalizeResultsAfterSave(windowId, orchestrator, storage);
    reader::KeyStroke::normalizeAfterSave(orchestrator, windowId);
    orchestrator->normalizeAfterSave(windowId);
    orchestrator->removeChangesRelatedToWindow(windowId);
    if (configuration->isHexMode())
    {
        // The text pane beside the hex window reads the same document: it
        // goes over to the new file too.
        if (const auto pane = windowsManager->getMainWindow(windowsManager->getSecondaryActiveMainWindowForHexMode()))
        {
            pane->getBufferFiller()->takeOverStorage(bufferFiller->getStorage(), frameOffset);
        }
    }
    return saved(unconfirmed);
}

SaveChangesActionOutput SaveChangesAction::saved(const std::string& unconfirmed)
{
    if (unconfirmed.empty())
    {
        return SaveChangesActionOutput(ERROR::SAVED, std::nullopt);
    }
    return SaveChangesActionOutput(
        ERROR::SAVED, std::nullopt,
        Strings::SAVED_UNCONFIRMED + utils::helpers::Conversion::removeWhiteCharactersOnBothEnds(
                                         utils::helpers::Lambda::mapStringToWideString(unconfirmed)));
}

SaveChangesActionOutput ActionHandler::handle(std::unique_ptr<SaveChangesAction> action)
{
    return action->execute(std::make_shared<utils::Filesystem>());
}
} // namespace ostrel::action
