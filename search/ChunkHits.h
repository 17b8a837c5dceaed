#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace ostrel::utils::algorithm
{
// The hits of one chunk (byte offset in the chunk, length), taken in order
// of position as the matcher finds them and kept compactly, only as far as
// they are needed: those that begin in [begin, end), the first hit at a
// position, and of those at most `most`, the first ones (a search forward
// records the hits nearest its start) or the last ones (a search backward).
// Once the first ones are in, or a hit reaches `end`, no later hit is kept:
// the matching can end there.
class ChunkHits
{
public:
    using Hit = std::pair<uint64_t, uint64_t>;
    static constexpr uint64_t NO_END = std::numeric_limits<uint64_t>::max();

    enum class Keep
    {
        First,
        Last
    };

    // Every hit.
    ChunkHits() = default;
    ChunkHits(Keep keep, std::size_t most, uint64_t begin = 0, uint64_t end = NO_END);

    // Takes the next hit; its offset is not below the last one's. False
    // once no later hit can be kept.
    bool add(uint64_t offset, uint64_t length);
    // False once no later hit can be kept.
    bool wantsMore() const { return open; }

    // The hits kept, in order of position.
    std::vector<Hit> take();
    std::size_t size() const { return hits.size(); }

private:
    Keep keep = Keep::First;
    std::size_t most = std::numeric_limits<std::size_t>::max();
    uint64_t begin = 0;
    uint64_t end = NO_END;
    // With Keep::Last and `most` hits in, a ring whose oldest hit is at
    // `oldest`.
    std::vector<Hit> hits;
    std::size_t oldest = 0;
    bool any = false;
    uint64_t lastOffset = 0;
    bool open = true;
};
} // namespace ostrel::utils::algorithm
