// Stashing a window's changes: its cached runs, deletion intervals and
// colourings are written into the window's directory of the change store,
// from where a later start under the same window id loads them back.

#include "core/Exceptions.h"
#include "document/PrintingOrchestrator.h"
#include "document/PrintingStorageInterface.h"

namespace ostrel::printer
{
uint64_t PrintingOrchestrator::dumpCache(const Uuid& window)
{
    uint64_t count = getTotalBytesOfDeletions(window);

    // Runs go into the file store as records. With the cache on they are
    // read from the cache; with the cache off the file store keeps them
    // itself, in its own layout, which a later start does not load: each
    // becomes a record in its place, which the file store reads as the
    // same run.
    auto& store = secondaryPrintingStorage ? secondaryPrintingStorage : printingStorage;
    if (auto runs = changesBytesAtPos.find(window); runs != changesBytesAtPos.end())
    {
        for (const auto& [offset, n] : runs->second)
        {
            std::vector<char> bytes;
            try
            {
                bytes = printingStorage->getNewChanges(window, offset, 0, n);
            }
            catch (const utils::exception::OstrelCacheMissException&)
            {
                continue;
            }
            if (bytes.size() != n)
            {
                continue; // a partial run would load back as a different document
            }
            store->dumpChanges(window, {offset, 0}, bytes);
            count += n;
        }
    }

    if (auto deletions = deletionsPositions.find(window); deletions != deletionsPositions.end())
    {
        store->dumpDeletions(window, deletions->second);
    }

    auto chunks = highlightedTextChunks.find(window);
    auto strings = highlightedStrings.find(window);
    const bool anyChunks = chunks != highlightedTextChunks.end() && !chunks->second.empty();
    const bool anyStrings = strings != highlightedStrings.end() && !strings->second.empty();
    if (anyChunks || anyStrings)
    {
        static const HighlightedTextChunks noChunks;
        static const HighlightedStrings noStrings;
        uint64_t nextOrder = 0;
        if (auto order = highlightedStringsOrder.find(window); order != highlightedStringsOrder.end())
        {
            nextOrder = order->second;
        }
        store->dumpColors(window, anyChunks ? chunks->second : noChunks, anyStrings ? strings->second : noStrings,
                          nextOrder);
        ++count;
    }
    return count;
}
} // namespace ostrel::printer
