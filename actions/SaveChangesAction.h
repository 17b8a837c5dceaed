#pragma once

#include "actions/ActionHandler.h"
#include "core/DataTypes.h"
#include "core/Uuid.h"

#include <memory>
#include <optional>
#include <string>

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
class FileRangeCopierInterface;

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
    SaveChangesActionOutput(utils::datatypes::ERROR result, const std::optional<std::string>& fileName);

    utils::datatypes::ERROR getResult() const { return result; }

    utils::datatypes::ERROR result;
    // The partly written file of an interrupted or failed write.
    std::optional<std::string> fileName;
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
class SaveChangesAction : public SaveChangesOperands
{
public:
    explicit SaveChangesAction(SaveChangesActionInput&& input);

    SaveChangesActionOutput execute(std::shared_ptr<utils::FilesystemInterface> filesystem);
    // Drops every change of the window.
    void cleanUp(const utils::datatypes::Uuid& window);
    // What copies the unedited ranges of the edited file into the new one;
    // by default the system's copy, which falls back to reads and writes
    // wherever it is refused.
    void setFileRangeCopier(std::shared_ptr<FileRangeCopierInterface> rangeCopier);

    SaveChangesActionOutput result;

private:
    // Writes the merged document piece by piece into a hidden file in the
    // target's folder (polling ctrl+c, SIGBUS and resizes between pieces,
    // showing the progress), then puts it in place of the edited file or
    // of the target. Interrupted or failed, the partial file is kept and
    // named in the output.
    SaveChangesActionOutput writeDocument(bool sameFile, std::shared_ptr<utils::storage::AbstractStorage> source);
    // Puts the written hidden file in place of the edited one.
    void replaceEditedFile(const std::string& hiddenName, uint64_t frameOffset);

    std::shared_ptr<FileRangeCopierInterface> copier;
};
} // namespace ostrel::action
