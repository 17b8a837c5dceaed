#pragma once

#include "screen/FilledChunk.h"
#include "screen/PrintingVisitorInterface.h"
#include "screen/WindowStatus.h"

#include <memory>

namespace ostrel::printer
{
class PrintingOrchestratorInterface;

// The seven refresh visitors, one per way of moving the main window's frame.
// Each refills and prints a main window with its own frame move and decides
// what every auxiliary window shows on such a redraw; a visit that has
// nothing to do leaves the window as it was.

// Redraws everything in place.
class CurrFrameVisitor : public PrintingVisitorInterface, WindowStatus
{
public:
    explicit CurrFrameVisitor(std::shared_ptr<PrintingOrchestratorInterface> orchestrator);
    ~CurrFrameVisitor() override;

    void visit(windows::NCursesMainWindowDecorator* window) override;
    void visit(windows::NCursesBottomBarWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesExitWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesInfoWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesProgressWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesShortcutsWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesTopWindowDecorator* window, OptionalFrame frame) override;

private:
    std::shared_ptr<PrintingOrchestratorInterface> printingOrchestrator;
};

// One row up: the previous history entry of an input line, the shortcut list one row up.
class LineUpVisitor : public PrintingVisitorInterface, WindowStatus
{
public:
    explicit LineUpVisitor(std::shared_ptr<PrintingOrchestratorInterface> orchestrator);
    ~LineUpVisitor() override;

    void visit(windows::NCursesMainWindowDecorator* window) override;
    void visit(windows::NCursesBottomBarWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesExitWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesInfoWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesProgressWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesShortcutsWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesTopWindowDecorator* window, OptionalFrame frame) override;

private:
    std::shared_ptr<PrintingOrchestratorInterface> printingOrchestrator;
};

// One row down: the next history entry of an input line, the shortcut list one row down.
class LineDownVisitor : public PrintingVisitorInterface, WindowStatus
{
public:
    explicit LineDownVisitor(std::shared_ptr<PrintingOrchestratorInterface> orchestrator);
    ~LineDownVisitor() override;

    void visit(windows::NCursesMainWindowDecorator* window) override;
    void visit(windows::NCursesBottomBarWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesExitWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesInfoWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesProgressWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesShortcutsWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesTopWindowDecorator* window, OptionalFrame frame) override;

private:
    std::shared_ptr<PrintingOrchestratorInterface> printingOrchestrator;
};

// One window height up; the cursor goes to the top left cell.
class FrameUpVisitor : public PrintingVisitorInterface, WindowStatus
{
public:
    explicit FrameUpVisitor(std::shared_ptr<PrintingOrchestratorInterface> orchestrator);
    ~FrameUpVisitor() override;

    void visit(windows::NCursesMainWindowDecorator* window) override;
    void visit(windows::NCursesBottomBarWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesExitWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesInfoWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesProgressWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesShortcutsWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesTopWindowDecorator* window, OptionalFrame frame) override;

private:
    std::shared_ptr<PrintingOrchestratorInterface> printingOrchestrator;
};

// One window height down; the cursor goes to the top left cell.
class FrameDownVisitor : public PrintingVisitorInterface, WindowStatus
{
public:
    explicit FrameDownVisitor(std::shared_ptr<PrintingOrchestratorInterface> orchestrator);
    ~FrameDownVisitor() override;

    void visit(windows::NCursesMainWindowDecorator* window) override;
    void visit(windows::NCursesBottomBarWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesExitWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesInfoWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesProgressWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesShortcutsWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesTopWindowDecorator* window, OptionalFrame frame) override;

private:
    std::shared_ptr<PrintingOrchestratorInterface> printingOrchestrator;
};

// Half a window height up; the cursor goes to the top left cell, the bottom
// bar shows the read or write mode.
class HalfFrameUpVisitor : public PrintingVisitorInterface, WindowStatus
{
public:
    explicit HalfFrameUpVisitor(std::shared_ptr<PrintingOrchestratorInterface> orchestrator);
    ~HalfFrameUpVisitor() override;

    void visit(windows::NCursesMainWindowDecorator* window) override;
    void visit(windows::NCursesBottomBarWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesExitWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesInfoWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesProgressWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesShortcutsWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesTopWindowDecorator* window, OptionalFrame frame) override;

private:
    std::shared_ptr<PrintingOrchestratorInterface> printingOrchestrator;
};

// Half a window height down; the cursor goes to the top left cell, the
// bottom bar shows the read or write mode.
class HalfFrameDownVisitor : public PrintingVisitorInterface, WindowStatus
{
public:
    explicit HalfFrameDownVisitor(std::shared_ptr<PrintingOrchestratorInterface> orchestrator);
    ~HalfFrameDownVisitor() override;

    void visit(windows::NCursesMainWindowDecorator* window) override;
    void visit(windows::NCursesBottomBarWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesExitWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesInfoWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesProgressWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesShortcutsWindowDecorator* window, OptionalFrame frame) override;
    void visit(windows::NCursesTopWindowDecorator* window, OptionalFrame frame) override;

private:
    std::shared_ptr<PrintingOrchestratorInterface> printingOrchestrator;
};
} // namespace ostrel::printer
