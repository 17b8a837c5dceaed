#pragma once

#include "core/Uuid.h"
#include "core/VirtualPosition.h"
#include "document/ChangesTables.h"
#include "screen/BufferFillerInterface.h"
#include "screen/ScreenBuffer.h"
#include "screen/ShrunkFileListenerInterface.h"

#include <chrono>
#include <cstdint>
#include <memory>

namespace ostrel::utils::storage
{
class AbstractStorageFactory;
}

namespace ostrel::utils
{
class FrameCharacterReader;

// Turns a frame of a window's merged document (the file with the window's
// inserted runs and deletions) into the rows of a ScreenBuffer, and moves
// that frame up and down by rows. Only what the screen needs is read, so the
// cost of a fill or a move does not depend on the size of the file.
//
// Every document question goes to the orchestrator with the window's
// document id (getUUID(false)); widths come from Lambda::getCharacterWidth
// (hex-aware, compact in the secondary hex pane).
class BufferFiller : public BufferFillerInterface
{
public:
    using StoragePtr = std::shared_ptr<storage::AbstractStorage>;
    using FactoryPtr = std::shared_ptr<storage::AbstractStorageFactory>;
    using OrchestratorPtr = std::shared_ptr<printer::PrintingOrchestratorInterface>;
    using Window = ::ostrel::windows::MainWindowInterface;

    BufferFiller(StoragePtr storage, FactoryPtr factory);
    ~BufferFiller() override;

    BufferFiller(const BufferFiller&) = delete;
    BufferFiller& operator=(const BufferFiller&) = delete;

    void setStartFramePosition(const datatypes::VirtualPosition& position) override;
    void setEndFramePosition(const datatypes::VirtualPosition& position) override;
    // Checks that the file still exists, takes over a change of the file on
    // disk, moves the frame by the chunk code, fills a new buffer and keeps
    // it. A file gone from the disk leaves the notice "File <name> is not
    // available anymore..." (see takeNotice) once; until it is back, calls
    // keep showing the last frame (the edits stay, and the document can
    // still be saved elsewhere). Before the first fill there is no frame to
    // keep: that fill throws std::filesystem::filesystem_error with the
    // notice's text.
    ScreenBuffer& getNewWindowBuffer(Window* window, FilledChunk chunk, OrchestratorPtr orchestrator) override;
    std::optional<std::string> takeNotice() override;
    ScreenBuffer* getScreenBuffer() const override;
    const windows::FramePositions& getFramePositions() const override;
    const windows::FrameRows* getFrameRows(printer::PrintingOrchestratorInterface& orchestrator,
                                           const datatypes::Uuid& window) const override;
    const StoragePtr& getStorage() const override;
    // Gives the saved storage the permissions and the name of the current
    // file (renamed over it in one step), swaps the two pointers and starts
    // the frame at (offset, 0).
    void replaceMappedFile(StoragePtr& saved, uint64_t offset) override;
    void takeOverStorage(const StoragePtr& replacement, uint64_t offset) override;

    // Moves the frame start back by n rows, counted backward from it.
    void rewindLines(uint64_t n, uint64_t columns, Window* window, const OrchestratorPtr& orchestrator);
    // Moves the frame start forward by n rows, laid out as a fill lays them out.
    void forwardLines(uint64_t n, Window* window, const OrchestratorPtr& orchestrator);
    // Fills the buffer's rows from the frame start and sets the frame end;
    // laidOut receives where the rows lie.
    void fillFrameBuffer(ScreenBuffer& buffer, windows::FrameRows& laidOut, Window* window,
                         const OrchestratorPtr& orchestrator);
    // The frame end is the document's last valid position.
    bool isFrameAtLastPosition(const OrchestratorPtr& orchestrator, const datatypes::Uuid& window);

