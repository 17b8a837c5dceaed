#pragma once

#include "core/DataTypes.h"
#include "input/Reader.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace ostrel::printer
{
class ChangesStack;
}

namespace ostrel::utils
{
class FilesystemInterface;
}

namespace ostrel::reader
{
// The ':' command line. While it lives it is the bottom bar's registered
// reader and answers the bottom bar from the command history; the editor
// mode follows the command word being typed, so that the help line shows
// the help of that command.
class ActionReader : public Reader
{
public:
    // The frame and cursor position are the active main window's; the line
    // starts as the prompt ':' with the bottom bar's cursor shown.
    ActionReader(std::unique_ptr<windows::SubWindowInterface>& bottomBar,
                 std::shared_ptr<action::ActionHandler> actionHandler,
                 std::shared_ptr<printer::PrintingOrchestratorInterface> printingOrchestrator,
                 std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory,
                 std::shared_ptr<windows::WindowsManager> windowsManager,
                 std::shared_ptr<printer::ChangesStack> changesStack,
                 std::shared_ptr<utils::helpers::KeyReader> keyReader,
                 std::pair<FramePositions, VirtualPosition> frameAndCursor,
                 std::shared_ptr<utils::FilesystemInterface> filesystem, BreakPointList& breakPoints,
                 BreakPointSet& breakPointsAdded, BreakPointIterator& currentBreakPoint);
    // Leaves the command history's cursor at its end, so that the next line
    // recalls the newest entry first, and unregisters the line.
    ~ActionReader() override;

    bool isAtHistoryBegin() const override;
    bool isAtHistoryEnd() const override;
    // The recalled entry, or the line itself when none is recalled.
    std::optional<std::u32string> getCurrFromHistory() const override;
    std::optional<std::u32string> getNextFromHistory() override;
    std::optional<std::u32string> getPreviousFromHistory() override;

    // Sets the editor mode from the line's first word and redraws the help line.
    void handleModeChange();

    // The command words that completion offers, in the set's order.
    static inline const std::set<std::u32string> actionCommands{
        U":color", U":copyuntil", U":drop", U":jump", U":reload", U":removeuntil", U":stash", U":uncolor"};
    // The colour names the colour commands accept: foreground colours only.
    static inline const std::map<std::u32string, utils::datatypes::COLOR> colorMapper{
        {U"black", utils::datatypes::BLACK},     {U"red", utils::datatypes::RED},
        {U"green", utils::datatypes::GREEN},     {U"yellow", utils::datatypes::YELLOW},
        {U"blue", utils::datatypes::BLUE},       {U"magenta", utils::datatypes::MAGENTA},
        {U"cyan", utils::datatypes::CYAN},       {U"white", utils::datatypes::WHITE}};

    // (section: line editing)
    // The key loop of the line with its completion state.

    // (section: commands)
    // Running the finished line and its commands.

protected:
    std::shared_ptr<printer::ChangesStack> changesStack;
    std::shared_ptr<utils::FilesystemInterface> filesystem;
};
} // namespace ostrel::reader
