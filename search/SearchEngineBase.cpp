/*
 * Sets up a search on one window's document and leaves the matching itself to classes that
 * override getNextMatch(). Construction opens three readers through openDocumentReader() and fails
 * as a whole if the file is gone, so an engine that exists has all three. While a search runs,
 * addBreakpoint() writes to breakpoint tables that belong to the caller. getNextSearchInterval()
 * uses no engine state: it turns an edited region into a start and a byte count to read.
 */
#include "search/SearchEngineBase.h"

#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/AbstractStorageFactory.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/BufferFillerInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/PrintingVisitorInterface.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowsManager.h"

namespace ostrel::utils::algorithm
{
std::unordered_map<std::string, std::u32string> SearchEngineBase::searchedStringWithoutLastChar;

// The buffer filler and the three breakpoint arguments are kept as references, so the caller's
// objects must outlive the engine. The pattern and the pointers are moved into members of the same
// names, which is why the body reads them through this.
SearchEngineBase::SearchEngineBase(const Uuid& window, std::u32string&& pattern, StorageFactoryPtr storageFactory,
                                   StorageFactoryPtr secondaryStorageFactory,
                                   std::shared_ptr<Orchestrator> orchestrator,
                                   const std::unique_ptr<BufferFillerInterface>& bufferFiller,
                                   BreakPoints& breakPoints, BreakPoints::iterator& currentBreakPoint,
                                   BreakPointsAdded& breakPointsAdded)
    : window(window), lastBreakpointMessageTime(std::chrono::steady_clock::now()), pattern(std::move(pattern)),
      orchestrator(std::move(orchestrator)), storageFactory(std::move(storageFactory)),
      secondaryStorageFactory(std::move(secondaryStorageFactory)), bufferFiller(bufferFiller),
      breakPoints(breakPoints), currentBreakPoint(currentBreakPoint), breakPointsAdded(breakPointsAdded)
{
    // Three storages of their own on the document's file, each with its own
    // cursor, so that three tasks can read the file at the same time.
    const auto& document = this->bufferFiller->getStorage();
    const std::string name = document->getName();
    backwardStorage = openDocumentReader(name);
    forwardStorage = openDocumentReader(name);
    editedRegionsStorage = openDocumentReader(name);
    fileSize = document->getSize();
    lastBreakpointMessageTime = std::chrono::steady_clock::now();

    std::u32string withoutLast = this->pattern;
    if (!withoutLast.empty())
    {
        withoutLast.pop_back();
    }
    // For the pattern "abc" the key is "abc" and the value "ab"; a second engine with the same
    // pattern writes the same value again.
    searchedStringWithoutLastChar[helpers::Conversion::squeezeu32String(this->pattern)] = std::move(withoutLast);
}

SearchEngineBase::~SearchEngineBase() = default;

SearchEngineBase::StoragePtr SearchEngineBase::openDocumentReader(const std::string& name) const
{
    // The window's own file, also when another one has taken its name.
    try
    {
        // A null result is no error: the file is then opened by its name below.
        if (StoragePtr same = bufferFiller->getStorage()->openSameFile())
        {
            return same;
        }
    }
    catch (const exception::OstrelFileNotExistException&)
    {
        throw exception::OstrelRuntimeException("File :", name, "is not available anymore");
    }
    StoragePtr storage = storageFactory->getStorageWithUtf8Check(name);
    if (!storage->wasFileCreated())
    {
        return storage;
    }
    // Something may have been written to the new file since it was made, so it is removed only
    // while it is still empty. The exception follows either way.
    if (storage->isCreatedFileStillEmpty())
    {
        storageFactory->removeStorage(name);
    }
    throw exception::OstrelRuntimeException("File :", name, "is not available anymore");
}

SearchMatch SearchEngineBase::getNextMatch(std::shared_ptr<::ostrel::windows::WindowsManager>,
                                           std::unique_ptr<printer::PrintingVisitorInterface>&,
                                           std::unique_ptr<printer::PrintingVisitorInterface>&,
                                           std::unique_ptr<::ostrel::windows::SubWindowInterface>&, datatypes::OSTREL_MODE&,
                                           Direction)
{
    return SearchMatch{{0, 0}, 0, false, SEARCH_FINISHED};
}

void SearchEngineBase::addBreakpoint(std::unique_ptr<::ostrel::windows::SubWindowInterface>& bottomBar,
                                     std::unique_ptr<printer::PrintingVisitorInterface>& visitor,
                                     std::shared_ptr<::ostrel::windows::WindowsManager>& windowsManager)
{
    auto parent = bottomBar->getParentWindowHandler();
    const VirtualPosition cursor = parent->getCursorRealPosition(orchestrator.get());
    // The set refuses a position it already holds; the list, the screen and the message time then
    // stay as they were.
    if (!breakPointsAdded.insert(cursor).second)
    {
        return;
    }
    breakPoints.push_back(cursor);
    // Adding to a std::list moves no iterator, so a breakpoint already chosen stays chosen. Only
    // when none was, the first in the list becomes current.
    if (currentBreakPoint == breakPoints.end())
    {
        currentBreakPoint = breakPoints.begin();
    }
    parent->disableCursor();
    if (std::chrono::steady_clock::now() - lastBreakpointMessageTime >= BREAKPOINT_MESSAGE_GAP)
    {
        const auto& after = currentOstrelMode == datatypes::OSTREL_MODE::BROWSE_SEARCH_DOWN
                                ? datatypes::Strings::BROWSE_SEARCH_DOWN_MODE
                                : datatypes::Strings::BROWSE_SEARCH_UP_MODE;
        helpers::Lambda::blinkPrint(datatypes::Strings::ADDED_BREAKPOINT, after, 1, bottomBar);
    }
    // Renewed for each added breakpoint, with or without a message. With the engine built at 0 s
    // and additions at 0.5, 1.2 and 2.3 s, the gaps are 0.5, 0.7 and 1.1 s, and only the last one
    // blinks.
    lastBreakpointMessageTime = std::chrono::steady_clock::now();
    parent->setCursorFromRealPosition(cursor, orchestrator, visitor, false);
    windowsManager->refreshProgresWindow(visitor, parent->getUUID(false),
                                         std::make_pair(parent->getFramePosition(), cursor));
    parent->enableCursor();
}

std::pair<SearchEngineBase::VirtualPosition, uint64_t>
SearchEngineBase::getNextSearchInterval(std::pair<VirtualPosition, VirtualPosition> region,
                                        std::shared_ptr<Orchestrator> orchestrator, StoragePtr storage,
                                        const Uuid& window)
{
    const datatypes::PositionRanges noDeletions;
    const auto [start, end] = region;
    const VirtualPosition last = orchestrator->getLastValidPosition(window, storage);
    const uint64_t inner = orchestrator->getDiffBytesWithoutDeletions(start, end, window, noDeletions);

    VirtualPosition from = start;
    const VirtualPosition first = orchestrator->getFirstValidPosition(window);
    // Steps by characters, not bytes, so the start never falls inside a multi-byte character. With
    // 40 characters between the first valid position and the region, the loop ends after 40 steps.
    for (uint64_t i = 0; i < SEARCH_INTERVAL_MARGIN && first < from; ++i)
    {
        from = orchestrator->getPreviousVirtualPosition(window, storage, from);
    }
    const uint64_t before = orchestrator->getDiffBytesWithoutDeletions(from, start, window, noDeletions);

    VirtualPosition to = end;
    // Comparing with <= lets the end go one step past the last character, so that character's
    // bytes are counted too.
    for (uint64_t i = 0; i < SEARCH_INTERVAL_MARGIN && to <= last; ++i)
    {
        to = orchestrator->getNextVirtualPosition(window, storage, to, false);
    }
    const uint64_t after = orchestrator->getDiffBytesWithoutDeletions(end, to, window, noDeletions);
    return {from, before + inner + after};
}
} // namespace ostrel::utils::algorithm
