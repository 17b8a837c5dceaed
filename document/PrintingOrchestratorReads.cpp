// Merged reads: the window's file with its inserted runs put in and its
// deletions left out, forwards and backwards from any position. Each step
// covers one stretch between two changes, found with ordered lookups, so a
// read costs its length plus a few lookups per run or interval it crosses.

#include "core/Exceptions.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestrator.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace ostrel::printer
{
namespace
{
template <typename Out>
void readFilePiece(utils::storage::AbstractStorage& storage, Out& buffer, uint64_t n, bool completeCharacter)
{
    if constexpr (std::is_same_v<Out, std::string>)
    {
        buffer.assign(n, '\0');
        storage.readChunkAsString(buffer, n, completeCharacter);
    }
    else
    {
        buffer.assign(n, '\0');
        storage.readChunk(buffer, n, completeCharacter);
    }
}

// Whether a forward read fills bytes (a vector or a string) rather than
// handing ranges to a sink, which reads no file byte and moves no cursor.
template <typename Out>
constexpr bool readsBytes = !std::is_base_of_v<MergedRangesSinkInterface, Out>;
} // namespace

// The forward read into a byte vector or a string, in document order.
template <typename Out>
PrintingOrchestrator::VirtualPosition PrintingOrchestrator::readForward(VirtualPosition p, uint64_t n,
                                                                        const StoragePtr& storage,
                                                                        const Uuid& window, bool completeCharacter,
                                                                        const PositionRanges& skip, Out& out)
{
    // One operation on the storage: its file is checked once, and moves to
    // where the cursor already stands cost nothing.
    utils::storage::StorageOperation operation(*storage);
    const auto firstInvalid = getFirstInvalidPosition(window, storage);
    if (p >= firstInvalid || n == 0)
    {
        return p;
    }
    const auto last = getLastValidPosition(window, storage);
    std::optional<uint64_t> lastLength; // length of the last character, read once when needed
    auto lengthOfLast = [&]() {
        if (!lastLength)
        {
            lastLength = getCharacterBytesTaken(last, storage, window);
        }
        return *lastLength;
    };
    const auto* runs = findRuns(window);
    const auto* deletions = findDeletions(window);
    // Bytes from p to the document's end. Without inserted or deleted bytes
    // that is the file's rest, and the last character need not be read.
    auto toEnd = [&]() {
        if (runs == nullptr && deletions == nullptr)
        {
            return getDiffBytes(p, firstInvalid, window);
        }
        return getDiffBytes(p, last, window) + lengthOfLast();
    };
    const bool allDeleted =
        storage->getSize() + getTotalBytesOfNewChanges(window) == getTotalBytesOfDeletions(window);

    std::optional<uint64_t> savedCursor;
    auto moveCursor = [&](uint64_t offset) {
        if constexpr (readsBytes<Out>)
        {
            storage->setCursor(offset);
        }
    };
    if constexpr (readsBytes<Out>)
    {
        // The result is grown to its final size once: a chunk read piece by
        // piece would otherwise be moved to a bigger buffer again and again.
        // (Completing the last character may add up to 3 bytes.)
        out.reserve(out.size() + std::min(n, getDiffBytesWithoutDeletions(p, firstInvalid, window, {})) + 4);
        savedCursor = storage->getCurrentPointerPosition();
    }
    moveCursor(p.first);
    uint64_t remaining = n;
    std::conditional_t<readsBytes<Out>, Out, std::string> piece;
    while (remaining > 0)
    {
        if (p >= firstInvalid || allDeleted)
        {
            break;
        }
        if (deletions != nullptr)
        {
            if (auto it = deletions->find(p); it != deletions->end())
            {
                p = it->second;
                moveCursor(p.first);
                continue;
            }
        }
        if (auto it = skip.find(p); it != skip.end())
        {
            p = it->second;
            moveCursor(p.first);
            continue;
        }
        // Bytes to the next deletion (or extra interval) after p.
        uint64_t toDeletion;
        if (auto it = deletions ? deletions->upper_bound(p) : PositionRanges::const_iterator{};
            deletions != nullptr && it != deletions->end())
        {
            toDeletion = getDiffBytes(p, it->first, window);
        }
        else
        {
            toDeletion = toEnd();
        }
        if (auto it = skip.upper_bound(p); it != skip.end())
        {
            toDeletion = std::min(toDeletion, getDiffBytes(p, it->first, window));
        }

        uint64_t inserted = 0;
        if (runs != nullptr)
        {
            if (auto it = runs->find(p.first); it != runs->end())
            {
                inserted = it->second;
            }
        }
        if (p.second < inserted)
        {
            uint64_t take = inserted - p.second;
            if (toDeletion != 0)
            {
                take = std::min(take, toDeletion);
            }
            take = std::min(take, remaining);
            auto bytes = getNewChanges(window, p.first, p.second, take);
            if constexpr (readsBytes<Out>)
            {
                out.insert(out.end(), bytes.begin(), bytes.end());
            }
            else
            {
                out.insertedBytes(bytes);
            }
            p.second += take;
            remaining -= take;
            continue;
        }

        // File bytes: up to the next inserted run, the next deletion and the
        // end of the document.
        uint64_t toChange = 0;
        if (p < last)
        {
            auto it = runs ? runs->upper_bound(p.first) : std::map<unsigned long, unsigned long>::const_iterator{};
            if (runs != nullptr && it != runs->end())
            {
                toChange = getDiffBytes(p, {it->first, 0}, window);
            }
            else
            {
                toChange = toEnd();
            }
        }
        uint64_t size = std::min(getDiffBytesWithoutDeletions(p, firstInvalid, window, {}), remaining);
        if (toDeletion != 0 && toChange != 0)
        {
            size = std::min({size, toDeletion, toChange});
        }
        else if (toDeletion != 0 || toChange != 0)
        {
            size = std::min(size, toDeletion != 0 ? toDeletion : toChange);
        }
        if (size == 0)
        {
            break;
        }
        // Only the piece that ends the read is completed to a whole
        // character: completing a piece cut short by a run or a deletion
        // would take bytes that lie beyond that change.
        const bool complete = completeCharacter && size >= remaining;
        uint64_t got;
        if constexpr (!readsBytes<Out>)
        {
            // Handed over as it lies in the file; the sink finds out when
            // the file holds fewer bytes now.
            out.fileRange(p.first, size);
            got = size;
        }
        else if constexpr (std::is_same_v<Out, std::vector<char>>)
        {
            // Straight into the result: no intermediate piece to copy.
            const auto before = out.size();
            storage->appendChunk(out, size, complete);
            got = out.size() - before;
        }
        else if (out.empty())
        {
            readFilePiece(*storage, out, size, complete);
            got = out.size();
        }
        else
        {
            readFilePiece(*storage, piece, size, complete);
            out.insert(out.end(), piece.begin(), piece.end());
            got = piece.size();
        }
        // A file that gives fewer bytes than the document says it holds was
        // cut shorter on disk while it was open; reading on would stand
        // still at its new end.
        if (readsBytes<Out> && storage->getCurrentPointerPosition() < p.first + size)
        {
            throw utils::exception::OstrelFileShortenedException("File :", storage->getName(),
                                                               "was shortened on disk while it was read");
        }
        if (got != 0)
        {
            p = {p.first + got, 0};
        }
        if (got >= remaining)
        {
            break;
        }
        remaining -= got;
    }
    if (savedCursor)
    {
        storage->setCursor(*savedCursor);
    }
    return p;
}

std::pair<std::vector<char>, PrintingOrchestrator::VirtualPosition>
PrintingOrchestrator::getContinousCharacters(VirtualPosition position, uint64_t n, StoragePtr storage,
                                             const Uuid& window, bool completeCharacter, const PositionRanges& skip)
{
    std::vector<char> bytes;
    auto next = readForward(position, n, storage, window, completeCharacter, skip, bytes);
    return {std::move(bytes), next};
}

PrintingOrchestrator::VirtualPosition PrintingOrchestrator::getContinousCharacters(VirtualPosition position,
                                                                                   uint64_t n, StoragePtr storage,
                                                                                   const Uuid& window,
                                                                                   bool completeCharacter,
                                                                                   const PositionRanges& skip,
                                                                                   std::vector<char>& out)
{
    out.clear();
    return readForward(position, n, storage, window, completeCharacter, skip, out);
}

PrintingOrchestrator::VirtualPosition PrintingOrchestrator::getContinousRanges(VirtualPosition position, uint64_t n,
                                                                               StoragePtr storage, const Uuid& window,
                                                                               MergedRangesSinkInterface& sink)
{
    return readForward(position, n, storage, window, false, PositionRanges{}, sink);
}

std::pair<std::string, PrintingOrchestrator::VirtualPosition>
PrintingOrchestrator::getContinousCharactersAsString(VirtualPosition position, uint64_t n, StoragePtr storage,
                                                     const Uuid& window, bool completeCharacter,
                                                     const PositionRanges& skip)
{
    std::string bytes;
    auto next = readForward(position, n, storage, window, completeCharacter, skip, bytes);
    return {std::move(bytes), next};
}

std::pair<uint64_t, PrintingOrchestrator::VirtualPosition>
PrintingOrchestrator::getDiffToPrevReverseDeletion(VirtualPosition position, StoragePtr, const Uuid& window)
{
    if (auto reverse = findReverseDeletions(window))
    {
        auto it = reverse->lower_bound(position);
        if (it != reverse->begin())
        {
            --it;
            return {getDiffBytes(it->first, position, window), it->first};
        }
    }
    auto first = getFirstValidPosition(window);
    return {getDiffBytes(first, position, window), first};
}

std::pair<uint64_t, PrintingOrchestrator::VirtualPosition>
PrintingOrchestrator::getDiffToPrevChanges(VirtualPosition position, StoragePtr, const Uuid& window)
{
    if (auto runs = findRuns(window))
    {
        auto it = runs->lower_bound(position.first);
        if (it != runs->begin())
        {
            --it;
            VirtualPosition after{it->first, it->second};
            return {getDiffBytes(after, position, window), after};
        }
    }
    auto first = getFirstValidPosition(window);
    return {getDiffBytes(first, position, window), first};
}

std::pair<std::vector<char>, PrintingOrchestrator::VirtualPosition>
PrintingOrchestrator::getContinousCharactersBackward(VirtualPosition p, uint64_t n, StoragePtr storage,
                                                     const Uuid& window)
{
    if (n > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    {
        throw std::length_error("backward read of a negative length");
    }
    utils::storage::StorageOperation operation(*storage);
    const auto first = getFirstValidPosition(window);
    const uint64_t savedCursor = storage->getCurrentPointerPosition();
    if (n == 0)
    {
        return {{}, p};
    }
    storage->setCursor(p.first);
    // A position past the end may name no byte ((o, k) with k above N(o)):
    // it stands for the file offset that many bytes after (o, N(o)).
    if (uint64_t inserted = getNumberOfChangesBytesAtPos(p.first, window); p.second > inserted)
    {
        p = {p.first + (p.second - inserted), 0};
    }

    // Pieces are collected from the back of the result to its front.
    std::vector<std::vector<char>> pieces;
    uint64_t collected = 0;
    auto assemble = [&]() {
        std::vector<char> bytes;
        bytes.reserve(collected);
        for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        {
            bytes.insert(bytes.end(), it->begin(), it->end());
        }
        return bytes;
    };
    auto stopEarly = [&]() -> std::pair<std::vector<char>, VirtualPosition> {
        storage->setCursor(savedCursor);
        if (auto deletion = findContainingDeletion(window, p))
        {
            p = deletion->second;
        }
        return {assemble(), p};
    };

    const auto* reverse = findReverseDeletions(window);
    uint64_t remaining = n;
    while (remaining > 0)
    {
        if (p == first)
        {
            break;
        }
        if (reverse != nullptr)
        {
            if (auto it = reverse->find(p); it != reverse->end())
            {
                p = it->second;
            }
        }
        const uint64_t toDeletion = getDiffToPrevReverseDeletion(p, storage, window).first;
        const uint64_t inserted = getNumberOfChangesBytesAtPos(p.first, window);
        if (p.second > 0 && p.second <= inserted)
        {
            uint64_t take = std::min({p.second, toDeletion, remaining});
            if (take == 0)
            {
                return stopEarly();
            }
            auto bytes = getNewChanges(window, p.first, p.second - take, take);
            uint64_t placed = std::min<uint64_t>(take, bytes.size());
            pieces.emplace_back(bytes.end() - static_cast<std::ptrdiff_t>(placed), bytes.end());
            collected += placed;
            p.second -= placed;
            if (placed == 0 || (take == remaining && placed < take))
            {
                return stopEarly();
            }
            remaining -= placed;
            continue;
        }
        const uint64_t toChange = getDiffToPrevChanges(p, storage, window).first;
        uint64_t take = std::min({toDeletion, toChange, remaining});
        if (take == 0 || take > p.first)
        {
            return stopEarly();
        }
        std::vector<char> buffer(take, '\0');
        storage->setCursor(p.first - take);
        storage->readChunk(buffer, take, false);
        uint64_t got = std::min<uint64_t>(buffer.size(), take);
        buffer.resize(got);
        pieces.push_back(std::move(buffer));
        collected += got;
        p.first -= got;
        if (got != 0)
        {
            p.second = getNumberOfChangesBytesAtPos(p.first, window);
        }
        remaining -= std::min(got, remaining);
    }
    storage->setCursor(savedCursor);
    return {assemble(), p};
}
} // namespace ostrel::printer
