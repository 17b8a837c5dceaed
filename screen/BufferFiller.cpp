#include "screen/BufferFiller.h"

#include "core/FileWrites.h"

#include "core/Configuration.h"
#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Utf8Util.h"
#include "document/AbstractStorage.h"
#include "document/AbstractStorageFactory.h"
#include "document/PositionWalk.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/MainWindowInterface.h"

#include <algorithm>
#include <fstream>
#include <ios>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace ostrel::utils
{
using datatypes::Uuid;
using datatypes::VirtualPosition;
using helpers::Lambda;

// Characters of a stretch of the merged document, taken one by one forwards
// or backwards (one direction per reader) while the document position is
// kept up to date. The bytes are kept in one contiguous block, so that a
// character is never split where two reads meet: forwards, the reads end on
// whole characters; backwards, the reader asks for an earlier read before it
// takes a character from fewer than four bytes that may not hold it whole.
class FrameCharacterReader
{
public:
    FrameCharacterReader(const Uuid& window, printer::PrintingOrchestratorInterface* orchestrator,
                         const VirtualPosition& start)
        : walk(orchestrator->getChangesTables(window), start), earliest(start)
    {
    }

    // Forward reading: a later stretch.
    void append(std::vector<char>&& more)
    {
        bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(front));
        front = 0;
        bytes.insert(bytes.end(), more.begin(), more.end());
    }

    // Backward reading: an earlier stretch, beginning at the position given.
    void prepend(std::vector<char>&& more, const VirtualPosition& begin)
    {
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(back), bytes.end());
        bytes.insert(bytes.begin(), more.begin(), more.end());
        back += more.size();
        earliest = begin;
    }

    uint64_t unreadForward() const { return bytes.size() - front; }
    uint64_t unreadBackward() const { return back; }

    // After next(): the position just after the character; after
    // previous(): the position of the character.
    const VirtualPosition& position() const { return walk.position(); }
    // Where the earliest bytes held begin.
    const VirtualPosition& earliestPosition() const { return earliest; }

    char32_t next()
    {
        // An ASCII byte is a character of its own.
        uint16_t length = 1;
        if (static_cast<unsigned char>(bytes[front]) >= 0x80)
        {
            const uint64_t available = std::min<uint64_t>(4, bytes.size() - front);
            std::vector<char> head(bytes.begin() + static_cast<std::ptrdiff_t>(front),
                                   bytes.begin() + static_cast<std::ptrdiff_t>(front + available));
            length = std::max<uint16_t>(1, Utf8Util::getCharacterBytesTaken(head, true));
        }
        const char32_t character = pack(front, length);
        front += length;
        walk.forward(length);
        return character;
    }

    char32_t previous()
    {
        const uint64_t available = std::min<uint64_t>(4, back);
        std::vector<char> tail(bytes.begin() + static_cast<std::ptrdiff_t>(back - available),
                               bytes.begin() + static_cast<std::ptrdiff_t>(back));
        const uint16_t length =
            std::min<uint64_t>(available, Utf8Util::getCharacterBytesTakenBackward(std::move(tail)));
        back -= length;
        walk.backward(length);
        return pack(back, length);
    }

private:
    char32_t pack(uint64_t at, uint16_t length) const
    {
        char32_t character = 0;
        for (uint16_t i = 0; i < length; ++i)
        {
            character |= static_cast<char32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        }
        return character;
    }

    // The window's tables are fetched once for the reader: they do not
    // change while it lives (it serves one fill or one move of the frame).
    printer::PositionWalk walk;
    std::vector<char> bytes;
    uint64_t front = 0;
    uint64_t back = 0;
    VirtualPosition earliest;
};

std::shared_ptr<ShrunkFileListenerInterface> BufferFiller::shrunkFileListener;

namespace
{
uint64_t pieceSize()
{
    const uint64_t bytes = configuration ? configuration->getMemoryBytesRelaxed() : 0;
    return std::max<uint64_t>(bytes, 4);
}

uint64_t width(char32_t character, const ::ostrel::windows::MainWindowInterface* window)
{
    return Lambda::getCharacterWidth(character, true, window->isSecondaryHexModeMainWindow());
}
} // namespace

BufferFiller::BufferFiller(StoragePtr storage, FactoryPtr factory)
    : storage(std::move(storage)), factory(std::move(factory))
{
}

