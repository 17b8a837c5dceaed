#pragma once

#include "screen/BufferFillerInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/PatternMatcherInterface.h"

#include <memory>
#include <optional>
#include <utility>

namespace ostrel::windows
{
// The main window over a terminal window and a buffer filler.
class NCursesMainWindowDecorator : public MainWindowInterface
{
public:
    using ScreenRange = std::pair<Position, Position>;

    // Takes ownership of both. A secondary pane gets the id of the hex
    // window it belongs to.
    NCursesMainWindowDecorator(std::unique_ptr<utils::BufferFillerInterface> filler, WindowImplInterface* window,
                               bool secondary, std::optional<utils::datatypes::Uuid> hexWindowId);
    ~NCursesMainWindowDecorator() override;

    std::unique_ptr<utils::windows::WindowInformationInterface> accept(
        std::shared_ptr<utils::windows::WindowInformationVisitorInterface> visitor) override;
    const std::shared_ptr<utils::storage::AbstractStorage>& getStorage() const override;
    void showSecondaryWindowCursor(
        const std::pair<utils::datatypes::VirtualPosition, utils::datatypes::VirtualPosition>& range,
        std::shared_ptr<Orchestrator> orchestrator) override;
    void moveCursor(utils::Direction direction,
                    std::shared_ptr<utils::windows::WindowInformationVisitorInterface> visitor,
                    std::optional<uint64_t> count) override;
    void print(const utils::ScreenBuffer& buffer) override;
    void refreshBuffer(printer::PrintingVisitorInterface* visitor) override;
    void setCursorFromRealPosition(const utils::datatypes::VirtualPosition& position,
                                   std::shared_ptr<Orchestrator> orchestrator,
                                   std::unique_ptr<printer::PrintingVisitorInterface>& visitor, bool pastEnd) override;
    void setCursorPosition(const Position& position) override;
    void holdCursorPosition(const utils::datatypes::VirtualPosition& position) override;
    void setFramePosition(const utils::datatypes::VirtualPosition& position) override;
    void setState(const utils::windows::WindowStateContainer& state) override;
    utils::datatypes::VirtualPosition getCursorRealPosition(Orchestrator* orchestrator) const override;
    utils::datatypes::VirtualPosition getLastRealPosition() const override { return lastRealPosition; }
    utils::windows::WindowStateContainer getState() const override;
    const std::unique_ptr<utils::BufferFillerInterface>& getBufferFiller() const override { return bufferFiller; }
    const utils::datatypes::Uuid& getUUID(bool own) const override;
    const utils::windows::FramePositions& getFramePosition() const override;

    // The cells marked as the hex window's cursor in a secondary pane.
    const ScreenRange& getSecondaryCursor() const { return secondaryCursor; }

    // The matcher for the highlighted patterns; without one patterns are not coloured.
    static void setPatternMatcher(std::shared_ptr<PatternMatcherInterface> matcher);

private:
    std::optional<utils::datatypes::Uuid> hexWindowId;
    std::unique_ptr<utils::BufferFillerInterface> bufferFiller;
    ScreenRange secondaryCursor{{0, 0}, {1, 0}};
    mutable utils::datatypes::VirtualPosition lastRealPosition{0, 0};
    // See holdCursorPosition.
    std::optional<utils::datatypes::VirtualPosition> heldCursorPosition;

    // Set when the last cursor move showed a bracket pair; shared by all main windows.
    static bool bracketsHighlighted;
    static std::shared_ptr<PatternMatcherInterface> patternMatcher;
};
} // namespace ostrel::windows
