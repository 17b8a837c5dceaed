#pragma once

#include <cstddef>
#include <functional>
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
// keys the way the library decodes them, from the terminal's own key
// definitions. Keys handed back to be read again come before both.
//
// The keys the terminal sends are read and decoded here too, whenever the
// library holds no bytes of its own (after it answered a byte that can
// start a key's sequence alone, an Esc, it may hold the bytes that
// followed it, until a read of it finds nothing). The library still gives
// the keys it makes itself (a resize), and those put back into it. A sequence's next byte is waited for
// the Esc delay after a lone Esc, and once a control sequence has begun
// (Esc, '[') as long as a paste's next piece: a sequence that a slow link
// splits is still one key (or one marker).
//
// A paste that the terminal marks (bracketed paste: its text between the
// markers ESC [ 200 ~ and ESC [ 201 ~) reads as one key, keys::PASTE_KEY.
// Its text is then taken with readPaste, byte for byte whatever it holds
// (Esc and control bytes included), and never as keys: a key read before
// the paste is over drops the rest of it (dropPaste), as it comes. The
// library never reads a byte of a paste. An end marker outside a paste is
// no key. A paste, read or dropped, ends only at its end marker: one that
// has brought no byte for a second holds the keyboard, which the stall
// listener is told, so that the user learns why and that ctrl+c gives it
// up. A paste dropped after ctrl+c is over at its end marker or once it has
// brought nothing for a second.
//
// While a paste is open, a stop and the signals that end the run wait
// until it is over (a SignalHold): a stop is taken after its end marker,
// with the paste whole; a run end cuts it, as ctrl+c does (none of it is
// kept, pasteInterrupted), its rest is dropped up to its end marker or
// until it has brought nothing for a second, and the run ends only then.
// No byte of it is left for the shell. A terminal that hangs up ends it at
// once.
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
    // Whether the open or the last paste is cut: a SIGINT came while it
    // came in (ctrl+c typed, or a ctrl+c byte of the paste, which the
    // terminal driver turns into SIGINT: since the input was last seen
    // empty before the paste began, and up to now), or the run is to end.
    static bool pasteInterrupted();

    // What the stall listener is told of a paste: it has brought nothing
    // for a second and is not over (STALLED); a paste dropped as it came
    // has come to its end marker after that (ENDED), or ctrl+c cut it and
    // it is over (DROPPED). A reader of a paste (readPaste) is told of its
    // stall too, and shows the paste's end itself, or that it gave it up.
    enum class PasteStall
    {
        STALLED,
        ENDED,
        DROPPED
    };
    // Called from inside a key read or a paste's read; none by default.
    using StallListener = std::function<void(PasteStall)>;
    static void setStallListener(StallListener listener);

    // The next key from what was handed back, read ahead, or waits on the
    // descriptor (read without waiting, unless the library may hold bytes);
    // none when nothing is there. Waits only for the rest of a key's
    // sequence. Drops the rest of a paste first (dropsPaste tells whether it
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
    // How long the rest of a character that a read cut is waited for, by
    // readText and by the reads of a key's further bytes (50 ms: the
    // terminal writes a character's bytes at once, and only the end of the
    // driver's buffer or a slow link splits them). Tests lengthen it, so
    // that only a read that does not wait can hand over half a character.
    static int characterRestWaitMilliseconds;

    // How a read of a paste's text ended.
    enum class PasteRead
    {
        TAKEN,   // bytes were taken, the paste goes on
        ENDED,   // the paste is over (its end marker was read), or none is open
        WAITING, // nothing came within the wait, or a signal ended it (or cut the paste)
        LOST     // the terminal is gone
    };
    // After PASTE_KEY: appends to text the paste's bytes that come within
    // the wait (milliseconds, -1 for ever), up to limit, a carriage return
    // as a line feed; counted in taken. A wait that reaches a second without
    // a byte of the paste ends there, and the stall is told.
    static PasteRead readPaste(int descriptor, std::vector<char>& text, std::size_t limit, int waitMilliseconds,
                               std::size_t& taken);
    // Its reader gives the paste up (after ctrl+c) and shows that itself:
    // the rest of it is dropped as it comes, and the key reads that follow
    // take no byte of it.
    static void dropPaste();
    // The rest of a paste is being dropped and has not come whole yet.
    static bool dropsPaste();
    // While a paste is dropped: waits up to the milliseconds (-1: for ever)
    // for more of it and reads it ahead, or until it has brought nothing for
    // a second, or a signal came; true then (the next key read looks at it),
    // false when the wait passed or the terminal is gone (recorded).
    static bool awaitPaste(int descriptor, int waitMilliseconds);

    // Drops every key held here and on the descriptor, and those that follow
    // with pauses shorter than pauseMilliseconds; a paste among them is
    // dropped up to its end, also when that comes after the pause. Whether
    // a terminal resize was among them.
    static bool dropUntilPause(int descriptor, int pauseMilliseconds);
};
} // namespace ostrel::utils
