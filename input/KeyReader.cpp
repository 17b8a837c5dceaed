#include "core/KeyCodes.h"
#include "input/KeyReader.h"

#include "core/Conversion.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "screen/NCursesWrapper.h"
#include "screen/WindowImplInterface.h"

#include <ncursesw/curses.h>

#include <cstdint>

namespace ostrel::utils::helpers
{
namespace
{
using namespace ostrel::utils::keys;

// Keys that come back unchanged in the read and action modes.
bool isReadModeKey(char32_t key)
{
    switch (key)
    {
        case KEY_DOWN:
        case KEY_UP:
        case KEY_LEFT:
        case KEY_RIGHT:
        case 10:
        case KEY_ENTER:
        case KEY_RESIZE:
        case 8:
        case 127:
        case KEY_BACKSPACE:
        case 9:
        case 27:
        case WATCH_KEY:
        case PASTE_KEY:
            return true;
        default:
            return false;
    }
}

// Write mode passes a few control keys and the page keys through as well.
bool isWriteModeKey(char32_t key)
{
    switch (key)
    {
        case 4:
        case 21:
        case 11:
        case 24:
        case KEY_NPAGE:
        case KEY_PPAGE:
            return true;
        default:
            return isReadModeKey(key);
    }
}

// A terminal read as a key value: ERR (-1) becomes all bits set.
char32_t asKey(int value)
{
    return static_cast<char32_t>(value);
}

// An ncurses code of a special key (End, Delete, a function key ...), as
// opposed to a byte of typed text.
bool isSpecialKey(int value)
{
    return value != ERR && value > 0xFF;
}

// The byte count announced by a lead byte, from its high bits.
uint64_t announcedBytes(char32_t lead)
{
    const uint32_t bits = static_cast<uint32_t>(lead) & 0xFF;
    if ((bits & 0xF0) == 0xF0)
    {
        return 4;
    }
    if ((bits & 0xE0) == 0xE0)
    {
        return 3;
    }
    if ((bits & 0xC0) == 0xC0)
    {
        return 2;
    }
    return 1;
}
} // namespace

KeyReader::KeyReader() : charactersBuffer(4)
{
}

char32_t KeyReader::getNextCharacterFromInputBuffer(const ::ostrel::windows::WindowImplInterface* window)
{
    // While the screen is below its minimum size no window is drawn and none
    // knows the document position under its cursor: a key could only act at
    // a wrong place. Every key but a resize is dropped as if never typed,
    // and the read goes on the way the caller asked for (waiting or not).
    const int delay = wgetdelay(stdscr);
    while (true)
    {
        const char32_t key = currentOstrelMode == datatypes::OSTREL_MODE::WRITE
                                 ? getNextCharacterFromInputBufferWriteMode(window)
                                 : getNextCharacterFromInputBufferActionReadMode(window);
        if (key == NO_KEY || key == KEY_RESIZE || key == WATCH_KEY || Lambda::isScreenBigEnough())
        {
            return key;
        }
        wtimeout(stdscr, delay);
    }
}

char32_t KeyReader::getNextCharacterFromInputBufferActionReadMode(const ::ostrel::windows::WindowImplInterface* window)
{
    charactersBuffer.clear();
    char32_t key = asKey(window->getCharacter());
    if (isReadModeKey(key))
    {
        wtimeout(stdscr, -1);
        return key;
    }
    // The rest of a burst may still be on its way: retry without sleeping.
    for (int retries = 0; key == NO_KEY && retries < EMPTY_READS_LIMIT; ++retries)
    {
        key = asKey(window->getCharacter());
        if (isReadModeKey(key))
        {
            wtimeout(stdscr, -1);
            return key;
        }
    }
    // A special key these modes do not bind means nothing here: cut to its
    // low byte it would pass for a character (End for 'h').
    if (key == NO_KEY || isSpecialKey(static_cast<int>(key)))
    {
        wtimeout(stdscr, -1);
        return NO_KEY;
    }

    // The key is the first byte of a UTF-8 character; its further bytes are
    // read from the terminal directly. Bytes are not validated.
    const uint64_t n = announcedBytes(key);
    charactersBuffer.add(static_cast<char>(key & 0xFF));
    int misses = 0;
    while (charactersBuffer.getBufferSize() < n)
    {
        int byte = NCursesWrapper::readKey();
        if (byte == ERR && ++misses < EMPTY_READS_LIMIT)
        {
            continue;
        }
        if (byte == ERR)
        {
            // The terminal driver's buffer or a slow link may have cut the
            // character: its rest is waited for a moment before the
            // character is given up.
            byte = NCursesWrapper::readCharacterRest();
            if (byte == ERR)
            {
                break;
            }
        }
        if (isSpecialKey(byte))
        {
            // No byte of this character: the character ends here and the
            // key is read next.
            NCursesWrapper::handBackKey(byte);
            break;
        }
        charactersBuffer.add(static_cast<char>(byte & 0xFF));
        misses = 0;
    }
    wtimeout(stdscr, -1);
    if (charactersBuffer.getBufferSize() == 0)
    {
        return NO_KEY;
    }
    // Bytes that never arrived are still zero in the buffer.
    return Conversion::vectorOfCharToChar32_t(charactersBuffer.getBuffer());
}

void KeyReader::dropRestOfBurst(std::chrono::milliseconds pause)
{
    if (NCursesWrapper::dropInputUntilPause(static_cast<int>(pause.count())))
    {
        NCursesWrapper::handBackKey(KEY_RESIZE);
    }
}

uint64_t KeyReader::readTypedText(std::vector<char>& text, uint64_t limit)
{
    // The keys that end a burst or are no text: NUL, the backspaces, Esc.
    static constexpr char endingBytes[] = {'\0', '\b', '\x1b', '\x7f'};
    return readText(text, limit, std::string_view(endingBytes, sizeof(endingBytes)));
}

uint64_t KeyReader::readLineText(std::vector<char>& text, uint64_t limit)
{
    return readText(text, limit, {});
}

uint64_t KeyReader::readText(std::vector<char>& text, uint64_t limit, std::string_view endingBytes)
{
    // Below the minimum size typed keys are dropped one by one (see above).
    if (!Lambda::isScreenBigEnough())
    {
        return 0;
    }
    return NCursesWrapper::readTypedText(text, limit, endingBytes);
}

NCursesWrapper::PastedText KeyReader::readPastedText(std::vector<char>& text, uint64_t limit, int waitMilliseconds)
{
    return NCursesWrapper::readPastedText(text, limit, waitMilliseconds);
}

void KeyReader::dropRestOfPaste() { NCursesWrapper::dropRestOfPaste(); }

char32_t KeyReader::getNextCharacterFromInputBufferWriteMode(const ::ostrel::windows::WindowImplInterface* window)
{
    const char32_t key = asKey(window->getCharacter());
    if (isWriteModeKey(key))
    {
        return key;
    }
    // Typing: whatever else is waiting is taken without blocking, so that a
    // burst (a paste) arrives byte by byte without waits in between.
    wtimeout(stdscr, 0);
    if (key != NO_KEY)
    {
        return key;
    }
    for (int retries = 0; retries < EMPTY_READS_LIMIT; ++retries)
    {
        const int next = NCursesWrapper::readKey();
        if (next != ERR)
        {
            return asKey(next);
        }
    }
    return NO_KEY;
}
} // namespace ostrel::utils::helpers
