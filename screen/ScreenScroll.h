#pragma once

struct _win_st;
struct panel;

namespace ostrel::utils
{
// Scrolls a window's rows on the terminal directly, and the screen
// library's two pictures of the screen with them (what the terminal shows
// and what the next update is to show), so that the next update finds
// every moved row in place and compares and writes only the rows that
// changed, instead of finding the scroll anew and comparing every row.
class ScreenScroll
{
public:
    // Scrolls the window's rows by one row (up when up, else down), the
    // row that comes in blank. For a window as wide as the screen whose
    // rows no other visible panel shares (their cells would move with it),
    // on a terminal that can limit a scroll to some rows and put its cursor
    // back, the terminal's rows are scrolled by the next update (the bytes
    // wait in the library's output, ahead of the rest of the update) and
    // the library's pictures with them at once, and of the window only the
    // row that comes in is left to go to the screen; otherwise the library
    // finds the scroll itself in the next update. outputDescriptor is the
    // terminal's (-1: none, nothing is scrolled on it).
    static void scrollRows(_win_st* window, panel* own, bool up, int outputDescriptor);
    // Made once a new screen of the library is set up, before anything is
    // drawn: every update from then on goes to the terminal in one write
    // (with the scroll's bytes that wait for it), where the library would
    // write out what it has at each move of the cursor within an update.
    static void writeUpdatesWhole();
    // Whether a visible panel other than own covers any of the window's
    // rows: what is drawn there may cover the window's cells.
    static bool sharesRows(const _win_st* window, const panel* own);
};
} // namespace ostrel::utils
