/*
 * Lets tests see sub-window behaviour either as a log or on real ncurses windows. The fake window
 * and the visitor append to a log held by shared pointer, so a test that gives both the same one
 * sees window calls and visits in a single sequence. Each sub-window visit goes through one
 * private method, which logs it, keeps its frame and then may print into the window. The free
 * functions build screen buffers and reach the ncurses handle under a sub window.
 */
#pragma once

// Doubles shared by the sub-window tests: a terminal window that records
// what is asked of it, a visitor that records its visits and can draw a
// fixed buffer, and helpers over real terminal windows on a pseudo-terminal.

#include "core/Uuid.h"
#include "tests/screen/ScreenTestSupport.h"
#include "screen/NCursesWindow.h"
#include "screen/NCursesWrapper.h"
#include "screen/PrintingVisitorInterface.h"
#include "screen/ScreenBuffer.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowImplInterface.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::test
{
using Log = std::vector<std::string>;

// A terminal window that logs the calls that matter to the sub windows.
class FakeWindowImpl : public windows::WindowImplInterface
{
public:
    // `onDestroy` runs when the fake is deleted, which lets a test look at other objects at that
    // very moment.
    explicit FakeWindowImpl(std::shared_ptr<Log> calls, std::function<void()> onDestroy = {})
        : log(std::move(calls)), destroyed(std::move(onDestroy))
    {
    }
    ~FakeWindowImpl() override
    {
        // Calling an empty std::function throws, and a throw out of a destructor ends the process,
        // so the default callback must be skipped.
        if (destroyed)
        {
            destroyed();
        }
    }

    bool isCursorEnabled() const override { return cursorEnabled; }
    bool isWindowVisible() const override { return visible; }
    // The value of ncurses' ERR: no key is ever waiting.
    int getCharacter() const override { return -1; }
    Position getCursorPosition(bool check) const override
    {
        // The log can grow in a const method because only the pointer to it is const here.
        log->push_back(std::string("getCursorPosition:") + (check ? "checked" : "unchecked"));
        return cursor;
    }
    Position getWindowDimensions() const override { return dimensions; }
    uint64_t getNoColumns() const override { return dimensions.second; }
    uint64_t getNoRows() const override { return dimensions.first; }
    // The cursor stays put and nothing is logged, whatever the direction.
    std::pair<Position, bool> moveCursor(utils::Direction, std::shared_ptr<utils::windows::WindowInformationInterface>,
                                         std::optional<uint64_t>, const utils::ScreenBuffer&, bool) override
    {
        return {cursor, false};
    }
    const utils::datatypes::Uuid& getUUID() const override { return id; }
    void destroyDisplayedWindow() const override {}
    void disableCursor() override
    {
        cursorEnabled = false;
        log->push_back("disableCursor");
    }
    void drawWindowFrame() override { log->push_back("drawWindowFrame"); }
    void enableCursor() override
    {
        cursorEnabled = true;
        log->push_back("enableCursor");
    }
    void hide() override { visible = false; }
    void moveWindow(uint64_t, uint64_t) override {}
    void print(const utils::ScreenBuffer&, bool hexAware) override
    {
        // Only the mode is logged, as "impl.print:hex" or "impl.print:text"; the buffer's content
        // is not kept.
        log->push_back(std::string("impl.print:") + (hexAware ? "hex" : "text"));
    }
    void refreshWindow() const override {}
    // The first two arguments are ignored; the size is kept as rows, then columns, the order
    // getNoRows and getNoColumns rely on.
    void resizeWindow(uint64_t, uint64_t, uint64_t rows, uint64_t columns) override { dimensions = {rows, columns}; }
    void setBlockingRead() const override {}
    void setCursorAtPos(const Position& position, bool check) const override
    {
        cursor = position;
        // Position {0, 7} without the check gives "setCursorAtPos:0,7:unchecked"; tests compare
        // such entries literally, so the format must not change.
        log->push_back("setCursorAtPos:" + std::to_string(position.first) + "," + std::to_string(position.second) +
                       (check ? ":checked" : ":unchecked"));
    }
    void setNonBlockingRead() const override {}
    void show() override { visible = true; }
    void switchWrapper(utils::NCursesWrapper*) const override {}

    // The state is public so that a test can set or read it without adding a log entry.
    bool cursorEnabled = false;
    bool visible = false;
    // Mutable because the interface makes setCursorAtPos const, yet the position set must come
    // back from getCursorPosition.
    mutable Position cursor{0, 0};
    Position dimensions{1, 40};
    utils::datatypes::Uuid id{utils::datatypes::Uuid::WINDOW_ID_BYTES};

private:
    std::shared_ptr<Log> log;
    std::function<void()> destroyed;
};

// Records each sub-window visit with its frame; when a buffer is set it
// prints it into the visited window, as a real visitor does.
class RecordingVisitor : public printer::PrintingVisitorInterface
{
public:
    explicit RecordingVisitor(std::shared_ptr<Log> calls) : log(std::move(calls)) {}

    // Only logged: this visit has no frame and prints nothing, even when `toPrint` is set.
    void visit(windows::NCursesMainWindowDecorator*) override { log->push_back("visit:main"); }
    // The sub-window visits are only declared here, since passing their windows on as
    // SubWindowInterface needs the complete types included further down.
    void visit(windows::NCursesBottomBarWindowDecorator* window, printer::OptionalFrame frame) override;
    void visit(windows::NCursesExitWindowDecorator* window, printer::OptionalFrame frame) override;
    void visit(windows::NCursesInfoWindowDecorator* window, printer::OptionalFrame frame) override;
    void visit(windows::NCursesProgressWindowDecorator* window, printer::OptionalFrame frame) override;
    void visit(windows::NCursesShortcutsWindowDecorator* window, printer::OptionalFrame frame) override;
    void visit(windows::NCursesTopWindowDecorator* window, printer::OptionalFrame frame) override;

    std::optional<utils::ScreenBuffer> toPrint;
    // One entry for each sub-window visit, in order; main window visits add none, so indexes can
    // differ from those of the log.
    std::vector<printer::OptionalFrame> frames;

private:
    void record(const std::string& kind, windows::SubWindowInterface* window, printer::OptionalFrame frame)
    {
        // Logged before printing, so in a shared log the visit stands ahead of the calls its print
        // causes.
        log->push_back("visit:" + kind);
        frames.push_back(frame);
        if (toPrint)
        {
            window->print(*toPrint);
        }
    }

    std::shared_ptr<Log> log;
};

// A real terminal window at the place given, shown.
inline windows::NCursesWindow* shownWindow(uint64_t row, uint64_t column, uint64_t rows, uint64_t columns)
{
    // Needs a running terminal such as PtyTerminal, and must be gone before that ends. The caller
    // owns the window returned, usually by handing it to a sub window.
    auto* window = new windows::NCursesWindow(new utils::NCursesWrapper({{row, column}, {rows, columns}}, nullptr));
    window->show();
    return window;
}

inline WINDOW* handleOf(const windows::SubWindowInterface& window)
{
    // The cast is unchecked: the sub window must sit on an NCursesWindow, as shownWindow makes,
    // and not on a FakeWindowImpl.
    return static_cast<windows::NCursesWindow*>(window.getLibraryWindowHandler())->getWrapper()->getWindowHandle();
}

inline utils::ScreenBuffer oneRow(const std::u32string& text)
{
    return utils::ScreenBuffer(std::vector<char32_t>(text.begin(), text.end()), 1);
}

inline utils::ScreenBuffer rows(const std::vector<std::u32string>& lines)
{
    utils::ScreenBuffer buffer(lines.size());
    for (const auto& line : lines)
    {
        // Passes a temporary copy, so the caller's lines stay unchanged.
        buffer.fillBufferLine(std::u32string(line));
    }
    return buffer;
}
} // namespace ostrel::test

