#pragma once

#include "document/Cache.h"
#include "document/PrintingStorageInterface.h"

#include <memory>
#include <string>
#include <utility>

namespace ostrel::printer
{
// The primary printing storage while the cache is on: the runs live in the
// in-memory cache. Its misses are OstrelCacheMissException; it writes
// nothing to the change store.
class MemoryPrintingStorage : public PrintingStorageInterface
{
public:
    MemoryPrintingStorage();

    void addToNewChanges(const Uuid& window, VirtualPosition pos, const std::vector<char>& bytes,
                         uint64_t n) override;
    std::vector<char> getNewChanges(const Uuid& window, uint64_t offset, uint64_t innerOffset, uint64_t n) override;
    void removeChanges(const Uuid& window, uint64_t offset) override;
    void dumpChanges(const Uuid& window, VirtualPosition pos, const std::vector<char>& bytes) override;
    void dumpColors(const Uuid& window, const utils::datatypes::ColoredRanges& coloredRanges,
                    const utils::datatypes::HighlightedStrings& highlightedStrings, uint64_t nextOrder) override;
    void dumpDeletions(const Uuid& window, const utils::datatypes::PositionRanges& deletions) override;
    void dumpManifest(const Uuid& window, const std::vector<std::string>& records,
                      const std::optional<utils::StashManifest::Origin>& origin) override;

    bool isChangesInMemory(const Uuid& window, uint64_t offset) const;
    std::pair<uint64_t, std::string> getCacheLeastRecentlyUsedInfo() const;

private:
    std::unique_ptr<cache::Cache> cache;
};
} // namespace ostrel::printer
