#pragma once

#include "core/DataTypes.h"
#include "input/Reader.h"
#include "search/SearchEngine.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace ostrel::action
{
class SearchSubstringActionInput;
}

namespace ostrel::reader
{
// The line in which a search is typed: a text search in the text search
// mode, a hex search in the hex search mode, each with its own history. The prompt shows the kind
// and the direction: '/' text down, '?' text up, '\' hex down, '|' hex up.
// While it lives it is the bottom bar's registered reader.
class SearchReader : public Reader
{
public:
    // The editor mode must already be the one of the search; a direction
    // other than up searches down.
    SearchReader(std::unique_ptr<windows::SubWindowInterface>& bottomBar,
                 std::shared_ptr<action::ActionHandler> actionHandler,
                 std::shared_ptr<printer::PrintingOrchestratorInterface> printingOrchestrator,
                 std::shared_ptr<utils::storage::AbstractStorageFactory> storageFactory,
                 std::shared_ptr<windows::WindowsManager> windowsManager,
                 std::shared_ptr<utils::helpers::KeyReader> keyReader, BreakPointList& breakPoints,
                 BreakPointSet& breakPointsAdded, BreakPointIterator& currentBreakPoint,
                 std::pair<FramePositions, VirtualPosition> frameAndCursor, VirtualPosition startPosition,
                 utils::Direction direction);
    // Unregisters the line and leaves both search histories' cursors at
    // their ends, so that the next search line recalls the newest entry first.
    ~SearchReader() override;

    // The history of the current mode: text searches in the text search
    // mode, hex searches in the hex search mode, none otherwise.
    bool isAtHistoryBegin() const override;
    bool isAtHistoryEnd() const override;
    // The recalled entry, or the line itself when none is recalled.
    std::optional<std::u32string> getCurrFromHistory() const override;
    std::optional<std::u32string> getNextFromHistory() override;
    std::optional<std::u32string> getPreviousFromHistory() override;

    char32_t getPromptCharacter() const { return promptCharacter; }
    utils::Direction getDirection() const { return direction; }

    // ---- the key loop of the line
    // Edits the line until Esc or Enter. After Esc the cursor's position when
    // the line opened; after Enter the position the search leaves the cursor on.
    VirtualPosition operator()();

    // ---- running the search and browsing its hits
    // Searches the typed text (without the prompt) from the start position,
    // shows the first hit and lets the user step through the hits with n
    // and N until Esc. The position for the main window's cursor afterwards.
    VirtualPosition handleCommand(const std::u32string& text);
    // Runs the first search or one step over the request.
    utils::algorithm::SearchMatch handleSearchImpl(action::SearchSubstringActionInput input);
    // A breakpoint at the main window's cursor (the hit shown), once per position.
    void addBreakpoint();
    // Reads the keys of browsing in place of the line's own reads: a wait
    // that also takes in and shows a change of the file on disk meanwhile.
    void setBrowsingKeys(std::function<char32_t()> read) { browsingKeys = std::move(read); }

protected:
    char32_t promptCharacter;
    VirtualPosition startPosition;
    std::chrono::steady_clock::time_point lastBreakpointMessageTime;
    utils::Direction direction;
    std::function<char32_t()> browsingKeys;
};
} // namespace ostrel::reader
