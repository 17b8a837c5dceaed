#pragma once

#include <cstdint>

namespace ostrel::windows
{
// Builds every window of the screen and decides where each one lies.
// The layout constants are shared by every class that sizes or draws a window.
class WindowsAbstractFactory
{
public:
    // Fewest terminal rows and columns at which windows are laid out and drawn.
    static constexpr uint64_t MIN_ACCEPTABLE_WINDOW_HEIGHT = 11;
    static constexpr uint64_t MIN_ACCEPTABLE_WINDOW_WIDTH = 40;
    static constexpr uint64_t EXIT_WINDOW_HEIGHT = 6;
    static constexpr uint64_t EXIT_WINDOW_WIDTH = 30;
    static constexpr uint64_t PROGRESS_WINDOW_HEIGHT = 1;
    // The bottom bar and the input lines keep their text out of these last columns.
    static constexpr uint64_t PROGRESS_WINDOW_WIDTH = 20;
    static constexpr uint64_t SHORTCUTS_WINDOW_WIDTH = 35;

    virtual ~WindowsAbstractFactory() = default;
};
} // namespace ostrel::windows