BufferFiller::~BufferFiller()
{
    if (storage)
    {
        storage->forgetStretch(this);
    }
}

void BufferFiller::setShrunkFileListener(std::shared_ptr<ShrunkFileListenerInterface> listener)
{
    shrunkFileListener = std::move(listener);
}

void BufferFiller::setStartFramePosition(const VirtualPosition& position)
{
    storage->setCursor(position.first);
    frame.start = position;
}

void BufferFiller::setEndFramePosition(const VirtualPosition& position)
{
    frame.end = position;
}

std::optional<std::string> BufferFiller::takeNotice()
{
    return std::exchange(notice, std::nullopt);
}

ScreenBuffer* BufferFiller::getScreenBuffer() const
{
    return screenBuffer.get();
}

const windows::FramePositions& BufferFiller::getFramePositions() const
{
    return frame;
}

const BufferFiller::StoragePtr& BufferFiller::getStorage() const
{
    return storage;
}

std::unique_ptr<FrameCharacterReader> BufferFiller::fillCacheBuffer(const Uuid& window,
                                                                    const OrchestratorPtr& orchestrator, uint64_t n,
                                                                    const VirtualPosition& p)
{
    auto reader = std::make_unique<FrameCharacterReader>(window, orchestrator.get(), p);
    // Whole characters, so that a later read goes on where this one ends.
    reader->append(orchestrator->getContinousCharacters(p, n, storage, window, true, {}).first);
    return reader;
}

std::unique_ptr<FrameCharacterReader> BufferFiller::fillCacheBufferBackward(const Uuid& window,
                                                                            const OrchestratorPtr& orchestrator,
                                                                            uint64_t n, const VirtualPosition& p)
{
    auto reader = std::make_unique<FrameCharacterReader>(window, orchestrator.get(), p);
    VirtualPosition from = p;
    while (n > 0)
    {
        auto [bytes, begin] =
            orchestrator->getContinousCharactersBackward(from, std::min(n, pieceSize()), storage, window);
        if (bytes.empty())
        {
            break;
        }
        const uint64_t read = bytes.size();
        reader->prepend(std::move(bytes), begin);
        if (orchestrator->isCharAtFirstPosition(begin, window) || begin >= from)
        {
            break;
        }
        from = begin;
        n -= std::min(n, read);
    }
    return reader;
}

bool BufferFiller::isFrameAtLastPosition(const OrchestratorPtr& orchestrator, const Uuid& window)
{
    return frame.end == orchestrator->getLastValidPosition(window, storage);
}

bool BufferFiller::keepsFileLeftByName(Window* window, const OrchestratorPtr& orchestrator)
{
    storage->reload(orchestrator->isAnyChangesMade(window->getUUID(false)));
    return storage->keepsFileLeftByName();
}

bool BufferFiller::takeOverReload(Window* window, const OrchestratorPtr& orchestrator)
{
    const Uuid& id = window->getUUID(false);
    auto reloaded = storage->reload(orchestrator->isAnyChangesMade(id));
    // Edits past the end of a file that shrank (whichever reload took the
    // new size in) stay, after its last byte; they go back where they were
    // made when the file reaches them again.
    const bool editsMoved = orchestrator->followFileEnd(id, storage->getSize());
    if (const uint64_t inserted = orchestrator->getNumberOfChangesBytesAtPos(frame.start.first, id);
        editsMoved && frame.start.second > inserted)
    {
        // The frame started in text moved back: it starts on the file byte.
        setStartFramePosition({frame.start.first, inserted});
    }
    if (!editsMoved && (!reloaded || reloaded->first <= reloaded->second))
    {
        return false;
    }
    const VirtualPosition last = orchestrator->getLastValidPosition(id, storage);
    if (shrunkFileListener)
    {
        shrunkFileListener->clearResults(id);
        shrunkFileListener->cleanBreakPoints(last, id);
    }
    if (!(last < frame.start))
    {
        return false;
    }
    setStartFramePosition(last);
    setEndFramePosition(last);
    const auto [rows, columns] = window->getWindowDimensions();
    rewindLines(rows, columns, window, orchestrator);
    return true;
}

