// Joining of edited regions that lie close together, so that a hit that
// spans two of them is searched as one stretch.

#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"

namespace ostrel::utils::helpers
{
std::function<PositionRanges(const PositionRanges&, const datatypes::Uuid&,
                             std::shared_ptr<printer::PrintingOrchestratorInterface>, uint64_t)>
    Lambda::mergeInterval = [](const PositionRanges& ranges, const datatypes::Uuid& window,
                               std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator,
                               uint64_t largestGap) -> PositionRanges {
    if (ranges.size() < 2)
    {
        return ranges;
    }
    PositionRanges merged;
    auto it = ranges.begin();
    VirtualPosition groupStart = it->first;
    for (auto next = std::next(it); next != ranges.end(); ++it, ++next)
    {
        if (orchestrator->getDiffBytes(it->second, next->first, window) > largestGap)
        {
            merged.emplace(groupStart, it->second);
            groupStart = next->first;
        }
    }
    merged.emplace(groupStart, it->second);
    return merged;
};
} // namespace ostrel::utils::helpers
