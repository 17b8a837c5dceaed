#pragma once

#include "core/VirtualPosition.h"

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace ostrel::printer
{
// An ordered map from keys to byte counts that also answers "the sum of the
// counts of all keys below k" in O(log n): a treap (a binary search tree
// balanced by random priorities) whose nodes keep the sum of their subtree.
// Inserting, erasing and changing one count cost O(log n) as well, so a
// table of partial sums can follow every edit instead of being rebuilt.
// The priorities come from a fixed seed: the shape is the same on every run.
template <typename Key>
class SumTree
{
public:
    // The count of the key, 0 when it is absent.
    uint64_t get(const Key& key) const
    {
        for (Index t = root; t != NIL;)
        {
            const Node& node = nodes[t];
            if (key < node.key)
            {
                t = node.left;
            }
            else if (node.key < key)
            {
                t = node.right;
            }
            else
            {
                return node.weight;
            }
        }
        return 0;
    }

    // Sum of the counts of the keys below key (strictly).
    uint64_t sumBelow(const Key& key) const
    {
        uint64_t sum = 0;
        for (Index t = root; t != NIL;)
        {
            const Node& node = nodes[t];
            if (node.key < key)
            {
                sum += sumOf(node.left) + node.weight;
                t = node.right;
            }
            else
            {
                t = node.left;
            }
        }
        return sum;
    }

    // Sum of the counts of the keys at or below key.
    uint64_t sumAtOrBelow(const Key& key) const
    {
        uint64_t sum = 0;
        for (Index t = root; t != NIL;)
        {
            const Node& node = nodes[t];
            if (!(key < node.key))
            {
                sum += sumOf(node.left) + node.weight;
                t = node.right;
            }
            else
            {
                t = node.left;
            }
        }
        return sum;
    }

    // Sets the key's count, adding the key when it is absent.
    void set(const Key& key, uint64_t weight)
    {
        if (root != NIL && assign(root, key, weight))
        {
            return;
        }
        Index node = allocate(key, weight);
        auto [below, above] = split(root, key, false);
        root = merge(merge(below, node), above);
    }

    // Removes the key; nothing happens when it is absent.
    void erase(const Key& key)
    {
        auto [below, rest] = split(root, key, false);
        auto [equal, above] = split(rest, key, true);
        if (equal != NIL)
        {
            release(equal);
        }
        root = merge(below, above);
    }

    void clear()
    {
        nodes.clear();
        freeNodes.clear();
        root = NIL;
    }

private:
    using Index = uint32_t;
    static constexpr Index NIL = std::numeric_limits<Index>::max();

    struct Node
    {
        Key key;
        uint64_t weight;
        uint64_t sum;
        uint32_t priority;
        Index left;
        Index right;
    };

    uint64_t sumOf(Index t) const { return t == NIL ? 0 : nodes[t].sum; }

    void update(Index t)
    {
        Node& node = nodes[t];
        node.sum = sumOf(node.left) + node.weight + sumOf(node.right);
    }

    uint32_t nextPriority()
    {
        // xorshift32
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    }

    Index allocate(const Key& key, uint64_t weight)
    {
        Node node{key, weight, weight, nextPriority(), NIL, NIL};
        if (!freeNodes.empty())
        {
            Index t = freeNodes.back();
            freeNodes.pop_back();
            nodes[t] = node;
            return t;
        }
        nodes.push_back(node);
        return static_cast<Index>(nodes.size() - 1);
    }

    // Frees a subtree (here: the one node of an erased key).
    void release(Index t)
    {
        if (t == NIL)
        {
            return;
        }
        release(nodes[t].left);
        release(nodes[t].right);
        freeNodes.push_back(t);
    }

    // Changes the count of an existing key and the sums on its path;
    // false when the key is absent.
    bool assign(Index t, const Key& key, uint64_t weight)
    {
        if (t == NIL)
        {
            return false;
        }
        Node& node = nodes[t];
        bool found;
        if (key < node.key)
        {
            found = assign(node.left, key, weight);
        }
        else if (node.key < key)
        {
            found = assign(node.right, key, weight);
        }
        else
        {
            nodes[t].weight = weight;
            found = true;
        }
        if (found)
        {
            update(t);
        }
        return found;
    }

    // Splits t into the keys below key (at or below it when inclusive) and
    // the rest.
    std::pair<Index, Index> split(Index t, const Key& key, bool inclusive)
    {
        if (t == NIL)
        {
            return {NIL, NIL};
        }
        const bool goesLeft = inclusive ? !(key < nodes[t].key) : nodes[t].key < key;
        if (goesLeft)
        {
            auto [below, above] = split(nodes[t].right, key, inclusive);
            nodes[t].right = below;
            update(t);
            return {t, above};
        }
        auto [below, above] = split(nodes[t].left, key, inclusive);
        nodes[t].left = above;
        update(t);
        return {below, t};
    }

    // Joins two treaps whose keys are all below / all above each other.
    Index merge(Index below, Index above)
    {
        if (below == NIL)
        {
            return above;
        }
        if (above == NIL)
        {
            return below;
        }
        if (nodes[below].priority > nodes[above].priority)
        {
            nodes[below].right = merge(nodes[below].right, above);
            update(below);
            return below;
        }
        nodes[above].left = merge(below, nodes[above].left);
        update(above);
        return above;
    }

    std::vector<Node> nodes;
    std::vector<Index> freeNodes;
    Index root = NIL;
    uint32_t seed = 2463534242u;
};

// Partial sums over one window's inserted runs and deletion intervals, so
// that distances and byte offsets cost a few O(log n) descents however many
// runs and intervals lie between two positions.
//
// Built from the tables as they are, then kept in step by the edits: each
// change of one run or one interval is one O(log n) update (addToRun,
// addDeletion, eraseDeletion), so an edit never pays for all the others.
// An interval's byte count is taken from the runs when it is added; the
// caller updates the runs first.
//
// Relies on the deletion intervals not overlapping (sorted by start, their
// ends are then sorted too).
//
// Not locked: the const queries may run on any number of threads at once
// as long as nobody changes the index meanwhile.
class ChangesIndex
{
public:
    using VirtualPosition = utils::datatypes::VirtualPosition;
    using PositionRanges = utils::datatypes::PositionRanges;

    ChangesIndex() = default;
    ChangesIndex(const std::map<unsigned long, unsigned long>& runs, const PositionRanges& deletions);

    // N(o): bytes inserted before the file byte at offset o.
    uint64_t runAt(uint64_t offset) const;
    // Sum of N(o) over offsets o < offset.
    uint64_t runsBelow(uint64_t offset) const;
    // Sum of N(o) over offsets strictly between a and b (0 when b <= a + 1).
    uint64_t runsBetween(uint64_t a, uint64_t b) const;
    // Bytes of the merged document from `from` up to `to` (excluded),
    // deletions not subtracted; 0 when from >= to.
    uint64_t diffBytes(VirtualPosition from, VirtualPosition to) const;
    // Deleted bytes of the intervals [s, e) with from <= s and e <= to.
    uint64_t deletedWithin(VirtualPosition from, VirtualPosition to) const;
    // Deleted bytes of the intervals whose end is at or before the position.
    uint64_t deletedEndingAtOrBefore(VirtualPosition position) const;

    // N(offset) grows by n.
    void addToRun(uint64_t offset, uint64_t n);
    // The interval [start, end) is now deleted; its bytes are counted with
    // the runs as they stand.
    void addDeletion(VirtualPosition start, VirtualPosition end);
    // The interval [start, end) is no longer deleted.
    void eraseDeletion(VirtualPosition start, VirtualPosition end);

private:
    // Intervals by end; the start breaks ties between malformed intervals
    // that share an end.
    using EndKey = std::pair<VirtualPosition, VirtualPosition>;

    SumTree<uint64_t> runs;               // N(o) by offset
    SumTree<VirtualPosition> byStart;     // bytes of each interval by start
    SumTree<EndKey> byEnd;                // the same bytes by end
};
} // namespace ostrel::printer
