// After the merged document of a window was saved over its own file, the
// positions the user marked (coloured ranges, the selection, the clipboard)
// become positions of the saved file: (byte offset, 0). This runs while the
// window's edits are still in place, so every position converts through
// them; the edits are dropped afterwards.

#include "core/Lambda.h"
#include "document/PrintingOrchestrator.h"

namespace ostrel::printer
{
using utils::helpers::Lambda;

namespace
{
using VP = PrintingOrchestrator::VirtualPosition;
using Range = PrintingOrchestrator::Range;
using PositionRanges = PrintingOrchestrator::PositionRanges;
} // namespace

void PrintingOrchestrator::normalizeAfterSave(const Uuid& window)
{
    // The document is the saved file now: no edit lies past its end.
    fileEndMoves.erase(window);
    auto toSaved = [&](VP position) -> VP { return {convertVirtualPositionToByteOffset(position, window), 0}; };
    auto toSavedRange = [&](const Range& range) -> Range { return {toSaved(range.first), toSaved(range.second)}; };
    // A range whose ends fall in deletions starts (ends) after them; empty
    // when nothing of it was saved.
    auto convertRange = [&](const Range& range) -> std::optional<Range> {
        auto including = getRangeIncludingDeletions(range, window);
        if (including.first == including.second)
        {
            return std::nullopt;
        }
        return toSavedRange(including);
    };

    if (auto chunks = highlightedTextChunks.find(window); chunks != highlightedTextChunks.end())
    {
        HighlightedTextChunks converted;
        for (const auto& [range, colors] : chunks->second)
        {
            if (auto saved = convertRange(range))
            {
                converted.emplace_hint(converted.end(), *saved, colors);
            }
        }
        chunks->second = std::move(converted);
        if (auto selection = textHighlight.find(window); selection != textHighlight.end())
        {
            if (auto saved = convertRange(selection->second))
            {
                selection->second = *saved;
            }
        }
    }

    auto deletions = getDeletionsPositions(window);
    // The copied text or line keeps its tag; the positions to skip in it are
    // converted with it (only when they belong to this window).
    auto convertCopied = [&](std::optional<std::pair<ClipboardTag, Range>>& entry) {
        if (Lambda::intervalsOverlap(entry->second, deletions))
        {
            entry.reset();
            textToCopyPositionsToSkip.reset();
            return;
        }
        entry->second = toSavedRange(entry->second);
        if (textToCopyPositionsToSkip && textToCopyPositionsToSkip->first.first == window)
        {
            PositionRanges converted;
            for (const auto& interval : textToCopyPositionsToSkip->second)
            {
                converted.insert(toSavedRange(interval));
            }
            textToCopyPositionsToSkip->second = std::move(converted);
        }
    };
    if (isTextCopied(window))
    {
        convertCopied(textToCopy);
    }
    else if (isLineCopied(window))
    {
        convertCopied(copiedLine);
    }
    else if (isTextCut(window))
    {
        textToCut.reset();
        textToCopyPositionsToSkip.reset();
        textToCutSnapshot.reset();
    }
    // Its stretch in the saved file.
    keepClipboardStretch();
}
} // namespace ostrel::printer
