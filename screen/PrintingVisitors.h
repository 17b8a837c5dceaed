#pragma once

#include "screen/FilledChunk.h"
#include "screen/PrintingVisitorInterface.h"
#include "screen/WindowStatus.h"

#include <memory>
#include <utility>

namespace ostrel::printer
{
class PrintingOrchestratorInterface;

// The seven refresh visitors, one per way of moving the main window's frame.
// Each refills and prints a main window with its own frame move and decides
// what every auxiliary window shows on such a redraw; a visit that has
// nothing to do leaves the window as it was.
//
// What a visit does depends only on the frame move, so the visits are
// written once, here, and each visitor is this body with its move.
class FrameMoveVisitor : public PrintingVisitorInterface, WindowStatus
{
public:
    ~FrameMoveVisitor() override;

    void visit(windows::NCursesMainWindowDecorator* window) override;
    void visit(windows::NCursesBottomBarWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesExitWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesInfoWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesProgressWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesShortcutsWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesTopWindowDecorator* window, OptionalFrame frame) override;

protected:
    FrameMoveVisitor(std::shared_ptr<PrintingOrchestratorInterface> orchestrator, utils::FilledChunk frameMove);

private:
    std::shared_ptr<PrintingOrchestratorInterface> printingOrchestrator;
    utils::FilledChunk frameMove;
};

// Redraws everything in place.
class CurrFrameVisitor : public FrameMoveVisitor
{
public:
    explicit CurrFrameVisitor(std::shared_ptr<PrintingOrchestratorInterface> orchestrator)
        : FrameMoveVisitor(std::move(orchestrator), utils::CURRENT_FRAME)
    {
    }
};

// One row up: the previous history entry of an input line, the shortcut list one row up.
class LineUpVisitor : public FrameMoveVisitor
{
public:
    explicit LineUpVisitor(std::shared_ptr<PrintingOrchestratorInterface> orchestrator)
        : FrameMoveVisitor(std::move(orchestrator), utils::LINE_UP)
    {
    }
};

// One row down: the next history entry of an input line, the shortcut list one row down.
class LineDownVisitor : public FrameMoveVisitor
{
public:
    explicit LineDownVisitor(std::shared_ptr<PrintingOrchestratorInterface> orchestrator)
        : FrameMoveVisitor(std::move(orchestrator), utils::LINE_DOWN)
    {
    }
};

// One window height up; the cursor goes to the top left cell.
class FrameUpVisitor : public FrameMoveVisitor
{
public:
    explicit FrameUpVisitor(std::shared_ptr<PrintingOrchestratorInterface> orchestrator)
        : FrameMoveVisitor(std::move(orchestrator), utils::FRAME_UP)
    {
    }
};

// One window height down; the cursor goes to the top left cell.
class FrameDownVisitor : public FrameMoveVisitor
{
public:
    explicit FrameDownVisitor(std::shared_ptr<PrintingOrchestratorInterface> orchestrator)
        : FrameMoveVisitor(std::move(orchestrator), utils::FRAME_DOWN)
    {
    }
};

// Half a window height up; the cursor goes to the top left cell, the bottom
// bar shows the read or write mode.
class HalfFrameUpVisitor : public FrameMoveVisitor
{
public:
    explicit HalfFrameUpVisitor(std::shared_ptr<PrintingOrchestratorInterface> orchestrator)
        : FrameMoveVisitor(std::move(orchestrator), utils::HALF_FRAME_UP)
    {
    }
};

// Half a window height down; the cursor goes to the top left cell, the
// bottom bar shows the read or write mode.
class HalfFrameDownVisitor : public FrameMoveVisitor
{
public:
    explicit HalfFrameDownVisitor(std::shared_ptr<PrintingOrchestratorInterface> orchestrator)
        : FrameMoveVisitor(std::move(orchestrator), utils::HALF_FRAME_DOWN)
    {
    }
};
} // namespace ostrel::printer
