#pragma once

#include "core/DataTypes.h"
#include "core/Uuid.h"
#include "screen/PrintingVisitorInterface.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace ostrel::utils
{
class ScreenBuffer;
}

namespace ostrel::windows
{
class MainWindowInterface;
class WindowImplInterface;

// Base of the auxiliary windows around a main window (top bar, help line,
// bottom bar, progress area, shortcuts pane, exit box). It belongs to one
// main window, owns the terminal window that draws it and forwards the
// plain window operations to it; each kind adds how a composed buffer is
// printed and which visit of a printing visitor refreshes it.
class SubWindowInterface
{
public:
    using Position = std::pair<uint64_t, uint64_t>;

    // Takes ownership of the terminal window.
    SubWindowInterface(std::shared_ptr<MainWindowInterface> parentWindow, WindowImplInterface* window);

    SubWindowInterface(const SubWindowInterface&) = delete;
    SubWindowInterface& operator=(const SubWindowInterface&) = delete;

    virtual void disableCursor();
    virtual void enableCursor();
    virtual void hide();
    virtual bool isWindowVisible() const;
    virtual void print(const utils::ScreenBuffer& buffer) = 0;
    virtual void refreshBuffer(printer::PrintingVisitorInterface* visitor, printer::OptionalFrame frame) = 0;
    virtual void resizeWindow(uint64_t row, uint64_t column, uint64_t rows, uint64_t columns);
    virtual void moveWindow(uint64_t row, uint64_t column);
    virtual void show();
    // The terminal window; it stays owned by this window.
    virtual WindowImplInterface* getLibraryWindowHandler() const;
    // The id of this auxiliary window (not of its parent).
    virtual utils::datatypes::Uuid getUUID() const;
    virtual Position getWindowDimensions() const;
    // The stored cursor, whatever the terminal size.
    virtual Position getCursorPosition() const;
    // Moves the cursor without checking the terminal size.
    virtual void setCursor(const Position& position);
    virtual void setNewParent(std::shared_ptr<MainWindowInterface> parentWindow);
    virtual std::shared_ptr<MainWindowInterface> getParentWindowHandler() const;
    // Deletes the terminal window, then lets go of the parent.
    virtual ~SubWindowInterface();

    // Window backgrounds: white on the mix of the green, magenta and cyan
    // backgrounds, or, where the terminal's colours are limited, the grey
    // background alone or under one foreground colour.
    static inline const utils::datatypes::ColorSet windowBackgroundColors{
        utils::datatypes::GREEN_BACKGROUND, utils::datatypes::MAGENTA_BACKGROUND, utils::datatypes::CYAN_BACKGROUND,
        utils::datatypes::WHITE};
    static inline const utils::datatypes::ColorSet windowBackgroundLimitedColors{utils::datatypes::GREY_BACKGROUND};
    static inline const utils::datatypes::ColorSet windowBackgroundLimitedColorsBlack{
        utils::datatypes::BLACK, utils::datatypes::GREY_BACKGROUND};
    static inline const utils::datatypes::ColorSet windowBackgroundLimitedColorsRed{
        utils::datatypes::RED, utils::datatypes::GREY_BACKGROUND};
    static inline const utils::datatypes::ColorSet windowBackgroundLimitedColorsGreen{
        utils::datatypes::GREEN, utils::datatypes::GREY_BACKGROUND};
    static inline const utils::datatypes::ColorSet windowBackgroundLimitedColorsYellow{
        utils::datatypes::YELLOW, utils::datatypes::GREY_BACKGROUND};
    static inline const utils::datatypes::ColorSet windowBackgroundLimitedColorsBlue{
        utils::datatypes::BLUE, utils::datatypes::GREY_BACKGROUND};
    static inline const utils::datatypes::ColorSet windowBackgroundLimitedColorsMagenta{
        utils::datatypes::MAGENTA, utils::datatypes::GREY_BACKGROUND};
    static inline const utils::datatypes::ColorSet windowBackgroundLimitedColorsCyan{
        utils::datatypes::CYAN, utils::datatypes::GREY_BACKGROUND};
    static inline const utils::datatypes::ColorSet windowBackgroundLimitedColorsWhite{
        utils::datatypes::WHITE, utils::datatypes::GREY_BACKGROUND};

protected:
    // The background for this terminal, chosen by its colour capabilities.
    static const utils::datatypes::ColorSet& getBackgroundColors();

    std::shared_ptr<MainWindowInterface> parent;
    // Declared after the parent so that it goes first.
    std::unique_ptr<WindowImplInterface> impl;
};
} // namespace ostrel::windows
