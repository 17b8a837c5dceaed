#pragma once

#include "screen/ScreenBuffer.h"
#include "screen/SubWindowInterface.h"

#include <string>
#include <vector>

namespace ostrel::windows
{
// The help line above the bottom bar: the keys and commands of the current
// editor mode, spread over the row in the window colours.
class NCursesInfoWindowDecorator : public SubWindowInterface
{
public:
    using HelpCommands = std::vector<std::u32string>;

    NCursesInfoWindowDecorator(std::shared_ptr<MainWindowInterface> parentWindow, WindowImplInterface* window);
    ~NCursesInfoWindowDecorator() override;

    // The help list of the current editor mode.
    const HelpCommands& getHelpCommands() const;
    // Paints the help texts (and, while ":color" is typed, each colour name
    // in its own colour) and draws the row.
    void print(const utils::ScreenBuffer& buffer) override;
    void refreshBuffer(printer::PrintingVisitorInterface* visitor, printer::OptionalFrame frame) override;

    const utils::ScreenBuffer::KeywordColors& getKeywordColors() const { return keywordColors; }

    // The help lists, one per group of editor modes. Defined with their
    // texts in NCursesInfoWindowHelpTexts.cpp.
    static const HelpCommands actionModeHelpCommands;
    static const HelpCommands actionModeColorHelpCommands;
    static const HelpCommands actionModeColorLimitedHelpCommands;
    static const HelpCommands actionModeColorHelpCommands_ColorsNotSupported;
    static const HelpCommands actionModeCopyUntilHelpCommands;
    static const HelpCommands actionModeRemoveUntilHelpCommands;
    static const HelpCommands actionModeDropBreakpointsHelpCommands;
    static const HelpCommands actionModeReloadHelpCommands;
    static const HelpCommands actionModeReplaceAllHelpCommands;
    static const HelpCommands actionModeSaveHelpCommands;
    static const HelpCommands actionModeSaveInProgressHelpCommands;
    static const HelpCommands actionModeSearchingInProgressHelpCommands;
    static const HelpCommands workingModeHelpCommands;
    static const HelpCommands actionModeStashChangesHelpCommands;
    static const HelpCommands actionModeUncolorHelpCommands;
    static const HelpCommands searchModeBrowseResultsHelp;
    static const HelpCommands searchModeHelp;
    static const HelpCommands readModeHelpCommands;
    static const HelpCommands readHexModeHelpCommands;
    static const HelpCommands readModeSelectTextCommands;
    static const HelpCommands shortcutsModeHelpCommands;
    static const HelpCommands writeModeHelpCommands;

private:
    utils::ScreenBuffer::KeywordColors keywordColors;
};
} // namespace ostrel::windows
