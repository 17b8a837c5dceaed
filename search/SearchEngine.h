#pragma once

#include "core/DataTypes.h"
#include "core/VirtualPosition.h"

#include <cstdint>
#include <memory>

namespace ostrel::windows
{
class WindowsManager;
class SubWindowInterface;
} // namespace ostrel::windows
namespace ostrel::printer
{
class PrintingVisitorInterface;
}

namespace ostrel::utils::algorithm
{
// How one search call ended.
enum SearchStatus : int32_t
{
    // Ended normally, with or without a hit.
    SEARCH_FINISHED = 0,
    // The file went away under the search (the SIGBUS flag was seen).
    SEARCH_FILE_UNAVAILABLE = 1,
    // Ctrl-C (the SIGINT flag) stopped the search.
    SEARCH_INTERRUPTED = 2,
    // Esc cancelled the search.
    SEARCH_CANCELLED = 3
};

// The result of one search call. When found is false, position and length
// carry nothing. After SEARCH_INTERRUPTED and SEARCH_CANCELLED found is true
// and the position is the last hit shown (at first the cursor, length 0).
struct SearchMatch
{
    datatypes::VirtualPosition position{0, 0};
    // Length of the hit (characters for a text pattern, bytes for hex).
    uint64_t length = 0;
    bool found = false;
    SearchStatus status = SEARCH_FINISHED;
};

// Finds a pattern in one window's document and hands out the next or
// previous hit, starting at the cursor.
class SearchEngine
{
public:
    // Runs or continues the search in the direction (DOWN forward, UP
    // backward) and returns the next hit. The visitors redraw windows while
    // the search runs; the bottom bar is the searched window's; the mode is
    // the editor mode the search reads and updates.
    virtual SearchMatch getNextMatch(std::shared_ptr<::ostrel::windows::WindowsManager> windowsManager,
                                     std::unique_ptr<printer::PrintingVisitorInterface>& visitor,
                                     std::unique_ptr<printer::PrintingVisitorInterface>& secondVisitor,
                                     std::unique_ptr<::ostrel::windows::SubWindowInterface>& bottomBar,
                                     datatypes::OSTREL_MODE& mode, Direction direction) = 0;
    virtual ~SearchEngine() {}
};
} // namespace ostrel::utils::algorithm
