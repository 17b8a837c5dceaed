/*
 * Chooses the help rows that suit the current editor mode and draws them on the window's
 * background colours. The constructor builds one keyword table from the help lists, and print
 * applies it to whatever buffer it is given. getHelpCommands reads the mode anew on each call, so
 * its answer changes as soon as currentOstrelMode does. While a colour command is typed, print
 * first runs an extra pass that shows each colour name in its own colour.
 */
#include "screen/NCursesInfoWindowDecorator.h"

#include "core/Configuration.h"
#include "core/Globals.h"
#include "screen/NCursesWrapper.h"
#include "screen/WindowImplInterface.h"

namespace ostrel::windows
{
using utils::NCursesWrapper;
using utils::ScreenBuffer;
using utils::datatypes::ColorSet;
using utils::datatypes::OSTREL_MODE;

namespace
{
// Keyword order of the colour names: above the window background.
constexpr uint64_t COLOR_NAME_ORDER = 1;

// Before a configuration exists, the terminal is treated as having no colours.
bool terminalSupportsColors() { return configuration && configuration->isTerminalSupportColors(); }
} // namespace

NCursesInfoWindowDecorator::NCursesInfoWindowDecorator(std::shared_ptr<MainWindowInterface> parentWindow,
                                                       WindowImplInterface* window)
    : SubWindowInterface(std::move(parentWindow), window)
{
    // The background is asked for once, at construction, and goes into every entry of the table;
    // print reuses that table and does not rebuild it.
    const ColorSet& background = getBackgroundColors();
    // A single blank is a keyword too, so that blank cells outside the listed help rows can also
    // take the background.
    keywordColors.emplace(U" ", ScreenBuffer::OrderedColors{0, background});
    // The copy-until list is left out: the remove-until list has the same rows.
    const HelpCommands* lists[] = {&readModeHelpCommands,
                                   &readHexModeHelpCommands,
                                   &readModeSelectTextCommands,
                                   &actionModeDropBreakpointsHelpCommands,
                                   &actionModeStashChangesHelpCommands,
                                   &writeModeHelpCommands,
                                   &searchModeHelp,
                                   &actionModeSearchingInProgressHelpCommands,
                                   &searchModeBrowseResultsHelp,
                                   &actionModeHelpCommands,
                                   &actionModeColorHelpCommands,
                                   &actionModeColorLimitedHelpCommands,
                                   &actionModeColorHelpCommands_ColorsNotSupported,
                                   &actionModeUncolorHelpCommands,
                                   &actionModeReloadHelpCommands,
                                   &actionModeReplaceAllHelpCommands,
                                   &actionModeRemoveUntilHelpCommands,
                                   &actionModeSaveHelpCommands,
                                   &actionModeSaveInProgressHelpCommands,
                                   &workingModeHelpCommands,
                                   &shortcutsModeHelpCommands};
    // A new help list has to be added to the array above; otherwise its rows get the background
    // only where they match an entry that is already known.
    for (const HelpCommands* list : lists)
    {
        for (const auto& text : *list)
        {
            // The entries all carry the same order and colours, so a row that occurs in several
            // lists looks the same whichever insertion counts.
            keywordColors.emplace(text, ScreenBuffer::OrderedColors{0, background});
        }
    }
}

NCursesInfoWindowDecorator::~NCursesInfoWindowDecorator() = default;

// Returns a reference to one of the stored lists, not a copy. Each mode named in the switch leads
// to one list, and several related modes share theirs.
const NCursesInfoWindowDecorator::HelpCommands& NCursesInfoWindowDecorator::getHelpCommands() const
{
    switch (currentOstrelMode)
    {
    case OSTREL_MODE::COMMAND:
        return actionModeHelpCommands;
    case OSTREL_MODE::COLOR_COMMAND:
        // Limited colours are tested first, so such a terminal gets the short list without the
        // general colour support being asked. Only the remaining terminals are split into those
        // with and without colours.
        if (NCursesWrapper::hasTerminalLimitedColorsCapabilities())
        {
            return actionModeColorLimitedHelpCommands;
        }
        return terminalSupportsColors() ? actionModeColorHelpCommands : actionModeColorHelpCommands_ColorsNotSupported;
    // This list has no entry of its own in the constructor's array; its rows find their colours
    // through the remove-until list.
    case OSTREL_MODE::COPY_UNTIL_COMMAND:
        return actionModeCopyUntilHelpCommands;
    case OSTREL_MODE::DROP_COMMAND:
        return actionModeDropBreakpointsHelpCommands;
    case OSTREL_MODE::RELOAD_COMMAND:
        return actionModeReloadHelpCommands;
    case OSTREL_MODE::REMOVE_UNTIL_COMMAND:
        return actionModeRemoveUntilHelpCommands;
    case OSTREL_MODE::REPLACE_ALL_COMMAND:
        return actionModeReplaceAllHelpCommands;
    case OSTREL_MODE::SAVE_COMMAND:
        return actionModeSaveHelpCommands;
    case OSTREL_MODE::SAVE_IN_PROGRESS:
        return actionModeSaveInProgressHelpCommands;
    case OSTREL_MODE::STASH_COMMAND:
        return actionModeStashChangesHelpCommands;
    case OSTREL_MODE::UNCOLOR_COMMAND:
        return actionModeUncolorHelpCommands;
    case OSTREL_MODE::BROWSE_SEARCH_DOWN:
    case OSTREL_MODE::BROWSE_SEARCH:
    case OSTREL_MODE::BROWSE_SEARCH_UP:
        return searchModeBrowseResultsHelp;
    case OSTREL_MODE::HEX_SEARCH:
    case OSTREL_MODE::TEXT_SEARCH:
        return searchModeHelp;
    case OSTREL_MODE::READ:
    case OSTREL_MODE::YES_NO_PROMPT:
    case OSTREL_MODE::UNUSED_23:
        // Only these modes tell hex from text. The null check comes first, so a missing
        // configuration gives the text help.
        return configuration && configuration->isHexMode() ? readHexModeHelpCommands : readModeHelpCommands;
    case OSTREL_MODE::SELECTION:
        return readModeSelectTextCommands;
    case OSTREL_MODE::SEARCHING_DOWN:
    case OSTREL_MODE::SEARCHING_UP:
        return actionModeSearchingInProgressHelpCommands;
    case OSTREL_MODE::SHORTCUTS_FROM_READ:
    case OSTREL_MODE::SHORTCUTS_FROM_WRITE:
        return shortcutsModeHelpCommands;
    case OSTREL_MODE::WRITE:
        return writeModeHelpCommands;
    case OSTREL_MODE::UNUSED_24:
    case OSTREL_MODE::WORKING:
        // There is no default label, so a compiler that checks switches over enums can point out a
        // mode that was added but not handled. At run time such a value ends up with the working
        // help below, like the two modes that break.
        break;
    }
    return workingModeHelpCommands;
}

void NCursesInfoWindowDecorator::print(const ScreenBuffer& buffer)
{
    // Colour names are coloured in this mode alone; in the others a word such as "red" inside a
    // help row is left as plain help text.
    if (currentOstrelMode == OSTREL_MODE::COLOR_COMMAND)
    {
        // Asked once before the loop, so all eight names are drawn in the same style.
        const bool limited = NCursesWrapper::hasTerminalLimitedColorsCapabilities();
        // The name's colour in place of the white foreground of the background.
        auto onBackground = [](utils::datatypes::COLOR foreground) {
            return ColorSet{foreground, utils::datatypes::GREEN_BACKGROUND, utils::datatypes::MAGENTA_BACKGROUND,
                            utils::datatypes::CYAN_BACKGROUND};
        };
        // Each name carries both variants: a foreground to combine with the normal background, and
        // a ready-made set for terminals with limited colours. The loop below uses one of the two.
        const std::pair<std::u32string, std::pair<utils::datatypes::COLOR, const ColorSet*>> names[] = {
            {U"black", {utils::datatypes::BLACK, &windowBackgroundLimitedColorsBlack}},
            {U"red", {utils::datatypes::RED, &windowBackgroundLimitedColorsRed}},
            {U"green", {utils::datatypes::GREEN, &windowBackgroundLimitedColorsGreen}},
            {U"yellow", {utils::datatypes::YELLOW, &windowBackgroundLimitedColorsYellow}},
            {U"blue", {utils::datatypes::BLUE, &windowBackgroundLimitedColorsBlue}},
            {U"magenta", {utils::datatypes::MAGENTA, &windowBackgroundLimitedColorsMagenta}},
            {U"cyan", {utils::datatypes::CYAN, &windowBackgroundLimitedColorsCyan}},
            {U"white", {utils::datatypes::WHITE, &windowBackgroundLimitedColorsWhite}},
        };
        ScreenBuffer::KeywordColors colorNames;
        for (const auto& [name, colors] : names)
        {
            // With full colours, "red" becomes the RED foreground on the three window backgrounds;
            // with limited colours, the prepared set is copied instead.
            colorNames.emplace(name,
                               ScreenBuffer::OrderedColors{COLOR_NAME_ORDER,
                                                           limited ? *colors.second : onBackground(colors.first)});
        }
        buffer.applyColors(colorNames);
    }
    // Runs in every mode. The help rows have order 0 and the colour names order 1, which ranks the
    // names above the background; keep that relation when changing either pass.
    buffer.applyColors(keywordColors);
    impl->print(buffer, false);
}

void NCursesInfoWindowDecorator::refreshBuffer(printer::PrintingVisitorInterface* visitor,
                                               printer::OptionalFrame frame)
{
    // A local copy is handed to the visitor, as in the other windows; unlike the quit box, no
    // frame is drawn after the visit.
    printer::OptionalFrame copy = frame;
    visitor->visit(this, copy);
}
} // namespace ostrel::windows