ScreenBuffer& BufferFiller::getNewWindowBuffer(Window* window, FilledChunk chunk, OrchestratorPtr orchestrator)
{
    const std::string name = storage->getName();
    struct stat found
    {
    };
    // A folder or anything else that took the name is no longer the file
    // either: the storage keeps reading the file it has open. Under unsaved
    // edits a file renamed away (a log rotated before the new one is made)
    // is still the document: the reload finds it, and the window goes on
    // over it.
    if ((::stat(name.c_str(), &found) != 0 || !S_ISREG(found.st_mode)) && !keepsFileLeftByName(window, orchestrator))
    {
        const std::string text = "File " + name + " is not available anymore...";
        if (!screenBuffer)
        {
            // A file-system error (of the iostream category) whose text is
            // the message alone, as the bottom bar shows it.
            const std::fstream noStream;
            throw exception::OstrelFileNotExistException(noStream, text);
        }
        if (!vanishReported)
        {
            vanishReported = true;
            notice = text;
        }
        return *screenBuffer;
    }
    vanishReported = false;

    const bool frameMoved = takeOverReload(window, orchestrator);
    // The frame's reads are one operation on the storage: its file is looked
    // for once, not before each read.
    const StoragePtr filledFrom = storage;
    const utils::storage::StorageOperation operation(*filledFrom);

    const auto [rows, columns] = window->getWindowDimensions();
    auto buffer = std::make_unique<ScreenBuffer>(0, rows, columns);

    const Uuid& id = window->getUUID(false);
    if (orchestrator->isCharAtPosDeleted(frame.start, id))
    {
        setStartFramePosition(orchestrator->getPreviousVirtualPosition(
            id, storage, orchestrator->getDeletionStart(id, frame.start)));
        if (orchestrator->isCharAtPosDeleted(frame.start, id))
        {
            setStartFramePosition(orchestrator->getFirstValidPosition(id));
        }
    }

    const bool secondary = window->isSecondaryHexModeMainWindow();
    // A move by a row over rows that are still the document's lays out
    // only the row that comes in.
    const bool rowsKept = !frameMoved && rowsServe(*orchestrator, id, rows, columns, secondary);
    windows::FrameRows laidOut;
    bool filled = false;
    switch (chunk)
    {
    case FRAME_UP:
        rewindLines(rows, columns, window, orchestrator);
        break;
    case FRAME_DOWN:
        forwardLines(rows, window, orchestrator);
        break;
    case HALF_FRAME_UP:
        rewindLines(rows / 2, columns, window, orchestrator);
        break;
    case HALF_FRAME_DOWN:
        forwardLines(rows / 2, window, orchestrator);
        break;
    case LINE_UP:
    {
        const VirtualPosition before = frame.start;
        rewindLines(1, columns, window, orchestrator);
        filled = rowsKept && frame.start != before && fillRowAbove(*buffer, laidOut, window, orchestrator);
        if (!filled)
        {
            buffer = std::make_unique<ScreenBuffer>(0, rows, columns);
        }
        break;
    }
    case LINE_DOWN:
        filled = rowsKept && scrollRowDown(*buffer, laidOut, window, orchestrator);
        if (!filled)
        {
            forwardLines(1, window, orchestrator);
        }
        break;
    default:
        break;
    }

    if (!filled)
    {
        fillFrameBuffer(*buffer, laidOut, window, orchestrator);
    }
    screenBuffer.swap(buffer);
    frameRows = std::move(laidOut);
    fillKey = currentKey(*orchestrator, id, rows, columns, secondary);
    // The bytes of the file the window shows: another program's change to
    // them is never taken for lines appended.
    storage->keepStretch(this, frame.start.first, frame.end.first + 1);
    if (frameMoved)
    {
        window->setCursorPosition({0, 0});
    }
    return *screenBuffer;
}

