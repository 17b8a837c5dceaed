/*
 * Sets up the state and services that the key loop works with. The constructor prepares the active
 * window's entries in the static maps, then creates the storages and the undo stack, joins them in
 * one orchestrator, and builds the visitors and the action handler on top of it. That order
 * matters, because each later object copies shared pointers to the earlier ones. Giving the
 * orchestrator to the main windows comes last.
 */
#include "app/KeyStroke.h"

#include "actions/ActionHandler.h"
#include "core/Configuration.h"
#include "core/FileWatch.h"
#include "core/Filesystem.h"
#include "core/Globals.h"
#include "document/ChangesStack.h"
#include "document/FilePrintingStorage.h"
#include "document/MemoryPrintingStorage.h"
#include "document/PrintingOrchestrator.h"
#include "input/KeyReader.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesWrapper.h"
#include "screen/PrintingVisitors.h"
#include "screen/WindowLinesLengthInformationVisitor.h"
#include "screen/WindowsManager.h"

// Defined ahead of the static maps below, so at program exit it is destroyed after them. Unless it
// is reset earlier, nothing that runs during the controller's destruction can rely on those maps.
std::shared_ptr<ostrel::reader::KeyStroke> globalKeyStroke;

namespace ostrel::reader
{
std::unordered_map<KeyStroke::Uuid, KeyStroke::BreakPointList, KeyStroke::UuidHasher> KeyStroke::breakPoints;
std::unordered_map<KeyStroke::Uuid, std::set<KeyStroke::VirtualPosition>, KeyStroke::UuidHasher>
    KeyStroke::breakPointsAdded;
// These iterators point into the lists of breakPoints. Erasing a breakpoint invalidates an
// iterator that stands on it, so the current entry has to be moved off it first.
std::unordered_map<KeyStroke::Uuid, KeyStroke::BreakPointList::iterator, KeyStroke::UuidHasher>
    KeyStroke::currentBreakPoint;
std::unordered_map<KeyStroke::Uuid, KeyStroke::Command, KeyStroke::UuidHasher> KeyStroke::lastCommand;
std::unordered_map<KeyStroke::Uuid, uint64_t, KeyStroke::UuidHasher> KeyStroke::lastCommandOperand;

KeyStroke::KeyStroke(std::shared_ptr<windows::WindowsManager> windowsManager,
                     std::shared_ptr<utils::logger::FileLogPolicy> log,
                     std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory)
    : lastBreakpointAddedTime(),
      lastBlinkTime(),
      log(std::move(log)),
      storageFactory(std::move(storageFactory)),
      windowsManager(std::move(windowsManager)),
      secondKey(SecondKeyKind::NONE, 0)
{
    // The parameter of the same name was moved from in the initializer list and is null by now, so
    // the body reads the member through this->. The same holds for storageFactory.
    const Uuid active = this->windowsManager->getActiveMainWindow();
    BreakPointList& list = breakPoints[active];
    // A std::list's end iterator stays valid while elements are added or erased, so this entry
    // keeps meaning "none" as the list grows.
    currentBreakPoint.insert_or_assign(active, list.end());

    filePrintingStorage = std::make_shared<printer::FilePrintingStorage>(this->storageFactory);
    keyReader = std::make_shared<utils::helpers::KeyReader>();
    fileWatch = std::make_unique<utils::FileWatch>();
    memoryPrintingStorage = std::make_shared<printer::MemoryPrintingStorage>();
    changesStack = std::make_shared<printer::ChangesStack>();
    lastCommand.insert_or_assign(active, Command::NONE);
    filesystem = std::make_shared<utils::Filesystem>();

    // With the cache on, inserted runs live in memory first and in the
    // change store behind it; with it off, in the change store only.
    const bool cacheOn = configuration->isCacheOn();
    // A selection's colours depend on what the terminal can show.
    printer::PrintingOrchestrator::setLimitedColorsQuery(&utils::NCursesWrapper::hasTerminalLimitedColorsCapabilities);
    // The clipboard reads through the file a window holds, shown or not.
    printer::PrintingOrchestrator::setHeldFileQuery(
        [manager = std::weak_ptr<windows::WindowsManager>(this->windowsManager)](const Uuid& window) {
            // The query holds the manager weakly, so installing it does not keep the manager
            // alive. Once the manager is gone, the answer is null.
            const auto windows = manager.lock();
            return windows ? windows->getWindowStorage(window) : nullptr;
        });
    printingOrchestrator = std::make_shared<printer::PrintingOrchestrator>(
        this->storageFactory, cacheOn ? memoryPrintingStorage : filePrintingStorage,
        cacheOn ? filePrintingStorage : nullptr, changesStack, filesystem,
        this->windowsManager->getMainWindow(active)->getStorage());

    // The visitors receive the orchestrator at construction, so it must exist before any of them.
    currFrameVisitor = std::make_unique<printer::CurrFrameVisitor>(printingOrchestrator);
    lineDownVisitor = std::make_unique<printer::LineDownVisitor>(printingOrchestrator);
    lineUpVisitor = std::make_unique<printer::LineUpVisitor>(printingOrchestrator);
    frameDownVisitor = std::make_unique<printer::FrameDownVisitor>(printingOrchestrator);
    frameUpVisitor = std::make_unique<printer::FrameUpVisitor>(printingOrchestrator);
    halfFrameDownVisitor = std::make_unique<printer::HalfFrameDownVisitor>(printingOrchestrator);
    halfFrameUpVisitor = std::make_unique<printer::HalfFrameUpVisitor>(printingOrchestrator);
    linesLengthVisitor = std::make_shared<utils::windows::WindowLinesLengthInformationVisitor>();
    actionHandler = std::make_shared<action::ActionHandler>(printingOrchestrator, this->windowsManager);
    secondKey = {SecondKeyKind::NONE, 0};

    // Every main window, present and future, draws through this orchestrator.
    windows::MainWindowInterface::setPrintingOrchestrator(printingOrchestrator);
}

// The members go in the reverse of their declaration order.
KeyStroke::~KeyStroke() = default;
} // namespace ostrel::reader
