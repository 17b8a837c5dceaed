/*
 * Indents a range of a document: a tab goes to the start of its first line, unless the range
 * starts on a newline, and before each character that follows a newline inside the range. The
 * handler calls execute, which places the first tab, then reads the rest in pieces through a
 * SearchBuffer and inserts as it scans. Each insertion displaces what stands behind it, so the
 * positions still in use are advanced with it.
 */
#include "actions/ShiftRightAction.h"

#include "actions/LineScanSupport.h"
#include "core/Configuration.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Signals.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"
#include "document/SearchBuffer.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesWrapper.h"
#include "screen/PrintingVisitorInterface.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowImplInterface.h"
#include "screen/WindowsManager.h"

#include <ncursesw/curses.h>

#include <algorithm>
#include <set>
#include <vector>

namespace ostrel::action
{
using utils::NCursesWrapper;
using utils::algorithm::SearchBuffer;
using utils::algorithm::SearchBufferEntry;
using utils::datatypes::Strings;
using utils::helpers::Lambda;

ShiftRightActionInput::ShiftRightActionInput(std::pair<VirtualPosition, VirtualPosition> range,
                                             VirtualPosition position, const Uuid& windowId,
                                             std::shared_ptr<AbstractStorage> storage,
                                             std::shared_ptr<PrintingOrchestratorInterface> orchestrator,
                                             std::shared_ptr<WindowsManager> windowsManager, Visitor& visitor)
    : range(std::move(range)), position(position), orchestrator(std::move(orchestrator)), windowId(windowId),
      storage(std::move(storage)), windowsManager(std::move(windowsManager)), visitor(visitor)
{
}

ShiftRightActionOutput::ShiftRightActionOutput(VirtualPosition position) : position(position) {}

ShiftRightActionOutput::VirtualPosition ShiftRightActionOutput::getResult() const
{
    return position;
}

ShiftRightAction::ShiftRightAction(ShiftRightActionInput&& input)
    : range(input.range), position(input.position), orchestrator(std::move(input.orchestrator)),
      windowId(input.windowId), storage(std::move(input.storage)), windowsManager(std::move(input.windowsManager)),
      visitor(input.visitor), result({0, 0})
{
}

// Looks both bars up on each call, since a resize recreates the windows in between. Where either
// is missing, nothing is printed and the shift goes on.
void ShiftRightAction::showWorking()
{
    auto bottomBar = windowsManager->getBottomBarWindow(windowId);
    auto progress = windowsManager->getProgressBarWindow(windowId);
    if (!bottomBar || !progress)
    {
        return;
    }
    Lambda::subWindowPrint(Strings::WORKING_STRING, {0, false}, windowsManager->getSubWindow(*bottomBar),
                           windowsManager->getSubWindow(*progress), visitor);
    NCursesWrapper::applyRefresh();
}

// Inserts one tab and corrects the caller's positions for it. Only a follower with the same first
// part and a second part not below the tab's moves: for a tab at (40, 0), (40, 2) becomes (40, 3),
// while (41, 0) stays.
void ShiftRightAction::insertTab(VirtualPosition at, std::initializer_list<VirtualPosition*> followers)
{
    orchestrator->addChanges(windowId, storage, at, {'\t'}, 1, false, std::nullopt, std::nullopt);
    for (VirtualPosition* follower : followers)
    {
        if (follower->first == at.first && follower->second >= at.second)
        {
            ++follower->second;
        }
    }
}

ShiftRightActionOutput ShiftRightAction::execute()
{
    // A long operation: a ctrl+c typed while it runs stops its first scan
    // and is gone with it, never left for a later command.
    utils::helpers::LongOperationSignals signals;
    const VirtualPosition rangeStart = range.first;
    const linescan::Document document{windowId, storage, orchestrator, windowsManager};
    showWorking();

    // The first line, unless the range starts on an empty one.
    VirtualPosition from = range.first;
    VirtualPosition to = range.second;
    if (!linescan::isCharAt(document, from, Lambda::isNewLineChar))
    {
        const VirtualPosition lineStart = linescan::afterPrevious(document, from, Lambda::isNewLineChar);
        // Both ends move along where needed, so the scan below starts behind the new tab.
        insertTab(lineStart, {&from, &to});
    }

    // At least 1: with 0, no read would bring remaining down.
    const uint64_t relaxed = std::max<uint64_t>(1, configuration->getMemoryBytesRelaxed());
    // Counted after the first tab has moved the ends; 0 when the range ends at or before its
    // start.
    uint64_t remaining = to > from ? orchestrator->getDiffBytesWithoutDeletions(from, to, windowId, {}) : 0;
    SearchBuffer buffer(windowId, orchestrator, from);
    VirtualPosition next = from;
    // Asks for at most relaxed at a time and leaves next behind the piece: 2500 remaining with a
    // limit of 1000 gives requests of 1000, 1000 and 500.
    auto readPiece = [&]() {
        const uint64_t n = std::min(remaining, relaxed);
        auto piece = orchestrator->getContinousCharacters(next, n, storage, windowId, false, {});
        remaining -= n;
        next = piece.second;
        if (piece.first.empty())
        {
            // The document ended before the range did.
            remaining = 0;
            return;
        }
        buffer.addEntry(SearchBufferEntry(std::move(piece.first)));
    };
    readPiece();

    NCursesWrapper::BlockingReadGuard blockingRead;
    bool afterNewline = false;
    while (true)
    {
        if (buffer.isBufferEmpty())
        {
            if (remaining == 0)
            {
                break;
            }
            readPiece();
            if (buffer.isBufferEmpty())
            {
                break;
            }
        }
        // The tab waits for a further character, also across pieces, so a newline that ends the
        // range adds none: in a, newline, b, newline only b gets one.
        if (afterNewline)
        {
            VirtualPosition current = buffer.getCurrentPosition();
            // The buffered text was read before this insertion, so both next and the buffer's
            // position have to be moved past the tab.
            insertTab(current, {&next});
            buffer.updateCurrPos({current.first, current.second + 1});
        }
        afterNewline = Lambda::isNewLineChar(buffer.getNextCharacter());

        // Polls once per character without waiting; a key other than a resize is read and dropped.
        NCursesWrapper::setNonBlockingRead();
        const int key = windowsManager->getMainWindow(windowId)->getLibraryWindowHandler()->getCharacter();
        if (key == KEY_RESIZE)
        {
            windowsManager->recreateWindows();
            windowsManager->refreshAllWindows(visitor, std::set<Uuid>{});
            showWorking();
        }
        NCursesWrapper::setBlockingRead();
    }
    // The start as the range gave it, not from, which the first tab may have moved.
    result = ShiftRightActionOutput(rangeStart);
    return result;
}

ShiftRightActionOutput ActionHandler::handle(std::unique_ptr<ShiftRightAction> action)
{
    return action->execute();
}
} // namespace ostrel::action
