#pragma once

#include "actions/ActionHandler.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <memory>
#include <tuple>

namespace ostrel::utils::storage
{
class AbstractStorage;
}

namespace ostrel::action
{
// Finds the line under the cursor, its newline included ('yy' copies it,
// 'hh' colours it). Changes nothing.
class CopyLineActionInput
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;

    CopyLineActionInput(const Uuid& windowId, VirtualPosition cursor, std::shared_ptr<AbstractStorage> storage,
                        std::shared_ptr<PrintingOrchestratorInterface> orchestrator,
                        std::shared_ptr<WindowsManager> windowsManager);

    const Uuid& windowId;
    VirtualPosition cursor;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<WindowsManager> windowsManager;
};

class CopyLineActionOutput
{
public:
    using VirtualPosition = utils::datatypes::VirtualPosition;

    CopyLineActionOutput(VirtualPosition start, VirtualPosition end, bool ok);
    // (start, end, ok).
    std::tuple<VirtualPosition, VirtualPosition, bool> getResult() const;

    VirtualPosition start;
    // Not part of the line.
    VirtualPosition end;
    // False for a document without characters; start and end mean nothing then.
    bool ok;
};

class CopyLineAction
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using AbstractStorage = utils::storage::AbstractStorage;
    using PrintingOrchestratorInterface = printer::PrintingOrchestratorInterface;
    using WindowsManager = windows::WindowsManager;

    explicit CopyLineAction(CopyLineActionInput&& input);
    CopyLineActionOutput execute();

    const Uuid& windowId;
    VirtualPosition cursor;
    std::shared_ptr<AbstractStorage> storage;
    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<WindowsManager> windowsManager;
    CopyLineActionOutput result;
};
} // namespace ostrel::action
