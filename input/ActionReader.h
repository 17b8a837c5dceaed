#pragma once

#include "core/DataTypes.h"
#include "input/Reader.h"

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace ostrel::printer
{
class ChangesStack;
}

namespace ostrel::action
{
class SaveChangesActionOutput;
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

    // ---- line editing: the key loop of the line with its completion state

    // Edits the line until Esc (false) or Enter, which stores the line in
    // the command history and answers what handleCommand answers.
    bool operator()();

protected:
    // One key of the line; the cursor index idx and the last visible index
    // are taken before the key was read. Returns the result of the line once
    // it has ended.
    std::optional<bool> handleLineKey(char32_t key, uint64_t idx, uint64_t last);
    void insertTypedKey(char32_t key, uint64_t idx);
    void handleBackspace(uint64_t idx);
    void handleRemoveWord(uint64_t idx);
    void handleCursorLeft(uint64_t idx);
    void handleCursorRight(uint64_t idx, uint64_t last);
    void handleHistoryUp();
    void handleHistoryDown();
    bool handleEnter();
    void handleCompletion(uint64_t idx);
    void completeCommandWord(const std::u32string& typed);
    void completeColor(const std::vector<std::u32string>& words);
    void completePath(const std::vector<std::u32string>& words);
    // The folder part of a typed path: the whole path when it ends in '/',
    // otherwise up to and including its last '/'; empty without one.
    static std::u32string pathFolder(const std::u32string& path);
    // Appends the pending path suggestion to the line; false when none is pending.
    bool takePendingSuggestion();
    void clearPathCandidates();
    // The line has two words or more and its first is ":w" or ":e".
    bool isPathCommandWithArgument() const;
    // The cursor index under the bottom bar's cursor column.
    uint64_t cursorIndex() const;

    std::vector<std::u32string> commandCandidates;
    std::size_t commandCandidate = 0;
    std::vector<std::u32string> colorCandidates;
    std::size_t colorCandidate = 0;
    std::set<std::u32string> pathCandidates;
    std::set<std::u32string>::const_iterator pathCandidate = pathCandidates.cend();
    std::u32string pathPrefix;
    std::u32string pendingPathSuggestion;

public:
    // ---- running the finished line and its commands

    // Runs the finished line once; true when the command has placed the main
    // window's cursor itself (or has run a save).
    bool handleCommand();
    // Every character after the prompt is a one-byte decimal digit (true
    // for the prompt alone).
    bool isInputAllDigits() const;
    // Rewrites the line as the command and the normalised path when
    // normalising changes the path; false when it leaves it as it is.
    bool fixUserInputPath(const std::u32string& path, const std::u32string& command);

protected:
    bool handleGotoLineCommand();
    bool handleJumpCommand(const std::vector<std::u32string>& words);
    void handleEditCommand(const std::vector<std::u32string>& words);
    // The absolute target of the path typed after the command word of ":e"
    // and ":w" (the reference path's resolution when none is typed); a path
    // whose file or folders do not exist yet is made absolute all the same,
    // since the commands check existence themselves.
    std::string resolveTypedPath(const std::string& reference) const;
    void handleStashCommand();
    void handleDropCommand();
    // ":reload" and ":e" alone: the window's file taken in again as its
    // storage allows under the window's unsaved edits.
    void reloadDocument();
    // Puts the active main window's cursor on the position and refreshes
    // the progress area from there.
    void placeMainCursor(const VirtualPosition& position);
    void refreshProgressFromCursor();

public:
    // ---- the commands that save, colour and edit up to a character; each
    // reads commandBuffer itself and answers what handleCommand answers for it
    // ":w" and ":w PATH": true when the save ran (whatever its outcome).
    bool handleSaveCommand();
    // ":color LIST EXPRESSION"; always false.
    bool handleColorCommand();
    // ":uncolor EXPRESSION..."; always false.
    bool handleUncolorCommand();
    // ":removeuntil CHARACTER"; always false.
    bool handleRemoveUntilCommand();
    // ":copyuntil CHARACTER"; always false.
    bool handleCopyUntilCommand();
    // The colours of a list of names joined by '|'; empty when any name is
    // unknown or empty.
    static std::set<utils::datatypes::COLOR> parseColors(const std::u32string& list);

protected:
    // ---- the steps of ':w', in their order; a step that ends the command
    // says why itself and answers false (nothing when the request ends)
    struct SaveRequest;
    // The target resolved from the line, and what the save starts from.
    std::optional<SaveRequest> saveRequest();
    // The target's folder exists and may be written, and its name holds a
    // file or nothing.
    bool checkSaveFolder(const SaveRequest& request);
    // Leftovers of ended runs beside the target gone, the disk has room.
    bool checkSaveRoom(const SaveRequest& request);
    // The questions the target calls for, each answered yes, and the name
    // still holding what the user agreed to.
    bool agreeToReplace(SaveRequest& request);
    // One question about the target; a yes agrees to what the name holds
    // at the time of the question where the question is about that.
    bool askAboutTarget(SaveRequest& request, const std::u32string& question);
    // Whether the save replaces something under the name (it does unless a
    // plain ':w' finds its file gone).
    static bool replacing(const SaveRequest& request);
    action::SaveChangesActionOutput runSave(SaveRequest& request);
    // Shows the outcome; always true.
    bool reportSave(const SaveRequest& request, const action::SaveChangesActionOutput& output);

    std::shared_ptr<printer::ChangesStack> changesStack;
    std::shared_ptr<utils::FilesystemInterface> filesystem;
};
} // namespace ostrel::reader