void BufferFiller::rewindLines(uint64_t n, uint64_t columns, Window* window, const OrchestratorPtr& orchestrator)
{
    if (n == 0)
    {
        return;
    }
    const Uuid& id = window->getUUID(false);
    const bool hex = configuration->isHexMode();
    const uint64_t budget = (n + 2) * (columns + 4);
    VirtualPosition candidate = frame.start;
    auto reader = fillCacheBufferBackward(id, orchestrator, budget, candidate);
    // The tables do not change during the move: the document's first
    // position is asked once.
    const VirtualPosition first = orchestrator->getFirstValidPosition(id);
    bool earlierBytesExist = true;
    uint64_t remaining = columns;
    bool seenNewline = false;
    for (;;)
    {
        if (candidate == first || reader->position() == first)
        {
            break;
        }
        // Fewer than four bytes may cut the character that ends there: read
        // an earlier stretch first, unless the document begins there.
        while (earlierBytesExist && reader->unreadBackward() < 4 && reader->earliestPosition() != first)
        {
            const VirtualPosition from = reader->earliestPosition();
            auto [bytes, begin] =
                orchestrator->getContinousCharactersBackward(from, std::min(budget, pieceSize()), storage, id);
            if (bytes.empty() || begin >= from)
            {
                earlierBytesExist = false;
                break;
            }
            reader->prepend(std::move(bytes), begin);
        }
        if (reader->unreadBackward() == 0)
        {
            break;
        }
        const char32_t character = reader->previous();
        const VirtualPosition at = reader->position();
        if (!hex && Lambda::isNewLineChar(character))
        {
            if (seenNewline && --n == 0)
            {
                break;
            }
            remaining = columns;
            seenNewline = true;
        }
        const uint64_t w = width(character, window);
        // A character wider than a whole row fills an empty row alone.
        if (w == remaining || (w > remaining && remaining == columns))
        {
            candidate = at;
            if (--n == 0)
            {
                break;
            }
            remaining = columns;
        }
        else if (w > remaining)
        {
            if (--n == 0)
            {
                break;
            }
            candidate = at;
            remaining = columns > w ? columns - w : 0;
        }
        else
        {
            candidate = at;
            remaining -= w;
        }
    }
    frame.start = candidate;
}

void BufferFiller::forwardLines(uint64_t n, Window* window, const OrchestratorPtr& orchestrator)
{
    const Uuid& id = window->getUUID(false);
    const uint64_t columns = window->getWindowDimensions().second;
    if (isFrameAtLastPosition(orchestrator, id))
    {
        return;
    }
    const VirtualPosition first = orchestrator->getFirstValidPosition(id);
    if (frame.start < first)
    {
        setStartFramePosition(first);
    }
    VirtualPosition candidate = frame.start;
    if (n == 0)
    {
        return;
    }
    const bool hex = configuration->isHexMode();
    auto reader = fillCacheBuffer(id, orchestrator, (columns + 4) * (n + 1), candidate);
    uint64_t rows = 0;
    uint64_t used = 0;
    for (;;)
    {
        if (reader->unreadForward() == 0)
        {
            reader->append(
                orchestrator->getContinousCharacters(reader->position(), n * (columns + 4), storage, id, true, {})
                    .first);
            if (reader->unreadForward() == 0)
            {
                // The document ends before n rows.
                break;
            }
        }
        const VirtualPosition at = reader->position();
        const char32_t character = reader->next();
        const VirtualPosition after = reader->position();
        if (!hex && Lambda::isNewLineChar(character))
        {
            ++rows;
            used = 0;
            candidate = after;
        }
        else
        {
            const uint64_t w = width(character, window);
            if (used + w == columns || (used == 0 && w > columns))
            {
                // The row is full (a character wider than the row fills one alone).
                ++rows;
                used = 0;
                candidate = after;
            }
            else if (used + w > columns)
            {
                ++rows;
                used = w;
                candidate = at;
            }
            else
            {
                used += w;
                candidate = after;
            }
        }
        if (rows == n)
        {
            break;
        }
    }
    frame.start = candidate;
}

void BufferFiller::fillFrameBuffer(ScreenBuffer& buffer, windows::FrameRows& laidOut, Window* window,
                                   const OrchestratorPtr& orchestrator)
{
    const Uuid& id = window->getUUID(false);
    const uint64_t rows = window->getWindowDimensions().first;
    const VirtualPosition first = orchestrator->getFirstValidPosition(id);
    if (frame.start < first)
    {
        setStartFramePosition(orchestrator->getDeletionStart(id, frame.start));
        frame.end = first;
    }
    laidOut.clear();
    const VirtualPosition last =
        rows > 0 ? fillRows(buffer, laidOut, frame.start, rows, frame.end, window, orchestrator) : frame.end;
    finishFrame(last, id, orchestrator);
}

