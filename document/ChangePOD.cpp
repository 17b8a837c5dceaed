#include "document/ChangePOD.h"

#include "core/Exceptions.h"
#include "core/Lambda.h"
#include "document/PrintingOrchestratorInterface.h"

#include <iterator>
#include <limits>

namespace ostrel::utils::datatypes
{
namespace
{
using helpers::Lambda;

// Inner indexes are unsigned; an insertion that would make one wrap cannot
// describe a real document and is refused instead of silently wrapping.
uint64_t grownIndex(uint64_t index, uint64_t n)
{
    if (n > std::numeric_limits<uint64_t>::max() - index)
    {
        throw exception::OstrelLogicalException("Position index overflow:", index, "+", n);
    }
    return index + n;
}

// A single position moves when it lies on the insertion's file offset at or
// after the insertion point.
VirtualPosition shiftedPosition(VirtualPosition p, VirtualPosition at, uint64_t n)
{
    if (p.first == at.first && p.second >= at.second)
    {
        p.second = grownIndex(p.second, n);
    }
    return p;
}
} // namespace

ChangePOD::ChangePOD(ChangeType type, VirtualPosition from, VirtualPosition to,
                     std::optional<HighlightEntry> highlight)
    : type(type), from(from), to(to), deletions(), highlight(std::move(highlight))
{
}

ChangePOD::ChangePOD(ChangeType type, VirtualPosition from, VirtualPosition to, PositionRanges deletions,
                     std::optional<HighlightEntry> highlight)
    : type(type), from(from), to(to), deletions(std::move(deletions)), highlight(std::move(highlight))
{
}

bool ChangePOD::isTouchedByInsertionAt(VirtualPosition pos) const
{
    const uint64_t o = pos.first;
    if (from.first == o || to.first == o)
    {
        return true;
    }
    if (highlight && (highlight->first.first.first == o || highlight->first.second.first == o))
    {
        return true;
    }
    if (deletions.empty())
    {
        return false;
    }
    // Intervals do not overlap and are ordered by start: only the last one
    // starting on or before offset o can reach it.
    auto after = deletions.upper_bound(VirtualPosition{o, std::numeric_limits<uint64_t>::max()});
    if (after == deletions.begin())
    {
        return false;
    }
    return std::prev(after)->second.first >= o;
}

void ChangePOD::updatePositions(VirtualPosition pos, uint64_t n)
{
    if (n == 0 || !isTouchedByInsertionAt(pos))
    {
        return;
    }
    // Everything is computed first and assigned at the end, so a refused
    // shift leaves the record as it was.
    VirtualPosition newFrom = shiftedPosition(from, pos, n);
    VirtualPosition newTo = shiftedPosition(to, pos, n);
    VirtualPosition insertedEnd{pos.first, grownIndex(pos.second, n)};

    PositionRanges shifted = Lambda::shiftIntervals(deletions, pos, n, std::nullopt);
    PositionRanges newDeletions = Lambda::disjoin(shifted, pos, insertedEnd);

    std::optional<HighlightEntry> newHighlight = highlight;
    if (newHighlight)
    {
        auto& range = newHighlight->first;
        range.first = shiftedPosition(range.first, pos, n);
        range.second = shiftedPosition(range.second, pos, n);
    }

    from = newFrom;
    to = newTo;
    deletions = std::move(newDeletions);
    highlight = std::move(newHighlight);
}

void ChangePOD::updatePositionsAfterSave(
    std::shared_ptr<printer::PrintingOrchestratorInterface> orchestrator, const Uuid& window)
{
    if (!orchestrator)
    {
        throw exception::OstrelLogicalException("No document model to convert positions with");
    }
    updatePositionsAfterSave([&orchestrator, &window](VirtualPosition p) {
        return orchestrator->convertVirtualPositionToByteOffset(p, window);
    });
}

void ChangePOD::updatePositionsAfterSave(const std::function<uint64_t(VirtualPosition)>& toByteOffset)
{
    mapPositions([&toByteOffset](VirtualPosition p) { return VirtualPosition{toByteOffset(p), 0}; });
}

void ChangePOD::mapPositions(const std::function<VirtualPosition(VirtualPosition)>& convert)
{
    VirtualPosition newFrom = convert(from);
    VirtualPosition newTo = convert(to);

    // Rebuilt in order; when two intervals now start on the same offset the
    // first one stays.
    PositionRanges newDeletions;
    for (const auto& [start, end] : deletions)
    {
        newDeletions.emplace(convert(start), convert(end));
    }

    std::optional<HighlightEntry> newHighlight = highlight;
    if (newHighlight)
    {
        auto& range = newHighlight->first;
        range.first = convert(range.first);
        range.second = convert(range.second);
    }

    from = newFrom;
    to = newTo;
    deletions = std::move(newDeletions);
    highlight = std::move(newHighlight);
}
} // namespace ostrel::utils::datatypes
