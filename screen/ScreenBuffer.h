#pragma once

#include "core/DataTypes.h"
#include "screen/NCursesWrapper.h"
#include "screen/ScreenHashes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace ostrel::utils
{
// The cell grid of one window, row by row: one packed character per cell
// (one byte per cell in hex mode); TAB and LF stay single cells, and a row
// that ends a line of the document ends with its LF.
//
// A decorated copy of a buffer (decorateBuffer) is what a window draws: the
// characters that cannot be shown as they are, and in hex mode every byte,
// become hexadecimal text. The colourings (keywords, coloured ranges, the
// selection, the search hit and a matched bracket pair) are attached to the
// decorated copy and ranked per cell by getColor.
class ScreenBuffer
{
public:
    using Position = std::pair<uint64_t, uint64_t>;
    using Range = std::pair<Position, Position>;
    using OrderedColors = std::pair<uint64_t, datatypes::ColorSet>;
    using KeywordColors = std::unordered_multimap<std::u32string, OrderedColors>;
    using ChunkColors = std::multimap<Range, OrderedColors>;
    using KeywordMatches = std::unordered_multimap<Position, std::pair<Position, OrderedColors>, datatypes::PairHash>;
    using PositionSet = std::unordered_set<Position, ostrel::pair_hash>;

    // The order of the hex-mode marker range; getColor lets the colours of
    // the range under it show through.
    static constexpr uint64_t HEX_MARKER_ORDER = 4096;

    explicit ScreenBuffer(uint64_t rows);
    ScreenBuffer(uint64_t filledRows, uint64_t rows, uint64_t columns);
    // Row 0 holds the cells, padded with blanks up to the column count.
    ScreenBuffer(std::vector<char32_t>&& cells, uint64_t rows, uint64_t columns);
    ScreenBuffer(const std::vector<char32_t>& cells, uint64_t rows);
    ScreenBuffer(std::vector<char32_t>&& cells, uint64_t rows);
    // Copies and moves carry the cells only; the colourings start empty.
    ScreenBuffer(const ScreenBuffer& other);
    ScreenBuffer(ScreenBuffer&& other) noexcept;
    // Assignment copies the colourings too.
    ScreenBuffer& operator=(const ScreenBuffer& other);

    // The same filled rows with the same cells.
    bool operator==(ScreenBuffer& other) const;

    uint64_t getFilledRows() const { return filledRows; }
    uint64_t getNoRows() const { return noRows; }
    std::vector<char32_t>& operator[](uint64_t n) { return buffer.at(n); }
    const std::vector<char32_t>& operator[](uint64_t n) const { return buffer.at(n); }
    std::optional<char32_t> getCharAt(const Position& position) const;
    void rotateLine(uint64_t n);
    const std::u32string& getBufferAsString() const { return bufferAsString; }
    bool isBufferEmpty() const;
    // Replaces row filledRows by the line (a single LF when it is empty).
    void fillBufferLine(std::u32string&& line);
    // Appends the line to row filledRows.
    void fillBufferLine(const std::u32string& line);
    // Takes the cells (a row of another buffer) as row filledRows.
    void fillBufferLine(std::vector<char32_t>&& cells);

    // Decorated column where cell number `cells` of the row starts.
    uint64_t mapScreenBufferColumnToDecoratedColumnStart(uint64_t row, uint64_t cells, bool secondary) const;
    // The same for the end of a range; the mode does not change the result.
    uint64_t mapScreenBufferColumnToDecoratedColumnEnd(uint64_t row, uint64_t cells, datatypes::OSTREL_MODE mode,
                                                       bool secondary) const;

    // ---- decoration and colouring
    void decorateBuffer(const ScreenBuffer& source, bool secondary);
    void decorateAsBottomBarWindowBuffer(const ScreenBuffer& source);
    void applyColors(const KeywordColors& keywords) const;
    void applyBlinking(const Range& range);
    void setHighlightedText(const Range& range, const datatypes::ColorSet& colors);
    void setHighlightedTextChunks(const ChunkColors& chunks);
    bool highlightBrackets(const Position& position, bool secondary) const;
    void unhighlightBrackets() const;
    PositionSet getHighlightedBrackets() const { return highlightedBrackets; }
    void setHighlightedBrackets(const PositionSet& brackets) { highlightedBrackets = brackets; }
    bool isBracket(const Position& position) const;
    bool isPosMappedToHex(const Position& position) const;
    bool isSearchedTextPos(const Position& position) const;
    datatypes::ColorSet getColor(uint64_t row, uint64_t cell) const;
    // Whether any cell has a colour, blinks or is drawn as hexadecimal text:
    // when none does, every cell is drawn plain.
    bool hasColorings() const;

    const KeywordMatches& getKeywordMatches() const { return keywordMatches; }

private:
    std::optional<std::pair<Range, datatypes::ColorSet>> highlightedText;
    ChunkColors highlightedTextChunks;
    std::unordered_map<Position, Position, datatypes::PairHash> searchedTextRanges;
    mutable KeywordMatches keywordMatches;
    PositionSet positionsMappedToHex;
    mutable PositionSet highlightedBrackets;
    std::vector<std::vector<char32_t>> buffer;
    std::u32string bufferAsString;
    uint64_t filledRows = 0;
    uint64_t noRows = 0;
};
} // namespace ostrel::utils
