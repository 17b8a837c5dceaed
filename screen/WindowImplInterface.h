#pragma once

#include "core/DataTypes.h"
#include "core/Uuid.h"
#include "screen/WindowInformationInterface.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace ostrel::utils
{
class NCursesWrapper;
class ScreenBuffer;
} // namespace ostrel::utils

namespace ostrel::windows
{
// One terminal window as the window decorators see it: a rectangle with a
// cursor, a visibility, an id, and an operation that draws a screen buffer.
// The operations that touch the terminal do nothing (and report zeros)
// while the terminal is below the minimum size.
class WindowImplInterface
{
public:
    using Position = std::pair<uint64_t, uint64_t>;

    virtual bool isCursorEnabled() const = 0;
    virtual bool isWindowVisible() const = 0;
    virtual int getCharacter() const = 0;
    virtual Position getCursorPosition(bool check) const = 0;
    virtual Position getWindowDimensions() const = 0;
    virtual uint64_t getNoColumns() const = 0;
    virtual uint64_t getNoRows() const = 0;
    // The new cursor and whether a matching bracket pair was recorded in the buffer.
    virtual std::pair<Position, bool> moveCursor(utils::Direction direction,
                                                 std::shared_ptr<utils::windows::WindowInformationInterface> information,
                                                 std::optional<uint64_t> count, const utils::ScreenBuffer& buffer,
                                                 bool secondary) = 0;
    virtual const utils::datatypes::Uuid& getUUID() const = 0;
    virtual void destroyDisplayedWindow() const = 0;
    virtual void disableCursor() = 0;
    virtual void drawWindowFrame() = 0;
    virtual void enableCursor() = 0;
    virtual void hide() = 0;
    virtual void moveWindow(uint64_t row, uint64_t column) = 0;
    virtual void print(const utils::ScreenBuffer& buffer, bool hexAware) = 0;
    virtual void refreshWindow() const = 0;
    virtual void resizeWindow(uint64_t row, uint64_t column, uint64_t rows, uint64_t columns) = 0;
    virtual void setBlockingRead() const = 0;
    virtual void setCursorAtPos(const Position& position, bool check) const = 0;
    virtual void setNonBlockingRead() const = 0;
    virtual void show() = 0;
    virtual void switchWrapper(utils::NCursesWrapper* wrapper) const = 0;
    virtual ~WindowImplInterface() = default;
};
} // namespace ostrel::windows