VirtualPosition BufferFiller::fillRows(ScreenBuffer& buffer, windows::FrameRows& laidOut, const VirtualPosition& from,
                                       uint64_t count, VirtualPosition last, Window* window,
                                       const OrchestratorPtr& orchestrator)
{
    const Uuid& id = window->getUUID(false);
    const uint64_t columns = window->getWindowDimensions().second;
    const bool hex = configuration->isHexMode();
    auto reader = fillCacheBuffer(id, orchestrator, count * columns * 4, from);
    std::u32string line;
    line.reserve(columns);
    // The position of the line's first character.
    VirtualPosition lineStart = from;
    const auto endRow = [&](std::u32string&& cells, const VirtualPosition& start, const VirtualPosition& end) {
        buffer.fillBufferLine(std::move(cells));
        laidOut.starts.push_back(start);
        laidOut.lasts.push_back(end);
    };
    // Where the rows end when a character read is left for a further row.
    std::optional<VirtualPosition> leftOver;
    uint64_t used = 0;
    uint64_t filled = 0;
    while (filled < count)
    {
        if (reader->unreadForward() == 0)
        {
            // A row of characters that take no column may need more.
            reader->append(
                orchestrator->getContinousCharacters(reader->position(), columns * 4, storage, id, true, {}).first);
            if (reader->unreadForward() == 0)
            {
                break;
            }
        }
        const VirtualPosition at = reader->position();
        const char32_t character = reader->next();
        const uint64_t w = width(character, window);
        if (line.empty())
        {
            lineStart = at;
        }
        if (!hex && Lambda::isNewLineChar(character))
        {
            if (used < columns)
            {
                line.push_back(character);
                last = at;
                endRow(std::move(line), lineStart, last);
                line.clear();
                used = 0;
                ++filled;
                continue;
            }
            // The row is full: the LF gets a row of its own.
            last = at;
            endRow(std::move(line), lineStart, last);
            line.clear();
            if (filled + 1 == count)
            {
                leftOver = at;
                break;
            }
            endRow(std::u32string(1, character), at, at);
            used = 0;
            filled += 2;
            continue;
        }
        used += w;
        if (used <= columns || line.empty())
        {
            // A character wider than the whole row still gets a row.
            line.push_back(character);
            last = at;
            continue;
        }
        endRow(std::move(line), lineStart, last);
        line.assign(1, character);
        lineStart = at;
        used = w;
        if (++filled == count)
        {
            leftOver = at;
            break;
        }
        last = at;
    }
    if (filled < count && !line.empty())
    {
        endRow(std::move(line), lineStart, last);
    }
    laidOut.starts.push_back(leftOver ? *leftOver : reader->position());
    return last;
}

void BufferFiller::finishFrame(const VirtualPosition& last, const Uuid& id, const OrchestratorPtr& orchestrator)
{
    frame.end = last;
    const VirtualPosition lastValid = orchestrator->getLastValidPosition(id, storage);
    if (orchestrator->isCharAtPosDeleted(frame.end, id))
    {
        const VirtualPosition start = orchestrator->getDeletionStart(id, frame.end);
        const VirtualPosition end = orchestrator->getDeletionEnd(id, frame.end);
        frame.end = lastValid < end ? orchestrator->getPreviousVirtualPosition(id, storage, start) : end;
    }
    if (lastValid < frame.end)
    {
        frame.end = lastValid;
    }
    storage->setCursor(frame.start.first);
}

BufferFiller::FillKey BufferFiller::currentKey(printer::PrintingOrchestratorInterface& orchestrator,
                                               const Uuid& window, uint64_t rows, uint64_t columns,
                                               bool secondary) const
{
    return {orchestrator.getChangesTables(window).stamp,
            storage.get(),
            storage->getSize(),
            storage->getLastReloadTimestamp(),
            rows,
            columns,
            secondary};
}

bool BufferFiller::rowsServe(printer::PrintingOrchestratorInterface& orchestrator, const Uuid& window,
                             uint64_t rows, uint64_t columns, bool secondary) const
{
    return screenBuffer && !frameRows.lasts.empty() && frameRows.starts.size() == frameRows.lasts.size() + 1 &&
           frameRows.lasts.size() == screenBuffer->getFilledRows() && frameRows.starts.front() == frame.start &&
           fillKey == currentKey(orchestrator, window, rows, columns, secondary);
}

