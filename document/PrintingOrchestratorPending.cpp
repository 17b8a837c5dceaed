// Placeholders for the orchestrator's edits, colourings, clipboard, save
// re-basing, loading and stashing. Each is replaced by its own source when
// that work lands; until then they report a logic error (the loading does
// nothing, so an orchestrator can be built).

#include "core/Exceptions.h"
#include "core/FilesystemInterface.h"
#include "document/PrintingOrchestrator.h"

namespace ostrel::printer
{
namespace
{
// Gives the PrintingOrchestrator members below a body, so that the class links while a call to one
// of them fails at once instead of returning a made-up answer. Apart from the loading, each stub
// hands its own name to this one local helper and does nothing else: no argument is read and no
// table of the orchestrator is touched. The helper is marked noreturn, which lets the stubs with a
// return type end without a return statement.
[[noreturn]] void notAvailable(const char* operation)
{
    // The name is the only detail passed on, so overloads, such as the two of removeCharacters,
    // can't be told apart by the message. This must stay a throw: returning from a noreturn
    // function is undefined behaviour.
    throw utils::exception::OstrelLogicalException("Not available yet:", operation);
}
} // namespace

using VP = PrintingOrchestrator::VirtualPosition;

// Returns normally, unlike the other stubs. The filesystem comes by value, so the caller gives it
// up and it is destroyed unused. A program may hold one definition of this member, so a source
// with a real loading has to take the place of this one, not be linked beside it.
void PrintingOrchestrator::loadExistingChanges(std::unique_ptr<FilesystemInterface>,
                                               const std::shared_ptr<AbstractStorage>&)
{
}

// The alias is needed because a leading return type is looked up outside the class; the parameter
// types come after the qualified name and may use the short form.
VP PrintingOrchestrator::removeCharacters(const Uuid&, StoragePtr, VirtualPosition, VirtualPosition, bool,
                                          std::optional<VirtualPosition>, std::optional<VirtualPosition>)
{
    notAvailable("removeCharacters");
}
void PrintingOrchestrator::removeCharacters(const Uuid&, StoragePtr, PositionRanges, bool)
{
    notAvailable("removeCharacters");
}
void PrintingOrchestrator::addChanges(const Uuid&, StoragePtr, VirtualPosition, const std::vector<char>&, uint64_t,
                                      bool, std::optional<VirtualPosition>, std::optional<VirtualPosition>)
{
    notAvailable("addChanges");
}
// The ranges are copied or moved in before the throw, so a caller that moves its map in can't
// count on still having it after catching the exception.
void PrintingOrchestrator::applyDeletions(PositionRanges, const Uuid&) { notAvailable("applyDeletions"); }
void PrintingOrchestrator::undelete(VirtualPosition, VirtualPosition, const Uuid&) { notAvailable("undelete"); }
void PrintingOrchestrator::removeChangesRelatedToWindow(const Uuid&) { notAvailable("removeChangesRelatedToWindow"); }
// A returned 0 would pass for a real count; the exception can't be mistaken for one.
uint64_t PrintingOrchestrator::dumpCache(const Uuid&) { notAvailable("dumpCache"); }
// The result is a reference, so a body that returns needs an object that outlives the call; a
// local empty one would dangle.
const PrintingOrchestrator::HighlightedStrings& PrintingOrchestrator::getHighlightedStrings(const Uuid&) const
{
    notAvailable("getHighlightedStrings");
}
const PrintingOrchestrator::HighlightedTextChunks& PrintingOrchestrator::getHighlitedTextChunks(const Uuid&) const
{
    notAvailable("getHighlitedTextChunks");
}
std::optional<PrintingOrchestrator::Range> PrintingOrchestrator::getTextHighlight(const Uuid&) const
{
    notAvailable("getTextHighlight");
}
PrintingOrchestrator::ColorSet PrintingOrchestrator::getTextHighlightColor(const Uuid&) const
{
    notAvailable("getTextHighlightColor");
}
PrintingOrchestrator::SearchedText PrintingOrchestrator::getSearchedText(const Uuid&) const
{
    notAvailable("getSearchedText");
}
void PrintingOrchestrator::highlightSelection(std::pair<Range, OrderedColors>, const Uuid&)
{
    notAvailable("highlightSelection");
}
PrintingOrchestrator::ColorSet PrintingOrchestrator::highlightSelection(const Range&, const Uuid&, ColorSet)
{
    notAvailable("highlightSelection");
}
void PrintingOrchestrator::highlightText(std::u32string, ColorSet, const Uuid&) { notAvailable("highlightText"); }
std::pair<PrintingOrchestrator::Range, PrintingOrchestrator::OrderedColors>
PrintingOrchestrator::highlightTextChunk(const Range&, const Uuid&)
{
    notAvailable("highlightTextChunk");
}
void PrintingOrchestrator::unhighlightSelection(std::pair<Range, OrderedColors>, const Uuid&)
{
    notAvailable("unhighlightSelection");
}
void PrintingOrchestrator::unhighlightSelection(const Uuid&) { notAvailable("unhighlightSelection"); }
void PrintingOrchestrator::unhighlightText(std::u32string, const Uuid&) { notAvailable("unhighlightText"); }
void PrintingOrchestrator::unhighlightAllSelection(const Uuid&) { notAvailable("unhighlightAllSelection"); }
void PrintingOrchestrator::updateHighlightedTextChunks(VirtualPosition, uint64_t, const Uuid&)
{
    notAvailable("updateHighlightedTextChunks");
}
// The reference handed out is writable and must name lasting storage. The by-value argument can't
// serve, as it ends with the call.
PrintingOrchestrator::SearchedText& PrintingOrchestrator::setSearchedText(const Uuid&, SearchedText)
{
    notAvailable("setSearchedText");
}
// The yes-or-no queries throw too instead of answering false, so code that merely asks has to
// expect the exception.
bool PrintingOrchestrator::isLineCopied() const { notAvailable("isLineCopied"); }
bool PrintingOrchestrator::isTextCopied() const { notAvailable("isTextCopied"); }
bool PrintingOrchestrator::isTextCut() const { notAvailable("isTextCut"); }
bool PrintingOrchestrator::isLineCopied(const Uuid&) const { notAvailable("isLineCopied"); }
bool PrintingOrchestrator::isTextCopied(const Uuid&) const { notAvailable("isTextCopied"); }
bool PrintingOrchestrator::isTextCut(const Uuid&) const { notAvailable("isTextCut"); }
std::optional<std::pair<PrintingOrchestrator::ClipboardTag, PrintingOrchestrator::Range>>
PrintingOrchestrator::getLineToCopy() const
{
    notAvailable("getLineToCopy");
}
// Hands out a reference to the optional itself, where the neighbouring getters return copies.
const std::optional<std::pair<PrintingOrchestrator::ClipboardTag, PrintingOrchestrator::Range>>&
PrintingOrchestrator::getTextToCopy() const
{
    notAvailable("getTextToCopy");
}
std::optional<std::pair<PrintingOrchestrator::ClipboardTag, PrintingOrchestrator::PositionRanges>>
PrintingOrchestrator::getTextToCopyPositionsToSkip() const
{
    notAvailable("getTextToCopyPositionsToSkip");
}
std::optional<std::pair<PrintingOrchestrator::ClipboardTag, PrintingOrchestrator::Range>>
PrintingOrchestrator::getTextToCut() const
{
    notAvailable("getTextToCut");
}
std::optional<std::pair<PrintingOrchestrator::ClipboardTag, PrintingOrchestrator::DeletionsSnapshot>>
PrintingOrchestrator::getTextToCutSnapshot() const
{
    notAvailable("getTextToCutSnapshot");
}
// The rvalue references only bind to the caller's optionals. Nothing is moved out of them here, so
// they are intact after the exception.
void PrintingOrchestrator::setLineToCopy(std::optional<std::pair<ClipboardTag, Range>>&&,
                                         std::optional<std::pair<ClipboardTag, DeletionsSnapshot>>&&)
{
    notAvailable("setLineToCopy");
}
void PrintingOrchestrator::setTextToCopy(const std::optional<std::pair<ClipboardTag, Range>>&,
                                         std::optional<std::pair<ClipboardTag, DeletionsSnapshot>>&&)
{
    notAvailable("setTextToCopy");
}
void PrintingOrchestrator::setTextToCopyPositionsToSkip(const std::optional<std::pair<ClipboardTag, PositionRanges>>&)
{
    notAvailable("setTextToCopyPositionsToSkip");
}
void PrintingOrchestrator::setTextToCut(std::optional<std::pair<ClipboardTag, Range>>&&,
                                        std::optional<std::pair<ClipboardTag, DeletionsSnapshot>>&&)
{
    notAvailable("setTextToCut");
}
void PrintingOrchestrator::normalizeAfterSave(const Uuid&) { notAvailable("normalizeAfterSave"); }
void PrintingOrchestrator::updateTextCopyPositionsToSkip(VirtualPosition, uint64_t, const Uuid&)
{
    notAvailable("updateTextCopyPositionsToSkip");
}
} // namespace ostrel::printer
