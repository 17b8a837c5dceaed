#pragma once

#include "core/DataTypes.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"
#include "search/SearchEngine.h"

#include <list>
#include <memory>
#include <set>
#include <string>

namespace ostrel::printer
{
class PrintingOrchestratorInterface;
class PrintingVisitorInterface;
} // namespace ostrel::printer
namespace ostrel::utils
{
class BufferFillerInterface;
}
namespace ostrel::utils::storage
{
class AbstractStorageFactory;
}
namespace ostrel::windows
{
class SubWindowInterface;
class WindowsManager;
} // namespace ostrel::windows

namespace ostrel::action
{
// One search of the search line. The constructor creates the search engine;
// every copy of the input shares it, so each step (the first one, then n
// and N) continues the same search over the same results. The search line
// sets `direction` in its stored input before each step.
class SearchSubstringActionInput
{
public:
    using BreakPoints = std::list<utils::datatypes::VirtualPosition>;
    using BreakPointsAdded = std::set<utils::datatypes::VirtualPosition>;

    SearchSubstringActionInput(const utils::datatypes::Uuid& windowId, std::u32string&& pattern,
                               std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory,
                               std::shared_ptr<utils::storage::AbstractStorageFactory> secondaryStorageFactory,
                               std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                               const std::unique_ptr<utils::BufferFillerInterface>& bufferFiller,
                               std::shared_ptr<windows::WindowsManager> windowsManager,
                               std::unique_ptr<printer::PrintingVisitorInterface>& currFrameVisitor,
                               std::unique_ptr<printer::PrintingVisitorInterface>& halfFrameUpVisitor,
                               std::unique_ptr<windows::SubWindowInterface>& bottomBar,
                               utils::datatypes::OSTREL_MODE& mode, utils::Direction direction,
                               utils::datatypes::VirtualPosition start, BreakPoints& breakPoints,
                               BreakPoints::iterator& currentBreakPoint, BreakPointsAdded& breakPointsAdded,
                               bool hexSearch);

    utils::Direction direction;
    std::shared_ptr<utils::algorithm::SearchEngine> searchEngine;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    std::unique_ptr<printer::PrintingVisitorInterface>& currFrameVisitor;
    std::unique_ptr<printer::PrintingVisitorInterface>& halfFrameUpVisitor;
    std::unique_ptr<windows::SubWindowInterface>& bottomBar;
    utils::datatypes::OSTREL_MODE& mode;
};

// One step of a search; ActionHandler::handle runs it and answers the
// engine's next hit. Built from a reference to the input, which it copies,
// so the caller keeps its input for the next step.
class SearchSubstringAction
{
public:
    explicit SearchSubstringAction(SearchSubstringActionInput& input);

    utils::Direction direction;
    std::shared_ptr<utils::algorithm::SearchEngine> searchEngine;
    std::shared_ptr<windows::WindowsManager> windowsManager;
    std::unique_ptr<printer::PrintingVisitorInterface>& currFrameVisitor;
    std::unique_ptr<printer::PrintingVisitorInterface>& halfFrameUpVisitor;
    std::unique_ptr<windows::SubWindowInterface>& bottomBar;
    utils::datatypes::OSTREL_MODE& mode;
    utils::algorithm::SearchMatch result{};
};
} // namespace ostrel::action
