// What each window shows in colour: the selection and its colours, coloured
// ranges fixed in the document, texts coloured wherever they appear, and the
// search hit to mark.

#include "core/Lambda.h"
#include "document/PrintingOrchestrator.h"

#include <cstdlib>

namespace ostrel::printer
{
using utils::helpers::Lambda;

// Shared by every orchestrator. It stays empty until the setter runs, and calling an empty
// std::function throws, so it is tested before it is called.
std::function<bool()> PrintingOrchestrator::limitedColors;

void PrintingOrchestrator::setLimitedColorsQuery(std::function<bool()> query)
{
    limitedColors = std::move(query);
}

// The colours are chosen on the first call for a window and kept while later calls move the range,
// so a growing selection does not flicker. The colours passed in count only on that first call,
// and only when colours are not limited.
PrintingOrchestrator::ColorSet PrintingOrchestrator::highlightSelection(const Range& range, const Uuid& window,
                                                                         ColorSet colors)
{
    auto it = textHighlightColor.find(window);
    if (it == textHighlightColor.end())
    {
        ColorSet chosen;
        // The table needs at least three different colours, or the drawing loop below would not
        // end.
        const auto pool = BACKGROUND_COLORS.size();
        if (limitedColors && limitedColors())
        {
            chosen.insert(BACKGROUND_COLORS[static_cast<std::size_t>(rand()) % pool]);
        }
        else if (!colors.empty())
        {
            chosen = std::move(colors);
        }
        else
        {
            // Three different backgrounds; a colour drawn again is drawn anew.
            while (chosen.size() < 3)
            {
                chosen.insert(BACKGROUND_COLORS[static_cast<std::size_t>(rand()) % pool]);
            }
        }
        it = textHighlightColor.emplace(window, std::move(chosen)).first;
    }
    textHighlight[window] = range;
    // Added to the stored set, so a chunk made from this selection carries it too.
    it->second.insert(COLOR::WHITE);
    return it->second;
}

// Puts a chunk in with the order number it already has; the window's counter does not advance.
// Among equal ranges it lands last, whatever its number.
void PrintingOrchestrator::highlightSelection(std::pair<Range, OrderedColors> selection, const Uuid& window)
{
    highlightedTextChunks[window].insert(std::move(selection));
}

// One text may hold several colourings, told apart by their colours. Asking again for the same
// pair changes nothing and uses up no number.
void PrintingOrchestrator::highlightText(std::u32string text, ColorSet colors, const Uuid& window)
{
    auto& strings = highlightedStrings[window];
    auto [first, last] = strings.equal_range(text);
    for (auto it = first; it != last; ++it)
    {
        if (it->second.second == colors)
        {
            return;
        }
    }
    // Counts from 0 and is not lowered on removal: after colourings 0 and 1, removing 1 makes the
    // next one 2.
    auto& order = highlightedStringsOrder[window];
    strings.emplace(std::move(text), OrderedColors{order, std::move(colors)});
    ++order;
}

// Drops every colouring of the text, whatever its colours.
void PrintingOrchestrator::unhighlightText(std::u32string text, const Uuid& window)
{
    if (auto it = highlightedStrings.find(window); it != highlightedStrings.end())
    {
        it->second.erase(text);
    }
}

// Fixes the range with the selection's current colours. The caller needs the returned pair to
// remove exactly this chunk later, since its number tells it from others on the same range.
std::pair<PrintingOrchestrator::Range, PrintingOrchestrator::OrderedColors>
PrintingOrchestrator::highlightTextChunk(const Range& range, const Uuid& window)
{
    auto& order = highlightedTextChunksOrder[window];
    std::pair<Range, OrderedColors> chunk{range, {order, textHighlightColor[window]}};
    ++order;
    // A multimap puts an equal key after the entries already there.
    highlightedTextChunks[window].insert(chunk);
    return chunk;
}

// Matches on range and order number; the colours are not compared.
void PrintingOrchestrator::unhighlightSelection(std::pair<Range, OrderedColors> selection, const Uuid& window)
{
    auto it = highlightedTextChunks.find(window);
    if (it == highlightedTextChunks.end())
    {
        return;
    }
    auto& chunks = it->second;
    auto [first, last] = chunks.equal_range(selection.first);
    while (first != last)
    {
        if (first->second.first == selection.second.first)
        {
            first = chunks.erase(first);
        }
        else
        {
            ++first;
        }
    }
}

// The colours go with the range, so that the next selection chooses anew.
void PrintingOrchestrator::unhighlightSelection(const Uuid& window)
{
    textHighlight.erase(window);
    textHighlightColor.erase(window);
}

// Coloured texts and the order counters stay.
void PrintingOrchestrator::unhighlightAllSelection(const Uuid& window)
{
    textHighlight.erase(window);
    textHighlightColor.erase(window);
    highlightedTextChunks.erase(window);
}

// Multimap keys cannot be changed in place, so the table is rebuilt with the shifted ranges.
void PrintingOrchestrator::updateHighlightedTextChunks(VirtualPosition position, uint64_t n, const Uuid& window)
{
    auto it = highlightedTextChunks.find(window);
    if (it == highlightedTextChunks.end())
    {
        return;
    }
    HighlightedTextChunks moved;
    // Entries are visited in their order and equal ranges keep it, since a
    // multimap adds an equal key after the ones already there.
    for (auto& [range, colors] : it->second)
    {
        moved.emplace(Lambda::shiftInterval(range, position, n), std::move(colors));
    }
    it->second = std::move(moved);
}

// A copy: followFileEnd may move the stored range afterwards.
std::optional<PrintingOrchestrator::Range> PrintingOrchestrator::getTextHighlight(const Uuid& window) const
{
    auto it = textHighlight.find(window);
    if (it == textHighlight.end())
    {
        return std::nullopt;
    }
    return it->second;
}

PrintingOrchestrator::ColorSet PrintingOrchestrator::getTextHighlightColor(const Uuid& window) const
{
    return textHighlightColor[window];
}

// The reference lasts until unhighlightAllSelection erases the window's entry.
const PrintingOrchestrator::HighlightedTextChunks&
PrintingOrchestrator::getHighlitedTextChunks(const Uuid& window) const
{
    return highlightedTextChunks[window];
}

const PrintingOrchestrator::HighlightedStrings& PrintingOrchestrator::getHighlightedStrings(const Uuid& window) const
{
    return highlightedStrings[window];
}

// The returned reference lets the caller change the stored hit in place. Storing none clears it.
PrintingOrchestrator::SearchedText& PrintingOrchestrator::setSearchedText(const Uuid& window, SearchedText searched)
{
    auto& stored = searchedText[window];
    stored = std::move(searched);
    return stored;
}

PrintingOrchestrator::SearchedText PrintingOrchestrator::getSearchedText(const Uuid& window) const
{
    auto it = searchedText.find(window);
    if (it == searchedText.end())
    {
        return std::nullopt;
    }
    return it->second;
}
} // namespace ostrel::printer
