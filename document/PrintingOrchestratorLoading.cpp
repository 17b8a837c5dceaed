// Loading the changes stashed for the window id given on the command line:
// the stash in the window's directory of the change store is read and
// checked whole against its list of records, then applied to the window's
// tables, once, while the orchestrator is built.

#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/FilesystemInterface.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/ProgramOptionsParser.h"
#include "core/Serializer.h"
#include "core/StashManifest.h"
#include "core/Strings.h"
#include "document/AbstractStorage.h"
#include "document/AbstractStorageFactory.h"
#include "document/PrintingOrchestrator.h"
#include "document/PrintingStorageInterface.h"
#include "document/StashedFile.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

namespace ostrel::printer
{
using utils::ProgramOptionsParser;
using utils::Serializer;
using utils::StashManifest;
using utils::datatypes::CHANGE_STORE_MARKER;
using utils::datatypes::DeserializedChangeArchive;
using utils::datatypes::DeserializedColorsArchive;
using utils::datatypes::DeserializedDeletionArchive;
using utils::datatypes::Strings;
using utils::exception::OstrelFileConcurrentlyModifiedException;
using utils::exception::OstrelInvalidArgumentException;
using utils::exception::OstrelRuntimeException;
using utils::helpers::Conversion;
using utils::helpers::Lambda;

namespace
{
const char* const CANNOT_LOAD = "Can't load changes for window :";
const char* const NO_WHOLE_STASH = "nothing was stashed under this id, or the stash was not written whole";

// A stash that is not whole and intact: the record at fault and why.
struct DamagedStash
{
    std::string record;
    std::string reason;
};

// No stash at all: no window directory, or one without a record of a stash.
struct NoStash
{
};

void checkMarker(const std::string& marker)
{
    if (marker != CHANGE_STORE_MARKER)
    {
        throw OstrelRuntimeException("Change record has no change-store marker");
    }
}

// Whether the directory holds a record of a stash (a stash whose list was
// never written, as by a stash cut short).
bool holdsRecords(const std::string& directory)
{
    const auto names = Lambda::getAllFilesInDirectory(Lambda::mapStringToWideString(directory));
    return std::any_of(names.begin(), names.end(), [](const std::u32string& name) {
        return StashManifest::isRecordName(Conversion::squeezeu32String(name));
    });
}

std::string reasonOf(const std::exception& error)
{
    std::string reason = error.what();
    reason.erase(reason.find_last_not_of(' ') + 1);
    return reason;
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
    try
    {
        // A start with a session id is a start that brings edits back: one
        // that opened the file without them would look as if it had.
        if (!filesystem->isFileDirectory(directory))
        {
            throw NoStash{};
        }
        auto stash = readStash(directory, window, *mainStorage);
        if (!stash)
        {
            throw NoStash{};
        }
        // The runs first, so that every run is in the tables before a
        // coloured range or a deletion interval is placed.
        const uint64_t size = mainStorage->getSize();
        applyStashedRuns(window, stash->runs, size);
        if (stash->colors)
        {
            applyStashedColors(window, *stash->colors, size);
        }
        if (stash->deletions)
        {
            applyStashedDeletions(window, *stash->deletions, size);
        }
    }
    catch (const OstrelFileConcurrentlyModifiedException&)
    {
        throw;
    }
    catch (const DamagedStash& damage)
    {
        throw OstrelInvalidArgumentException(CANNOT_LOAD, idText + ".", "Damaged record", damage.record, ":",
                                             damage.reason);
    }
    catch (const NoStash&)
    {
        throw OstrelInvalidArgumentException(CANNOT_LOAD, idText + ".", "No stash of it in",
                                             configuration->getStorageDirectory(), ":", NO_WHOLE_STASH);
    }
    catch (const std::exception&)
    {
        throw OstrelInvalidArgumentException(CANNOT_LOAD, idText);
    }
}

std::optional<PrintingOrchestrator::StashedRecords>
PrintingOrchestrator::readStash(const std::string& directory, const Uuid& window, AbstractStorage& mainStorage)
{
    // The listing answers an empty set for a directory it cannot read;
    // opening it here first tells that apart from an empty one.
    std::filesystem::directory_iterator readable(directory);

    StashManifest::List listed;
    try
    {
        if (!StashManifest::read(directory, listed))
        {
            if (holdsRecords(directory))
            {
                throw DamagedStash{Strings::MANIFEST_FILE_NAME, "missing: the stash was not written whole"};
            }
            return std::nullopt; // only working files of an earlier run, or nothing
        }
    }
    catch (const OstrelRuntimeException& error)
    {
        throw DamagedStash{Strings::MANIFEST_FILE_NAME, reasonOf(error)};
    }

    const auto mainModified = storageModificationOnSystemClock(mainStorage);
    const bool force = configuration->isForceLoadChanges();
    StashedRecords stash;
    for (const auto& entry : listed.entries)
    {
        const std::string& name = entry.name;
        try
        {
            // Read once, through one descriptor: what is checked is what is
            // applied. A missing file or a link is refused, and nothing is
            // created; a file longer than the list says is not read.
            auto found = StashManifest::readRecord(directory, name, entry.size);
            // A stash that tells the file it was made over is checked
            // against the file below; for an older one, its records' age
            // is all that tells a file changed since.
            if (!listed.origin && !force && found.modified < mainModified)
            {
                throw OstrelFileConcurrentlyModifiedException(CANNOT_LOAD, window.getString() + ".",
                                                              "Looks like file was modified after. Use --force.");
            }
            if (found.entry.size != entry.size)
            {
                throw OstrelRuntimeException("holds", found.entry.size, "bytes, the stash wrote", entry.size);
            }
            if (found.entry.crc != entry.crc)
            {
                throw OstrelRuntimeException("was changed since the stash (checksum)");
            }
            const std::string record = StashManifest::parseRecordName(name)->record;
            std::stringstream bytes(std::move(found.bytes));
            if (record == Strings::DELETIONS_FILE_NAME)
            {
                stash.deletions = Serializer::deserializeDeletion(bytes);
                checkMarker(stash.deletions->marker);
            }
            else if (record == Strings::COLORS_FILE_NAME)
            {
                stash.colors = Serializer::deserializeColors(bytes);
                checkMarker(stash.colors->marker);
            }
            else
            {
                auto run = Serializer::deserializeChange(bytes);
                checkMarker(run.marker);
                // The record of a run is named after its offset.
                if (record != std::to_string(run.fileOffset) + Strings::STORAGE_EXTENSION)
                {
                    throw OstrelRuntimeException("Change record holds the run of offset", run.fileOffset);
                }
                stash.runs.push_back(std::move(run));
            }
        }
        catch (const OstrelFileConcurrentlyModifiedException&)
        {
            throw;
        }
        catch (const std::exception& error)
        {
            throw DamagedStash{name, reasonOf(error)};
        }
    }

    // The edits stand at offsets of the file the stash was made over: over
    // another text they would land between bytes the user never saw, so
    // the stash is refused whole unless --force asks for it.
    if (listed.origin && !force)
    {
        std::vector<uint64_t> runOffsets;
        for (const auto& run : stash.runs)
        {
            runOffsets.push_back(run.fileOffset);
        }
        static const PositionRanges noDeletions;
        const auto now =
            StashedFile::describe(mainStorage, mainModified,
                                  StashedFile::editPoints(runOffsets, stash.deletions ? stash.deletions->intervals
                                                                                       : noDeletions));
        const std::string differences = StashedFile::differences(*listed.origin, now);
        if (!differences.empty())
        {
            throw OstrelFileConcurrentlyModifiedException(CANNOT_LOAD, window.getString() + ".", differences,
                                                          "Use --force.");
        }
    }
    return stash;
}

bool PrintingOrchestrator::isStashedPositionInDocument(const Uuid& window, VirtualPosition position, bool end,
                                                       uint64_t size) const
{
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
}

void PrintingOrchestrator::applyStashedRuns(const Uuid& window, const std::vector<DeserializedChangeArchive>& runs,
                                            uint64_t size)
{
    for (const auto& record : runs)
    {
        // A run beyond the end of the file (it has shrunk since) is left
        // out, as is an empty one.
        if (record.fileOffset > size || record.bytes.empty() || isCharAtPosWithChanges(record.fileOffset, window))
        {
            continue;
        }
        // The bytes are stored first; only once the store holds them do the
        // tables count them. A working run left at that offset by an earlier
        // run (the cache off) gives way to the stashed one.
        printingStorage->removeChanges(window, record.fileOffset);
        printingStorage->addToNewChanges(window, {record.fileOffset, 0}, record.bytes, record.bytes.size());
        setRunLengthForLoading(window, record.fileOffset, record.bytes.size());
    }
}

void PrintingOrchestrator::applyStashedColors(const Uuid& window, DeserializedColorsArchive& colors, uint64_t size)
{
    highlightedStrings[window] = std::move(colors.highlightedStrings);
    highlightedStringsOrder[window] = colors.nextOrder;
    auto& chunks = highlightedTextChunks[window];
    for (auto& [range, ordered] : colors.coloredRanges)
    {
        if (!(range.second < range.first) && isStashedPositionInDocument(window, range.first, false, size) &&
            isStashedPositionInDocument(window, range.second, true, size))
        {
            chunks.emplace(range, std::move(ordered));
        }
    }
}

void PrintingOrchestrator::applyStashedDeletions(const Uuid& window, const DeserializedDeletionArchive& deletions,
                                                 uint64_t size)
{
    // Only intervals inside the document that overlap no other are taken,
    // so the reverse map and the deleted total stay exact.
    PositionRanges taken = getDeletionsPositions(window);
    bool added = false;
    for (const auto& [start, end] : deletions.intervals)
    {
        if (!(start < end) || !isStashedPositionInDocument(window, start, false, size) ||
            !isStashedPositionInDocument(window, end, true, size))
        {
            continue;
        }
        auto next = taken.lower_bound(start);
        if (next != taken.end() && next->first < end)
        {
            continue;
        }
        if (next != taken.begin() && start < std::prev(next)->second)
        {
            continue;
        }
        taken.emplace_hint(next, start, end);
        added = true;
    }
    if (added)
    {
        setDeletionsForLoading(window, taken);
    }
}
} // namespace ostrel::printer