const windows::FrameRows* BufferFiller::getFrameRows(printer::PrintingOrchestratorInterface& orchestrator,
                                                     const Uuid& window) const
{
    if (!screenBuffer)
    {
        return nullptr;
    }
    return rowsServe(orchestrator, window, fillKey.rows, fillKey.columns, fillKey.secondary) ? &frameRows : nullptr;
}

bool BufferFiller::scrollRowDown(ScreenBuffer& buffer, windows::FrameRows& laidOut, Window* window,
                                 const OrchestratorPtr& orchestrator)
{
    const Uuid& id = window->getUUID(false);
    const uint64_t rows = window->getWindowDimensions().first;
    if (rows == 0 || screenBuffer->getFilledRows() != rows || isFrameAtLastPosition(orchestrator, id) ||
        frame.start < orchestrator->getFirstValidPosition(id))
    {
        return false;
    }
    // The rows below the first stay as they are; one comes in below them.
    laidOut.clear();
    keepShownRows(buffer, laidOut, 1, rows - 1, [&]() {
        frame.start = frameRows.starts[1];
        const VirtualPosition last =
            fillRows(buffer, laidOut, frameRows.starts[rows], 1, frameRows.lasts[rows - 1], window, orchestrator);
        finishFrame(last, id, orchestrator);
    });
    return true;
}

template <typename Fill>
void BufferFiller::keepShownRows(ScreenBuffer& buffer, windows::FrameRows& laidOut, uint64_t first,
                                 uint64_t count, const Fill& fill)
{
    const uint64_t into = buffer.getFilledRows();
    uint64_t moved = 0;
    try
    {
        while (moved < count)
        {
            buffer.fillBufferLine(std::move((*screenBuffer)[first + moved]));
            ++moved;
            laidOut.starts.push_back(frameRows.starts[first + moved - 1]);
            laidOut.lasts.push_back(frameRows.lasts[first + moved - 1]);
        }
        fill();
    }
    catch (...)
    {
        for (uint64_t row = 0; row < moved; ++row)
        {
            (*screenBuffer)[first + row] = std::move(buffer[into + row]);
        }
        throw;
    }
}

bool BufferFiller::fillRowAbove(ScreenBuffer& buffer, windows::FrameRows& laidOut, Window* window,
                                const OrchestratorPtr& orchestrator)
{
    const Uuid& id = window->getUUID(false);
    const uint64_t rows = window->getWindowDimensions().first;
    const uint64_t kept = std::min<uint64_t>(screenBuffer->getFilledRows(), rows > 0 ? rows - 1 : 0);
    if (kept == 0 || frame.start < orchestrator->getFirstValidPosition(id))
    {
        return false;
    }
    laidOut.clear();
    fillRows(buffer, laidOut, frame.start, 1, frame.end, window, orchestrator);
    // Laid out from the new start, the row must end where the rows kept
    // begin, as a fill of the whole frame would lay them out.
    if (laidOut.lasts.size() != 1 || laidOut.starts.back() != frameRows.starts.front())
    {
        return false;
    }
    laidOut.starts.pop_back();
    keepShownRows(buffer, laidOut, 0, kept, [&]() {
        laidOut.starts.push_back(frameRows.starts[kept]);
        finishFrame(frameRows.lasts[kept - 1], id, orchestrator);
    });
    return true;
}

void BufferFiller::replaceMappedFile(StoragePtr& saved, uint64_t offset)
{
    // The saved file comes with what the current one carried (the save gave
    // it). One rename puts it in place of the current one; the current file
    // is never removed first, so a failure leaves it intact.
    saved->changeName(storage->getName());
    std::swap(storage, saved);
    FileWrites::syncFolder(FileWrites::folderOf(storage->getName()));
    storage->setCursor(offset);
    frame = windows::FramePositions({offset, 0}, {0, 0});
    frameRows.clear();
}
void BufferFiller::takeOverStorage(const StoragePtr& replacement, uint64_t offset)
{
    storage->forgetStretch(this);
    storage = replacement;
    storage->setCursor(offset);
    frame = windows::FramePositions({offset, 0}, {0, 0});
    frameRows.clear();
}
} // namespace ostrel::utils
