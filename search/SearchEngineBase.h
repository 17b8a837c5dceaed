#pragma once

#include "core/Uuid.h"
#include "core/VirtualPosition.h"
#include "search/SearchEngine.h"

#include <chrono>
#include <cstdint>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace ostrel::utils
{
class BufferFillerInterface;
}
namespace ostrel::utils::storage
{
class AbstractStorage;
class AbstractStorageFactory;
} // namespace ostrel::utils::storage
namespace ostrel::printer
{
class PrintingOrchestratorInterface;
}

namespace ostrel::utils::algorithm
{
// State shared by every search engine: the searched window and pattern, the
// document model, three storages of its own on the document's file (so that
// the backward, forward and edited-region readers each have a cursor of
// their own and can read at once), and the window's breakpoint tables.
class SearchEngineBase : public SearchEngine
{
public:
    using Uuid = datatypes::Uuid;
    using VirtualPosition = datatypes::VirtualPosition;
    using Orchestrator = printer::PrintingOrchestratorInterface;
    using StoragePtr = std::shared_ptr<storage::AbstractStorage>;
    using StorageFactoryPtr = std::shared_ptr<storage::AbstractStorageFactory>;
    using BreakPoints = std::list<VirtualPosition>;
    using BreakPointsAdded = std::set<VirtualPosition>;

    // The pattern has at least one character. Errors of the storage factory
    // (a file that no longer exists) leave the constructor.
    SearchEngineBase(const Uuid& window, std::u32string&& pattern, StorageFactoryPtr storageFactory,
                     StorageFactoryPtr secondaryStorageFactory, std::shared_ptr<Orchestrator> orchestrator,
                     const std::unique_ptr<BufferFillerInterface>& bufferFiller, BreakPoints& breakPoints,
                     BreakPoints::iterator& currentBreakPoint, BreakPointsAdded& breakPointsAdded);
    SearchEngineBase(const SearchEngineBase&) = delete;
    SearchEngineBase& operator=(const SearchEngineBase&) = delete;
    ~SearchEngineBase() override;

    // Finds nothing: engines that search override it.
    SearchMatch getNextMatch(std::shared_ptr<::ostrel::windows::WindowsManager> windowsManager,
                             std::unique_ptr<printer::PrintingVisitorInterface>& visitor,
                             std::unique_ptr<printer::PrintingVisitorInterface>& secondVisitor,
                             std::unique_ptr<::ostrel::windows::SubWindowInterface>& bottomBar, datatypes::OSTREL_MODE& mode,
                             Direction direction) override;

    // Adds the cursor of the bottom bar's main window as a breakpoint while a
    // search runs. A position already added changes nothing. The "Added
    // breakpoint" message blinks only when the previous call is more than
    // BREAKPOINT_MESSAGE_GAP ago, so a burst of presses shows it once.
    void addBreakpoint(std::unique_ptr<::ostrel::windows::SubWindowInterface>& bottomBar,
                       std::unique_ptr<printer::PrintingVisitorInterface>& visitor,
                       std::shared_ptr<::ostrel::windows::WindowsManager>& windowsManager);

    // The stretch to search for an edited region: the region widened by up
    // to SEARCH_INTERVAL_MARGIN characters on each side, never before the
    // first valid position and at most one character past the last one.
    // Returns the start and the byte count (deleted bytes not counted).
    static std::pair<VirtualPosition, uint64_t>
    getNextSearchInterval(std::pair<VirtualPosition, VirtualPosition> region, std::shared_ptr<Orchestrator> orchestrator,
                          StoragePtr storage, const Uuid& window);

    static constexpr uint64_t SEARCH_INTERVAL_MARGIN = 100;
    static constexpr std::chrono::nanoseconds BREAKPOINT_MESSAGE_GAP{1001000000};

    // Key: the UTF-8 bytes of a searched pattern; value: that pattern
    // without its last character. Only grows; every engine adds its pattern.
    static std::unordered_map<std::string, std::u32string> searchedStringWithoutLastChar;

protected:
    // Opens another storage of its own on the file the window reads (the
    // same open file, when another one has taken its name since). The
    // file must still be there: a name that is gone is reported
    // (OstrelRuntimeException); where the window's storage cannot give its
    // file, the name is opened, and opening a name that is gone makes the
    // file anew, empty, so such a file is removed again and the loss
    // reported; the window keeps its document.
    StoragePtr openDocumentReader(const std::string& name) const;

    // A copy of the id: the engine may outlive the caller's variable.
    const Uuid window;
    std::chrono::steady_clock::time_point lastBreakpointMessageTime;
    std::u32string pattern;
    std::shared_ptr<Orchestrator> orchestrator;
    StoragePtr backwardStorage;
    StoragePtr forwardStorage;
    StoragePtr editedRegionsStorage;
    StorageFactoryPtr storageFactory;
    StorageFactoryPtr secondaryStorageFactory;
    const std::unique_ptr<BufferFillerInterface>& bufferFiller;
    uint64_t fileSize = 0;
    BreakPoints& breakPoints;
    BreakPoints::iterator& currentBreakPoint;
    BreakPointsAdded& breakPointsAdded;
};
} // namespace ostrel::utils::algorithm
