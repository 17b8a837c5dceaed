#pragma once

#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

namespace ostrel::printer
{
class PrintingOrchestratorInterface;
}

namespace ostrel::utils::algorithm
{
using datatypes::Uuid;
using datatypes::VirtualPosition;

// One piece of the merged document, read either from its front (forwards)
// or from its back (backwards), never both.
class SearchBufferEntry
{
public:
    explicit SearchBufferEntry(std::vector<char>&& bytes);
    SearchBufferEntry(SearchBufferEntry&& other) noexcept;
    SearchBufferEntry& operator=(SearchBufferEntry&&) = delete;
    SearchBufferEntry(const SearchBufferEntry&) = delete;
    SearchBufferEntry& operator=(const SearchBufferEntry&) = delete;
    ~SearchBufferEntry() = default;

    uint64_t getSize() const;
    bool isWholeEntryScannedForward() const;
    bool isWholeEntryScannedBackward() const;
    // The character at the front offset (hex-aware; a byte that starts no
    // whole character is a character of one byte); the front offset moves
    // past it. 0 and no move when nothing is left.
    char32_t getNextEntry();
    // The character that ends at the back offset; the back offset moves to
    // its start. 0 and no move when nothing is left.
    char32_t getPreviousEntry();
    char operator[](uint64_t index) const;

private:
    std::vector<char> bytes;
    uint64_t frontOffset;
    uint64_t backOffset;
};

// Turns pieces of one window's merged document into characters, forwards or
// backwards, and keeps the document position of the reading point current
// (deleted ranges are stepped over). One buffer is read in one direction.
//
// Forwards: construct at the position of the first byte, addEntry the piece
// read from there, take getNextCharacter() while getNoUnreadBytes() is not 0;
// getCurrentPosition() is then the position just after the character taken.
// Backwards: construct at the position just after the first byte to be read,
// addEntryToFront the piece that ends there, take getPreviousCharacter();
// getCurrentPosition() is then the position where the character taken starts.
class SearchBuffer
{
public:
    SearchBuffer(const Uuid& window, std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                 VirtualPosition start);

    void addEntry(SearchBufferEntry&& entry);
    void addEntryToFront(SearchBufferEntry&& entry);
    // With nothing unread both return 0 and change nothing.
    char32_t getNextCharacter();
    char32_t getPreviousCharacter();
    const VirtualPosition& getCurrentPosition() const;
    void updateCurrPos(VirtualPosition position);
    uint64_t getNoUnreadBytes() const;
    // The unread count, or 0 when it is less than n.
    uint64_t getNoUnreadBytes(uint64_t n) const;
    uint64_t getSize() const;
    bool isBufferEmpty() const;

private:
    // A copy, so that a buffer never outlives the id it reads for.
    Uuid window;
    std::list<SearchBufferEntry> entries;
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator;
    VirtualPosition currentPosition;
    uint64_t bytesConsumed;
    uint64_t bytesAdded;
};
} // namespace ostrel::utils::algorithm
