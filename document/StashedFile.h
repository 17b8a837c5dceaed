#pragma once

#include "core/VirtualPosition.h"
#include "core/StashManifest.h"

#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace ostrel::utils::storage
{
class AbstractStorage;
}

namespace ostrel::printer
{
// The file a stash is made over, and whether a file is that file. A stash
// holds its edits at byte offsets of the file it was made over: over any
// other text (the file changed, restored from a backup, another file of
// the same name) they would land between bytes the user never saw. So a
// stash records the file (its name, size, write time, and a digest of the
// bytes next to each edit), and is loaded only over a file that gives the
// same.
class StashedFile
{
public:
    using Origin = utils::StashManifest::Origin;

    // The file offsets the edits stand at: each run's offset, and both
    // ends of each deleted interval.
    static std::set<uint64_t> editPoints(const std::vector<uint64_t>& runOffsets,
                                         const utils::datatypes::PositionRanges& deletions);

    // The file as the storage holds it now: its name, its size, the given
    // write time (on the system clock) and the digest of the bytes within
    // DIGEST_REACH before and after each point. The bytes are read through
    // the storage's open file, also when its name has gone.
    static Origin describe(utils::storage::AbstractStorage& file, std::chrono::nanoseconds modified,
                           const std::set<uint64_t>& points);

    // What differs between the file a stash was made over and the file
    // now, as the user reads it ("size 12 bytes then, 21 now; ..."); empty
    // when nothing does. Names that lead to the same file are the same.
    static std::string differences(const Origin& stashed, const Origin& now);

    // How far before and after each point the digest reaches.
    static constexpr uint64_t DIGEST_REACH = 32;
};
} // namespace ostrel::printer
