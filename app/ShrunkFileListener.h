#pragma once

#include "screen/ShrunkFileListenerInterface.h"

namespace ostrel::reader
{
// What a window forgets when the buffer filler finds its file shrunk on
// disk: the window's search results and its breakpoints past the new end.
// Start-up hands one to BufferFiller::setShrunkFileListener. Main thread only.
class ShrunkFileListener : public utils::ShrunkFileListenerInterface
{
public:
    void clearResults(const utils::datatypes::Uuid& window) override;
    void cleanBreakPoints(const utils::datatypes::VirtualPosition& lastValid,
                          const utils::datatypes::Uuid& window) override;
};
} // namespace ostrel::reader
