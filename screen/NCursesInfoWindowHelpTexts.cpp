// The help lists of the info window, one per group of editor modes.

#include "screen/NCursesInfoWindowDecorator.h"

namespace ostrel::windows
{
namespace
{
// The arrows as packed UTF-8 characters (first byte lowest).
constexpr char32_t ARROW_UP = 0x009186E2;    // U+2191
// U+2192 is the UTF-8 byte sequence E2 86 92; with the first byte lowest it packs to 0x9286E2, so
// one arrow takes one element of a string.
constexpr char32_t ARROW_RIGHT = 0x009286E2; // U+2192
constexpr char32_t ARROW_DOWN = 0x009386E2;  // U+2193

// These strings are built at program start in the order written, and the lists below copy them, so
// they have to stay above the lists.
const std::u32string BACK_TO_READ_MODE = U"(esc) BACK TO READ MODE";
const std::u32string CANCEL = U"(CANCEL) ctrl + c";
// The opening bracket is made a string first: a bare literal plus ARROW_UP would be pointer
// arithmetic on the literal. The result has five elements: bracket, arrow, slash, arrow, bracket.
const std::u32string UP_OR_DOWN = std::u32string(U"(") + ARROW_UP + U"/" + ARROW_DOWN + U")";
} // namespace

using HelpCommands = NCursesInfoWindowDecorator::HelpCommands;

// The lists are filled during static initialization, so the initializer of a static object in
// another source file must not count on finding texts in them.
const HelpCommands NCursesInfoWindowDecorator::actionModeHelpCommands{
    U"(:color) HIGHLIGHT TEXT",
    U"(:uncolor) UNHIGHLIGHT",
    U"(:) JUMP TO LINE",
    U"(:jump) JUMP TO BYTE",
    U"(:w) SAVE",
    U"(:stash) STASH CHANGES",
    U"(:drop) DROP BREAKPOINTS",
    U"(:e) EDIT",
    U"(:copyuntil)",
    U"(:removeuntil)",
    U"(:reload)",
    U"(esc) READ MODE"};

// The eight colour names share one entry with the rest of the syntax, so this list has two
// entries, not nine.
const HelpCommands NCursesInfoWindowDecorator::actionModeColorHelpCommands{
    U"black red green yellow blue magenta cyan white (or combine colors with | token) regex", BACK_TO_READ_MODE};

// Differs from the list above only in leaving out the hint on joining colours with |.
const HelpCommands NCursesInfoWindowDecorator::actionModeColorLimitedHelpCommands{
    U"black red green yellow blue magenta cyan white regex", BACK_TO_READ_MODE};

const HelpCommands NCursesInfoWindowDecorator::actionModeColorHelpCommands_ColorsNotSupported{
    U":<black white grey> <text1 text2 text3 ...>", BACK_TO_READ_MODE};

const HelpCommands NCursesInfoWindowDecorator::actionModeCopyUntilHelpCommands{
    U"(<character>) SINGLE_CHARACTER", U"(!<character>) OPPOSITE SINGLE CHARACTER", BACK_TO_READ_MODE};

// A separate copy of the copy-until texts: a change to the character syntax has to be made in both
// lists.
const HelpCommands NCursesInfoWindowDecorator::actionModeRemoveUntilHelpCommands{
    U"(<character>) SINGLE_CHARACTER", U"(!<character>) OPPOSITE SINGLE CHARACTER", BACK_TO_READ_MODE};

const HelpCommands NCursesInfoWindowDecorator::actionModeDropBreakpointsHelpCommands{U"DROP ALL BREAKPOINTS"};

const HelpCommands NCursesInfoWindowDecorator::actionModeReloadHelpCommands{U"FORCE RELOAD FILE CONTENT",
                                                                            BACK_TO_READ_MODE};

const HelpCommands NCursesInfoWindowDecorator::actionModeReplaceAllHelpCommands{
    U"/<STRING_TO_REPLACE>/<TARGET_STRING>/", BACK_TO_READ_MODE};

// ARROW_RIGHT needs the same string wrapper as the arrows in UP_OR_DOWN.
const HelpCommands NCursesInfoWindowDecorator::actionModeSaveHelpCommands{
    U"(tab) NEXT FILE", std::u32string(U"(") + ARROW_RIGHT + U")ENTER DIR", BACK_TO_READ_MODE};

// This list and the next two hold their own copies of CANCEL, so editing that constant changes all
// three.
const HelpCommands NCursesInfoWindowDecorator::actionModeSaveInProgressHelpCommands{CANCEL};

const HelpCommands NCursesInfoWindowDecorator::actionModeSearchingInProgressHelpCommands{CANCEL};

const HelpCommands NCursesInfoWindowDecorator::workingModeHelpCommands{CANCEL};

const HelpCommands NCursesInfoWindowDecorator::actionModeStashChangesHelpCommands{U"SAVE CHANGES ON SIDE"};

const HelpCommands NCursesInfoWindowDecorator::actionModeUncolorHelpCommands{U":uncolor regex", BACK_TO_READ_MODE};

const HelpCommands NCursesInfoWindowDecorator::searchModeBrowseResultsHelp{
    U"(N) PREVIOUS RESULT", U"(n) NEXT RESULT", U"(ctrl+b) ADD BREAKPOINT", BACK_TO_READ_MODE};

const HelpCommands NCursesInfoWindowDecorator::searchModeHelp{UP_OR_DOWN + U" SEARCH HISTORY", BACK_TO_READ_MODE};

const HelpCommands NCursesInfoWindowDecorator::readModeHelpCommands{
    U"(/) SEARCH MODE", U"(:) ACTION MODE", U"(i) WRITE MODE",     U"(u) UNDO",
    U"(ctrl+r) REDO",   U"(ctrl+k) SHORTCUTS", U"(ctrl+x) QUIT"};

// The doubled backslash is an escape and shows as one. The read mode keys follow, with the hex
// search in front, which makes eight entries instead of seven.
const HelpCommands NCursesInfoWindowDecorator::readHexModeHelpCommands{
    U"(\\) HEX SEARCH MODE", U"(/) TEXT SEARCH MODE", U"(:) ACTION MODE", U"(i) WRITE MODE",
    U"(u) UNDO",             U"(ctrl+r) REDO",        U"(ctrl+k) SHORTCUTS", U"(ctrl+x) QUIT"};

const HelpCommands NCursesInfoWindowDecorator::readModeSelectTextCommands{
    U"(backspace) delete", U"(y) copy", U"(x) cut", U"(h) highlight", BACK_TO_READ_MODE};

const HelpCommands NCursesInfoWindowDecorator::shortcutsModeHelpCommands{UP_OR_DOWN + U" BROWSE",
                                                                         U"(ANY KEY) EXIT SHORTCUTS"};

const HelpCommands NCursesInfoWindowDecorator::writeModeHelpCommands{U"(ctrl+k) SHORTCUTS", BACK_TO_READ_MODE};
} // namespace ostrel::windows
