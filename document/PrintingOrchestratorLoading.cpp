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

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

namespace ostrel::printer
{
using utils::helpers::Conversion;
using utils::ProgramOptionsParser;
using utils::Serializer;
using utils::datatypes::CHANGE_STORE_MARKER;
using utils::datatypes::Strings;
using utils::exception::OstrelFileConcurrentlyModifiedException;
using utils::exception::OstrelCacheMissException;
using utils::exception::OstrelInvalidArgumentException;
using utils::exception::OstrelRuntimeException;
using utils::helpers::Lambda;

namespace
{
const char* const CANNOT_LOAD = "Can't load changes for window :";

// The file begins with the marker line of the file store's text layout.
bool startsWithMarker(utils::storage::AbstractStorage& storage)
{
    if (storage.getSize() < CHANGE_STORE_MARKER.size())
    {
        return false;
    }
    std::vector<char> first(CHANGE_STORE_MARKER.size());
    storage.setCursor(0);
    storage.readChunk(first, first.size(), false);
    storage.setCursor(0);
    return std::equal(first.begin(), first.end(), CHANGE_STORE_MARKER.begin());
}

void checkMarker(const std::string& marker)
{
    if (marker != CHANGE_STORE_MARKER)
    {
        throw OstrelRuntimeException("Change record has no change-store marker");
    }
}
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

    std::string damage; // the record that could not be read, and why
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

        // Every record is read and checked before anything is applied: a
        // stash that cannot be read whole is refused whole, never loaded in
        // part.
        std::vector<utils::datatypes::DeserializedChangeArchive> runs;
        std::optional<utils::datatypes::DeserializedDeletionArchive> deletionsRecord;
        std::optional<utils::datatypes::DeserializedColorsArchive> colorsRecord;
        for (const auto& name : names)
        {
            const std::string fileName = Conversion::squeezeu32String(name);
            // A rewrite of the file store that was cut short leaves its
            // temporary file behind; it is no part of the stash.
            if (fileName.ends_with(Strings::TEMP_FILE_SUFFIX))
            {
                continue;
            }
            auto storage = storageFactory->getStorage(directory + "/" + fileName, window);
            if (!force && storageModificationOnSystemClock(*storage) < mainModified)
            {
                throw OstrelFileConcurrentlyModifiedException(CANNOT_LOAD, idText + ".",
                                                              "Looks like file was modified after. Use --force.");
            }
            const bool deletions = fileName == Strings::DELETIONS_FILE_NAME;
            const bool colors = fileName == Strings::COLORS_FILE_NAME;
            // A run kept by the file store itself (the cache off) is in its
            // own layout, not a record of the stash.
            if (!deletions && !colors && startsWithMarker(*storage))
            {
                continue;
            }
            try
            {
                if (deletions)
                {
                    deletionsRecord = Serializer::deserializeDeletion(storage);
                    checkMarker(deletionsRecord->marker);
                }
                else if (colors)
                {
                    colorsRecord = Serializer::deserializeColors(storage);
                    checkMarker(colorsRecord->marker);
                }
                else
                {
                    auto record = Serializer::deserializeChange(storage);
                    checkMarker(record.marker);
                    // The record of a run is named after its offset; a
                    // record under another name has been damaged.
                    if (fileName != std::to_string(record.fileOffset) + Strings::STORAGE_EXTENSION)
                    {
                        throw OstrelRuntimeException("Change record holds the run of offset", record.fileOffset);
                    }
                    runs.push_back(std::move(record));
                }
            }
            catch (const std::exception& error)
            {
                std::string reason = error.what();
                reason.erase(reason.find_last_not_of(' ') + 1);
                damage = fileName + " : " + reason;
                throw;
            }
        }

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

        for (const auto& record : runs)
        {
            // A run beyond the end of the file (it has shrunk since) is
            // left out, as is an empty one.
            if (record.fileOffset > size || record.bytes.empty() || isCharAtPosWithChanges(record.fileOffset, window))
            {
                continue;
            }
            // The bytes are stored first; only once a store holds them do
            // the tables count them. With the cache off the store is the
            // change store itself and reads the record's own file as the
            // run: it holds the bytes already and is left as it is.
            bool held = false;
            try
            {
                held = printingStorage->getNewChanges(window, record.fileOffset, 0, record.bytes.size()) ==
                       record.bytes;
            }
            catch (const OstrelCacheMissException&)
            {
            }
            if (!held)
            {
                printingStorage->addToNewChanges(window, {record.fileOffset, 0}, record.bytes, record.bytes.size());
            }
            setRunLengthForLoading(window, record.fileOffset, record.bytes.size());
        }

        if (colorsRecord)
        {
            highlightedStrings[window] = std::move(colorsRecord->highlightedStrings);
            highlightedStringsOrder[window] = colorsRecord->nextOrder;
            auto& chunks = highlightedTextChunks[window];
            for (auto& [range, colors] : colorsRecord->coloredRanges)
            {
                if (!(range.second < range.first) && isInDocument(range.first, false) &&
                    isInDocument(range.second, true))
                {
                    chunks.emplace(range, std::move(colors));
                }
            }
        }

        if (deletionsRecord)
        {
            // Only intervals inside the document that overlap no other are
            // taken, so the reverse map and the deleted total stay exact.
            PositionRanges deletions = getDeletionsPositions(window);
            bool added = false;
            for (const auto& [start, end] : deletionsRecord->intervals)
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
    }
    catch (const OstrelFileConcurrentlyModifiedException&)
    {
        throw;
    }
    catch (const std::exception&)
    {
        if (!damage.empty())
        {
            throw OstrelInvalidArgumentException(CANNOT_LOAD, idText + ".", "Damaged record", damage);
        }
        throw OstrelInvalidArgumentException(CANNOT_LOAD, idText);
    }
}
} // namespace ostrel::printer
