// Forward and backward scans of a window's merged document for the first (or
// n-th, or previous) character that satisfies a predicate. They run on the
// key-loop thread, read the document in pieces of the relaxed byte count,
// keep the screen alive on a resize and stop on Ctrl-C.

#include "core/Configuration.h"
#include "core/DataTypes.h"
#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Signals.h"
#include "core/Strings.h"
#include "core/Utf8Util.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"
#include "document/SearchBuffer.h"
#include "screen/MainWindowInterface.h"
#include "screen/NCursesWrapper.h"
#include "screen/PrintingVisitors.h"
#include "screen/SubWindowInterface.h"
#include "screen/WindowImplInterface.h"
#include "screen/WindowsManager.h"

#include <ncursesw/curses.h>

#include <chrono>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace ostrel::utils::helpers
{
namespace
{
using algorithm::SearchBuffer;
using algorithm::SearchBufferEntry;
using datatypes::OSTREL_MODE;
using datatypes::Strings;
using datatypes::Uuid;
using printer::PrintingOrchestratorInterface;
using ostrel::windows::WindowsManager;

using ScanResult = std::optional<std::pair<VirtualPosition, char32_t>>;
using Clock = std::chrono::steady_clock;

// A scan that has run this long shows the busy mode.
constexpr std::chrono::nanoseconds BUSY_AFTER{501'000'000};

// What one entry keeps between its calls.
struct ScanTimer
{
    Clock::time_point scanStartTime = Clock::now();
    bool busyShown = false;
};

enum class ScanDirection
{
    FORWARD,
    BACKWARD
};

struct ScanRequest
{
    ScanDirection direction;
    // The number of the match to report; 1 for the first. 0 never matches.
    uint64_t nth;
    bool skipFirst;
    bool clearBusyOnMatch;
};

// Puts the terminal back to blocking reads and blocks the signals (clearing
// their flags) on every way out of a scan, exceptions from the reads
// included, so that neither a spinning key loop nor unblocked signals are
// left behind.
class ScanExitGuard
{
public:
    ScanExitGuard() = default;
    ~ScanExitGuard()
    {
        NCursesWrapper::setBlockingRead();
        blockSignals(true);
    }
    ScanExitGuard(const ScanExitGuard&) = delete;
    ScanExitGuard& operator=(const ScanExitGuard&) = delete;
};

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Bytes at the end of a forward piece that begin a character the piece does
// not hold whole; they are read again at the start of the next piece. Only
// when something stays in the piece, so every piece makes progress and a
// document that really ends inside a character still reads it byte by byte.
uint64_t cutCharacterAtEnd(const std::vector<char>& bytes)
{
    if (isHexMode)
    {
        return 0;
    }
    const uint64_t size = bytes.size();
    const uint64_t lowest = size > 3 ? size - 3 : 0;
    for (uint64_t i = size; i-- > lowest;)
    {
        if (isContinuationByte(bytes[i]))
        {
            continue;
        }
        const uint64_t announced = Utf8Util::getLeadLength(static_cast<unsigned char>(bytes[i]));
        const uint64_t present = size - i;
        if (announced > present && i > 0)
        {
            return present;
        }
        return 0;
    }
    return 0;
}

// Continuation bytes at the start of a backward piece; they belong to a
// character whose lead lies in the earlier piece and are read with it.
uint64_t cutCharacterAtStart(const std::vector<char>& bytes)
{
    if (isHexMode)
    {
        return 0;
    }
    uint64_t count = 0;
    while (count < 3 && count < bytes.size() && isContinuationByte(bytes[count]))
    {
        ++count;
    }
    return count < bytes.size() ? count : 0;
}

std::vector<char> readPiece(ScanDirection direction, VirtualPosition from, bool first,
                            const std::shared_ptr<PrintingOrchestratorInterface>& orchestrator,
                            const std::shared_ptr<storage::AbstractStorage>& storage, const Uuid& window)
{
    const uint64_t relaxed = configuration->getMemoryBytesRelaxed();
    if (direction == ScanDirection::FORWARD)
    {
        std::vector<char> bytes =
            orchestrator->getContinousCharacters(from, relaxed, storage, window, first, PositionRanges{}).first;
        bytes.resize(bytes.size() - cutCharacterAtEnd(bytes));
        return bytes;
    }
    std::vector<char> bytes = orchestrator->getContinousCharactersBackward(from, relaxed, storage, window).first;
    const uint64_t cut = cutCharacterAtStart(bytes);
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    return bytes;
}

void redrawAll(const std::shared_ptr<WindowsManager>& manager,
               std::unique_ptr<printer::PrintingVisitorInterface>& visitor)
{
    manager->refreshAllWindows(visitor, std::set<Uuid>{});
}

// Shows "Interrupted" in the window's bottom bar for a second, when the
// window has its bottom bar and progress window.
void showInterrupted(const std::shared_ptr<WindowsManager>& manager, const Uuid& window,
                     std::unique_ptr<printer::PrintingVisitorInterface>& visitor)
{
    const std::optional<Uuid> bottomBar = manager->getBottomBarWindow(window);
    const std::optional<Uuid> progress = manager->getProgressBarWindow(window);
    if (!bottomBar || !progress)
    {
        return;
    }
    Lambda::subWindowPrint(Strings::INTERRUPTED, {1, true}, manager->getSubWindow(*bottomBar),
                           manager->getSubWindow(*progress), visitor);
}

ScanResult scan(ScanTimer& timer, const ScanRequest& request, VirtualPosition start,
                std::function<bool(char32_t)> predicate, std::shared_ptr<PrintingOrchestratorInterface> orchestrator,
                const Uuid& window, std::shared_ptr<storage::AbstractStorage> storage,
                std::shared_ptr<WindowsManager> manager, bool resetTimer)
{
    if (resetTimer)
    {
        timer.scanStartTime = Clock::now();
        timer.busyShown = false;
    }
    const bool forward = request.direction == ScanDirection::FORWARD;
    uint64_t remaining = request.nth;

    unblockSignals();
    ScanExitGuard exitGuard;
    std::unique_ptr<printer::PrintingVisitorInterface> visitor =
        std::make_unique<printer::CurrFrameVisitor>(orchestrator);
    auto buffer = std::make_unique<SearchBuffer>(window, orchestrator, start);

    VirtualPosition current = start;
    std::vector<char> piece = readPiece(request.direction, current, true, orchestrator, storage, window);
    NCursesWrapper::setNonBlockingRead();

    bool firstCharacter = true;
    while (!piece.empty())
    {
        if (forward)
        {
            buffer->addEntry(SearchBufferEntry(std::move(piece)));
        }
        else
        {
            buffer->addEntryToFront(SearchBufferEntry(std::move(piece)));
        }

        if (!timer.busyShown && Clock::now() - timer.scanStartTime >= BUSY_AFTER)
        {
            currentOstrelMode = OSTREL_MODE::WORKING;
            redrawAll(manager, visitor);
            timer.busyShown = true;
        }

        while (buffer->getNoUnreadBytes() != 0)
        {
            VirtualPosition characterStart;
            char32_t character;
            if (forward)
            {
                characterStart = current;
                character = buffer->getNextCharacter();
                if (request.skipFirst && firstCharacter)
                {
                    firstCharacter = false;
                    current = buffer->getCurrentPosition();
                    continue;
                }
            }
            else
            {
                character = buffer->getPreviousCharacter();
                characterStart = buffer->getCurrentPosition();
            }
            firstCharacter = false;

            if (predicate(character) && remaining != 0 && --remaining == 0)
            {
                if (request.clearBusyOnMatch)
                {
                    timer.busyShown = false;
                }
                return std::make_pair(characterStart, character);
            }

            current = buffer->getCurrentPosition();
            const int key = manager->getMainWindow(window)->getLibraryWindowHandler()->getCharacter();
            if (key == KEY_RESIZE)
            {
                currentOstrelMode = OSTREL_MODE::WORKING;
                timer.busyShown = true;
                manager->recreateWindows();
                redrawAll(manager, visitor);
                // Rebuilding the terminal puts it back to blocking reads;
                // the scan must not wait for a key.
                NCursesWrapper::setNonBlockingRead();
            }
            if (sigIntReceived.load() != 0)
            {
                NCursesWrapper::setBlockingRead();
                showInterrupted(manager, window, visitor);
                throw exception::OstrelInterruptedException("");
            }
        }
        piece = readPiece(request.direction, current, false, orchestrator, storage, window);
    }
    return std::nullopt;
}
} // namespace

std::function<std::optional<std::pair<VirtualPosition, char32_t>>(
    VirtualPosition, std::function<bool(char32_t)>, std::shared_ptr<printer::PrintingOrchestratorInterface>,
    datatypes::Uuid, std::shared_ptr<storage::AbstractStorage>, std::shared_ptr<ostrel::windows::WindowsManager>, bool,
    bool)>
    Lambda::findNext = [](VirtualPosition start, std::function<bool(char32_t)> predicate,
                          std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator, datatypes::Uuid window,
                          std::shared_ptr<storage::AbstractStorage> storage,
                          std::shared_ptr<ostrel::windows::WindowsManager> manager, bool skipFirst, bool resetTimer) {
        static ScanTimer timer;
        return scan(timer, {ScanDirection::FORWARD, 1, skipFirst, true}, start, std::move(predicate),
                    std::move(orchestrator), window, std::move(storage), std::move(manager), resetTimer);
    };

std::function<std::optional<std::pair<VirtualPosition, char32_t>>(
    VirtualPosition, std::function<bool(char32_t)>, std::shared_ptr<printer::PrintingOrchestratorInterface>,
    datatypes::Uuid, std::shared_ptr<storage::AbstractStorage>, std::shared_ptr<ostrel::windows::WindowsManager>,
    uint64_t, bool, bool)>
    Lambda::findNthNext = [](VirtualPosition start, std::function<bool(char32_t)> predicate,
                             std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                             datatypes::Uuid window, std::shared_ptr<storage::AbstractStorage> storage,
                             std::shared_ptr<ostrel::windows::WindowsManager> manager, uint64_t n, bool skipFirst,
                             bool resetTimer) {
        static ScanTimer timer;
        return scan(timer, {ScanDirection::FORWARD, n, skipFirst, false}, start, std::move(predicate),
                    std::move(orchestrator), window, std::move(storage), std::move(manager), resetTimer);
    };

std::function<std::optional<std::pair<VirtualPosition, char32_t>>(
    VirtualPosition, std::function<bool(char32_t)>, std::shared_ptr<printer::PrintingOrchestratorInterface>,
    datatypes::Uuid, std::shared_ptr<storage::AbstractStorage>, std::shared_ptr<ostrel::windows::WindowsManager>,
    bool)>
    Lambda::findPrevious = [](VirtualPosition start, std::function<bool(char32_t)> predicate,
                              std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                              datatypes::Uuid window, std::shared_ptr<storage::AbstractStorage> storage,
                              std::shared_ptr<ostrel::windows::WindowsManager> manager, bool resetTimer) {
        static ScanTimer timer;
        return scan(timer, {ScanDirection::BACKWARD, 1, false, false}, start, std::move(predicate),
                    std::move(orchestrator), window, std::move(storage), std::move(manager), resetTimer);
    };
} // namespace ostrel::utils::helpers
