#include "screen/ScreenScroll.h"

#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <panel.h>

#include <string>
#include <vector>

// The library's own output of one byte: it goes to the buffer that each
// update writes out in one piece. Exported by the terminal library though
// its headers do not declare it.
extern "C" int _nc_outch(int);

namespace ostrel::utils
{
namespace
{
// A capability of the terminal, or nullptr when it has none.
const char* capability(const char* name)
{
    char* text = tigetstr(name);
    return text == nullptr || text == reinterpret_cast<char*>(-1) ? nullptr : text;
}

// What tputs gives out (the capability with its padding applied).
std::string sequence;

int appendToSequence(int character)
{
    sequence.push_back(static_cast<char>(character));
    return character;
}

bool appendCapability(const char* text)
{
    return text != nullptr && tputs(text, 1, appendToSequence) != ERR;
}

// Scrolls the rows of a picture of the screen by n, its cursor and its
// scrolling left as they were. The lines' marks of change move with them
// when keepMarks, else every line of the rows is marked unchanged. False
// when the library refused a step.
bool scrollPicture(WINDOW* picture, int top, int bottom, int n, bool keepMarks)
{
    std::vector<bool> marks;
    if (keepMarks)
    {
        for (int line = top; line <= bottom; ++line)
        {
            marks.push_back(is_linetouched(picture, line) == TRUE);
        }
    }
    const int y = getcury(picture);
    const int x = getcurx(picture);
    int regionTop = 0;
    int regionBottom = 0;
    const bool scrolls = is_scrollok(picture);
    // The library sets a scrolling region only around its cursor.
    bool done = wgetscrreg(picture, &regionTop, &regionBottom) != ERR && wmove(picture, top, 0) != ERR &&
                wsetscrreg(picture, top, bottom) != ERR && scrollok(picture, TRUE) != ERR && wscrl(picture, n) != ERR;
    scrollok(picture, scrolls);
    done = wmove(picture, regionTop, 0) != ERR && wsetscrreg(picture, regionTop, regionBottom) != ERR && done;
    wmove(picture, y, x);
    for (int line = top; line <= bottom; ++line)
    {
        const int from = line + n;
        const bool changed = keepMarks && from >= top && from <= bottom && marks[static_cast<std::size_t>(from - top)];
        wtouchln(picture, line, 1, changed ? 1 : 0);
    }
    return done;
}

// The bytes that scroll rows top to bottom of the terminal by a row (up or
// down) and put the cursor back, the capabilities' padding applied; empty
// when the terminal lacks one of them. Made once for each terminal (its
// description and height) and rows.
const std::string& scrollSequence(int top, int bottom, bool up)
{
    struct Made
    {
        const TERMINAL* terminal = nullptr;
        const char* region = nullptr;
        int height = 0;
        int top = -1;
        int bottom = -1;
        bool up = false;
        bool operator==(const Made&) const = default;
    };
    static Made made;
    static std::string text;
    const char* region = capability("csr");
    const Made wanted{cur_term, region, getmaxy(curscr), top, bottom, up};
    if (made == wanted)
    {
        return text;
    }
    made = wanted;
    text.clear();
    sequence.clear();
    const char* address = capability("cup");
    if (region != nullptr && address != nullptr && appendCapability(capability("sc")) &&
        appendCapability(tiparm(region, top, bottom)) && appendCapability(tiparm(address, up ? bottom : top, 0)) &&
        appendCapability(capability(up ? "ind" : "ri")) && appendCapability(tiparm(region, 0, getmaxy(curscr) - 1)) &&
        appendCapability(capability("rc")))
    {
        text = sequence;
    }
    return text;
}

// Scrolls the terminal's rows and the library's pictures of them; false
// when it could not.
bool scrollScreen(WINDOW* window, const PANEL* own, bool up, int outputDescriptor)
{
    if (window == nullptr || own == nullptr || panel_hidden(own) != FALSE || outputDescriptor < 0 || isendwin() ||
        is_cleared(curscr) || is_cleared(newscr))
    {
        return false;
    }
    const int top = getbegy(window);
    const int bottom = top + getmaxy(window) - 1;
    if (getbegx(window) != 0 || getmaxx(window) != getmaxx(curscr) || top < 0 || bottom >= getmaxy(curscr) ||
        bottom <= top || ScreenScroll::sharesRows(window, own))
    {
        return false;
    }
    // The cursor is put back where it was, as the library knows it; the
    // attributes are the plain ones the last update left, so the row that
    // comes in is blank as the library's pictures have it.
    const std::string& scroll = scrollSequence(top, bottom, up);
    if (scroll.empty())
    {
        return false;
    }
    // What the window holds goes to the picture to show first, so that
    // the two move together and differ in the row that comes in alone.
    wnoutrefresh(window);
    // The bytes go out in the library's output, ahead of the update that
    // draws the row that comes in, and in the same write.
    for (const char byte : scroll)
    {
        if (_nc_outch(static_cast<unsigned char>(byte)) == ERR)
        {
            // What the terminal shows is not known any more: the next
            // update draws it all.
            clearok(curscr, TRUE);
            return false;
        }
    }
    const int n = up ? 1 : -1;
    if (!scrollPicture(curscr, top, bottom, n, false) || !scrollPicture(newscr, top, bottom, n, true))
    {
        // The terminal scrolled and a picture may not have: the next update
        // draws it all.
        clearok(curscr, TRUE);
    }
    return true;
}
} // namespace

void ScreenScroll::scrollRows(WINDOW* window, PANEL* own, bool up, int outputDescriptor)
{
    const bool onScreen = scrollScreen(window, own, up, outputDescriptor);
    scrollok(window, TRUE);
    wscrl(window, up ? 1 : -1);
    scrollok(window, FALSE);
    if (onScreen)
    {
        untouchwin(window);
        touchline(window, up ? getmaxy(window) - 1 : 0, 1);
    }
}

void ScreenScroll::writeUpdatesWhole()
{
    // The library writes its output out at each cursor move until its
    // screen has once been ended and taken up again; after that, an update
    // is written in one piece at its end. The screen just set up is blank
    // and its start is still in the library's output: the terminal gets
    // the switch to its alternate screen and back in one write, and the
    // switch again with the blank screen in the next.
    endwin();
    doupdate();
}

bool ScreenScroll::sharesRows(const WINDOW* window, const PANEL* own)
{
    const int top = getbegy(window);
    const int bottom = top + getmaxy(window) - 1;
    for (PANEL* other = panel_above(nullptr); other != nullptr; other = panel_above(other))
    {
        if (other == own || panel_hidden(other) == TRUE)
        {
            continue;
        }
        const WINDOW* shown = panel_window(other);
        const int begin = getbegy(shown);
        if (begin <= bottom && begin + getmaxy(shown) - 1 >= top)
        {
            return true;
        }
    }
    return false;
}
} // namespace ostrel::utils
