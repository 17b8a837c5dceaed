/*
 * Walks document positions over a window's runs and deletions with one iterator into each table. A
 * step first makes sure the iterators are set for its direction, looking them up after a turn or a
 * moveTo, and then only pushes them along with the position. The tables are borrowed through
 * pointers, so they must outlive the walk and must not lose entries while it is in use.
 */
#include "document/PositionWalk.h"

#include <iterator>

namespace ostrel::printer
{
PositionWalk::PositionWalk(const ChangesTables& tables, const VirtualPosition& start)
    : runs(tables.runs), deletions(tables.deletions), current(start)
{
}

void PositionWalk::moveTo(const VirtualPosition& position)
{
    current = position;
    // Forces the next step to look its places up again, since the iterators belong to the old
    // position.
    direction = Direction::NONE;
}

void PositionWalk::seekForward()
{
    direction = Direction::FORWARD;
    if (runs != nullptr)
    {
        run = runs->lower_bound(current.first);
    }
    if (deletions != nullptr)
    {
        deletion = deletions->upper_bound(current);
        // upper_bound gives the first deletion that starts after the position; the one before it
        // may still contain the position and is then the right one.
        if (deletion != deletions->begin() && current < std::prev(deletion)->second)
        {
            --deletion;
        }
    }
}

void PositionWalk::seekBackward()
{
    direction = Direction::BACKWARD;
    if (runs != nullptr)
    {
        // One past the offset, so that the run before the iterator is the candidate for the offset
        // itself.
        run = runs->upper_bound(current.first);
    }
    if (deletions != nullptr)
    {
        deletion = deletions->lower_bound(current);
    }
}

bool PositionWalk::isDeleted()
{
    if (deletions == nullptr)
    {
        return false;
    }
    // Asking during a backward walk turns the iterators forward, so the next backward step has to
    // look them up again.
    if (direction != Direction::FORWARD)
    {
        seekForward();
    }
    // The deletions end in the order they start, and the position only grows.
    while (deletion != deletions->end() && !(current < deletion->second))
    {
        ++deletion;
    }
    // The deletion found ends after the position, so the position is inside it exactly when it
    // does not start later.
    return deletion != deletions->end() && !(current < deletion->first);
}

uint64_t PositionWalk::insertedAt(uint64_t offset)
{
    if (runs == nullptr)
    {
        return 0;
    }
    // The iterator moves one way only, so a forward walk must ask for offsets that do not fall,
    // and a backward walk for offsets that do not rise.
    if (direction == Direction::FORWARD)
    {
        while (run != runs->end() && run->first < offset)
        {
            ++run;
        }
        return run != runs->end() && run->first == offset ? run->second : 0;
    }
    while (run != runs->begin() && std::prev(run)->first > offset)
    {
        --run;
    }
    return run != runs->begin() && std::prev(run)->first == offset ? std::prev(run)->second : 0;
}

const PositionWalk::VirtualPosition& PositionWalk::forward(uint64_t n)
{
    if (runs == nullptr && deletions == nullptr)
    {
        // With neither runs nor deletions a step is one file byte, so n steps are a single
        // addition.
        current = {current.first + n, 0};
        return current;
    }
    if (direction != Direction::FORWARD)
    {
        seekForward();
    }
    for (uint64_t i = 0; i < n; ++i)
    {
        if (isDeleted())
        {
            current = deletion->second;
        }
        if (current.second < insertedAt(current.first))
        {
            ++current.second;
        }
        else
        {
            current = {current.first + 1, 0};
        }
    }
    if (isDeleted())
    {
        current = deletion->second;
    }
    return current;
}

const PositionWalk::VirtualPosition& PositionWalk::backward(uint64_t n)
{
    if (direction != Direction::BACKWARD)
    {
        seekBackward();
    }
    for (uint64_t i = 0; i < n; ++i)
    {
        if (deletions != nullptr)
        {
            // The deletion before the position is the last one that starts
            // before it; the position only shrinks.
            while (deletion != deletions->begin() && !(std::prev(deletion)->first < current))
            {
                --deletion;
            }
            // A deletion that starts where the one before ends holds the
            // position: it stays.
            const bool startsHere = deletion != deletions->end() && !(current < deletion->first);
            if (deletion != deletions->begin() && std::prev(deletion)->second == current && !startsHere)
            {
                current = std::prev(deletion)->first;
            }
        }
        if (current.second > 0)
        {
            --current.second;
        }
        else if (current.first > 0)
        {
            // The byte before {6,0} is the file byte at 5. With 3 bytes inserted there it is
            // {5,3}, behind the run.
            current = {current.first - 1, insertedAt(current.first - 1)};
        }
        else
        {
            // Nothing lies before the file's first byte.
            break;
        }
    }
    return current;
}
} // namespace ostrel::printer
