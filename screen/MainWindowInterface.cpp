/*
 * Passes the cursor, visibility and size calls of a document window on to the terminal window it
 * holds. These calls use impl without testing it, so the object must have been built with a
 * window. Only placing the cursor depends on the screen size; the other calls go through on a
 * small terminal too.
 */
#include "screen/MainWindowInterface.h"

#include "core/Lambda.h"

namespace ostrel::windows
{
using utils::helpers::Lambda;

// Shared by all main windows and weak, so it does not keep the orchestrator alive: whoever set it
// must hold on to it.
std::weak_ptr<MainWindowInterface::Orchestrator> MainWindowInterface::printingOrchestratorWeak;

// The window owns impl, which is why copying is deleted: two copies would delete it twice.
MainWindowInterface::~MainWindowInterface() { delete impl; }

void MainWindowInterface::setPrintingOrchestrator(std::shared_ptr<Orchestrator> orchestrator)
{
    printingOrchestratorWeak = orchestrator;
}

void MainWindowInterface::disableCursor() { impl->disableCursor(); }

void MainWindowInterface::enableCursor() { impl->enableCursor(); }

void MainWindowInterface::hide() { impl->hide(); }

void MainWindowInterface::show() { impl->show(); }

void MainWindowInterface::resizeWindow(uint64_t row, uint64_t column, uint64_t rows, uint64_t columns)
{
    impl->resizeWindow(row, column, rows, columns);
}

void MainWindowInterface::setCursorPosition(const Position& position)
{
    if (Lambda::isScreenBigEnough())
    {
        impl->setCursorAtPos(position, true);
    }
}

MainWindowInterface::Position MainWindowInterface::getCursorPosition() const { return impl->getCursorPosition(true); }

MainWindowInterface::Position MainWindowInterface::getWindowDimensions() const { return impl->getWindowDimensions(); }
} // namespace ostrel::windows
