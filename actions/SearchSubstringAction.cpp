/*
 * Builds the one engine that a search goes on using, and passes each step of the search to it. The
 * input's constructor gives the engine the pattern, the start and the break point containers; the
 * screen objects stay outside it and are handed over anew at each step. The action takes them from
 * the input, and the handler makes a single getNextMatch call with them.
 */
#include "actions/SearchSubstringAction.h"

#include "actions/ActionHandler.h"
#include "core/Signals.h"
#include "search/FastSearch.h"

#include <utility>

namespace ostrel::action
{
// The visitors, the bottom bar and the mode are kept as references, so the caller's objects must
// outlive the input and the actions built from it.
SearchSubstringActionInput::SearchSubstringActionInput(
    const utils::datatypes::Uuid& windowId, std::u32string&& pattern,
    std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory,
    std::shared_ptr<utils::storage::AbstractStorageFactory> secondaryStorageFactory,
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
    const std::unique_ptr<utils::BufferFillerInterface>& bufferFiller,
    std::shared_ptr<windows::WindowsManager> windowsManager,
    std::unique_ptr<printer::PrintingVisitorInterface>& currFrameVisitor,
    std::unique_ptr<printer::PrintingVisitorInterface>& halfFrameUpVisitor,
    std::unique_ptr<windows::SubWindowInterface>& bottomBar, utils::datatypes::OSTREL_MODE& mode,
    utils::Direction direction, utils::datatypes::VirtualPosition start, BreakPoints& breakPoints,
    BreakPoints::iterator& currentBreakPoint, BreakPointsAdded& breakPointsAdded, bool hexSearch)
    : direction(direction),
      searchEngine(std::make_shared<utils::algorithm::FastSearch>(
          windowId, std::move(pattern), std::move(storageFactory), std::move(secondaryStorageFactory),
          std::move(orchestrator), bufferFiller, start, breakPoints, currentBreakPoint, breakPointsAdded,
          hexSearch)),
      windowsManager(std::move(windowsManager)), currFrameVisitor(currFrameVisitor),
      halfFrameUpVisitor(halfFrameUpVisitor), bottomBar(bottomBar), mode(mode)
{
}

// The direction is copied here: changing it in the input afterwards affects only actions built
// later.
SearchSubstringAction::SearchSubstringAction(SearchSubstringActionInput& input)
    : direction(input.direction), searchEngine(input.searchEngine), windowsManager(input.windowsManager),
      currFrameVisitor(input.currFrameVisitor), halfFrameUpVisitor(input.halfFrameUpVisitor),
      bottomBar(input.bottomBar), mode(input.mode)
{
}

utils::algorithm::SearchMatch ActionHandler::handle(std::unique_ptr<SearchSubstringAction> action)
{
    // ctrl+c stops this step of the search, and only it: whichever way the
    // step ends, nothing of the signal is left for later commands.
    utils::helpers::LongOperationSignals signals;
    // Runs while signals is in scope, whose destructor follows the step even when the engine
    // throws.
    return action->searchEngine->getNextMatch(action->windowsManager, action->currFrameVisitor,
                                              action->halfFrameUpVisitor, action->bottomBar, action->mode,
                                              action->direction);
}
} // namespace ostrel::action
