#pragma once

#include <cstdint>

namespace ostrel::utils::datatypes
{
// The repeatable read-mode commands, recorded per window so that '.' can
// run the last one again. NONE means there is nothing to repeat.
enum class Command : int32_t
{
    ADD_BREAKPOINT = 0,
    NEXT_BREAKPOINT = 1,
    PREVIOUS_BREAKPOINT = 2,
    COPY_LINE = 3,
    MOVE_TO_FILE_BEGIN = 4,
    MOVE_TO_FILE_END = 5,
    MOVE_TO_LINE_BEGIN = 6,
    MOVE_TO_LINE_END = 7,
    MOVE_TO_NEXT_WORD = 8,
    MOVE_TO_PREVIOUS_WORD = 9,
    HIGHLIGHT_LINE = 10,
    HIGHLIGHT_BETWEEN_BRACKETS = 11,
    NONE = 12,
    PASTE = 13,
    REMOVE_BETWEEN_BRACKETS = 14,
    REMOVE_BETWEEN_WHITE_CHARACTERS = 15,
    REMOVE_LINE = 16,
    REMOVE_LINES = 17,
    REMOVE_CHARACTER_UNDER_CURSOR = 18,
    REMOVE_UNTIL_FILE_BEGIN = 19,
    REMOVE_UNTIL_FILE_END = 20,
    REMOVE_UNTIL_LINE_END = 21,
    REMOVE_WORD_BACKWARD = 22,
    REMOVE_WORD_FORWARD = 23
};

// The classified key that followed a prefix key ('d', 'h', 'y', 'z').
// Values 2, 5 to 12, 20 and 21 are not used.
enum class SecondKeyKind : int32_t
{
    Z_KEY = 0,
    Y_KEY = 1,
    BRACKET_TO_HIGHLIGHT = 3,
    H_KEY = 4,
    BRACKET = 13,
    S_KEY = 14,
    D_KEY = 15,
    DIGIT = 16,
    LOWER_G_KEY = 17,
    UPPER_G_KEY = 18,
    W_KEY = 19,
    NONE = 22
};
} // namespace ostrel::utils::datatypes
