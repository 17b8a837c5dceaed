// Position stepping and alignment entries of the shared function table.
// They read bytes only through the orchestrator's merged reads and ask it
// every question about inserted runs and deletions.

#include "core/Conversion.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Utf8Util.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"

#include <algorithm>

namespace ostrel::utils::helpers
{
using datatypes::OSTREL_MODE;
using datatypes::Uuid;
using printer::PrintingOrchestratorInterface;
using OrchestratorPtr = std::shared_ptr<PrintingOrchestratorInterface>;
using StoragePtr = std::shared_ptr<storage::AbstractStorage>;

namespace
{
bool isContinuationByte(char byte)
{
    // UTF-8 continuation bytes have the form 10xxxxxx: 0xA9 & 0xC0 is 0x80, while a lead byte such
    // as 0xC3 gives 0xC0.
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Leading continuation bytes of a byte sequence, at most 3; none in hex mode.
template <typename Bytes>
Bytes dropLeadingContinuationBytes(Bytes&& bytes)
{
    Bytes result = std::move(bytes);
    if (isHexMode || result.empty())
    {
        return result;
    }
    std::size_t count = 0;
    // A UTF-8 character has at most three continuation bytes after its lead byte, so a longer row
    // of them is not one cut character and the rest is kept.
    while (count < 3 && count < result.size() && isContinuationByte(result[count]))
    {
        ++count;
    }
    result.erase(result.begin(), result.begin() + static_cast<std::ptrdiff_t>(count));
    return result;
}

// The bytes of the document before the position that are not deleted; a
// deleted position counts as the start of its deletion. Never smaller for
// a later position. A few look-ups in the window's partial sums.
uint64_t visibleBytesBefore(PrintingOrchestratorInterface* o, const Uuid& window, const VirtualPosition& position)
{
    uint64_t bytes = o->convertVirtualPositionToByteOffset(position, window);
    if (o->isCharAtPosDeleted(position, window))
    {
        // Taking off the distance from the deletion's start makes the positions inside one
        // deletion count alike, which keeps the result from shrinking for later positions, as the
        // halving in lastPositionWithin needs.
        bytes -= o->getDiffBytes(o->getDeletionStart(window, position), position, window);
    }
    return bytes;
}

// The last position from the start on (a file byte's offset first, then
// an index in the run there) with at most target visible bytes before it,
// found by halving: however many runs and deletions lie on the way, the
// walk in spans that follows only crosses what is left.
VirtualPosition lastPositionWithin(PrintingOrchestratorInterface* o, const Uuid& window, const StoragePtr& storage,
                                   const VirtualPosition& start, uint64_t target)
{
    uint64_t low = start.first;
    uint64_t high = std::max(low, storage->getSize());
    // At the start's own offset the search may not go back before the start's index; at a later
    // offset it tries the front of the run there.
    const auto firstAt = [&](uint64_t offset) {
        return offset == start.first ? start : VirtualPosition{offset, 0};
    };
    while (low < high)
    {
        // Rounded up on purpose: with low 4 and high 5 the middle is 5. Rounded down it would be
        // 4, and low = middle would repeat forever.
        const uint64_t middle = low + (high - low + 1) / 2;
        // The low bound satisfies the target throughout: the caller's target is the start's own
        // count plus n, and low moves only to a middle that passed this test.
        if (visibleBytesBefore(o, window, firstAt(middle)) <= target)
        {
            low = middle;
        }
        else
        {
            high = middle - 1;
        }
    }
    uint64_t index = firstAt(low).second;
    // The offset is settled; the same halving now runs over the index. An index equal to the run's
    // length is allowed, as it stands for the file byte behind the run.
    uint64_t last = std::max(index, o->getNumberOfChangesBytesAtPos(low, window));
    while (index < last)
    {
        const uint64_t middle = index + (last - index + 1) / 2;
        if (visibleBytesBefore(o, window, {low, middle}) <= target)
        {
            index = middle;
        }
        else
        {
            last = middle - 1;
        }
    }
    return {low, index};
}
} // namespace

std::function<VirtualPosition(VirtualPosition, uint64_t, PrintingOrchestratorInterface*, const Uuid&, bool)>
    Lambda::moveVirtualPositionForward = [](VirtualPosition position, uint64_t n,
                                            PrintingOrchestratorInterface* orchestrator, const Uuid& window,
                                            bool keepDeleted) {
        // With keepDeleted set, deleted bytes are counted and stepped on like others; otherwise a
        // deleted position is exchanged for its deletion's end without using up a step.
        auto skipDeletion = [&]() {
            if (!keepDeleted && orchestrator->isCharAtPosDeleted(position, window))
            {
                position = orchestrator->getDeletionEnd(window, position);
            }
        };
        for (uint64_t i = 0; i < n; ++i)
        {
            skipDeletion();
            // A run is passed index by index, then the file byte behind it. With 3 bytes inserted
            // at offset 5 the steps are {5,0}, {5,1}, {5,2}, {5,3}, {6,0}, where {5,3} is the file
            // byte.
            if (position.second < orchestrator->getNumberOfChangesBytesAtPos(position.first, window))
            {
                ++position.second;
            }
            else
            {
                position = {position.first + 1, 0};
            }
        }
        // Leaves a deletion that the last step ran into. It also applies when n is 0, so a call
        // with no steps can still move the position.
        skipDeletion();
        return position;
    };

std::function<VirtualPosition(VirtualPosition, uint64_t, PrintingOrchestratorInterface*, const Uuid&)>
    Lambda::moveVirtualPositionBackward = [](VirtualPosition position, uint64_t n,
                                             PrintingOrchestratorInterface* orchestrator, const Uuid& window) {
        for (uint64_t i = 0; i < n; ++i)
        {
            // A deletion that ends here is passed to its start first, and the step is then taken
            // from there, so deleted bytes use up none of the n steps.
            if (orchestrator->isPreviousCharacterDeleted(position, window))
            {
                position = orchestrator->getDeletionStart(window, position);
            }
            if (position.second > 0)
            {
                --position.second;
            }
            else if (position.first > 0)
            {
                position.first -= 1;
                // Going back over an offset lands on its file byte, which lies behind the run
                // inserted there: with 3 bytes inserted at 5, {6,0} steps back to {5,3}.
                position.second = orchestrator->getNumberOfChangesBytesAtPos(position.first, window);
            }
            else
            {
                // Nothing lies before the file's first byte.
                break;
            }
        }
        return position;
    };

std::function<VirtualPosition(VirtualPosition, bool, bool, OSTREL_MODE, const Uuid&, OrchestratorPtr,
                              StoragePtr)>
    Lambda::getLastValidPosInReadMode = [](VirtualPosition position, bool step, bool hex, OSTREL_MODE mode,
                                           const Uuid& window, OrchestratorPtr orchestrator, StoragePtr storage) {
        // A selection ends up one character further than the other modes: the next position where
        // they keep the position, and the position itself where they take the previous one. In hex
        // mode step makes no difference.
        if (mode == OSTREL_MODE::SELECTION)
        {
            if (hex || !step)
            {
                return orchestrator->getNextVirtualPosition(window, storage, position, false);
            }
        }
        else if (step && !hex)
        {
            return orchestrator->getPreviousVirtualPosition(window, storage, position);
        }
        return position;
    };

std::function<VirtualPosition(VirtualPosition, uint64_t, OrchestratorPtr, const Uuid&, StoragePtr,
                              bool)>
    Lambda::convertByteOffsetToPosition = [](VirtualPosition start, uint64_t n, OrchestratorPtr orchestrator,
                                             const Uuid& window, StoragePtr storage, bool noAlignment) {
        auto* o = orchestrator.get();
        auto leaveDeletion = [&](VirtualPosition& c) {
            if (o->isCharAtPosDeleted(c, window))
            {
                c = o->getDeletionEnd(window, c);
            }
        };
        // The spans start near the end: the runs and deletions before it
        // are passed in one go.
        const uint64_t before = visibleBytesBefore(o, window, start);
        // The last position with at most n visible bytes after the start. The loop below has to
        // cover only what is left of n.
        VirtualPosition c = lastPositionWithin(o, window, storage, start, before + n);
        uint64_t d = visibleBytesBefore(o, window, c) - before;
        // From here on d is the number of visible bytes between the start and c, so each branch
        // must add to d exactly what it moves c by.
        while (d < n)
        {
            const uint64_t covered = d;
            leaveDeletion(c);
            const uint64_t toChange = o->getDiffToNextChange(c, storage, window);
            const uint64_t toDeletion = o->getDiffToNextDeletion(c, storage, window);
            const uint64_t inserted = o->getNumberOfChangesBytesAtPos(c.first, window);
            // The next run comes before the next deletion and before the target, so c goes
            // straight to that run's front.
            if (d + toChange < n && toChange < toDeletion)
            {
                // The distance includes the rest of the run at c, which moves no file offset. From
                // {10,2} with 5 bytes inserted and 13 to go, 3 bytes finish the run and 10 are
                // file bytes: 10 + 2 + 13 - 5 = 20, so {20,0}.
                c = {c.first + c.second + toChange - inserted, 0};
                d += toChange;
            }
            else if (d + toDeletion < n)
            {
                // The deletion starts inside the run at c or at the file byte right behind it, so
                // the offset stays and only the index grows.
                if (o->isCharAtPosWithChanges(c.first, window) && c.second + toDeletion <= inserted)
                {
                    c = {c.first, c.second + toDeletion};
                }
                else
                {
                    c = {c.first + c.second + toDeletion - inserted, 0};
                }
                d += toDeletion;
            }
            else if (!o->isCharAtPosWithChanges(c.first, window))
            {
                // No run lies at c, so file bytes and counted bytes advance alike, up to the
                // target, the next deletion or the next run, whichever is nearest.
                uint64_t span = std::min({n - d, toDeletion, toChange});
                c = {c.first + span, 0};
                d += span;
            }
            else if (n - d <= inserted - c.second)
            {
                c = {c.first, c.second + (n - d)};
                break;
            }
            else
            {
                const VirtualPosition fileByte{c.first, inserted};
                const uint64_t runRest = inserted - c.second;
                const uint64_t length = o->getCharacterBytesTaken(fileByte, storage, window);
                // The target falls inside the character behind the run. With 4 bytes to go, 3 left
                // in the run and a character of 2, the walk goes 1 byte into it; the alignment
                // below decides whether it may stay there.
                if (d + runRest + length > n)
                {
                    c = moveVirtualPositionForward(fileByte, n - d - runRest, o, window, false);
                    break;
                }
                c = o->getNextVirtualPosition(window, storage, fileByte, false);
                d += runRest + length;
            }
            if (d == covered)
            {
                // No progress: the count reaches past the document's end.
                break;
            }
        }
        // A target in the middle of a character is moved back until the byte there is not a
        // continuation byte. noAlignment keeps the exact byte, and in hex mode single bytes are
        // valid positions.
        if (!noAlignment && !isHexMode)
        {
            for (;;)
            {
                auto bytes = o->getContinousCharacters(c, 1, storage, window, false, {}).first;
                if (bytes.empty() || !isContinuationByte(bytes.front()))
                {
                    break;
                }
                // A previous position equal to c means there is nothing further back; without this
                // check stray continuation bytes at the document's start would loop forever.
                auto previous = o->getPreviousVirtualPosition(window, storage, c);
                if (previous == c)
                {
                    break;
                }
                c = previous;
            }
        }
        leaveDeletion(c);
        return c;
    };

std::function<VirtualPosition(VirtualPosition, uint64_t, OrchestratorPtr, const Uuid&, StoragePtr,
                              std::string)>
    Lambda::convertBufferByteOffsetToPosition = [](VirtualPosition start, uint64_t n, OrchestratorPtr orchestrator,
                                                   const Uuid& window, StoragePtr, std::string buffer) {
        auto* o = orchestrator.get();
        VirtualPosition c = start;
        auto leaveDeletion = [&]() {
            if (o->isCharAtPosDeleted(c, window))
            {
                c = o->getDeletionEnd(window, c);
            }
        };
        uint64_t s = 0;
        // Character widths come from the buffer; the orchestrator is asked only about runs and
        // deletions. Whole characters are passed, so an n inside one gives the position after it:
        // n = 1 before a 3-byte character moves 3 bytes.
        while (s < n && s < buffer.size())
        {
            leaveDeletion();
            uint64_t width = Utf8Util::getCharacterBytesTaken(getSubString(buffer, s, 4), true);
            // A width of 0 would leave s where it is and never end the loop.
            if (width == 0)
            {
                break;
            }
            // A character is taken to lie wholly where its first byte lies. With 3 bytes inserted
            // at 5, a 3-byte character moves {5,0} to {5,3}, and another one moves {5,3} to {8,0}.
            if (c.second < o->getNumberOfChangesBytesAtPos(c.first, window))
            {
                c.second += width;
            }
            else
            {
                c = {c.first + width, 0};
            }
            s += width;
        }
        leaveDeletion();
        return c;
    };

std::function<std::optional<std::pair<bool, char32_t>>(VirtualPosition, std::function<bool(char32_t)>, const Uuid&,
                                                       StoragePtr, OrchestratorPtr)>
    Lambda::isCharAtPos = [](VirtualPosition position, std::function<bool(char32_t)> predicate, const Uuid& window,
                             StoragePtr storage,
                             OrchestratorPtr orchestrator) -> std::optional<std::pair<bool, char32_t>> {
        auto bytes = orchestrator->getContinousCharacters(position, 4, storage, window, false, {}).first;
        // No value means there is no byte to read at the position, which callers can tell apart
        // from a character that fails the predicate.
        if (bytes.empty())
        {
            return std::nullopt;
        }
        char32_t character = Conversion::vectorOfCharToChar32_t(bytes);
        return std::make_pair(predicate(character), character);
    };

std::function<VirtualPosition(VirtualPosition, StoragePtr, OrchestratorPtr, const Uuid&)>
    Lambda::alignToProperPosition = [](VirtualPosition position, StoragePtr storage, OrchestratorPtr orchestrator,
                                       const Uuid& window) {
        auto before = orchestrator->getContinousCharactersBackward(position, 4, storage, window).first;
        auto after = orchestrator->getContinousCharacters(position, 4, storage, window, false, {}).first;
        std::vector<char> joined = before;
        joined.insert(joined.end(), after.begin(), after.end());
        // Looks for a character that starts before the position and reaches over it. If the two
        // bytes before are "a" and 0xC3 and 0xA9 follows, then at i = 1 the length 2 gives 3 > 2,
        // and the position moves back by 2 - 1 = 1 byte.
        for (std::size_t i = 0; i < before.size(); ++i)
        {
            uint64_t length = Utf8Util::getCharacterBytesTaken(getSubVector(joined, i, 4), true);
            if (i + length > before.size())
            {
                return moveVirtualPositionBackward(position, before.size() - i, orchestrator.get(), window);
            }
        }
        auto last = orchestrator->getLastValidPosition(window, storage);
        // Past the last valid position the result depends on the mode: write mode may stand behind
        // the last character, the others stand on it. If that character is a newline, write mode
        // stands on it and the others before it.
        if (position > last && !isHexMode)
        {
            auto atLast = isCharAtPos(last, isNewLineChar, window, storage, orchestrator);
            bool lastIsNewLine = atLast.has_value() && atLast->first;
            if (currentOstrelMode == OSTREL_MODE::WRITE)
            {
                return lastIsNewLine ? last : orchestrator->getNextVirtualPosition(window, storage, last, false);
            }
            return lastIsNewLine ? orchestrator->getPreviousVirtualPosition(window, storage, last) : last;
        }
        return position;
    };

std::function<std::vector<char>(std::vector<char>&&)> Lambda::alignBufferBegining = [](std::vector<char>&& bytes) {
    return dropLeadingContinuationBytes(std::move(bytes));
};

std::function<std::string(std::string&&)> Lambda::alignBufferBeginingForString = [](std::string&& bytes) {
    return dropLeadingContinuationBytes(std::move(bytes));
};
} // namespace ostrel::utils::helpers
