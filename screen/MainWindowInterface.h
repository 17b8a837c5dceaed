#pragma once

#include "core/DataTypes.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"
#include "screen/FramePositions.h"
#include "screen/WindowImplInterface.h"
#include "screen/WindowInformationInterface.h"
#include "screen/WindowStateContainer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace ostrel::utils
{
class BufferFillerInterface;
class ScreenBuffer;
} // namespace ostrel::utils
namespace ostrel::utils::storage
{
class AbstractStorage;
}
namespace ostrel::printer
{
class PrintingOrchestratorInterface;
class PrintingVisitorInterface;
} // namespace ostrel::printer

namespace ostrel::windows
{
// A window that shows one document: text, hex digits, or (the secondary
// pane beside a hex window) the same bytes as characters. It ties the
// terminal window to the document: cursor cell <-> document position,
// moving the frame, saving its state, and printing with the document's
// colourings laid over the cells.
class MainWindowInterface
{
public:
    using Position = std::pair<uint64_t, uint64_t>;
    using Orchestrator = printer::PrintingOrchestratorInterface;

    MainWindowInterface() = default;
    explicit MainWindowInterface(WindowImplInterface* window) : impl(window) {}
    MainWindowInterface(const MainWindowInterface&) = delete;
    MainWindowInterface& operator=(const MainWindowInterface&) = delete;

    virtual std::unique_ptr<utils::windows::WindowInformationInterface> accept(
        std::shared_ptr<utils::windows::WindowInformationVisitorInterface> visitor) = 0;
    virtual const std::shared_ptr<utils::storage::AbstractStorage>& getStorage() const = 0;
    virtual bool isSecondaryHexModeMainWindow() const { return secondaryHexModeMainWindow; }
    virtual void disableCursor();
    virtual void enableCursor();
    virtual void hide();
    // Marks the document range's cells in a secondary pane for the next print.
    virtual void showSecondaryWindowCursor(const std::pair<utils::datatypes::VirtualPosition,
                                                           utils::datatypes::VirtualPosition>& range,
                                           std::shared_ptr<Orchestrator> orchestrator) = 0;
    virtual void moveCursor(utils::Direction direction,
                            std::shared_ptr<utils::windows::WindowInformationVisitorInterface> visitor,
                            std::optional<uint64_t> count) = 0;
    virtual void print(const utils::ScreenBuffer& buffer) = 0;
    virtual void refreshBuffer(printer::PrintingVisitorInterface* visitor) = 0;
    virtual void resizeWindow(uint64_t row, uint64_t column, uint64_t rows, uint64_t columns);
    // Nothing while the terminal is below the minimum size.
    virtual void setCursorPosition(const Position& position);
    // Nothing while the terminal is below the minimum size.
    virtual void setCursorFromRealPosition(const utils::datatypes::VirtualPosition& position,
                                           std::shared_ptr<Orchestrator> orchestrator,
                                           std::unique_ptr<printer::PrintingVisitorInterface>& visitor,
                                           bool pastEnd) = 0;
    // Where an edit left the cursor while the terminal is below the minimum
    // size: no cell shows a cursor then, and the frame is still the one
    // drawn before (text pasted meanwhile may reach far past it). The
    // position stands for the cursor (getCursorRealPosition) until the
    // cursor is put on a cell again. Nothing on a terminal big enough.
    virtual void holdCursorPosition(const utils::datatypes::VirtualPosition&) {}
    virtual void setFramePosition(const utils::datatypes::VirtualPosition& position) = 0;
    // Takes the pane relation and the secondary cursor only.
    virtual void setState(const utils::windows::WindowStateContainer& state) = 0;
    virtual void show();
    virtual WindowImplInterface* getLibraryWindowHandler() const { return impl; }
    virtual Position getCursorPosition() const;
    virtual utils::datatypes::VirtualPosition getCursorRealPosition(Orchestrator* orchestrator) const = 0;
    virtual utils::datatypes::VirtualPosition getLastRealPosition() const = 0;
    virtual Position getWindowDimensions() const;
    // Needs a live orchestrator (set with setPrintingOrchestrator).
    virtual utils::windows::WindowStateContainer getState() const = 0;
    virtual const std::unique_ptr<utils::BufferFillerInterface>& getBufferFiller() const = 0;
    // The terminal window's id when own is true or this is not a secondary
    // pane; otherwise the id of the hex window it belongs to, under which the
    // document is queried.
    virtual const utils::datatypes::Uuid& getUUID(bool own) const = 0;
    virtual const utils::windows::FramePositions& getFramePosition() const = 0;
    virtual ~MainWindowInterface();

    static void setPrintingOrchestrator(std::shared_ptr<Orchestrator> orchestrator);

protected:
    WindowImplInterface* impl = nullptr;
    bool secondaryHexModeMainWindow = false;

    static std::weak_ptr<Orchestrator> printingOrchestratorWeak;
};
} // namespace ostrel::windows
