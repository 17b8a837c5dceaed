#include "screen/ScreenScroll.h"

#include "core/Exceptions.h"
#include "core/FileWrites.h"

#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <panel.h>

#include <string>
#include <vector>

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
// when keepMarks, else every line of the rows is marked unchanged.
void scrollPicture(WINDOW* picture, int top, int bottom, int n, bool keepMarks)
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
    wgetscrreg(picture, &regionTop, &regionBottom);
    const bool scrolls = is_scrollok(picture);
    wmove(picture, top, 0);
    wsetscrreg(picture, top, bottom);
    scrollok(picture, TRUE);
    wscrl(picture, n);
    scrollok(picture, scrolls);
    wmove(picture, regionTop, 0);
    wsetscrreg(picture, regionTop, regionBottom);
    wmove(picture, y, x);
    for (int line = top; line <= bottom; ++line)
    {
        const int from = line + n;
        const bool changed = keepMarks && from >= top && from <= bottom && marks[static_cast<std::size_t>(from - top)];
        wtouchln(picture, line, 1, changed ? 1 : 0);
    }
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
    const char* region = capability("csr");
    const char* address = capability("cup");
    if (region == nullptr || address == nullptr)
    {
        return false;
    }
    // The cursor is put back where it was, as the library knows it; the
    // attributes are the plain ones the last update left, so the row that
    // comes in is blank as the library's pictures have it.
    sequence.clear();
    if (!appendCapability(capability("sc")) || !appendCapability(tiparm(region, top, bottom)) ||
        !appendCapability(tiparm(address, up ? bottom : top, 0)) || !appendCapability(capability(up ? "ind" : "ri")) ||
        !appendCapability(tiparm(region, 0, getmaxy(curscr) - 1)) || !appendCapability(capability("rc")))
    {
        return false;
    }
    // What the window holds goes to the picture to show first, so that
    // the two move together and differ in the row that comes in alone.
    wnoutrefresh(window);
    try
    {
        FileWrites::writeAll(outputDescriptor, sequence.data(), sequence.size(), "the terminal");
    }
    catch (const exception::OstrelRuntimeException&)
    {
        // What the terminal shows is not known any more: the next update
        // draws it all.
        clearok(curscr, TRUE);
        return false;
    }
    const int n = up ? 1 : -1;
    scrollPicture(curscr, top, bottom, n, false);
    scrollPicture(newscr, top, bottom, n, true);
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
