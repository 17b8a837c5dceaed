#pragma once

#include "core/Uuid.h"
#include "screen/NCursesWrapper.h"
#include "screen/WindowImplInterface.h"

#include <memory>
#include <optional>
#include <tuple>
#include <vector>

namespace ostrel::windows
{
// A terminal window over one owned NCursesWrapper. Its own state (cursor,
// visibility, cursor flag) survives a terminal that is too small and a
// new wrapper switched in after the terminal was restarted.
class NCursesWindow : public WindowImplInterface
{
public:
    NCursesWindow();
    // Takes the id when given, else makes a new one.
    NCursesWindow(utils::NCursesWrapper* wrapper, const std::optional<utils::datatypes::Uuid>& id);
    explicit NCursesWindow(utils::NCursesWrapper* wrapper);
    ~NCursesWindow() override;

    NCursesWindow(const NCursesWindow&) = delete;
    NCursesWindow& operator=(const NCursesWindow&) = delete;

    bool isCursorEnabled() const override { return cursorEnabled; }
    bool isWindowVisible() const override { return visible; }
    int getCharacter() const override;
    Position getCursorPosition(bool check) const override;
    Position getWindowDimensions() const override;
    uint64_t getNoColumns() const override;
    uint64_t getNoRows() const override;
    std::pair<Position, bool> moveCursor(utils::Direction direction,
                                         std::shared_ptr<utils::windows::WindowInformationInterface> information,
                                         std::optional<uint64_t> count, const utils::ScreenBuffer& buffer,
                                         bool secondary) override;
    const utils::datatypes::Uuid& getUUID() const override { return id; }
    void destroyDisplayedWindow() const override;
    void disableCursor() override;
    void drawWindowFrame() override;
    void enableCursor() override;
    void hide() override;
    void moveWindow(uint64_t row, uint64_t column) override;
    void print(const utils::ScreenBuffer& buffer, bool hexAware) override;
    void refreshWindow() const override;
    void resizeWindow(uint64_t row, uint64_t column, uint64_t rows, uint64_t columns) override;
    void setBlockingRead() const override;
    void setCursorAtPos(const Position& position, bool check) const override;
    void setNonBlockingRead() const override;
    void show() override;
    void switchWrapper(utils::NCursesWrapper* wrapper) const override;

    // The wrapper in use; none between destroyDisplayedWindow and switchWrapper.
    utils::NCursesWrapper* getWrapper() const { return wrapper.get(); }

private:
    using RowRuns = utils::NCursesWrapper::RowRuns;
    // What a row's runs are made with besides its cells: the TAB width, the
    // hex mode as the window and the width rules see it, and whether the
    // window shows bytes as hex.
    using RowSettings = std::tuple<uint64_t, bool, bool, bool>;

    // Turns one row of the buffer into runs; returns the display column
    // after its last cell.
    uint64_t makeRow(const utils::ScreenBuffer& buffer, uint64_t row, bool plain, const RowSettings& settings,
                     RowRuns& runs) const;

    bool cursorEnabled = false;
    bool visible = false;
    mutable uint64_t cursorRow = 0;
    mutable uint64_t cursorColumn = 0;
    mutable std::unique_ptr<utils::NCursesWrapper> wrapper;
    utils::datatypes::Uuid id;
    // The runs of every row last printed and, for a buffer without colours,
    // the cells they were made from with the settings: a row printed again
    // where it stood, or a row away after a scroll, is taken as it was made.
    std::vector<RowRuns> printedRuns;
    std::vector<std::vector<char32_t>> printedCells;
    RowSettings printedWith;
    // Spare storage of the next print, kept to save its allocations.
    std::vector<RowRuns> nextRuns;
    std::vector<std::vector<char32_t>> nextCells;
};
} // namespace ostrel::windows
