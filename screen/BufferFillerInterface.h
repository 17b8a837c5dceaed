#pragma once

#include "core/VirtualPosition.h"
#include "screen/FilledChunk.h"
#include "screen/FramePositions.h"
#include "screen/FrameRows.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::utils::storage
{
class AbstractStorage;
}
namespace ostrel::windows
{
class MainWindowInterface;
}
namespace ostrel::printer
{
class PrintingOrchestratorInterface;
}
namespace ostrel::utils::datatypes
{
class Uuid;
}

namespace ostrel::utils
{
class ScreenBuffer;

// Fills a main window's cell grid from its document, one frame at a time.
class BufferFillerInterface
{
public:
    // Storage cursor to the position's file offset, then the frame starts there.
    virtual void setStartFramePosition(const datatypes::VirtualPosition& position) = 0;
    virtual void setEndFramePosition(const datatypes::VirtualPosition& position) = 0;
    // Moves the frame, fills a new buffer and keeps it.
    virtual ScreenBuffer& getNewWindowBuffer(::ostrel::windows::MainWindowInterface* window, FilledChunk chunk,
                                             std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator) = 0;
    // The buffer of the last fill; none before the first.
    virtual ScreenBuffer* getScreenBuffer() const = 0;
    virtual const utils::windows::FramePositions& getFramePositions() const = 0;
    // Where the rows of the last fill lie in the document, while they still
    // do: the frame starts where it started, and neither the window's edits
    // nor the file changed since. None otherwise, and by default: the rows
    // are then found by walking the frame.
    virtual const utils::windows::FrameRows* getFrameRows(printer::PrintingOrchestratorInterface&,
                                                          const datatypes::Uuid&) const
    {
        return nullptr;
    }
    virtual const std::shared_ptr<storage::AbstractStorage>& getStorage() const = 0;
    // Renames the saved file over the mapped one, maps it in its place and
    // starts the frame at the offset; saved then holds the storage of the
    // file it replaced.
    virtual void replaceMappedFile(std::shared_ptr<storage::AbstractStorage>& saved, uint64_t offset) = 0;
    // Maps the storage that another window's replaceMappedFile mapped (the
    // hex pane beside the window that saved) and starts the frame at the
    // offset, so that nothing holds the replaced file any more. Nothing by
    // default.
    virtual void takeOverStorage(const std::shared_ptr<storage::AbstractStorage>&, uint64_t) {}
    // What a fill found that the user must be told (the file gone from its
    // name), once: the fill itself goes on, so that the key that caused it
    // still acts. None by default.
    virtual std::optional<std::string> takeNotice() { return std::nullopt; }
    virtual ~BufferFillerInterface() = default;
};
} // namespace ostrel::utils
