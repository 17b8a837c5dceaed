// The clipboard shared by all windows: ranges of positions tagged with the
// window and file they belong to. Nothing is copied; a paste reads the range
// from the document, through the file its window holds. An entry counts as
// absent only when no window holds its file and its name holds none.

#include "core/FilesystemInterface.h"
#include "document/AbstractStorage.h"
#include "document/PrintingOrchestrator.h"

namespace ostrel::printer
{
using Tag = PrintingOrchestrator::ClipboardTag;
using Range = PrintingOrchestrator::Range;
using PositionRanges = PrintingOrchestrator::PositionRanges;
using DeletionsSnapshot = PrintingOrchestrator::DeletionsSnapshot;

std::function<PrintingOrchestrator::StoragePtr(const PrintingOrchestrator::Uuid&)> PrintingOrchestrator::heldFile;
std::weak_ptr<PrintingOrchestrator::AbstractStorage> PrintingOrchestrator::clipboardFile;

void PrintingOrchestrator::setHeldFileQuery(std::function<StoragePtr(const Uuid&)> query)
{
    heldFile = std::move(query);
}

void PrintingOrchestrator::keepClipboardStretch()
{
    const std::optional<std::pair<Tag, Range>>* entry = nullptr;
    for (const auto* candidate : {&copiedLine, &textToCopy, &textToCut})
    {
        if (*candidate)
        {
            entry = candidate;
            break;
        }
    }
    const StoragePtr file = entry != nullptr && heldFile ? heldFile((*entry)->first.first) : nullptr;
    if (const auto previous = clipboardFile.lock(); previous && previous != file)
    {
        previous->forgetStretch(&clipboardFile);
    }
    clipboardFile = file;
    if (file)
    {
        const Range& range = (*entry)->second;
        file->keepStretch(&clipboardFile, range.first.first, range.second.first + 1);
    }
}

namespace
{
template <typename Payload>
bool isPresent(const std::optional<std::pair<Tag, Payload>>& entry, const PrintingOrchestrator::Uuid* window,
               const std::shared_ptr<utils::FilesystemInterface>& filesystem,
               const std::function<PrintingOrchestrator::StoragePtr(const PrintingOrchestrator::Uuid&)>& held)
{
    if (!entry)
    {
        return false;
    }
    if (window != nullptr && !(entry->first.first == *window))
    {
        return false;
    }
    // The file its window holds is read whatever its name holds now (gone,
    // or another file since); without a file system nothing can tell that
    // a file that no window holds still exists.
    return (held && held(entry->first.first) != nullptr) ||
           (filesystem && filesystem->isFileExist(entry->first.second));
}
} // namespace

bool PrintingOrchestrator::isLineCopied() const
{
    return isPresent(copiedLine, nullptr, filesystem, heldFile);
}

bool PrintingOrchestrator::isTextCopied() const
{
    return isPresent(textToCopy, nullptr, filesystem, heldFile);
}

bool PrintingOrchestrator::isTextCut() const
{
    return isPresent(textToCut, nullptr, filesystem, heldFile);
}

bool PrintingOrchestrator::isLineCopied(const Uuid& window) const
{
    return isPresent(copiedLine, &window, filesystem, heldFile);
}

bool PrintingOrchestrator::isTextCopied(const Uuid& window) const
{
    return isPresent(textToCopy, &window, filesystem, heldFile);
}

bool PrintingOrchestrator::isTextCut(const Uuid& window) const
{
    return isPresent(textToCut, &window, filesystem, heldFile);
}

std::optional<std::pair<Tag, Range>> PrintingOrchestrator::getLineToCopy() const { return copiedLine; }

const std::optional<std::pair<Tag, Range>>& PrintingOrchestrator::getTextToCopy() const { return textToCopy; }

std::optional<std::pair<Tag, PositionRanges>> PrintingOrchestrator::getTextToCopyPositionsToSkip() const
{
    return textToCopyPositionsToSkip;
}

std::optional<std::pair<Tag, Range>> PrintingOrchestrator::getTextToCut() const { return textToCut; }

std::optional<std::pair<Tag, DeletionsSnapshot>> PrintingOrchestrator::getTextToCutSnapshot() const
{
    return textToCutSnapshot;
}

void PrintingOrchestrator::setLineToCopy(std::optional<std::pair<Tag, Range>>&& line,
                                         std::optional<std::pair<Tag, DeletionsSnapshot>>&& snapshot)
{
    copiedLine = line;
    textToCutSnapshot = snapshot;
    keepClipboardStretch();
}

void PrintingOrchestrator::setTextToCopy(const std::optional<std::pair<Tag, Range>>& text,
                                         std::optional<std::pair<Tag, DeletionsSnapshot>>&& snapshot)
{
    textToCopy = text;
    textToCutSnapshot = snapshot;
    keepClipboardStretch();
}

void PrintingOrchestrator::setTextToCopyPositionsToSkip(
    const std::optional<std::pair<Tag, PositionRanges>>& positionsToSkip)
{
    textToCopyPositionsToSkip = positionsToSkip;
}

void PrintingOrchestrator::setTextToCut(std::optional<std::pair<Tag, Range>>&& text,
                                        std::optional<std::pair<Tag, DeletionsSnapshot>>&& snapshot)
{
    textToCut = text;
    textToCutSnapshot = snapshot;
    keepClipboardStretch();
}
} // namespace ostrel::printer
