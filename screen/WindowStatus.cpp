/*
 * Turns document positions into the cursor's byte offset and the percentage shown. Both figures
 * take the progress window's parent, use the frame's positions if one is given and the parent's
 * own otherwise, and let the orchestrator convert them to byte offsets under the parent's id. Both
 * end in sizeToString, which bounds their length.
 */
#include "screen/WindowStatus.h"

#include "core/Conversion.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestratorInterface.h"
#include "screen/BufferFillerInterface.h"
#include "screen/MainWindowInterface.h"
#include "screen/SubWindowInterface.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ostrel::printer
{
using utils::helpers::Conversion;

std::u32string WindowStatus::sizeToString(uint64_t n)
{
    std::u32string digits = Conversion::size_tToU32String(n);
    // 999999999999 still has 12 digits and is kept; 1000000000000 becomes the sign.
    if (digits.size() > MAX_DIGITS)
    {
        return std::u32string(1, INFINITY_CHARACTER);
    }
    return digits;
}

std::u32string WindowStatus::getCharAbsolutePosition(windows::SubWindowInterface* window,
                                                     std::shared_ptr<PrintingOrchestratorInterface> orchestrator,
                                                     OptionalFrame frame) const
{
    auto parent = window->getParentWindowHandler();
    const auto& id = parent->getUUID(false);
    const auto position = frame ? frame->second : parent->getCursorRealPosition(orchestrator.get());
    return sizeToString(orchestrator->convertVirtualPositionToByteOffset(position, id)) + U" B";
}

std::u32string WindowStatus::getPrintedProgress(windows::SubWindowInterface* window,
                                                std::shared_ptr<PrintingOrchestratorInterface> orchestrator,
                                                OptionalFrame frame) const
{
    auto parent = window->getParentWindowHandler();
    const auto& id = parent->getUUID(false);
    const utils::windows::FramePositions shown =
        frame ? frame->first : parent->getBufferFiller()->getFramePositions();
    const auto& storage = parent->getStorage();

    const uint64_t last = orchestrator->convertVirtualPositionToByteOffset(
        orchestrator->getLastValidPosition(id, storage), id);
    // The size with edits counted in: 100 stored bytes, 20 added and 5 deleted give 115.
    uint64_t denominator =
        storage->getSize() + orchestrator->getTotalBytesOfNewChanges(id) - orchestrator->getTotalBytesOfDeletions(id);
    // An empty document would otherwise divide by zero, and 0/0 is a NaN that has no integer
    // value.
    if (denominator == 0)
    {
        denominator = 1;
    }
    const uint64_t start = orchestrator->convertVirtualPositionToByteOffset(shown.start, id);
    const uint64_t end = orchestrator->convertVirtualPositionToByteOffset(shown.end, id);

    uint64_t percentage = 100;
    // A frame that ends at the last valid position is 100 without any division.
    if (last != end)
    {
        // The further of the two offsets counts, whichever end it is. Rounding up makes 1 byte of
        // 1000 show as 1, not 0.
        const double share =
            std::ceil(static_cast<double>(std::max(start, end)) / static_cast<double>(denominator) * 100.0);
        // A share beyond what 64 bits hold has no integer value; it is shown
        // as too long anyway.
        constexpr double LIMIT = 18446744073709551616.0;
        percentage = share >= LIMIT ? std::numeric_limits<uint64_t>::max() : static_cast<uint64_t>(share);
        // After the rounding up, 0 is left only when both offsets are 0; that shows as 100.
        if (percentage == 0)
        {
            percentage = 100;
        }
    }
    return sizeToString(percentage);
}
} // namespace ostrel::printer