// The visits need the complete window types.
#include "screen/NCursesBottomBarWindowDecorator.h"
#include "screen/NCursesExitWindowDecorator.h"
#include "screen/NCursesInfoWindowDecorator.h"
#include "screen/NCursesProgressWindowDecorator.h"
#include "screen/NCursesShortcutsWindowDecorator.h"
#include "screen/NCursesTopWindowDecorator.h"

namespace ostrel::test
{
// Inline because the definition stands in a header that several test sources may include; without
// it the linker would find duplicates.
inline void RecordingVisitor::visit(windows::NCursesBottomBarWindowDecorator* window, printer::OptionalFrame frame)
{
    record("bottomBar", window, frame);
}
inline void RecordingVisitor::visit(windows::NCursesExitWindowDecorator* window, printer::OptionalFrame frame)
{
    record("exit", window, frame);
}
inline void RecordingVisitor::visit(windows::NCursesInfoWindowDecorator* window, printer::OptionalFrame frame)
{
    record("info", window, frame);
}
inline void RecordingVisitor::visit(windows::NCursesProgressWindowDecorator* window, printer::OptionalFrame frame)
{
    record("progress", window, frame);
}
inline void RecordingVisitor::visit(windows::NCursesShortcutsWindowDecorator* window, printer::OptionalFrame frame)
{
    record("shortcuts", window, frame);
}
// The overload is chosen by the pointer's static type, so "visit:top" in the log shows which
// decorator type passed itself.
inline void RecordingVisitor::visit(windows::NCursesTopWindowDecorator* window, printer::OptionalFrame frame)
{
    record("top", window, frame);
}
} // namespace ostrel::test
