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

// A key and what it does.
struct KeyRow
{
    std::u32string key;
    std::u32string description;
};

// A group of the list: a row of one blank, its heading, then one row per key.
struct KeyGroup
{
    const std::u32string& heading;
    std::vector<KeyRow> keys;
};

// A key row: one blank, the key in its field, then the description.
std::u32string keyRow(const KeyRow& row)
{
    std::u32string text = U" " + row.key;
    text.resize(1 + KEY_FIELD_WIDTH, U' ');
    return text + row.description;
}

NCursesShortcutsWindowDecorator::Shortcuts listOf(const std::vector<KeyGroup>& groups)
{
    NCursesShortcutsWindowDecorator::Shortcuts rows;
    for (const KeyGroup& group : groups)
    {
        rows.push_back(U" ");
        rows.push_back(group.heading);
        for (const KeyRow& key : group.keys)
        {
            rows.push_back(keyRow(key));
        }
    }
    return rows;
}

// The keys both lists show.
const KeyRow HALF_PAGE_UP{U"ctrl(u)", U"half page up"};
const KeyRow HALF_PAGE_DOWN{U"ctrl(d)", U"half page down"};
const KeyRow WORD_BACKWARD{U"ctrl(w)", U"word backward"};
const KeyRow ADD_BREAKPOINT{U"ctrl(b)", U"add breakpoint"};
const KeyRow NEXT_BREAKPOINT{U"ctrl(n)", U"next breakpoint"};
const KeyRow PREV_BREAKPOINT{U"ctrl(p)", U"prev breakpoint"};
} // namespace

const NCursesShortcutsWindowDecorator::Shortcuts NCursesShortcutsWindowDecorator::readModeShortcuts = listOf({
    {Strings::EDIT_STRING,
     {{U"O", U"at line above"}, {U"o", U"at line below"}, {U"A", U"at line end"}, {U"a", U"at next char"}}},
    {Strings::MOVE_STRING,
     {{U"g", U"file begining"},
      {U"G", U"file end"},
      {U"0", U"line begining"},
      {U"$", U"line end"},
      {U"w", U"next word"},
      {U"b", U"prev word"},
      HALF_PAGE_UP,
      HALF_PAGE_DOWN}},
    {Strings::REMOVE_STRING,
     {{U"x", U"character"},
      {U"dw", U"word forward"},
      WORD_BACKWARD,
      {U"dd", U"line"},
      {U"d(1-9)", U"multiple lines"},
      {U"D", U"until line end"},
      {U"dg", U"until file begin"},
      {U"dG", U"until file end"},
      {U"d[{(<", U"between brackets"},
      {U"ds", U"between white chars"}}},
    {Strings::OTHERS_STRING,
     {ADD_BREAKPOINT,
      NEXT_BREAKPOINT,
      PREV_BREAKPOINT,
      {U"8", U"prev window"},
      {U"9", U"next window"},
      {U"p", U"paste"},
      {U"v", U"select text"},
      {U"hh", U"color line"},
      {U"h[{(<", U"color between brackets"},
      {U"zz", U"screen to middle"},
      {U".", U"repeat"},
      {U"({[<>]})", U"jump to bracket"}}},
});

const NCursesShortcutsWindowDecorator::Shortcuts NCursesShortcutsWindowDecorator::writeModeShortcuts = listOf({
    {Strings::MOVE_STRING, {HALF_PAGE_UP, HALF_PAGE_DOWN}},
    {Strings::REMOVE_STRING, {WORD_BACKWARD}},
    {Strings::OTHERS_STRING, {ADD_BREAKPOINT, NEXT_BREAKPOINT, PREV_BREAKPOINT}},
});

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
