// Stashing a window's changes: its runs, deletion intervals and colourings
// are written into the window's directory of the change store, from where a
// later start under the same window id loads them back.

#include "core/Exceptions.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestrator.h"
#include "document/PrintingStorageInterface.h"
#include "document/StashedFile.h"

namespace ostrel::printer
{
using utils::datatypes::Strings;

uint64_t PrintingOrchestrator::dumpCache(const Uuid& window, const StoragePtr& file)
{
    // With the cache off the runs live in the file store, which writes the
    // stash's records under names of their own.
    return dumpCache(window, file, secondaryPrintingStorage ? secondaryPrintingStorage : printingStorage);
}

uint64_t PrintingOrchestrator::dumpCache(const Uuid& window, const StoragePtr& file,
                                         const std::shared_ptr<PrintingStorageInterface>& store)
{
    uint64_t count = getTotalBytesOfDeletions(window);
    std::vector<std::string> records;
    std::vector<uint64_t> runOffsets;
    static const PositionRanges noDeletions;
    const PositionRanges* deletionsWritten = &noDeletions;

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
            records.push_back(std::to_string(offset) + Strings::STORAGE_EXTENSION);
            runOffsets.push_back(offset);
            count += n;
        }
    }

    if (auto deletions = deletionsPositions.find(window); deletions != deletionsPositions.end())
    {
        store->dumpDeletions(window, deletions->second);
        records.push_back(Strings::DELETIONS_FILE_NAME);
        deletionsWritten = &deletions->second;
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
        records.push_back(Strings::COLORS_FILE_NAME);
        ++count;
    }

    // Last, once every record is written: the list that makes the stash one
    // whole and switches to it from the stash before. Records of an earlier
    // stash (a run gone since, colours all removed) are no part of it.
    // The file the edits stand on goes with them: they load over no other.
    // It is the file as the window last took it in (lines appended since
    // it was opened included), which is what the window shows.
    if (!records.empty())
    {
        std::optional<utils::StashManifest::Origin> origin;
        if (file)
        {
            origin = StashedFile::describe(*file,
                                           storageModificationOnSystemClock(*file, file->getTakenInModificationTimestamp()),
                                           StashedFile::editPoints(runOffsets, *deletionsWritten));
        }
        store->dumpManifest(window, records, origin);
    }
    return count;
}
} // namespace ostrel::printer
