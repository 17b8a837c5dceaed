#pragma once

#include "core/DataTypes.h"
#include "screen/WindowInformationInterface.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

namespace ostrel::utils
{
class ScreenBuffer;

// Where the cursor of a document window goes on screen after one step in a
// direction. Works on screen coordinates only: the window's cell grid, the
// lengths of the rows around the cursor and the editor mode. Columns are
// display columns, not cell indexes. Read mode keeps the cursor off a line's
// trailing LF; selection and write mode may rest on it.
class MoveCursorOnScreenStateMachine
{
public:
    using Position = std::pair<uint64_t, uint64_t>;

    static Position getCursorNewPosition(uint64_t row, uint64_t column, uint64_t rows, uint64_t columns,
                                         std::shared_ptr<windows::WindowInformationInterface> information,
                                         Direction direction, std::optional<uint64_t> count,
                                         const ScreenBuffer& buffer, bool secondary);
    // The cell index under a screen column.
    static uint64_t mapCursorColumnToScreenBufferColumn(const Position& position, const ScreenBuffer& buffer,
                                                        bool secondary);
    // The screen column where cell n of the row starts.
    static uint64_t mapScreenBufferColumnToCursorColumn(uint64_t row, uint64_t n, const ScreenBuffer& buffer);
    // The column a vertical move onto the row keeps.
    static uint64_t mapCursorColumnToFirstNotLessColumn(const Position& position, const ScreenBuffer& buffer);
    static bool isCursorAtLastScreenBufferColumn(const Position& position, const windows::LineInformation& cursorRow,
                                                 const windows::LineInformation& rowBelow,
                                                 const ScreenBuffer& buffer, bool secondary);
    static bool doLineExist(const windows::LineInformation& line) { return line.first != 0; }
    static bool hasNewLine(const windows::LineInformation& line) { return line.second; }
};
} // namespace ostrel::utils