    // Who forgets search results and breakpoints when a file shrank; none
    // (the default) forgets nothing. Shared by every buffer filler.
    static void setShrunkFileListener(std::shared_ptr<ShrunkFileListenerInterface> listener);

private:
    // A reader holding up to n bytes of the merged document from p.
    std::unique_ptr<FrameCharacterReader> fillCacheBuffer(const datatypes::Uuid& window,
                                                          const OrchestratorPtr& orchestrator, uint64_t n,
                                                          const datatypes::VirtualPosition& p);
    // A reader holding up to n bytes of the merged document just before p.
    std::unique_ptr<FrameCharacterReader> fillCacheBufferBackward(const datatypes::Uuid& window,
                                                                  const OrchestratorPtr& orchestrator, uint64_t n,
                                                                  const datatypes::VirtualPosition& p);
    // Handles a file that changed on disk; true when the frame was pulled
    // back because the file now ends before it.
    bool takeOverReload(Window* window, const OrchestratorPtr& orchestrator);
    // With no regular file under the name: whether the storage, reloaded
    // with the window's edits in mind, goes on reading the file the edits
    // stand on (renamed away under unsaved edits).
    bool keepsFileLeftByName(Window* window, const OrchestratorPtr& orchestrator);
    // Lays out up to count rows from the position on, appending them to the
    // buffer and their places to frameRows; last is the frame's end so far.
    // The frame's end once they are laid out.
    datatypes::VirtualPosition fillRows(ScreenBuffer& buffer, windows::FrameRows& frameRows,
                                        const datatypes::VirtualPosition& from, uint64_t count,
                                        datatypes::VirtualPosition last, Window* window,
                                        const OrchestratorPtr& orchestrator);
    // Sets the frame's end from the last character laid out (within the
    // document and not deleted) and the storage's cursor to the frame start.
    void finishFrame(const datatypes::VirtualPosition& last, const datatypes::Uuid& window,
                     const OrchestratorPtr& orchestrator);
    // A frame a row further down than the last fill's, whose rows still
    // serve (rowsServe): its rows below the first are kept and only the row
    // that comes in is laid out. False, with nothing done, when the frame
    // cannot move down that way.
    bool scrollRowDown(ScreenBuffer& buffer, windows::FrameRows& laidOut, Window* window,
                       const OrchestratorPtr& orchestrator);
    // After the frame start moved a row up from the last fill's, whose rows
    // still serve: lays out the row from the new start and, when it ends
    // where the last fill began, keeps that fill's rows below it. False
    // when it does not (the buffer then holds that one row).
    bool fillRowAbove(ScreenBuffer& buffer, windows::FrameRows& laidOut, Window* window,
                      const OrchestratorPtr& orchestrator);
    // Moves `count` rows of the frame shown, from row `first` on, after the
    // rows the buffer holds, and their positions after laidOut's: the rows a
    // scroll keeps go over as they are, not copied. The fill that follows
    // runs `fill`; when it fails, the frame shown gets its rows back.
    template <typename Fill>
    void keepShownRows(ScreenBuffer& buffer, windows::FrameRows& laidOut, uint64_t first, uint64_t count,
                       const Fill& fill);

    // What a fill's rows depend on besides the frame start: while it is
    // the same, they are still where the document has them.
    struct FillKey
    {
        printer::ChangesTables::Stamp tables;
        const storage::AbstractStorage* file = nullptr;
        uint64_t size = 0;
        std::chrono::nanoseconds reloaded{0};
        uint64_t rows = 0;
        uint64_t columns = 0;
        bool secondary = false;
        bool operator==(const FillKey&) const = default;
    };
    FillKey currentKey(printer::PrintingOrchestratorInterface& orchestrator, const datatypes::Uuid& window,
                       uint64_t rows, uint64_t columns, bool secondary) const;
    // The rows of the last fill serve a window of this size.
    bool rowsServe(printer::PrintingOrchestratorInterface& orchestrator, const datatypes::Uuid& window,
                   uint64_t rows, uint64_t columns, bool secondary) const;

    windows::FramePositions frame;
    StoragePtr storage;
    FactoryPtr factory;
    std::unique_ptr<ScreenBuffer> screenBuffer;
    // The rows of screenBuffer, and what they were laid out over (see
    // FillKey); no rows when unknown.
    windows::FrameRows frameRows;
    FillKey fillKey;
    // The file's absence from the disk was reported by a fill.
    bool vanishReported = false;
    // Not taken yet (takeNotice).
    std::optional<std::string> notice;

    static std::shared_ptr<ShrunkFileListenerInterface> shrunkFileListener;
};
} // namespace ostrel::utils
