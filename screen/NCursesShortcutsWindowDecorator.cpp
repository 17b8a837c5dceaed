#include "screen/NCursesShortcutsWindowDecorator.h"

#include "core/Globals.h"
#include "core/Strings.h"
#include "screen/WindowImplInterface.h"

namespace ostrel::windows
{
using utils::datatypes::Strings;

namespace
{
// Columns of the key field; descriptions start after it and a blank.
constexpr std::size_t KEY_FIELD_WIDTH = 10;
// Rows of the pane not given to the list: the two header rows inside the
// frame and the frame's top and bottom lines.
constexpr uint64_t ROWS_BESIDE_LIST = 4;

const std::u32string BLANK_ROW = U" ";

std::u32string keyRow(const std::u32string& key, const std::u32string& description)
{
    std::u32string row = U" " + key;
    row.resize(1 + KEY_FIELD_WIDTH, U' ');
    return row + description;
}
} // namespace

const NCursesShortcutsWindowDecorator::Shortcuts NCursesShortcutsWindowDecorator::readModeShortcuts{
    BLANK_ROW,
    Strings::EDIT_STRING,
    keyRow(U"O", U"at line above"),
    keyRow(U"o", U"at line below"),
    keyRow(U"A", U"at line end"),
    keyRow(U"a", U"at next char"),
    BLANK_ROW,
    Strings::MOVE_STRING,
    keyRow(U"g", U"file begining"),
    keyRow(U"G", U"file end"),
    keyRow(U"0", U"line begining"),
    keyRow(U"$", U"line end"),
    keyRow(U"w", U"next word"),
    keyRow(U"b", U"prev word"),
    keyRow(U"ctrl(u)", U"half page up"),
    keyRow(U"ctrl(d)", U"half page down"),
    BLANK_ROW,
    Strings::REMOVE_STRING,
    keyRow(U"x", U"character"),
    keyRow(U"dw", U"word forward"),
    keyRow(U"ctrl(w)", U"word backward"),
    keyRow(U"dd", U"line"),
    keyRow(U"d(1-9)", U"multiple lines"),
    keyRow(U"D", U"until line end"),
    keyRow(U"dg", U"until file begin"),
    keyRow(U"dG", U"until file end"),
    keyRow(U"d[{(<", U"between brackets"),
    keyRow(U"ds", U"between white chars"),
    BLANK_ROW,
    Strings::OTHERS_STRING,
    keyRow(U"ctrl(b)", U"add breakpoint"),
    keyRow(U"ctrl(n)", U"next breakpoint"),
    keyRow(U"ctrl(p)", U"prev breakpoint"),
    keyRow(U"8", U"prev window"),
    keyRow(U"9", U"next window"),
    keyRow(U"p", U"paste"),
    keyRow(U"v", U"select text"),
    keyRow(U"hh", U"color line"),
    keyRow(U"h[{(<", U"color between brackets"),
    keyRow(U"zz", U"screen to middle"),
    keyRow(U".", U"repeat"),
    keyRow(U"({[<>]})", U"jump to bracket"),
};

const NCursesShortcutsWindowDecorator::Shortcuts NCursesShortcutsWindowDecorator::writeModeShortcuts{
    BLANK_ROW,
    Strings::MOVE_STRING,
    keyRow(U"ctrl(u)", U"half page up"),
    keyRow(U"ctrl(d)", U"half page down"),
    BLANK_ROW,
    Strings::REMOVE_STRING,
    keyRow(U"ctrl(w)", U"word backward"),
    BLANK_ROW,
    Strings::OTHERS_STRING,
    keyRow(U"ctrl(b)", U"add breakpoint"),
    keyRow(U"ctrl(n)", U"next breakpoint"),
    keyRow(U"ctrl(p)", U"prev breakpoint"),
};

NCursesShortcutsWindowDecorator::NCursesShortcutsWindowDecorator(std::shared_ptr<MainWindowInterface> parentWindow,
                                                                 WindowImplInterface* window)
    : SubWindowInterface(std::move(parentWindow), window)
{
}

NCursesShortcutsWindowDecorator::~NCursesShortcutsWindowDecorator() = default;

const NCursesShortcutsWindowDecorator::Shortcuts& NCursesShortcutsWindowDecorator::getShortcuts() const
{
    return currentOstrelMode == utils::datatypes::OSTREL_MODE::SHORTCUTS_FROM_READ ? readModeShortcuts
                                                                                    : writeModeShortcuts;
}

void NCursesShortcutsWindowDecorator::incrementFirstLineNumber()
{
    const uint64_t listRows = getShortcuts().size();
    const uint64_t rows = getWindowDimensions().first;
    // Below four rows (and on a terminal too small to draw) nothing scrolls;
    // a position already past the list's end moves no further.
    if (rows < ROWS_BESIDE_LIST || firstLineNumber >= listRows)
    {
        return;
    }
    if (listRows - firstLineNumber > rows - ROWS_BESIDE_LIST)
    {
        ++firstLineNumber;
    }
}

void NCursesShortcutsWindowDecorator::decrementFirstLineNumber()
{
    if (firstLineNumber > 0)
    {
        --firstLineNumber;
    }
}

void NCursesShortcutsWindowDecorator::print(const utils::ScreenBuffer& buffer) { impl->print(buffer, false); }

void NCursesShortcutsWindowDecorator::refreshBuffer(printer::PrintingVisitorInterface* visitor,
                                                    printer::OptionalFrame frame)
{
    printer::OptionalFrame copy = frame;
    visitor->visit(this, copy);
    impl->drawWindowFrame();
}
} // namespace ostrel::windows
