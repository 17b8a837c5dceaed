#include "actions/PasteAction.h"

#include "actions/LongActionScreen.h"
#include "core/Configuration.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Signals.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/AbstractStorageFactory.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesWrapper.h"
#include "screen/PrintingVisitorInterface.h"
#include "screen/WindowsManager.h"

#include <algorithm>

namespace ostrel::action
{
using utils::datatypes::DeletionsSnapshot;
using utils::datatypes::OSTREL_MODE;
using utils::datatypes::PositionRanges;
using utils::datatypes::Uuid;
using utils::datatypes::VirtualPosition;
using utils::helpers::Lambda;
using utils::datatypes::Strings;

PasteOperands::PasteOperands(const Uuid& windowId, PasteCopiedText copiedText,
                             std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory,
                             VirtualPosition pastePosition,
                             std::shared_ptr<utils::storage::AbstractStorage> storage,
                             std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                             PastePositionsToSkip positionsToSkip, std::list<VirtualPosition>& breakPoints,
                             std::list<VirtualPosition>::iterator& currentBreakPoint,
                             PasteCutSnapshot cutSnapshot, std::set<VirtualPosition> breakPointsAdded,
                             std::shared_ptr<windows::WindowsManager> windowsManager,
                             std::unique_ptr<printer::PrintingVisitorInterface>& visitor, bool isLine)
    : windowId(windowId), copiedText(std::move(copiedText)), storageFactory(std::move(storageFactory)),
      pastePosition(pastePosition), storage(std::move(storage)), orchestrator(std::move(orchestrator)),
      windowsManager(std::move(windowsManager)), positionsToSkip(std::move(positionsToSkip)),
      breakPoints(breakPoints), currentBreakPoint(currentBreakPoint), cutSnapshot(std::move(cutSnapshot)),
      breakPointsAdded(std::move(breakPointsAdded)), visitor(visitor), isLine(isLine)
{
}

PasteActionOutput::PasteActionOutput(VirtualPosition cursor, DeletionsSnapshot snapshot,
                                     std::set<VirtualPosition> breakPointsAdded,
                                     std::optional<PastePositionsToSkip> positionsToSkip)
    : cursor(cursor), snapshot(std::move(snapshot)), breakPointsAdded(std::move(breakPointsAdded)),
      positionsToSkip(std::move(positionsToSkip))
{
}

// The input is copied, not moved from: the caller's input stays as it was.
PasteAction::PasteAction(PasteActionInput&& input) : PasteOperands(input) {}

VirtualPosition PasteAction::getChunkToSkip(const PositionRanges& skip, VirtualPosition position)
{
    for (const auto& [start, end] : skip)
    {
        if (start <= position && position <= end)
        {
            return start;
        }
    }
    return position;
}

namespace
{
DeletionsSnapshot deletionsOf(printer::PrintingOrchestratorInterface& orchestrator, const Uuid& window)
{
    return DeletionsSnapshot(orchestrator.getTotalBytesOfDeletions(window), orchestrator.getDeletionsPositions(window),
                             orchestrator.getReverseDeletionsPositions(window));
}
} // namespace

PasteActionOutput PasteAction::execute()
{
    // ctrl+c stops the paste between pieces, and only the paste.
    utils::helpers::LongOperationSignals signals;

    // Working copies: the source and its range; from advances as pieces are read.
    const Uuid srcWindow = copiedText.first.first;
    const std::string srcFile = copiedText.first.second;
    const bool sameWindow = srcWindow == windowId;
    VirtualPosition from = copiedText.second.first;
    VirtualPosition to = copiedText.second.second;
    VirtualPosition at = pastePosition;
    PositionRanges skip = positionsToSkip.second;
    std::set<VirtualPosition> added = breakPointsAdded;
    const OSTREL_MODE savedMode = currentOstrelMode;

    DeletionsSnapshot before;
    DeletionsSnapshot after;
    bool deletionsSwapped = false;
    try
    {
        const VirtualPosition undoStart =
            windowsManager->getMainWindow(windowId)->getCursorRealPosition(orchestrator.get());
        // Text pasted where a skipped interval ends (or inside one) joins it;
        // otherwise it gets an interval of its own starting at the paste.
        const VirtualPosition skipKey = getChunkToSkip(skip, at);

        before = deletionsOf(*orchestrator, srcWindow);
        if (cutSnapshot)
        {
            // Cut text was deleted when it was cut: with the deletions from
            // before the cut in place it reads again.
            orchestrator->swapDeletions(cutSnapshot->second, cutSnapshot->first.first);
            deletionsSwapped = true;
        }

        const uint64_t pieceSize = configuration->getMemoryBytesRelaxed();
        uint64_t n = std::min(orchestrator->getDiffBytesWithoutDeletions(from, to, srcWindow, skip), pieceSize);
        // The text is read from the file its window holds, whatever its
        // name holds now (gone included); by name only where no window
        // holds it.
        std::shared_ptr<utils::storage::AbstractStorage> source;
        if (const auto held = windowsManager->getWindowStorage(srcWindow))
        {
            utils::storage::ReadsAfterRemoval heldFile(*held);
            source = held->openSameFile();
            if (source)
            {
                source->allowReadsAfterRemoval(true);
            }
        }
        if (!source)
        {
            source = storageFactory->getStorageWithUtf8Check(srcFile);
        }
        auto chunk = orchestrator->getContinousCharacters(from, n, source, srcWindow, false, skip);

        currentOstrelMode = OSTREL_MODE::WORKING;
        windowsManager->refreshAllWindows(visitor, {});

        bool first = true;
        while (!chunk.first.empty())
        {
            const uint64_t s = chunk.first.size();
            // The first piece opens one insertion record; the others extend it.
            orchestrator->addChanges(windowId, storage, at, chunk.first, s, !first, undoStart, std::nullopt);
            first = false;
            if (sameWindow && cutSnapshot)
            {
                before.shift(at, s);
            }
            from = chunk.second;
            if (sameWindow)
            {
                // Keep the source range on the text it addressed before the insertion.
                if (at.first == to.first && at.second <= to.second)
                {
                    to.second += s;
                }
                if (at.first == from.first && at.second <= from.second)
                {
                    from.second += s;
                }
                // The pasted bytes are skipped when the rest of the range is read.
                auto interval = skip.try_emplace(skipKey, skipKey).first;
                // An interval ending on another file offset already holds the
                // inserted bytes; its end does not move with them.
                if (interval->second.first == at.first)
                {
                    interval->second.second += s;
                }
            }
            n = std::min(orchestrator->getDiffBytesWithoutDeletions(from, to, srcWindow, skip), pieceSize);

            const int key = LongActionScreen::pollKey(*windowsManager, windowId);
            at.second += s;
            if (key == LongActionScreen::RESIZE_KEY)
            {
                LongActionScreen::redrawAfterResize(*windowsManager, windowId, Strings::WORKING_STRING, visitor);
            }
            else if (utils::helpers::sigIntReceived.load() != 0)
            {
                LongActionScreen::printInBottomBar(*windowsManager, windowId, Strings::INTERRUPTED, 1, true, visitor);
                currentOstrelMode = savedMode;
                windowsManager->refreshAllWindows(visitor, {});
                utils::NCursesWrapper::applyRefresh();
                break;
            }
            chunk = orchestrator->getContinousCharacters(from, n, source, srcWindow, false, skip);
        }

        after = deletionsOf(*orchestrator, srcWindow);
        if (deletionsSwapped)
        {
            deletionsSwapped = false;
            orchestrator->swapDeletions(before, srcWindow);
        }
        currentOstrelMode = savedMode;
        windowsManager->refreshAllWindows(visitor, {});

        const uint64_t total = at.second - pastePosition.second;
        if (sameWindow)
        {
            skip = Lambda::shiftIntervals(skip, pastePosition, total, skipKey);
        }
        Lambda::shiftPairs(breakPoints, pastePosition, total, currentBreakPoint);
        added = Lambda::shiftSetPairs(added, pastePosition, total);

        result = PasteActionOutput(orchestrator->getPreviousVirtualPosition(windowId, storage, at), std::move(after),
                                   std::move(added), PastePositionsToSkip(positionsToSkip.first, std::move(skip)));
        return result;
    }
    catch (...)
    {
        // Whatever failed, the source window gets its own deletions back and
        // the editor leaves the working mode.
        if (deletionsSwapped)
        {
            try
            {
                orchestrator->swapDeletions(before, srcWindow);
            }
            catch (...)
            {
            }
        }
        currentOstrelMode = savedMode;
        utils::NCursesWrapper::setBlockingRead();
        throw;
    }
}

PasteActionOutput ActionHandler::handle(std::unique_ptr<PasteAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
