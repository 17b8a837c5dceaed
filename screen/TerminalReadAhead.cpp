#include "screen/TerminalReadAhead.h"

#include "core/Signals.h"

#include <ncursesw/curses.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <deque>
#include <string>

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
// its queue), or holds a key handed back: reading the descriptor now would
// put later bytes first. Cleared when the library finds nothing to read.
bool libraryMayHoldBytes = false;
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

// At most this much is read from the descriptor at a time; the terminal
// driver hands over no more than its own buffer (4 KiB) in one read anyway.
constexpr std::size_t READ_PIECE = 16 * 1024;

bool nothingAhead()
{
    return aheadStart == ahead.size();
}

void forgetTakenBytes()
{
    if (nothingAhead())
    {
        ahead.clear();
        aheadStart = 0;
    }
}

enum class Piece
{
    READ,        // bytes were added behind those held
    NOTHING,     // nothing came within the wait
    INTERRUPTED, // a signal ended the wait (a resize)
    REFUSED      // the library may hold bytes, or the terminal is gone
};

// Reads what waits on the descriptor behind the bytes held, waiting up to
// waitMilliseconds for it to come. SIGHUP gets through during the wait, as
// in the key wait; a hang-up, an error or the end of the input, once nothing
// is left to read, is recorded as the terminal's loss.
Piece readPiece(int descriptor, int waitMilliseconds)
{
    if (libraryMayHoldBytes || helpers::isTerminalLost())
    {
        return Piece::REFUSED;
    }
    pollfd input{descriptor, POLLIN, 0};
    const timespec limit{waitMilliseconds / 1000, (waitMilliseconds % 1000) * 1'000'000L};
    const sigset_t mask = helpers::hangUpWaitMask();
    const int ready = ::ppoll(&input, 1, &limit, &mask);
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
        return Piece::READ;
    }
    if (count == 0 || (errno != EINTR && errno != EAGAIN))
    {
        helpers::recordTerminalLoss();
        return Piece::REFUSED;
    }
    return Piece::INTERRUPTED;
}
} // namespace

void TerminalReadAhead::start()
{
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
}

int TerminalReadAhead::libraryKey()
{
    const int key = wgetch(stdscr);
    if (key == ERR)
    {
        // Nothing in its queue, nothing on the descriptor.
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
    if (nothingAhead() && handedBack.empty())
    {
        // Nothing here comes before it: the library keeps it, for every
        // reader of the library.
        ungetch(key);
        libraryMayHoldBytes = true;
        return;
    }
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
    if (nothingAhead())
    {
        return std::nullopt;
    }
    const auto first = static_cast<unsigned char>(ahead[aheadStart]);
    if (!standsForItself[first])
    {
        // The bytes of a key's sequence, as the library matches them: while
        // they begin some key, the next byte is added, waited for up to the
        // Esc delay when it has not come yet. A whole key's bytes make the
        // key; otherwise the first byte comes alone and the rest are read
        // after it.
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
            if (code == 0 || (next == ahead.size() && readPiece(descriptor, get_escdelay()) != Piece::READ) ||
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

std::size_t TerminalReadAhead::readText(int descriptor, std::vector<char>& text, std::size_t limit,
                                        std::string_view endingBytes)
{
    std::array<bool, 256> taken = standsForItself;
    for (const char byte : endingBytes)
    {
        taken[static_cast<unsigned char>(byte)] = false;
    }
    std::size_t count = 0;
    while (count < limit && handedBack.empty())
    {
        if (nothingAhead() && readPiece(descriptor, 0) != Piece::READ)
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
        ahead.clear();
        aheadStart = 0;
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
    ahead.clear();
    aheadStart = 0;
    if (!helpers::isTerminalLost())
    {
        takeLibraryKeys();
    }
    wtimeout(stdscr, delay);
    return resized;
}
} // namespace ostrel::utils
