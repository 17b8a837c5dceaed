// Loading the changes stashed for the window id given on the command line:
// the window's directory of the change store is read record by record and
// the window's tables are filled from it, once, while the orchestrator is
// built.

#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/FilesystemInterface.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/ProgramOptionsParser.h"
#include "core/Serializer.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/AbstractStorageFactory.h"
#include "document/PrintingOrchestrator.h"
#include "document/PrintingStorageInterface.h"

#include <filesystem>

namespace ostrel::printer
{
using utils::helpers::Conversion;
using utils::ProgramOptionsParser;
using utils::Serializer;
using utils::datatypes::CHANGE_STORE_MARKER;
using utils::datatypes::Strings;
using utils::exception::OstrelFileConcurrentlyModifiedException;
using utils::exception::OstrelInvalidArgumentException;
using utils::helpers::Lambda;

namespace
{
const char* const CANNOT_LOAD = "Can't load changes for window :";
} // namespace

void PrintingOrchestrator::loadExistingChanges(std::unique_ptr<FilesystemInterface> filesystem,
                                               const std::shared_ptr<AbstractStorage>& mainStorage)
{
    if (!mainStorage)
    {
        return;
    }
    const auto id = ProgramOptionsParser::getExistingWindowUUID();
    if (!id || !configuration || !storageFactory || !filesystem)
    {
        return;
    }
    const Uuid window = *id;
    const std::string& idText = window.getString();
    const std::string directory = configuration->getStorageDirectory() + idText;
    if (!filesystem->isFileDirectory(directory))
    {
        return;
    }

    try
    {
        // The listing below answers an empty set for a directory it cannot
        // read; opening it here first tells that apart from an empty one.
        std::filesystem::directory_iterator readable(directory);

        // In ascending order of the names: the runs (decimal offsets) come
        // before the colours and deletions records, so every run is in the
        // tables before a deletion interval is measured.
        const auto names = Lambda::getAllFilesInDirectory(Lambda::mapStringToWideString(directory));
        const uint64_t size = mainStorage->getSize();
        const auto mainModified = storageModificationOnSystemClock(*mainStorage);
        const bool force = configuration->isForceLoadChanges();

        // A position that names a byte of the document (or, with end, the
        // position after its last byte) as the runs loaded so far lie.
        auto isInDocument = [&](VirtualPosition position, bool end) {
            if (position.first > size)
            {
                return false;
            }
            const uint64_t inserted = getNumberOfChangesBytesAtPos(position.first, window);
            if (position.first == size)
            {
                return end ? position.second <= inserted : position.second < inserted;
            }
            return position.second <= inserted;
        };

        for (const auto& name : names)
        {
            const std::string fileName = Conversion::squeezeu32String(name);
            auto storage = storageFactory->getStorage(directory + "/" + fileName, window);
            if (!force && storageModificationOnSystemClock(*storage) < mainModified)
            {
                throw OstrelFileConcurrentlyModifiedException(CANNOT_LOAD, idText + ".",
                                                              "Looks like file was modified after. Use --force.");
            }
            try
            {
                if (fileName == Strings::DELETIONS_FILE_NAME)
                {
                    auto record = Serializer::deserializeDeletion(storage);
                    if (record.marker != CHANGE_STORE_MARKER)
                    {
                        continue;
                    }
                    // Only intervals inside the document that overlap no
                    // other are taken, so the reverse map and the deleted
                    // total stay exact.
                    PositionRanges deletions = getDeletionsPositions(window);
                    bool added = false;
                    for (const auto& [start, end] : record.intervals)
                    {
                        if (!(start < end) || !isInDocument(start, false) || !isInDocument(end, true))
                        {
                            continue;
                        }
                        auto next = deletions.lower_bound(start);
                        if (next != deletions.end() && next->first < end)
                        {
                            continue;
                        }
                        if (next != deletions.begin() && start < std::prev(next)->second)
                        {
                            continue;
                        }
                        deletions.emplace_hint(next, start, end);
                        added = true;
                    }
                    if (added)
                    {
                        setDeletionsForLoading(window, deletions);
                    }
                }
                else if (fileName == Strings::COLORS_FILE_NAME)
                {
                    auto record = Serializer::deserializeColors(storage);
                    if (record.marker != CHANGE_STORE_MARKER)
                    {
                        continue;
                    }
                    highlightedStrings[window] = std::move(record.highlightedStrings);
                    highlightedStringsOrder[window] = record.nextOrder;
                    auto& chunks = highlightedTextChunks[window];
                    for (auto& [range, colors] : record.coloredRanges)
                    {
                        if (!(range.second < range.first) && isInDocument(range.first, false) &&
                            isInDocument(range.second, true))
                        {
                            chunks.emplace(range, std::move(colors));
                        }
                    }
                }
                else
                {
                    auto record = Serializer::deserializeChange(storage);
                    if (record.marker != CHANGE_STORE_MARKER || record.fileOffset > size)
                    {
                        continue;
                    }
                    // A second record for an offset already loaded would put
                    // its bytes before the first run's in the store while
                    // the tables count only one of them.
                    if (isCharAtPosWithChanges(record.fileOffset, window) || record.bytes.empty())
                    {
                        continue;
                    }
                    storage.reset(); // the store may rewrite this very file
                    // The bytes are stored first; only once a store holds
                    // them do the tables count them.
                    printingStorage->addToNewChanges(window, {record.fileOffset, 0}, record.bytes,
                                                     record.bytes.size());
                    setRunLengthForLoading(window, record.fileOffset, record.bytes.size());
                }
            }
            catch (const std::exception&)
            {
                // A record that cannot be read or applied is skipped.
            }
        }
    }
    catch (const OstrelFileConcurrentlyModifiedException&)
    {
        throw;
    }
    catch (const std::exception&)
    {
        throw OstrelInvalidArgumentException(CANNOT_LOAD, idText);
    }
}
} // namespace ostrel::printer
