/*
 * Passes the plain operations of an auxiliary window straight on to the terminal window it owns,
 * and itself keeps only the link to the parent and the choice of background.
 */
#include "screen/SubWindowInterface.h"

#include "screen/NCursesWrapper.h"
#include "screen/WindowImplInterface.h"

namespace ostrel::windows
{
// The window must come from new and not be null: the unique_ptr deletes it, and the forwarding
// methods use it unchecked.
SubWindowInterface::SubWindowInterface(std::shared_ptr<MainWindowInterface> parentWindow, WindowImplInterface* window)
    : parent(std::move(parentWindow)), impl(window)
{
}

// Defined here because deleting impl needs the full WindowImplInterface, which the header only
// declares.
SubWindowInterface::~SubWindowInterface() = default;

void SubWindowInterface::disableCursor() { impl->disableCursor(); }

void SubWindowInterface::enableCursor() { impl->enableCursor(); }

void SubWindowInterface::hide() { impl->hide(); }

bool SubWindowInterface::isWindowVisible() const { return impl->isWindowVisible(); }

void SubWindowInterface::resizeWindow(uint64_t row, uint64_t column, uint64_t rows, uint64_t columns)
{
    impl->resizeWindow(row, column, rows, columns);
}

void SubWindowInterface::moveWindow(uint64_t row, uint64_t column) { impl->moveWindow(row, column); }

void SubWindowInterface::show() { impl->show(); }

WindowImplInterface* SubWindowInterface::getLibraryWindowHandler() const { return impl.get(); }

utils::datatypes::Uuid SubWindowInterface::getUUID() const { return impl->getUUID(); }

SubWindowInterface::Position SubWindowInterface::getWindowDimensions() const { return impl->getWindowDimensions(); }

SubWindowInterface::Position SubWindowInterface::getCursorPosition() const { return impl->getCursorPosition(false); }

void SubWindowInterface::setCursor(const Position& position) { impl->setCursorAtPos(position, false); }

void SubWindowInterface::setNewParent(std::shared_ptr<MainWindowInterface> parentWindow)
{
    // The old parent is destroyed here if this was its last owner; impl is not told, so its place
    // and size stay.
    parent = std::move(parentWindow);
}

std::shared_ptr<MainWindowInterface> SubWindowInterface::getParentWindowHandler() const { return parent; }

const utils::datatypes::ColorSet& SubWindowInterface::getBackgroundColors()
{
    // Asked anew at each call; both sets are static, so the reference outlives the window.
    return utils::NCursesWrapper::hasTerminalLimitedColorsCapabilities() ? windowBackgroundLimitedColors
                                                                          : windowBackgroundColors;
}
} // namespace ostrel::windows
