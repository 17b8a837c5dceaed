#pragma once

#include "screen/PrintingVisitorInterface.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ostrel::windows
{
class SubWindowInterface;
}

namespace ostrel::printer
{
class PrintingOrchestratorInterface;

// The two figures of the progress area of a main window: the byte offset of
// the cursor (or of the position a long operation has reached) and the share
// of the document shown so far. The window passed is the progress area; its
// parent is the main window reported on. Numbers of more than 12 digits do
// not fit the area and are shown as the infinity sign.
class WindowStatus
{
public:
    // The infinity sign U+221E, its UTF-8 bytes E2 88 9E packed first byte lowest.
    static constexpr char32_t INFINITY_CHARACTER = 0x009E88E2;
    static constexpr uint64_t MAX_DIGITS = 12;

    // The byte offset followed by " B".
    std::u32string getCharAbsolutePosition(windows::SubWindowInterface* window,
                                           std::shared_ptr<PrintingOrchestratorInterface> orchestrator,
                                           OptionalFrame frame) const;
    // The percentage shown so far, digits only.
    std::u32string getPrintedProgress(windows::SubWindowInterface* window,
                                      std::shared_ptr<PrintingOrchestratorInterface> orchestrator,
                                      OptionalFrame frame) const;
    // The decimal digits of n, or the infinity sign alone when more than 12.
    static std::u32string sizeToString(uint64_t n);
};
} // namespace ostrel::printer
