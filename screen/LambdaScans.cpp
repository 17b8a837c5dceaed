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
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel::utils::helpers
{
namespace
{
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

// Keys and ctrl+c are looked at every few milliseconds, not per character:
// a key poll repaints the screen and costs far more than testing a
// character, so a scan over a long line would spend its time polling. The
// clock itself is read once every so many characters.
class PollTimer
{
public:
    bool due()
    {
        if (++sinceClockRead < CHARACTERS_PER_CLOCK_READ)
        {
            return false;
        }
        sinceClockRead = 0;
        const Clock::time_point now = Clock::now();
        if (now - lastPoll < POLL_INTERVAL)
        {
            return false;
        }
        lastPoll = now;
        return true;
    }

private:
    static constexpr uint32_t CHARACTERS_PER_CLOCK_READ = 1024;
    static constexpr std::chrono::milliseconds POLL_INTERVAL{10};
    uint32_t sinceClockRead = 0;
    Clock::time_point lastPoll = Clock::now();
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

// The bytes of one character packed into one unit, first byte lowest.
char32_t pack(const std::vector<char>& bytes, uint64_t index, uint64_t length)
{
    char32_t result = 0;
    for (uint64_t i = 0; i < length; ++i)
    {
        result |= static_cast<char32_t>(static_cast<unsigned char>(bytes[index + i])) << (8 * i);
    }
    return result;
}

// Length of the character that starts at index; a byte that starts no whole
// character is a character of one byte (every byte in hex mode).
uint64_t lengthAt(const std::vector<char>& bytes, uint64_t index)
{
    if (static_cast<unsigned char>(bytes[index]) < 0x80)
    {
        return 1;
    }
    const std::string_view rest(bytes.data() + index, std::min<uint64_t>(4, bytes.size() - index));
    return Utf8Util::getCharacterBytesTaken(rest, true);
}

// Length of the character that ends at end.
uint64_t lengthBefore(const std::vector<char>& bytes, uint64_t end)
{
    if (static_cast<unsigned char>(bytes[end - 1]) < 0x80)
    {
        return 1;
    }
    const uint64_t window = std::min<uint64_t>(4, end);
    const std::string_view tail(bytes.data() + end - window, window);
    return std::min<uint64_t>(Utf8Util::getCharacterBytesTakenBackward(tail), window);
}

// The document one scan reads: pieces of the merged document, and the
// positions of bytes in them. Positions are worked out only where a scan
// needs one (a match, the start of the next piece), never per character.
class ScannedDocument
{
public:
    ScannedDocument(std::shared_ptr<PrintingOrchestratorInterface> orchestrator,
                    std::shared_ptr<storage::AbstractStorage> storage, const Uuid& window)
        : orchestrator(std::move(orchestrator)), storage(std::move(storage)), window(window),
          relaxed(configuration->getMemoryBytesRelaxed())
    {
    }

    // The piece that starts at from, cut before a character it does not hold
    // whole (completing asks the storage to finish the last character);
    // next becomes the position just after it.
    std::vector<char> pieceFrom(VirtualPosition from, bool complete, VirtualPosition& next)
    {
        auto [bytes, end] = orchestrator->getContinousCharacters(from, relaxed, storage, window, complete,
                                                                 PositionRanges{});
        const uint64_t cut = cutCharacterAtEnd(bytes);
        bytes.erase(bytes.end() - static_cast<std::ptrdiff_t>(cut), bytes.end());
        next = cut == 0 ? stepPastDeletion(end) : before(end, cut);
        return bytes;
    }

    // The piece that ends just before to, without the continuation bytes at
    // its front; begin becomes the position of its first byte.
    std::vector<char> pieceBefore(VirtualPosition to, VirtualPosition& begin)
    {
        auto [bytes, first] = orchestrator->getContinousCharactersBackward(to, relaxed, storage, window);
        const uint64_t cut = cutCharacterAtStart(bytes);
        begin = after(first, cut);
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
        return bytes;
    }

    // The position of the byte n bytes of the document after from (from is
    // a position that is not deleted): where a forward read of n bytes from
    // there stops, stepped past a deletion that starts there.
    VirtualPosition after(VirtualPosition from, uint64_t n)
    {
        if (n == 0)
        {
            return from;
        }
        return stepPastDeletion(
            orchestrator->getContinousCharacters(from, n, storage, window, false, PositionRanges{}).second);
    }

    // The position of the first of the n bytes of the document just before
    // to: where a backward read of n bytes from there ends.
    VirtualPosition before(VirtualPosition to, uint64_t n)
    {
        if (n == 0)
        {
            return to;
        }
        return orchestrator->getContinousCharactersBackward(to, n, storage, window).second;
    }

private:
    // A read stops where the count runs out, which may be the start of a
    // deletion; the next byte of the document is at its end.
    VirtualPosition stepPastDeletion(VirtualPosition position)
    {
        return orchestrator->isCharAtPosDeleted(position, window) ? orchestrator->getDeletionEnd(window, position)
                                                                  : position;
    }

    std::shared_ptr<PrintingOrchestratorInterface> orchestrator;
    std::shared_ptr<storage::AbstractStorage> storage;
    const Uuid& window;
    uint64_t relaxed;
};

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

// What a scan does between characters now and then, and once per piece:
// the busy mode after a while, a terminal resize, ctrl+c.
class ScanScreen
{
public:
    ScanScreen(ScanTimer& timer, std::shared_ptr<WindowsManager> manager,
               std::shared_ptr<PrintingOrchestratorInterface> orchestrator, const Uuid& window)
        : timer(timer), manager(std::move(manager)), window(window),
          visitor(std::make_unique<printer::CurrFrameVisitor>(std::move(orchestrator)))
    {
    }

    // Once per piece.
    void pieceTaken()
    {
        if (!timer.busyShown && Clock::now() - timer.scanStartTime >= BUSY_AFTER)
        {
            currentOstrelMode = OSTREL_MODE::WORKING;
            redrawAll(manager, visitor);
            timer.busyShown = true;
        }
        stopIfInterrupted();
    }

    // Between characters.
    void characterTested()
    {
        if (!poll.due())
        {
            return;
        }
        const int key = manager->getMainWindow(window)->getLibraryWindowHandler()->getCharacter();
        if (key == KEY_RESIZE)
        {
            currentOstrelMode = OSTREL_MODE::WORKING;
            timer.busyShown = true;
            manager->recreateWindows();
            redrawAll(manager, visitor);
            // Rebuilding the terminal puts it back to blocking reads; the
            // scan must not wait for a key.
            NCursesWrapper::setNonBlockingRead();
        }
        stopIfInterrupted();
    }

private:
    void stopIfInterrupted()
    {
        if (sigIntReceived.load() != 0)
        {
            NCursesWrapper::setBlockingRead();
            showInterrupted(manager, window, visitor);
            throw exception::OstrelInterruptedException("");
        }
    }

    ScanTimer& timer;
    std::shared_ptr<WindowsManager> manager;
    const Uuid& window;
    std::unique_ptr<printer::PrintingVisitorInterface> visitor;
    PollTimer poll;
};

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
    uint64_t remaining = request.nth;
    auto matches = [&](char32_t character) { return predicate(character) && remaining != 0 && --remaining == 0; };

    LongOperationSignals signals;
    NCursesWrapper::BlockingReadGuard blockingRead;
    ScannedDocument document(orchestrator, std::move(storage), window);
    ScanScreen screen(timer, std::move(manager), orchestrator, window);

    if (request.direction == ScanDirection::FORWARD)
    {
        VirtualPosition pieceStart = start;
        VirtualPosition pieceEnd;
        std::vector<char> piece = document.pieceFrom(pieceStart, true, pieceEnd);
        NCursesWrapper::setNonBlockingRead();
        bool firstCharacter = true;
        while (!piece.empty())
        {
            screen.pieceTaken();
            for (uint64_t offset = 0; offset < piece.size();)
            {
                const uint64_t length = lengthAt(piece, offset);
                const char32_t character = pack(piece, offset, length);
                const bool tested = !(request.skipFirst && firstCharacter);
                firstCharacter = false;
                if (tested && matches(character))
                {
                    if (request.clearBusyOnMatch)
                    {
                        timer.busyShown = false;
                    }
                    return std::make_pair(document.after(pieceStart, offset), character);
                }
                offset += length;
                if (tested)
                {
                    screen.characterTested();
                }
            }
            pieceStart = pieceEnd;
            piece = document.pieceFrom(pieceStart, false, pieceEnd);
        }
        return std::nullopt;
    }

    VirtualPosition pieceEnd = start;
    VirtualPosition pieceBegin;
    std::vector<char> piece = document.pieceBefore(pieceEnd, pieceBegin);
    NCursesWrapper::setNonBlockingRead();
    while (!piece.empty())
    {
        screen.pieceTaken();
        for (uint64_t end = piece.size(); end > 0;)
        {
            const uint64_t length = lengthBefore(piece, end);
            const uint64_t characterStart = end - length;
            const char32_t character = pack(piece, characterStart, length);
            if (matches(character))
            {
                return std::make_pair(document.before(pieceEnd, piece.size() - characterStart), character);
            }
            end = characterStart;
            screen.characterTested();
        }
        pieceEnd = pieceBegin;
        piece = document.pieceBefore(pieceEnd, pieceBegin);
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
