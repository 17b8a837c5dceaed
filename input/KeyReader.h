#pragma once

#include "core/RawCharactersBuffer.h"
#include "screen/NCursesWrapper.h"

#include <chrono>
#include <cstdint>
#include <string_view>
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
// mode, single bytes in write mode, -1 (all bits set) when no key came,
// keys::WATCH_KEY when a watch ended the wait and keys::PASTE_KEY when a
// paste the terminal marks begins (in every mode; its text is read with
// readPastedText, and the next key read drops what is left of it).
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

    // An input line: the typed text that waits behind a typed key (a paste
    // the terminal does not mark), in one go, as readTypedText takes it but
    // stopping only before keys that are no text. Those are read next.
    uint64_t readLineText(std::vector<char>& text, uint64_t limit);

    // After keys::PASTE_KEY: appends the paste's bytes, whatever they are
    // (a carriage return as a line feed), to text, up to limit, waiting up
    // to the milliseconds (-1: for ever) when none has come yet; ended once
    // the paste is over or the terminal is gone.
    utils::NCursesWrapper::PastedText readPastedText(std::vector<char>& text, uint64_t limit, int waitMilliseconds);
    // Drops the rest of the paste as it comes, never as keys.
    void dropRestOfPaste();

    // How many empty reads in a row end the wait for the rest of a burst.
    static constexpr int EMPTY_READS_LIMIT = 64;

private:
    // The typed text that waits, up to limit, stopping before the ending
    // bytes; none below the minimum size.
    uint64_t readText(std::vector<char>& text, uint64_t limit, std::string_view endingBytes);

    RawCharactersBuffer charactersBuffer;
};
} // namespace ostrel::utils::helpers
