#pragma once

#include "actions/ActionHandler.h"
#include "actions/AgreedTarget.h"
#include "core/DataTypes.h"
#include "core/Uuid.h"

#include <memory>
#include <optional>
#include <string>

#include <sys/stat.h>

namespace ostrel::utils
{
class BufferFillerInterface;
class FilesystemInterface;
} // namespace ostrel::utils
namespace ostrel::utils::storage
{
class AbstractStorage;
class AbstractStorageFactory;
} // namespace ostrel::utils::storage
namespace ostrel::printer
{
class ChangesStack;
class PrintingVisitorInterface;
} // namespace ostrel::printer

namespace ostrel::action
{
class AtomicFileWriter;
class FileRangeCopierInterface;
class SaveLock;

// What a save works with; the input and the action both hold it.
struct SaveChangesOperands
{
    SaveChangesOperands(std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                        std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory,
                        const utils::datatypes::Uuid& windowId,
                        const std::unique_ptr<utils::BufferFillerInterface>& bufferFiller,
                        std::shared_ptr<utils::storage::AbstractStorage> storage,
                        std::shared_ptr<windows::WindowsManager> windowsManager, std::string targetPath,
                        std::unique_ptr<printer::PrintingVisitorInterface>& visitor,
                        std::shared_ptr<printer::ChangesStack> changesStack, std::u32string progressText);

    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory;
    const utils::datatypes::Uuid& windowId;
    const std::unique_ptr<utils::BufferFillerInterface>& bufferFiller;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    std::string targetPath;
    std::unique_ptr<printer::PrintingVisitorInterface>& visitor;
    std::shared_ptr<printer::ChangesStack> changesStack;
    std::u32string progressText;
};

class SaveChangesActionInput : public SaveChangesOperands
{
public:
    using SaveChangesOperands::SaveChangesOperands;
};

class SaveChangesActionOutput
{
public:
    SaveChangesActionOutput(utils::datatypes::ERROR result, const std::optional<std::string>& fileName,
                            const std::optional<std::u32string>& reason = std::nullopt);

    utils::datatypes::ERROR getResult() const { return result; }

    utils::datatypes::ERROR result;
    // The partly written file of an interrupted or failed write.
    std::optional<std::string> fileName;
    // Why a save failed, where that is not the loss of the edited file; of
    // a save that took place, why it could not be confirmed on disk.
    std::optional<std::u32string> reason;
};

// Writes the document of one main window (its file merged with the window's
// changes) to disk, chunk by chunk. The document always goes into a new
// hidden file beside the target first ("." + name + ".oxl"), which replaces
// the target in one rename only once it is complete and synced, so that no
// failure and no interruption can damage the file being replaced.
//
// Saving to the edited file itself then maps the window onto the new file
// and rebases every stored position of the window to plain byte offsets;
// saving to another file leaves the window as it is.
//
// The new file keeps what the file it replaces was (owner, group,
// permissions, access list, extended attributes; see FileAttributes); a
// new file of another name gets the edited file's permission bits. Holes
// of a sparse file stay holes. A name that holds no file (a device, a FIFO,
// a socket) is never replaced, and a file that changed on disk while the
// save read it is not replaced by a document that lacks the change. The
// name is replaced only while it holds what the save may replace (see
// expectTarget), as the last look before the rename finds it; that look
// and the rename are one step for every save of the name (see SaveLock),
// whose lock the save takes before the new file takes its final mode, and
// waits for while another run's save holds it, saying so.
class SaveChangesAction : public SaveChangesOperands
{
public:
    explicit SaveChangesAction(SaveChangesActionInput&& input);

    // Why a save may not replace what the name holds (a device, a FIFO, a
    // socket, also behind a link); nothing when it holds a file or nothing.
    static std::optional<std::u32string> refusedTarget(const std::string& path);

    SaveChangesActionOutput execute(std::shared_ptr<utils::FilesystemInterface> filesystem);
    // Drops every change of the window.
    void cleanUp(const utils::datatypes::Uuid& window);
    // What copies the unedited ranges of the edited file into the new one;
    // by default the system's copy, which falls back to reads and writes
    // wherever it is refused.
    void setFileRangeCopier(std::shared_ptr<FileRangeCopierInterface> rangeCopier);
    // What the target's name must hold the moment the save replaces it:
    // what its user agreed to replace (no file: then nothing that another
    // program puts there meanwhile is replaced; and where the target is the
    // edited file's own name, gone from the disk, the document is written
    // there as a new file). Without it: for a save over the edited file,
    // that file as the window read it; for another target, what its name
    // held when the save began.
    void expectTarget(const AgreedTarget& agreed);

    SaveChangesActionOutput result;

private:
    // Writes the merged document piece by piece into a hidden file in the
    // target's folder (polling ctrl+c, SIGBUS and resizes between pieces,
    // showing the progress), then puts it in place of the edited file or
    // of the target. Interrupted or failed, the partial file is kept and
    // named in the output.
    SaveChangesActionOutput writeDocument(bool sameFile, std::shared_ptr<utils::storage::AbstractStorage> source);
    // Puts the written file in place of the edited one, and the window on
    // it (written: its storage, read through the file written).
    SaveChangesActionOutput replaceEditedFile(AtomicFileWriter& output,
                                              std::shared_ptr<utils::storage::AbstractStorage> written,
                                              uint64_t frameOffset);

    // Waits until no other save of the target is about to replace it (see
    // SaveLock), saying so in the bottom bar while it waits, and takes the
    // lock. An output when the save ends here: interrupted by ctrl+c, a
    // hang-up or SIGTERM, with the written file gone. Throws when the wait
    // timed out.
    std::optional<SaveChangesActionOutput> lockTarget(SaveLock& lock, AtomicFileWriter& output);

    // A save that took place; unconfirmed says why its name could not be
    // confirmed on disk, if it could not.
    static SaveChangesActionOutput saved(const std::string& unconfirmed);

    std::shared_ptr<FileRangeCopierInterface> copier;
    // See expectTarget.
    std::optional<AgreedTarget> expected;
};
} // namespace ostrel::action
