#pragma once

#include "core/RawCharactersBuffer.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace ostrel::windows
{
class WindowImplInterface;
}

namespace ostrel::utils::helpers
{
// Turns terminal input into the key values the editor dispatches on: an
// ncurses code for keys with a meaning of their own, a packed UTF-8
// character (first byte in the low 8 bits) for typed text outside write
// mode, single bytes in write mode, -1 (all bits set) when no key came, and
// keys::WATCH_KEY when a watch ended the wait (in every mode).
// Outside write mode a special key with no meaning of its own there (End,
// Delete, Home, Shift+Tab, the page and function keys) reads as no key.
// Main thread only.
class KeyReader
{
public:
    KeyReader();

    // Write mode reads byte by byte; every other mode reads whole characters.
    char32_t getNextCharacterFromInputBuffer(const ::ostrel::windows::WindowImplInterface* window);
    // Leaves the terminal reading blocking on every return.
    char32_t getNextCharacterFromInputBufferActionReadMode(const ::ostrel::windows::WindowImplInterface* window);
    // Leaves the terminal reading non-blocking after a typed byte.
    char32_t getNextCharacterFromInputBufferWriteMode(const ::ostrel::windows::WindowImplInterface* window);

    // Reads and drops the keys that wait and those that follow them with
    // pauses shorter than `pause` (the rest of a paste the terminal is still
    // handing over); a resize among them is kept for the next read.
    void dropRestOfBurst(std::chrono::milliseconds pause);

    // Write mode: the typed text that waits behind a typed key (a paste), in
    // one go: appends to text up to limit bytes, stopping before the first
    // key that is no text, before NUL, a backspace and Esc, and where
    // nothing more waits. Those are read next, one key per read. The number
    // of bytes appended; none while the screen is below its minimum size.
    uint64_t readTypedText(std::vector<char>& text, uint64_t limit);

    // How many empty reads in a row end the wait for the rest of a burst.
    static constexpr int EMPTY_READS_LIMIT = 64;

private:
    RawCharactersBuffer charactersBuffer;
};
} // namespace ostrel::utils::helpers
