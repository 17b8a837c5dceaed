// Interval and position-set algebra of Lambda.
//
// An insertion of n bytes at P = (o, k) moves a position (o, i) with i >= k
// to (o, i + n); every other position keeps its value. The end of a
// half-open range moves only when its index is strictly above k, so a range
// that ends at P does not grow over the inserted bytes.

#include "core/Lambda.h"

#include <algorithm>

namespace ostrel::utils::helpers
{
namespace
{
using Range = std::pair<VirtualPosition, VirtualPosition>;

VirtualPosition shiftPosition(VirtualPosition p, VirtualPosition at, uint64_t n)
{
    if (p.first == at.first && p.second >= at.second)
    {
        p.second += n;
    }
    return p;
}

VirtualPosition shiftEnd(VirtualPosition p, VirtualPosition at, uint64_t n)
{
    if (p.first == at.first && p.second > at.second)
    {
        p.second += n;
    }
    return p;
}
} // namespace

std::function<Range(const Range&, VirtualPosition, uint64_t)> Lambda::shiftInterval =
    [](const Range& range, VirtualPosition at, uint64_t n) -> Range {
    return {shiftPosition(range.first, at, n), shiftEnd(range.second, at, n)};
};

std::function<PositionRanges(const PositionRanges&, VirtualPosition, uint64_t, std::optional<VirtualPosition>)>
    Lambda::shiftIntervals =
        [](const PositionRanges& ranges, VirtualPosition at, uint64_t n, std::optional<VirtualPosition> kept) {
            PositionRanges result;
            for (const auto& range : ranges)
            {
                if (kept && range.first == *kept)
                {
                    result.insert(range);
                }
                else
                {
                    // A shifted range landing on a start already taken is dropped.
                    result.insert(shiftInterval(range, at, n));
                }
            }
            return result;
        };

std::function<PositionRanges(const PositionRanges&, VirtualPosition, VirtualPosition)> Lambda::disjoin =
    [](const PositionRanges& ranges, VirtualPosition a, VirtualPosition b) {
        PositionRanges result;
        for (const auto& [start, end] : ranges)
        {
            if (a < start || end < b)
            {
                // The range does not hold the whole cut.
                result.emplace(start, end);
                continue;
            }
            if (start < a)
            {
                result.emplace(start, a);
            }
            if (b < end)
            {
                result.emplace(b, end);
            }
        }
        return result;
    };

std::function<PositionRanges(const PositionRanges&, VirtualPosition, VirtualPosition)> Lambda::disjoinDeletions =
    [](const PositionRanges& deletions, VirtualPosition from, VirtualPosition to) {
        PositionRanges gaps;
        VirtualPosition current = from;
        for (const auto& [start, end] : deletions)
        {
            if (end < current || to < start)
            {
                continue;
            }
            // A deletion that starts at the current position leaves the
            // empty gap (current, current). One that starts before it
            // (which callers do not pass) leaves no gap rather than a
            // backwards one.
            if (!(start < current))
            {
                gaps.emplace(current, start);
            }
            current = std::max(current, end);
        }
        if (current < to)
        {
            gaps.emplace(current, to);
        }
        return gaps;
    };

std::function<PositionRanges(const PositionRanges&, const PositionRanges&)> Lambda::mergeIntervals =
    [](const PositionRanges& first, const PositionRanges& second) {
        if (second.empty())
        {
            return first;
        }
        PositionRanges joined = first;
        for (const auto& [start, end] : second)
        {
            auto& joinedEnd = joined[start]; // (0, 0) when start was no start yet
            joinedEnd = std::max(joinedEnd, end);
        }
        // Overlapping and touching ranges become one, keeping the later end.
        PositionRanges merged;
        auto last = merged.end();
        for (const auto& [start, end] : joined)
        {
            if (last != merged.end() && !(last->second < start))
            {
                last->second = std::max(last->second, end);
            }
            else
            {
                last = merged.emplace_hint(merged.end(), start, end);
            }
        }
        return merged;
    };

std::function<void(std::list<VirtualPosition>&, VirtualPosition, uint64_t, std::list<VirtualPosition>::iterator&)>
    Lambda::shiftPairs = [](std::list<VirtualPosition>& positions, VirtualPosition at, uint64_t n,
                            std::list<VirtualPosition>::iterator&) {
        // Shifting in place keeps every element where it is, so the
        // iterator still stands at the same index (or stays the end).
        for (auto& position : positions)
        {
            position = shiftPosition(position, at, n);
        }
    };

std::function<std::set<VirtualPosition>(const std::set<VirtualPosition>&, VirtualPosition, uint64_t)>
    Lambda::shiftSetPairs = [](const std::set<VirtualPosition>& positions, VirtualPosition at, uint64_t n) {
        std::set<VirtualPosition> result;
        for (const auto& position : positions)
        {
            result.insert(shiftPosition(position, at, n));
        }
        return result;
    };

std::function<bool(const Range&, const PositionRanges&)> Lambda::intervalsOverlap =
    [](const Range& range, const PositionRanges& ranges) {
        const auto& [from, to] = range;
        for (const auto& [start, end] : ranges)
        {
            // The range of the map holds the start, or the whole of (from, to).
            if (!(from < start) && (from < end || !(end < to)))
            {
                return true;
            }
            // It holds the end.
            if (from < start && start < to && to < end)
            {
                return true;
            }
        }
        return false;
    };
} // namespace ostrel::utils::helpers
