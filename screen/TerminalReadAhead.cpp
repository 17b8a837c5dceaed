#include "screen/TerminalReadAhead.h"

#include "core/KeyCodes.h"
#include "core/SignalHold.h"
#include "core/Signals.h"
#include "core/Utf8Util.h"

#include <ncursesw/curses.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <optional>
#include <string>
#include <utility>

#include <poll.h>
#include <unistd.h>

namespace ostrel::utils
{
namespace
{
// Bytes read from the descriptor that no key read has taken yet: from
// aheadStart to the end.
std::vector<char> ahead;
std::size_t aheadStart = 0;
// Keys handed back, the next one first.
std::deque<int> handedBack;
// The library answered a byte that can begin a key's sequence on its own
// (the bytes it read after that byte, to find the sequence, may still be in
// its queue): reading the descriptor now would put later bytes first.
// Cleared when the library finds nothing to read.
bool libraryMayHoldBytes = false;
// Where a paste stands: none, begun (PASTE_KEY was read, its text is
// next), or being dropped up to its end marker.
enum class Paste
{
    NONE,
    OPEN,
    DROPPING
};
Paste paste = Paste::NONE;
// Kept while a paste is open: a stop and the signals that end the run wait
// (blocked) until it is over, so that none hands the terminal, and the
// paste's rest with it, to the shell. A run end that waits cuts the paste
// (pasteCut): its rest is dropped, up to its end marker or until it has
// brought nothing for a second, and the run ends after that.
std::optional<helpers::SignalHold> pasteHold;

// Where the paste stands from now on; the hold follows it.
void setPaste(Paste state)
{
    paste = state;
    if (state == Paste::NONE)
    {
        pasteHold.reset();
    }
    else if (!pasteHold)
    {
        pasteHold.emplace();
    }
}
// A paste that brings no byte for this long holds the keyboard, and is shown
// so (the stall listener); one given up at ctrl+c is then over. The next
// byte of a control sequence (after Esc and '[') is waited for as long.
constexpr int QUIET_MILLISECONDS = 1000;
constexpr int64_t QUIET_NANOSECONDS = int64_t{QUIET_MILLISECONDS} * 1'000'000;
// When the open paste last brought bytes (or began).
int64_t pasteHeardAt = 0;
// The stall of the paste was told.
bool pasteStallShown = false;
// The paste's reader gave it up (dropPaste) and shows that itself.
bool pasteGivenUp = false;
TerminalReadAhead::StallListener stallListener;
// When the input was last seen with nothing in it: a wait for a key found
// nothing, so every byte read after came later.
int64_t inputSeenEmptyAt = 0;
// The terminal driver raises SIGINT for a ctrl+c byte the moment it takes
// it in, which may be a moment before the bytes ahead of it show as input.
constexpr int64_t INTERRUPT_MARGIN_NANOSECONDS = 250'000'000;
// A SIGINT from this time on came while the open (or last) paste came in:
// ctrl+c typed meanwhile, or a ctrl+c byte of the paste itself.
int64_t pasteInterruptedFrom = 0;
// The markers the terminal puts around a paste once asked to, and the
// library's code for the end marker (the start marker's is
// keys::PASTE_KEY); neither is a key of the terminal.
constexpr std::string_view PASTE_START("\x1b[200~");
constexpr std::string_view PASTE_END("\x1b[201~");
constexpr int PASTE_END_CODE = static_cast<int>(keys::PASTE_KEY) + 1;
// The beginning of a control sequence: Esc, '['. The markers and most keys'
// sequences begin so.
constexpr std::string_view CONTROL_SEQUENCE_START("\x1b[");
// Per byte value: the terminal hands it over as itself (no key of the
// terminal is, or begins with, that byte). NUL begins no key.
std::array<bool, 256> standsForItself = [] {
    std::array<bool, 256> all{};
    all.fill(true);
    return all;
}();

// The library's newline mode, which the editor keeps on: a carriage
// return typed (Enter) reads as a line feed (readText does the same).
char asTyped(char byte)
{
    return byte == '\r' ? '\n' : byte;
}

// Whether the text ends inside a character: its last lead byte wants more
// continuation bytes than follow it.
bool endsInsideCharacter(const std::vector<char>& text)
{
    const std::size_t from = text.size() - std::min<std::size_t>(text.size(), 3);
    for (std::size_t i = text.size(); i > from; --i)
    {
        const auto byte = static_cast<unsigned char>(text[i - 1]);
        if ((byte & 0xC0) != 0x80)
        {
            return byte >= 0xC0 && Utf8Util::getLeadLength(byte) > text.size() - (i - 1);
        }
    }
    return false;
}

// At most this much is read from the descriptor at a time; the terminal
// driver hands over no more than its own buffer (4 KiB) in one read anyway.
constexpr std::size_t READ_PIECE = 16 * 1024;

bool nothingAhead()
{
    return aheadStart == ahead.size();
}

// A paste begins (its start marker was read).
void beginPaste()
{
    setPaste(Paste::OPEN);
    pasteHeardAt = helpers::monotonicNanoseconds();
    pasteInterruptedFrom = inputSeenEmptyAt - INTERRUPT_MARGIN_NANOSECONDS;
    pasteStallShown = false;
    pasteGivenUp = false;
}

bool pasteCutByInterrupt()
{
    return helpers::interruptedSince(pasteInterruptedFrom);
}

// ctrl+c came while the paste came in, or the run is to end: none of the
// paste is kept.
bool pasteCut()
{
    return pasteCutByInterrupt() || helpers::isRunEndAsked();
}

// How long the paste may still bring nothing before it counts as quiet; 0
// once that time has passed.
int pasteSilenceLeftMilliseconds()
{
    const int64_t left = pasteHeardAt + QUIET_NANOSECONDS - helpers::monotonicNanoseconds();
    return left <= 0 ? 0 : static_cast<int>((left + 999'999) / 1'000'000);
}

// The paste has brought nothing for a while: it holds the keyboard, which
// the listener is told once.
void showStall()
{
    if (!pasteStallShown)
    {
        pasteStallShown = true;
        if (stallListener)
        {
            stallListener(TerminalReadAhead::PasteStall::STALLED);
        }
    }
}

// The paste is over. The end of one dropped as it came is told: that
// ctrl+c cut it, or, after its stall was told, that it came to its end. A
// reader that takes a paste, or gives it up, shows that itself.
void endPaste()
{
    const bool told = paste == Paste::DROPPING && !pasteGivenUp;
    const bool stalled = pasteStallShown;
    setPaste(Paste::NONE);
    pasteStallShown = false;
    if (!told || !stallListener)
    {
        return;
    }
    if (pasteCutByInterrupt())
    {
        stallListener(TerminalReadAhead::PasteStall::DROPPED);
    }
    else if (stalled)
    {
        stallListener(TerminalReadAhead::PasteStall::ENDED);
    }
}

void forgetTakenBytes()
{
    if (nothingAhead())
    {
        ahead.clear();
        aheadStart = 0;
    }
}

// As forgetTakenBytes, and where bytes are still held (the first bytes of a
// marker, kept while a paste is read piece after piece), no more than a
// piece of taken bytes stays in front of them.
void forgetTakenPasteBytes()
{
    forgetTakenBytes();
    if (aheadStart >= READ_PIECE)
    {
        ahead.erase(ahead.begin(), ahead.begin() + static_cast<std::ptrdiff_t>(aheadStart));
        aheadStart = 0;
    }
}

// The bytes held, from aheadStart on.
std::string_view held()
{
    return {ahead.data() + aheadStart, ahead.size() - aheadStart};
}

// How many bytes at the end of the text begin the marker (and may be the
// start of it, cut by the read): a marker has its Esc first and nowhere
// else.
std::size_t markerBeginning(std::string_view text, std::string_view marker)
{
    const std::string_view end = text.substr(text.size() - std::min(text.size(), marker.size() - 1));
    const std::size_t escape = end.rfind(marker.front());
    if (escape == std::string_view::npos)
    {
        return 0;
    }
    const std::string_view tail = end.substr(escape);
    return marker.starts_with(tail) ? tail.size() : 0;
}

// Drops the held bytes of the paste being dropped up to its end marker and
// that marker; true once it has come. Otherwise what may begin the marker
// stays held.
bool dropPasteHeld()
{
    const std::string_view bytes = held();
    const std::size_t end = bytes.find(PASTE_END);
    if (end != std::string_view::npos)
    {
        aheadStart += end + PASTE_END.size();
        forgetTakenBytes();
        endPaste();
        return true;
    }
    aheadStart += bytes.size() - markerBeginning(bytes, PASTE_END);
    forgetTakenPasteBytes();
    return false;
}

// Drops every byte held, following the paste markers among them: a paste
// that begins there is dropped up to its end, which may come later. What
// may begin a marker stays held.
void dropHeld()
{
    while (!nothingAhead())
    {
        if (paste != Paste::NONE)
        {
            setPaste(Paste::DROPPING);
            if (!dropPasteHeld())
            {
                return;
            }
            continue;
        }
        const std::string_view bytes = held();
        const std::size_t start = bytes.find(PASTE_START);
        if (start == std::string_view::npos)
        {
            aheadStart += bytes.size() - markerBeginning(bytes, PASTE_START);
            forgetTakenPasteBytes();
            return;
        }
        aheadStart += start + PASTE_START.size();
        setPaste(Paste::DROPPING);
    }
}

enum class Piece
{
    READ,        // bytes were added behind those held
    NOTHING,     // nothing came within the wait
    INTERRUPTED, // a signal ended the wait (a resize, the run's end held back)
    REFUSED      // the library may hold bytes, or the terminal is gone
};

// Reads what waits on the descriptor behind the bytes held, waiting up to
// waitMilliseconds (-1: for ever) for it to come. The signals that end the
// run and a stop get through during the wait, as in the key wait, but for
// while a paste is open (pasteHold): then one that ends the run cuts a wait
// short only at the end of a second of it. A hang-up, an error or the end
// of the input, once nothing is left to read, is recorded as the terminal's
// loss.
Piece readPiece(int descriptor, int waitMilliseconds)
{
    if (libraryMayHoldBytes || helpers::isTerminalLost())
    {
        return Piece::REFUSED;
    }
    pollfd input{descriptor, POLLIN, 0};
    const sigset_t mask = helpers::keyWaitMask();
    int ready = 0;
    for (int left = waitMilliseconds;;)
    {
        const int wait = pasteHold && (left < 0 || left > QUIET_MILLISECONDS) ? QUIET_MILLISECONDS : left;
        const timespec limit{wait / 1000, (wait % 1000) * 1'000'000L};
        ready = ::ppoll(&input, 1, wait < 0 ? nullptr : &limit, &mask);
        if (ready != 0 || wait == left)
        {
            break;
        }
        if (helpers::isRunEndAsked())
        {
            return Piece::INTERRUPTED;
        }
        left = left < 0 ? left : left - wait;
    }
    if (ready < 0)
    {
        if (errno != EINTR && errno != EAGAIN)
        {
            helpers::recordTerminalLoss();
        }
        return helpers::isTerminalLost() ? Piece::REFUSED : Piece::INTERRUPTED;
    }
    if (ready == 0)
    {
        return Piece::NOTHING;
    }
    if ((input.revents & POLLIN) == 0)
    {
        // A hang-up or an error with nothing left to read (what was typed
        // before a hang-up is still taken, as the library's reads take it).
        helpers::recordTerminalLoss();
        return Piece::REFUSED;
    }
    std::array<char, READ_PIECE> piece;
    const ssize_t count = ::read(descriptor, piece.data(), piece.size());
    if (count > 0)
    {
        forgetTakenBytes();
        ahead.insert(ahead.end(), piece.data(), piece.data() + count);
        if (paste != Paste::NONE)
        {
            pasteHeardAt = helpers::monotonicNanoseconds();
        }
        return Piece::READ;
    }
    if (count == 0 || (errno != EINTR && errno != EAGAIN))
    {
        helpers::recordTerminalLoss();
        return Piece::REFUSED;
    }
    return Piece::INTERRUPTED;
}

// Waits up to the milliseconds for more bytes and reads them ahead; a
// signal (a resize) does not cut the wait short. Whether any came.
bool readMoreWithin(int descriptor, int waitMilliseconds)
{
    const int64_t deadline = helpers::monotonicNanoseconds() + int64_t{waitMilliseconds} * 1'000'000;
    for (;;)
    {
        const int64_t left = deadline - helpers::monotonicNanoseconds();
        const Piece piece = readPiece(descriptor, left <= 0 ? 0 : static_cast<int>((left + 999'999) / 1'000'000));
        if (piece == Piece::READ)
        {
            return true;
        }
        if (piece != Piece::INTERRUPTED || left <= 0)
        {
            return false;
        }
    }
}

// How long the next byte of a key's sequence is waited for: after a lone
// Esc the Esc delay, as Esc typed on its own must act soon; once a control
// sequence has begun, as long as a paste's next piece, so that a sequence
// a slow link splits (a paste's marker, an arrow) still reads as one.
int sequenceByteWait(std::string_view sequence)
{
    return sequence.starts_with(CONTROL_SEQUENCE_START) ? QUIET_MILLISECONDS : get_escdelay();
}

// The key that the bytes held begin with, taken from them, as the library
// matches the bytes of a key's sequence: while they begin some key, the
// next byte is added, waited for (sequenceByteWait) when it has not come
// yet. A whole key's bytes make the key; otherwise the first byte comes
// alone and the rest are read after it. Something must be held.
int decodeHeldKey(int descriptor)
{
    const auto first = static_cast<unsigned char>(ahead[aheadStart]);
    if (!standsForItself[first])
    {
        std::string sequence(1, static_cast<char>(first));
        for (std::size_t next = aheadStart + 1;; ++next)
        {
            const int code = key_defined(sequence.c_str());
            if (code > 0)
            {
                aheadStart += sequence.size();
                forgetTakenBytes();
                return code;
            }
            if (code == 0 ||
                (next == ahead.size() && !readMoreWithin(descriptor, sequenceByteWait(sequence))) ||
                ahead[next] == '\0')
            {
                break;
            }
            sequence += ahead[next];
        }
    }
    ++aheadStart;
    forgetTakenBytes();
    return static_cast<unsigned char>(asTyped(static_cast<char>(first)));
}
} // namespace

void TerminalReadAhead::start()
{
    define_key(std::string(PASTE_START).c_str(), static_cast<int>(keys::PASTE_KEY));
    define_key(std::string(PASTE_END).c_str(), PASTE_END_CODE);
    for (int byte = 1; byte < 256; ++byte)
    {
        const char text[2] = {static_cast<char>(byte), '\0'};
        standsForItself[static_cast<std::size_t>(byte)] = key_defined(text) == 0;
    }
    clear();
}

void TerminalReadAhead::clear()
{
    ahead.clear();
    aheadStart = 0;
    handedBack.clear();
    libraryMayHoldBytes = false;
    setPaste(Paste::NONE);
    pasteStallShown = false;
    pasteGivenUp = false;
    inputSeenEmptyAt = helpers::monotonicNanoseconds();
}

void TerminalReadAhead::flush()
{
    handedBack.clear();
    dropHeld();
    if (paste == Paste::NONE)
    {
        ahead.clear();
        aheadStart = 0;
    }
}

void TerminalReadAhead::noteInputEmpty()
{
    inputSeenEmptyAt = helpers::monotonicNanoseconds();
}

bool TerminalReadAhead::pasteInterrupted()
{
    return pasteCut();
}

void TerminalReadAhead::setStallListener(StallListener listener)
{
    stallListener = std::move(listener);
}

int TerminalReadAhead::libraryKey()
{
    if (paste != Paste::NONE)
    {
        return ERR;
    }
    int key = wgetch(stdscr);
    while (key == PASTE_END_CODE)
    {
        key = wgetch(stdscr);
    }
    if (key == ERR)
    {
        // Nothing in its queue, nothing on the descriptor.
        libraryMayHoldBytes = false;
    }
    else if (key == static_cast<int>(keys::PASTE_KEY))
    {
        // The library stops reading at the marker's last byte: the paste's
        // text is all on the descriptor.
        beginPaste();
        libraryMayHoldBytes = false;
    }
    else if (key >= 0 && key <= 0xFF && !standsForItself[static_cast<std::size_t>(key)])
    {
        libraryMayHoldBytes = true;
    }
    return key;
}

void TerminalReadAhead::handBack(int key)
{
    // Kept here, not by the library: the library would then read the keys
    // after it from the terminal itself.
    handedBack.push_front(key);
}

std::optional<int> TerminalReadAhead::nextKey(int descriptor)
{
    if (!handedBack.empty())
    {
        const int key = handedBack.front();
        handedBack.pop_front();
        return key;
    }
    for (;;)
    {
        if (paste != Paste::NONE)
        {
            // A key is read while a paste is not over: the rest of the
            // paste goes, what has come of it and what comes now, up to
            // its end marker. One that has brought nothing for a while is
            // shown stalled; once ctrl+c or the run's end has cut it (or
            // its reader gave it up), it is over then.
            setPaste(Paste::DROPPING);
            while (!dropPasteHeld())
            {
                if (readPiece(descriptor, 0) == Piece::READ)
                {
                    continue;
                }
                if (pasteSilenceLeftMilliseconds() > 0)
                {
                    return std::nullopt;
                }
                if (!pasteGivenUp && !pasteCut())
                {
                    showStall();
                    return std::nullopt;
                }
                // What may have begun its end marker goes with it.
                ahead.clear();
                aheadStart = 0;
                endPaste();
                break;
            }
        }
        // What waits on the terminal is read here, not by the library
        // (unless the library may hold bytes that came before it): the
        // keys' sequences are then matched here, with their waits.
        if (nothingAhead() && (libraryMayHoldBytes || readPiece(descriptor, 0) != Piece::READ))
        {
            return std::nullopt;
        }
        const int key = decodeHeldKey(descriptor);
        if (key == static_cast<int>(keys::PASTE_KEY))
        {
            beginPaste();
        }
        if (key != PASTE_END_CODE)
        {
            return key;
        }
    }
}

int TerminalReadAhead::characterRestWaitMilliseconds = 50;

std::size_t TerminalReadAhead::readText(int descriptor, std::vector<char>& text, std::size_t limit,
                                        std::string_view endingBytes)
{
    std::array<bool, 256> taken = standsForItself;
    for (const char byte : endingBytes)
    {
        taken[static_cast<unsigned char>(byte)] = false;
    }
    std::size_t count = 0;
    while (count < limit && handedBack.empty() && paste == Paste::NONE)
    {
        // Half a character taken waits for its rest, so that what is handed
        // over ends where a character ends: taken by this read, or by the
        // last one that stopped at its limit.
        const int wait = endsInsideCharacter(text) ? characterRestWaitMilliseconds : 0;
        if (nothingAhead() && readPiece(descriptor, wait) != Piece::READ)
        {
            break;
        }
        const std::size_t stop = aheadStart + std::min(limit - count, ahead.size() - aheadStart);
        std::size_t end = aheadStart;
        while (end < stop && taken[static_cast<unsigned char>(ahead[end])])
        {
            ++end;
        }
        const std::size_t before = text.size();
        text.insert(text.end(), ahead.begin() + static_cast<std::ptrdiff_t>(aheadStart),
                    ahead.begin() + static_cast<std::ptrdiff_t>(end));
        std::replace(text.begin() + static_cast<std::ptrdiff_t>(before), text.end(), '\r', '\n');
        count += end - aheadStart;
        aheadStart = end;
        if (!nothingAhead())
        {
            // A key of another kind comes next, or the limit is reached.
            break;
        }
        forgetTakenBytes();
    }
    return count;
}

TerminalReadAhead::PasteRead TerminalReadAhead::readPaste(int descriptor, std::vector<char>& text,
                                                          std::size_t limit, int waitMilliseconds,
                                                          std::size_t& taken)
{
    taken = 0;
    if (paste != Paste::OPEN)
    {
        return PasteRead::ENDED;
    }
    for (;;)
    {
        if (pasteCut())
        {
            // Its reader drops the paste: nothing more of it is taken.
            return taken > 0 ? PasteRead::TAKEN : PasteRead::WAITING;
        }
        // The paste's bytes held, up to its end marker or what may begin it.
        const std::string_view bytes = held();
        const std::size_t end = bytes.find(PASTE_END);
        const std::size_t textEnd =
            end != std::string_view::npos ? end : bytes.size() - markerBeginning(bytes, PASTE_END);
        const std::size_t count = std::min(textEnd, limit - taken);
        const std::size_t before = text.size();
        text.insert(text.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
        std::replace(text.begin() + static_cast<std::ptrdiff_t>(before), text.end(), '\r', '\n');
        aheadStart += count;
        taken += count;
        if (end != std::string_view::npos && count == end)
        {
            aheadStart += PASTE_END.size();
            forgetTakenBytes();
            endPaste();
            return PasteRead::ENDED;
        }
        forgetTakenPasteBytes();
        if (taken == limit)
        {
            return PasteRead::TAKEN;
        }
        // More of it: what waits already, or within the wait when nothing
        // was taken yet. That wait ends early once the paste has brought
        // nothing for a while, to show it stalled: it stays open.
        const int silence = pasteSilenceLeftMilliseconds();
        int wait = taken > 0 ? 0 : waitMilliseconds;
        if (taken == 0 && silence > 0 && (wait < 0 || silence < wait))
        {
            wait = silence;
        }
        const Piece piece = readPiece(descriptor, wait);
        if (piece == Piece::READ)
        {
            continue;
        }
        if (taken > 0)
        {
            return PasteRead::TAKEN;
        }
        if (piece == Piece::REFUSED)
        {
            return PasteRead::LOST;
        }
        if (pasteSilenceLeftMilliseconds() == 0)
        {
            showStall();
        }
        return PasteRead::WAITING;
    }
}

void TerminalReadAhead::dropPaste()
{
    if (paste == Paste::OPEN)
    {
        // Its reader gives it up and says so itself.
        pasteGivenUp = true;
        setPaste(Paste::DROPPING);
        dropPasteHeld();
    }
}

bool TerminalReadAhead::dropsPaste()
{
    return paste == Paste::DROPPING;
}

bool TerminalReadAhead::awaitPaste(int descriptor, int waitMilliseconds)
{
    // The wait ends early once the paste has brought nothing for a while:
    // the next look shows it stalled, or ends it if ctrl+c gave it up.
    const int silence = pasteSilenceLeftMilliseconds();
    const bool early = silence > 0 && (waitMilliseconds < 0 || silence < waitMilliseconds);
    switch (readPiece(descriptor, early ? silence : waitMilliseconds))
    {
    case Piece::READ:
    case Piece::INTERRUPTED:
        // A signal may be the ctrl+c that gives the paste up.
        return true;
    case Piece::NOTHING:
        return early;
    default:
        return false;
    }
}

bool TerminalReadAhead::dropUntilPause(int descriptor, int pauseMilliseconds)
{
    bool resized = false;
    for (const int key : handedBack)
    {
        resized = resized || key == KEY_RESIZE;
    }
    const int delay = wgetdelay(stdscr);
    wtimeout(stdscr, 0);
    // What the library holds, and a resize it has noticed, come from it.
    auto takeLibraryKeys = [&resized]() {
        for (int key = libraryKey(); key != ERR; key = libraryKey())
        {
            resized = resized || key == KEY_RESIZE;
        }
    };
    for (;;)
    {
        dropHeld();
        handedBack.clear();
        if (libraryMayHoldBytes)
        {
            takeLibraryKeys();
        }
        const Piece piece = readPiece(descriptor, pauseMilliseconds);
        if (piece == Piece::NOTHING || piece == Piece::REFUSED)
        {
            break;
        }
    }
    dropHeld();
    if (paste == Paste::NONE)
    {
        // Bytes that could have begun a marker, and then a pause: no marker.
        ahead.clear();
        aheadStart = 0;
        if (!helpers::isTerminalLost())
        {
            takeLibraryKeys();
        }
    }
    wtimeout(stdscr, delay);
    return resized;
}
} // namespace ostrel::utils
