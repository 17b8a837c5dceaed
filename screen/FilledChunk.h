#pragma once

#include <cstdint>

namespace ostrel::utils
{
// How a buffer fill moves the frame first; any other value moves nothing.
enum FilledChunk : int32_t
{
    CURRENT_FRAME = 0,
    FRAME_UP = 1,
    FRAME_DOWN = 2,
    HALF_FRAME_UP = 3,
    HALF_FRAME_DOWN = 4,
    LINE_UP = 5,
    LINE_DOWN = 6
};
} // namespace ostrel::utils
