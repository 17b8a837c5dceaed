// Decoration of a screen buffer and the colourings laid over it.

#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Utf8Util.h"
#include "screen/ScreenBuffer.h"

#include <algorithm>
#include <vector>

namespace ostrel::utils
{
using datatypes::ColorSet;
using helpers::Conversion;
using helpers::Lambda;

namespace
{
// Printable ASCII is settled before the three Lambda tests are tried. decorateBuffer passes true
// for hexAware, the bottom bar false, and the flag goes on to two of those tests.
bool isExceptional(char32_t cell, bool hexAware)
{
    if (Utf8Util::isPrintableAscii(cell))
    {
        return false;
    }
    return Lambda::isControlOrUnhandledChar(cell, hexAware) || Lambda::isRightToLeftUtf8(cell, hexAware) ||
           Lambda::isNonSpacingUtf8(cell);
}

// Works in both directions, so the forward and the backward bracket search can share it; 0 means
// that the cell is no bracket.
char32_t partnerOf(char32_t bracket)
{
    switch (bracket)
    {
    case U'(': return U')';
    case U'[': return U']';
    case U'{': return U'}';
    case U'<': return U'>';
    case U')': return U'(';
    case U']': return U'[';
    case U'}': return U'{';
    case U'>': return U'<';
    default: return 0;
    }
}

// Positions compare by row first, then by column, so a range may span rows: from {1, 5} to {3, 2}
// it holds all of row 2. Keyword matches store their last cell and need endInclusive; the other
// ranges stop before their end.
bool contains(const ScreenBuffer::Position& start, const ScreenBuffer::Position& end,
              const ScreenBuffer::Position& position, bool endInclusive)
{
    return start <= position && (endInclusive ? position <= end : position < end);
}

// For a layer that is merged under another one: its white must not join the upper layer's colours.
// The set is taken by value, so the stored one keeps its white.
ColorSet withoutWhite(ColorSet colors)
{
    colors.erase(datatypes::WHITE);
    return colors;
}
} // namespace

// Appends to the rows and to bufferAsString, so the target should start with empty rows; a second
// call would double the text. It needs at least source.filledRows rows, or at throws, and its own
// filledRows is left unchanged.
void ScreenBuffer::decorateBuffer(const ScreenBuffer& source, bool secondary)
{
    const bool hex = configuration->isHexMode();
    for (uint64_t n = 0; n < source.filledRows; ++n)
    {
        const auto& sourceRow = source.buffer.at(n);
        auto& row = buffer.at(n);
        // Printable ASCII shows as itself: the row's start that is only that
        // in one go.
        const std::size_t plain =
            hex ? 0
                : static_cast<std::size_t>(
                      std::find_if_not(sourceRow.begin(), sourceRow.end(),
                                       [](char32_t cell) { return Utf8Util::isPrintableAscii(cell); }) -
                      sourceRow.begin());
        row.insert(row.end(), sourceRow.data(), sourceRow.data() + plain);
        bufferAsString.append(sourceRow.data(), plain);
        // Counts decorated columns, not source cells, from here on; each push below has to advance
        // it, or positionsMappedToHex would name the wrong columns.
        uint64_t index = row.size();
        for (auto next = sourceRow.begin() + static_cast<std::ptrdiff_t>(plain); next != sourceRow.end(); ++next)
        {
            const char32_t cell = *next;
            if (!hex && !isExceptional(cell, true))
            {
                row.push_back(cell);
                bufferAsString.push_back(cell);
                ++index;
            }
            else if (secondary)
            {
                // One column per cell keeps the secondary view in step with the cell numbers: 0x41
                // shows as A, 0x0A as a blank. These cells are not recorded as hexadecimal text.
                char32_t shown = (cell >= 34 && cell <= 126) ? cell : U' ';
                row.push_back(shown);
                bufferAsString.push_back(shown);
                ++index;
            }
            else
            {
                std::string text = Conversion::toHexString(cell);
                if (hex)
                {
                    text.push_back(' ');
                }
                // In hex mode the trailing blank is recorded like the digits: the first byte of a
                // row takes columns 0 to 2 and the second starts at column 3.
                for (char digit : text)
                {
                    row.push_back(static_cast<char32_t>(static_cast<unsigned char>(digit)));
                    bufferAsString.push_back(static_cast<char32_t>(static_cast<unsigned char>(digit)));
                    positionsMappedToHex.insert({n, index});
                    ++index;
                }
            }
        }
    }
}

// Independent of the hex mode: only exceptional cells become digits, with no blank after them.
// bufferAsString is not filled here.
void ScreenBuffer::decorateAsBottomBarWindowBuffer(const ScreenBuffer& source)
{
    for (uint64_t n = 0; n < source.filledRows; ++n)
    {
        const auto& sourceRow = source.buffer.at(n);
        auto& row = buffer.at(n);
        uint64_t index = row.size();
        for (char32_t cell : sourceRow)
        {
            if (!isExceptional(cell, false))
            {
                row.push_back(cell);
                ++index;
                continue;
            }
            for (char digit : Conversion::toHexString(cell))
            {
                row.push_back(static_cast<char32_t>(static_cast<unsigned char>(digit)));
                positionsMappedToHex.insert({n, index});
                ++index;
            }
        }
    }
}

// Runs over all rows once per keyword entry. The progress in matched is kept across row ends, so a
// keyword that is split over two rows is still found. Matches are added to those already held, so
// a repeated call stores them twice.
void ScreenBuffer::applyColors(const KeywordColors& keywords) const
{
    for (const auto& [keyword, colors] : keywords)
    {
        const uint64_t length = keyword.size();
        // matched + 1 could never equal a length of 0, and matched would run past the keyword.
        if (length == 0)
        {
            continue;
        }
        uint64_t matched = 0;
        Position start{0, 0};
        for (uint64_t row = 0; row < buffer.size(); ++row)
        {
            for (uint64_t index = 0; index < buffer[row].size(); ++index)
            {
                const char32_t cell = buffer[row][index];
                if (cell == keyword[matched])
                {
                    if (matched == 0)
                    {
                        start = {row, index};
                    }
                    if (matched + 1 == length)
                    {
                        keywordMatches.emplace(start, std::make_pair(Position{row, index}, colors));
                        // Starting afresh keeps matches of one keyword apart: aa in aaaa gives
                        // columns 0 to 1 and 2 to 3, not 1 to 2.
                        matched = 0;
                    }
                    else
                    {
                        ++matched;
                    }
                }
                else if (cell == keyword[0])
                {
                    // The cell that broke the match may begin the next one: for ab in aab, the
                    // second a restarts at column 1 and the match is 1 to 2.
                    matched = 1;
                    start = {row, index};
                }
                else
                {
                    matched = 0;
                }
            }
        }
    }
}

// A second range with the same start replaces the end of the first.
void ScreenBuffer::applyBlinking(const Range& range) { searchedTextRanges[range.first] = range.second; }

void ScreenBuffer::setHighlightedText(const Range& range, const ColorSet& colors)
{
    highlightedText = std::make_pair(range, colors);
}

void ScreenBuffer::setHighlightedTextChunks(const ChunkColors& chunks) { highlightedTextChunks = chunks; }

// Takes a cell position in this buffer but stores decorated columns, which fit the decorated copy.
// A position outside the buffer makes at throw, except in hex mode, which returns first.
bool ScreenBuffer::highlightBrackets(const Position& position, bool secondary) const
{
    if (configuration->isHexMode())
    {
        return false;
    }
    const auto [row, cell] = position;
    const char32_t bracket = buffer.at(row).at(cell);
    const char32_t partner = partnerOf(bracket);
    std::optional<Position> match;
    if (Lambda::isOpenBracket(bracket) && row < filledRows)
    {
        // Only brackets of one kind are stacked, so a count is the stack.
        uint64_t depth = 0;
        for (uint64_t r = row; r < filledRows && !match; ++r)
        {
            const auto& cells = buffer.at(r);
            // The scan begins on the bracket itself, so depth is 1 before another cell is tested;
            // otherwise the depth == 0 test would accept the next ordinary cell. In (a(b)c) from
            // cell 0, depth goes 1, 2, 1 and reaches 0 at cell 6.
            for (uint64_t i = (r == row ? cell : 0); i < cells.size(); ++i)
            {
                if (cells[i] == bracket)
                {
                    ++depth;
                    continue;
                }
                if (Lambda::isClosingBracket(cells[i]) && cells[i] == partner && depth > 0)
                {
                    --depth;
                }
                if (depth == 0)
                {
                    match = Position{r, i};
                    break;
                }
            }
        }
    }
    else if (Lambda::isClosingBracket(bracket))
    {
        uint64_t depth = 0;
        // The test decrements r after comparing it, so the body sees row down to 0 and the
        // unsigned counter never wraps inside it. The inner loop uses the same form, and an empty
        // row is skipped.
        for (uint64_t r = row + 1; r-- > 0 && !match;)
        {
            const auto& cells = buffer.at(r);
            // cell + 1 makes the closing bracket the first cell visited, which sets depth to 1;
            // earlier rows are read from their last cell.
            uint64_t end = (r == row) ? cell + 1 : cells.size();
            for (uint64_t i = end; i-- > 0;)
            {
                if (cells[i] == bracket)
                {
                    ++depth;
                    continue;
                }
                if (Lambda::isOpenBracket(cells[i]) && cells[i] == partner && depth > 0)
                {
                    --depth;
                }
                if (depth == 0)
                {
                    match = Position{r, i};
                    break;
                }
            }
        }
    }
    if (!match)
    {
        return false;
    }
    // Each column is mapped with its own row, as the cells before it decide the shift. A former
    // pair stays in the set until unhighlightBrackets clears it.
    highlightedBrackets.insert({row, mapScreenBufferColumnToDecoratedColumnStart(row, cell, secondary)});
    highlightedBrackets.insert(
        {match->first, mapScreenBufferColumnToDecoratedColumnStart(match->first, match->second, secondary)});
    return true;
}

void ScreenBuffer::unhighlightBrackets() const { highlightedBrackets.clear(); }

bool ScreenBuffer::isBracket(const Position& position) const { return highlightedBrackets.contains(position); }

bool ScreenBuffer::isPosMappedToHex(const Position& position) const
{
    return positionsMappedToHex.contains(position);
}

bool ScreenBuffer::isSearchedTextPos(const Position& position) const
{
    for (const auto& [start, end] : searchedTextRanges)
    {
        if (contains(start, end, position, false))
        {
            return true;
        }
    }
    return false;
}

// Has to cover each container that gives a cell a colour, blinking or hexadecimal text; a new one
// left out here could be drawn plain.
bool ScreenBuffer::hasColorings() const
{
    return highlightedText || !highlightedTextChunks.empty() || !searchedTextRanges.empty() ||
           !keywordMatches.empty() || !positionsMappedToHex.empty() || !highlightedBrackets.empty();
}

// Ranks the layers for one decorated cell: the selection alone, then a keyword merged with the top
// coloured range, then that range, and an empty set if nothing applies.
ColorSet ScreenBuffer::getColor(uint64_t row, uint64_t cell) const
{
    const Position position{row, cell};
    if (highlightedText)
    {
        const auto& [range, colors] = *highlightedText;
        if (range.first < range.second && contains(range.first, range.second, position, false))
        {
            return colors;
        }
    }

    // Points into keywordMatches, which this method does not change, so no colour set is copied
    // until the result is built.
    const OrderedColors* keyword = nullptr;
    for (const auto& [start, match] : keywordMatches)
    {
        const auto& [end, colors] = match;
        if (!contains(start, end, position, true))
        {
            continue;
        }
        if (keyword == nullptr || keyword->second.empty() || colors.first > keyword->first)
        {
            keyword = &colors;
        }
    }

    const OrderedColors* winner = nullptr;
    const OrderedColors* ordinary = nullptr;
    for (const auto& [range, colors] : highlightedTextChunks)
    {
        // The map is sorted by range start, so no later range can contain the position either.
        if (range.first > position)
        {
            break;
        }
        if (!contains(range.first, range.second, position, false))
        {
            continue;
        }
        // The highest order wins and the first range met keeps a tie. If order 5 is met before the
        // marker, winner ends at the marker and ordinary stays at 5 for the merge below.
        if (winner == nullptr || colors.first > winner->first)
        {
            winner = &colors;
            if (colors.first != HEX_MARKER_ORDER)
            {
                ordinary = &colors;
            }
        }
    }

    // A keyword with colours beats a range of whatever order; the range only adds its colours
    // other than white.
    if (keyword != nullptr && !keyword->second.empty())
    {
        ColorSet result = keyword->second;
        if (winner != nullptr)
        {
            ColorSet under = withoutWhite(winner->second);
            result.insert(under.begin(), under.end());
        }
        return result;
    }
    if (winner != nullptr)
    {
        ColorSet result = winner->second;
        if (winner->first == HEX_MARKER_ORDER && ordinary != nullptr)
        {
            ColorSet under = withoutWhite(ordinary->second);
            result.insert(under.begin(), under.end());
        }
        return result;
    }
    // No range applies, and a keyword that gets this far has no colours, so both branches give an
    // empty set.
    return keyword != nullptr ? keyword->second : ColorSet{};
}
} // namespace ostrel::utils
