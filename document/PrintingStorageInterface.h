#pragma once

#include "core/ChangeStoreRecords.h"
#include "core/StashManifest.h"
#include "core/Uuid.h"
#include "core/VirtualPosition.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ostrel::printer
{
// Holds the runs of bytes that windows inserted before the bytes of the file
// on disk, addressed by window, file offset and inner offset, and writes a
// window's stashed state into the change store.
class PrintingStorageInterface
{
public:
    using Uuid = utils::datatypes::Uuid;
    using VirtualPosition = utils::datatypes::VirtualPosition;

    // Inserts the first n bytes of bytes into the run at pos.first, at inner
    // offset pos.second.
    virtual void addToNewChanges(const Uuid& window, VirtualPosition pos, const std::vector<char>& bytes,
                                 uint64_t n) = 0;
    // Up to n bytes of the run at offset from innerOffset.
    virtual std::vector<char> getNewChanges(const Uuid& window, uint64_t offset, uint64_t innerOffset,
                                            uint64_t n) = 0;
    virtual void removeChanges(const Uuid& window, uint64_t offset) = 0;
    // Stores the run at pos.first as a change record; pos.second is unused.
    virtual void dumpChanges(const Uuid& window, VirtualPosition pos, const std::vector<char>& bytes) = 0;
    virtual void dumpColors(const Uuid& window, const utils::datatypes::ColoredRanges& coloredRanges,
                            const utils::datatypes::HighlightedStrings& highlightedStrings, uint64_t nextOrder) = 0;
    virtual void dumpDeletions(const Uuid& window, const utils::datatypes::PositionRanges& deletions) = 0;
    // Closes a stash: lists the records just written for the window (file
    // names within its directory), with what makes each checkable, and the
    // file the stash was made over (none when no file was at hand), after
    // all of them. A stash without this list is not a whole stash. Throws
    // OstrelStashUnconfirmedException when the list is in place but its
    // folder could not be synced.
    virtual void dumpManifest(const Uuid& window, const std::vector<std::string>& records,
                              const std::optional<utils::StashManifest::Origin>& origin) = 0;
    virtual ~PrintingStorageInterface() = default;
};
} // namespace ostrel::printer
