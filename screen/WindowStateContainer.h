#pragma once

#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace ostrel::utils::windows
{
// What a main window keeps across a file switch: its id, the pane relation
// (the hex window a secondary pane belongs to), the marked cells of the
// secondary pane and the document position under the cursor.
struct WindowStateContainer
{
    using ScreenPosition = std::pair<uint64_t, uint64_t>;

    std::optional<datatypes::Uuid> windowId;
    std::optional<datatypes::Uuid> hexWindowId;
    bool isSecondaryHexModeMainWindow = false;
    std::pair<ScreenPosition, ScreenPosition> secondaryCursor{{0, 0}, {1, 0}};
    datatypes::VirtualPosition cursorPosition{0, 0};
};
} // namespace ostrel::utils::windows
