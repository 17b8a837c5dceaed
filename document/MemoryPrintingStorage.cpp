/*
 * Passes adding, reading, removing and looking up runs on to a cache that each object creates for
 * itself, so two objects do not share runs. The dump methods accept their arguments and do
 * nothing, which lets a caller use the interface without knowing which kind of storage it holds.
 */
#include "document/MemoryPrintingStorage.h"

namespace ostrel::printer
{
MemoryPrintingStorage::MemoryPrintingStorage() : cache(std::make_unique<cache::Cache>()) {}

void MemoryPrintingStorage::addToNewChanges(const Uuid& window, VirtualPosition pos, const std::vector<char>& bytes,
                                            uint64_t n)
{
    cache->addChanges(window, pos, bytes, n);
}

std::vector<char> MemoryPrintingStorage::getNewChanges(const Uuid& window, uint64_t offset, uint64_t innerOffset,
                                                       uint64_t n)
{
    // A miss leaves here as an exception; PrintingOrchestrator::getNewChanges catches it and turns
    // to its secondary storage.
    return cache->getChanges(window, offset, innerOffset, n);
}

void MemoryPrintingStorage::removeChanges(const Uuid& window, uint64_t offset)
{
    cache->removeChanges(window, offset);
}

// A dump leaves the cache as it is, so the runs stay readable afterwards.
void MemoryPrintingStorage::dumpChanges(const Uuid&, VirtualPosition, const std::vector<char>&) {}

void MemoryPrintingStorage::dumpColors(const Uuid&, const utils::datatypes::ColoredRanges&,
                                       const utils::datatypes::HighlightedStrings&, uint64_t)
{
}

void MemoryPrintingStorage::dumpDeletions(const Uuid&, const utils::datatypes::PositionRanges&) {}

void MemoryPrintingStorage::dumpManifest(const Uuid&, const std::vector<std::string>&,
                                         const std::optional<utils::StashManifest::Origin>&)
{
}

bool MemoryPrintingStorage::isChangesInMemory(const Uuid& window, uint64_t offset) const
{
    return cache->isCharacterInCache(window, offset);
}

std::pair<uint64_t, std::string> MemoryPrintingStorage::getCacheLeastRecentlyUsedInfo() const
{
    return cache->getCacheLeastRecentlyUsedInfo();
}
} // namespace ostrel::printer
