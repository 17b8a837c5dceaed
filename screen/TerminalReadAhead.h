#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace ostrel::utils
{
// The terminal's input read in one go, ahead of the terminal library.
//
// The library reads one byte per system call (and a poll before each), which
// makes a paste crawl. Text that is already waiting is read here in whole
// pieces instead. A piece can end in keys that are no text (an arrow's
// sequence, Esc, a backspace) and in whatever was typed after them: those
// bytes stay here and every later key read takes them first, decoded into
// keys the way the library decodes them (from the terminal's own key
// definitions, waiting the Esc delay for the rest of a sequence). Keys handed
// back to be read again come before both.
//
// The terminal is read ahead only while the library holds no bytes of its
// own: after it answered a byte that can start a key's sequence alone (an
// Esc), it may hold the bytes that followed it, and a key handed back while
// nothing was read ahead goes to the library; until a read of it finds
// nothing.
//
// A paste that the terminal marks (bracketed paste: its text between the
// markers ESC [ 200 ~ and ESC [ 201 ~) reads as one key, keys::PASTE_KEY.
// Its text is then taken with readPaste, byte for byte whatever it holds
// (Esc and control bytes included), and never as keys: a key read before
// the paste is over drops the rest of it (dropPaste), as it comes. The
// library never reads a byte of a paste. An end marker outside a paste is
// no key. A paste, read or dropped, is also over once it has brought no
// byte for a second: one cut short, or a start marker with no end, never
// holds the keyboard.
//
// The terminal is process-wide: everything here is static, and runs on the
// main thread only.
class TerminalReadAhead
{
public:
    // Learns which bytes the terminal's keys begin with and the paste
    // markers; called once the terminal library has started on the
    // terminal.
    static void start();
    // Forgets what was read ahead and handed back, and any paste (the input
    // is flushed).
    static void clear();
    // Drops what was read ahead and handed back, following the paste
    // markers among it: a paste that is not over goes on being dropped as
    // it comes (its rest never reads as keys).
    static void flush();
    // The input was just seen with nothing in it (a wait for a key found
    // nothing yet).
    static void noteInputEmpty();
    // Whether a SIGINT came while the open or the last paste came in
    // (ctrl+c typed, or a ctrl+c byte of the paste, which the terminal
    // driver turns into SIGINT): since the input was last seen empty before
    // the paste began, and up to now.
    static bool pasteInterrupted();
    // Milliseconds the paste may still bring nothing before it is over.
    static int pasteSilenceLeft();

    // The next key from what was handed back or read ahead; none when
    // nothing is held here. Reads the descriptor only to complete a key's
    // sequence, and to drop the rest of a paste (dropsPaste tells whether it
    // is still to come).
    static std::optional<int> nextKey(int descriptor);
    // A key read from the library (wgetch on the standard screen, with its
    // time-out), noting whether the library may now hold bytes. ERR while a
    // paste is read or dropped.
    static int libraryKey();
    // Makes the key the next one read.
    static void handBack(int key);

    // Appends to text the typed bytes that wait (held here, or on the
    // descriptor, read without waiting), up to limit: bytes that the
    // terminal hands over as themselves. Stops before the first key of
    // another kind, before a byte of endingBytes, and where nothing more
    // waits; what it did not take is read next. The number of bytes taken.
    // A hang-up or the end of the input found on the way is recorded as the
    // terminal's loss. Takes nothing of a paste.
    static std::size_t readText(int descriptor, std::vector<char>& text, std::size_t limit,
                                std::string_view endingBytes);
    // How long readText waits for the rest of a character that a read cut
    // (50 ms: the terminal writes a character's bytes at once, and only the
    // end of the driver's buffer splits them). Tests lengthen it, so that
    // only a read that does not wait can hand over half a character.
    static int characterRestWaitMilliseconds;

    // How a read of a paste's text ended.
    enum class PasteRead
    {
        TAKEN,   // bytes were taken, the paste goes on
        ENDED,   // the paste is over (its end marker was read, or it brought
                 // nothing for a second), or none is open
        WAITING, // nothing came within the wait, or a signal ended it
        LOST     // the terminal is gone
    };
    // After PASTE_KEY: appends to text the paste's bytes that come within
    // the wait (milliseconds, -1 for ever, but no longer than the paste may
    // bring nothing), up to limit, a carriage return as a line feed;
    // counted in taken.
    static PasteRead readPaste(int descriptor, std::vector<char>& text, std::size_t limit, int waitMilliseconds,
                               std::size_t& taken);
    // Drops the rest of the paste that PASTE_KEY began, as it comes: the
    // key reads that follow take no byte of it.
    static void dropPaste();
    // The rest of a paste is being dropped and has not come whole yet.
    static bool dropsPaste();
    // Waits up to the milliseconds (-1: for ever) for input on the
    // descriptor and reads it ahead; false when nothing came within the
    // wait or the terminal is gone (recorded).
    static bool awaitInput(int descriptor, int waitMilliseconds);

    // Drops every key held here and on the descriptor, and those that follow
    // with pauses shorter than pauseMilliseconds; a paste among them is
    // dropped up to its end, also when that comes after the pause. Whether
    // a terminal resize was among them.
    static bool dropUntilPause(int descriptor, int pauseMilliseconds);
};
} // namespace ostrel::utils
