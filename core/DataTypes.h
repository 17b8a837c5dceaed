#pragma once

#include <cstdint>
#include <set>

namespace ostrel::utils
{
enum Direction : int32_t
{
    UP = 0,
    RIGHT = 1,
    DOWN = 2,
    LEFT = 3,
    NONE = 4
};
} // namespace ostrel::utils

namespace ostrel::utils::datatypes
{
enum ChangeType : int32_t
{
    COPY = 0,
    HIGHLIGHT = 2,
    INSERT = 3,
    REMOVE = 4,
    ALIGN = 5,
    UNDEFINED = 6
};

// Even values are foregrounds, the next odd value the same colour as background.
enum COLOR : int32_t
{
    BLACK = 0,
    BLACK_BACKGROUND = 1,
    RED = 2,
    RED_BACKGROUND = 3,
    GREEN = 4,
    GREEN_BACKGROUND = 5,
    YELLOW = 6,
    YELLOW_BACKGROUND = 7,
    BLUE = 8,
    BLUE_BACKGROUND = 9,
    MAGENTA = 10,
    MAGENTA_BACKGROUND = 11,
    ORANGE = 12,
    ORANGE_BACKGROUND = 13,
    CYAN = 14,
    CYAN_BACKGROUND = 15,
    WHITE = 16,
    WHITE_BACKGROUND = 17,
    GREY = 23,
    GREY_BACKGROUND = 24,
    DEFAULT = 26,
    MARKER_BACKGROUND = 27,
    LIGHT_ORANGE = 28
};

using ColorSet = std::set<COLOR>;

// The editor's mode; it selects the help text and the meaning of keys.
enum class OSTREL_MODE : int32_t
{
    COMMAND = 0,
    COLOR_COMMAND = 1,
    COPY_UNTIL_COMMAND = 2,
    DROP_COMMAND = 3,
    RELOAD_COMMAND = 4,
    REMOVE_UNTIL_COMMAND = 5,
    REPLACE_ALL_COMMAND = 6,
    SAVE_COMMAND = 7,
    SAVE_IN_PROGRESS = 8,
    STASH_COMMAND = 9,
    UNCOLOR_COMMAND = 10,
    BROWSE_SEARCH_DOWN = 11,
    BROWSE_SEARCH = 12,
    BROWSE_SEARCH_UP = 13,
    HEX_SEARCH = 14,
    READ = 15,
    SELECTION = 16,
    YES_NO_PROMPT = 17,
    SEARCHING_DOWN = 18,
    SEARCHING_UP = 19,
    TEXT_SEARCH = 20,
    SHORTCUTS_FROM_READ = 21,
    SHORTCUTS_FROM_WRITE = 22,
    UNUSED_23 = 23,
    UNUSED_24 = 24,
    WORKING = 25,
    WRITE = 26
};

// Outcome of a save.
enum class ERROR : int32_t
{
    SAVED = 0,
    FAILED = 1,
    INTERRUPTED = 2
};
} // namespace ostrel::utils::datatypes
