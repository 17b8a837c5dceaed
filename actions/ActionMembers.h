#pragma once

// Member blocks that several operations have in common. An operation's input
// derives from its block and takes the block's constructor; its action
// derives from the same block and is built by moving the input's block in,
// so both hold the same members in the same order without writing them out
// again. Outputs that return the same kind of value share a block as well.
// The blocks are plain data: no virtual operations, public members.

#include "actions/MovementForwards.h"

#include <cstdint>
#include <memory>

namespace ostrel::action
{
// The window, the cursor and the services of a scan from the cursor, in the
// order of the line and word movements ('0', '$', 'A', 'w'), 'yy', 'O',
// ctrl+w and the bracket jump.
struct CursorOperands
{
    CursorOperands(const utils::datatypes::Uuid& windowId, utils::datatypes::VirtualPosition cursor,
                   std::shared_ptr<utils::storage::AbstractStorage> storage,
                   std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                   std::shared_ptr<windows::WindowsManager> windowsManager);

    const utils::datatypes::Uuid& windowId;
    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::WindowsManager> windowsManager;
};

// The same members in the order of the removals 'dg', 'dG', 'D', 'ds' and 'dw'.
struct RemovalOperands
{
    RemovalOperands(const utils::datatypes::Uuid& windowId, std::shared_ptr<windows::WindowsManager> windowsManager,
                    utils::datatypes::VirtualPosition cursor, std::shared_ptr<utils::storage::AbstractStorage> storage,
                    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator);

    const utils::datatypes::Uuid& windowId;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    utils::datatypes::VirtualPosition cursor;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
};

// The order of 'h' and 'd' followed by an opening bracket, with that bracket.
struct BracketRangeOperands
{
    BracketRangeOperands(const utils::datatypes::Uuid& windowId,
                         std::shared_ptr<windows::WindowsManager> windowsManager,
                         utils::datatypes::VirtualPosition cursor, char32_t bracket,
                         std::shared_ptr<utils::storage::AbstractStorage> storage,
                         std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator);

    const utils::datatypes::Uuid& windowId;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    utils::datatypes::VirtualPosition cursor;
    char32_t bracket;
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
};

// The active main window, which gives the window id, the storage and the
// cursor itself ('g', 'G').
struct MainWindowOperands
{
    MainWindowOperands(std::shared_ptr<windows::MainWindowInterface> mainWindow,
                       std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator);

    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::MainWindowInterface> mainWindow;
};

// As MainWindowOperands, with the windows manager that a scan or a redraw
// needs ('b', the blank skip, 'zz').
struct MainWindowScanOperands
{
    MainWindowScanOperands(std::shared_ptr<windows::MainWindowInterface> mainWindow,
                           std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                           std::shared_ptr<windows::WindowsManager> windowsManager);

    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<windows::MainWindowInterface> mainWindow;
    std::shared_ptr<windows::WindowsManager> windowsManager;
};

// An output that is one document position, (0, 0) until set.
struct PositionResult
{
    PositionResult() = default;
    explicit PositionResult(utils::datatypes::VirtualPosition result) : result(result) {}

    utils::datatypes::VirtualPosition getResult() const { return result; }

    utils::datatypes::VirtualPosition result{0, 0};
};

// The output of a removal.
struct RemovalResult
{
    explicit RemovalResult(utils::datatypes::VirtualPosition cursor) : cursor(cursor) {}

    utils::datatypes::VirtualPosition getResult() const { return cursor; }

    // Where the cursor goes after the removal.
    utils::datatypes::VirtualPosition cursor;
};

// The output of 'O' and 'o'.
struct OpenedLineResult
{
    OpenedLineResult(utils::datatypes::VirtualPosition at, uint64_t length, utils::datatypes::VirtualPosition cursor)
        : at(at), length(length), cursor(cursor)
    {
    }

    // The cursor on the new line.
    utils::datatypes::VirtualPosition getResult() const { return cursor; }

    // Where the text was inserted.
    utils::datatypes::VirtualPosition at;
    // Bytes inserted: the indentation and one newline.
    uint64_t length;
    // The inserted newline, or for 'o' on an empty line the old one.
    utils::datatypes::VirtualPosition cursor;
};
} // namespace ostrel::action
