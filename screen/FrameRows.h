#pragma once

#include "core/VirtualPosition.h"

#include <vector>

namespace ostrel::utils::windows
{
// Where the rows of a filled frame lie in the document, recorded by the
// fill: the cells of a row are the characters from its start on.
struct FrameRows
{
    // starts[r]: the position of row r's first cell; one more at the end,
    // the position after the last cell (where a further row would begin).
    std::vector<datatypes::VirtualPosition> starts;
    // lasts[r]: the frame's end, had the fill stopped after row r.
    std::vector<datatypes::VirtualPosition> lasts;

    void clear()
    {
        starts.clear();
        lasts.clear();
    }
};
} // namespace ostrel::utils::windows
