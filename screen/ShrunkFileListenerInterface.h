#pragma once

#include "core/Uuid.h"
#include "core/VirtualPosition.h"

namespace ostrel::utils
{
// What the rest of the editor forgets about a window when the buffer filler
// finds the window's file shrunk on disk: the search results of the window
// and its breakpoints past the new last valid position. The search results
// store and the key loop provide the two operations; the buffer filler only
// calls them.
class ShrunkFileListenerInterface
{
public:
    // Drops every search result of the window.
    virtual void clearResults(const datatypes::Uuid& window) = 0;
    // Keeps only the window's breakpoints at or before the position.
    virtual void cleanBreakPoints(const datatypes::VirtualPosition& lastValid, const datatypes::Uuid& window) = 0;
    virtual ~ShrunkFileListenerInterface() = default;
};
} // namespace ostrel::utils
