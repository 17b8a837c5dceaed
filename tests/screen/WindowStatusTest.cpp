/*
 * Checks the texts for the share of the document shown, in percent, and for the byte offset of a
 * position, along with the number formatting and its limit of twelve digits. FiguresOrchestrator
 * replaces the document model's figures with plain numbers, ProgressFixture builds the windows
 * around a file of a chosen size, and frameOf() wraps offsets as a frame with a cursor. Because
 * the first part of a position is its byte offset here, the numbers in a test can be read directly
 * as bytes.
 */
#include "screen/WindowStatus.h"

#include "document/MemoryPrintingStorage.h"
#include "document/PrintingOrchestrator.h"
#include "screen/BufferFiller.h"
#include "screen/NCursesMainWindowDecorator.h"
#include "screen/NCursesProgressWindowDecorator.h"
#include "screen/NCursesWindow.h"
#include "tests/document/OrchestratorTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

namespace ostrel::test
{
namespace
{
using printer::OptionalFrame;
using printer::WindowStatus;
using utils::windows::FramePositions;

// The value is the sign's packed UTF-8 bytes, 0x9E88E2, and not its code point 0x221E, so
// comparing it with an ordinary character literal of the sign would fail.
constexpr char32_t INFINITY_SIGN = WindowStatus::INFINITY_CHARACTER;

// The document model's figures as a test sets them: a position's byte
// offset is its file offset, the last valid position lies at `last`.
class FiguresOrchestrator : public printer::PrintingOrchestrator
{
public:
    explicit FiguresOrchestrator(const std::shared_ptr<utils::storage::AbstractStorage>& storage)
        : PrintingOrchestrator(nullptr, std::make_shared<printer::MemoryPrintingStorage>(), nullptr, nullptr, nullptr,
                               storage)
    {
    }
    uint64_t convertVirtualPositionToByteOffset(VirtualPosition position, const Uuid&) const override
    {
        return position.first;
    }
    VirtualPosition getLastValidPosition(const Uuid&, StoragePtr) override { return {last, 0}; }
    uint64_t getTotalBytesOfDeletions(const Uuid&) const override { return deleted; }
    uint64_t getTotalBytesOfNewChanges(const Uuid&) const override { return inserted; }

    // The overrides read these at call time, so a test can set them after the fixture has been
    // built.
    uint64_t last = 0;
    uint64_t inserted = 0;
    uint64_t deleted = 0;
};

// A progress area over a main window of a file of `size` bytes; no terminal needed.
struct ProgressFixture
{
    explicit ProgressFixture(uint64_t size)
        : storage(memoryStorage(std::string(size, 'a'))), orchestrator(std::make_shared<FiguresOrchestrator>(storage)),
          main(std::make_shared<windows::NCursesMainWindowDecorator>(
              std::make_unique<utils::BufferFiller>(storage, nullptr), new windows::NCursesWindow(), false,
              std::nullopt)),
          progress(main, new windows::NCursesWindow())
    {
    }

    // The declaration order matters, because members are initialised in it: the orchestrator and
    // the main window take `storage`, and `progress` takes `main`.
    std::shared_ptr<utils::storage::AbstractStorage> storage;
    std::shared_ptr<FiguresOrchestrator> orchestrator;
    std::shared_ptr<windows::MainWindowInterface> main;
    windows::NCursesProgressWindowDecorator progress;
    WindowStatus status;
};

OptionalFrame frameOf(uint64_t start, uint64_t end, uint64_t cursor = 0)
{
    return std::make_pair(FramePositions({start, 0}, {end, 0}), VirtualPosition{cursor, 0});
}

struct ProgressCase
{
    const char* name;
    uint64_t size, last, inserted, deleted, start, end;
    std::u32string expected;
};

const uint64_t MAX = std::numeric_limits<uint64_t>::max();

// With edits the size is 100 + 80 - 30 = 150, so 75 bytes are 50 percent. One byte of three is
// 33.3 percent and is rounded up to 34. In "too_many_digits" the frame end lies beyond `last` and
// still does not count as 100: 10000000000 bytes over a size of 1 make 1000000000000 percent,
// which has thirteen digits, so the sign is shown.
const ProgressCase progressCases[] = {
    {"half", 1000, 999, 0, 0, 0, 500, U"50"},
    {"one_byte_is_one_percent", 1000, 999, 0, 0, 0, 1, U"1"},
    {"nothing_shown_counts_as_all", 1000, 999, 0, 0, 0, 0, U"100"},
    {"frame_end_at_last_position", 1000, 999, 0, 0, 0, 999, U"100"},
    // 7.0 / 100 * 100 lies just above 7.
    {"seven_of_hundred_rounds_up", 100, 99, 0, 0, 0, 7, U"8"},
    {"twenty_nine_of_hundred", 100, 99, 0, 0, 0, 29, U"29"},
    {"one_of_three", 3, 2, 0, 0, 0, 1, U"34"},
    {"larger_of_start_and_end", 100, 99, 0, 0, 40, 20, U"40"},
    {"edits_change_the_size", 100, 149, 80, 30, 0, 75, U"50"},
    // Everything deleted: the size is taken as one byte.
    {"zero_size_becomes_one", 10, 9, 0, 10, 0, 3, U"300"},
    {"too_many_digits", 10, 9, 0, 10, 0, 10000000000, std::u32string(1, INFINITY_SIGN)},
    // A share beyond 64 bits has no integer value; it is shown as too long.
    {"beyond_sixty_four_bits", 10, 9, 0, 10, 0, MAX, std::u32string(1, INFINITY_SIGN)},
};

class WindowStatusProgressTest : public ::testing::TestWithParam<ProgressCase>
{
};

TEST_P(WindowStatusProgressTest, PrintsTheShareShown)
{
    const ProgressCase& c = GetParam();
    ProgressFixture fixture(c.size);
    // Only c.size comes from a real storage. The last position and the edit counts are merely
    // reported by the orchestrator, so a case can combine them freely.
    fixture.orchestrator->last = c.last;
    fixture.orchestrator->inserted = c.inserted;
    fixture.orchestrator->deleted = c.deleted;
    EXPECT_EQ(fixture.status.getPrintedProgress(&fixture.progress, fixture.orchestrator, frameOf(c.start, c.end)),
              c.expected);
}

// The case names become part of the test names, so GoogleTest needs them to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Figures, WindowStatusProgressTest, ::testing::ValuesIn(progressCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowStatusTest, ShowsTheByteOffsetOfTheGivenPosition)
{
    // The offsets lie far beyond the file's 10 bytes, so the text follows the orchestrator's
    // conversion and is not cut to the file size. 999999999999 has twelve digits and is written
    // out; adding one makes thirteen and gives the sign, with the unit kept.
    ProgressFixture fixture(10);
    auto offset = [&](uint64_t position) {
        return fixture.status.getCharAbsolutePosition(&fixture.progress, fixture.orchestrator,
                                                      frameOf(0, 0, position));
    };
    EXPECT_EQ(offset(0), U"0 B");
    EXPECT_EQ(offset(999999999999), U"999999999999 B");
    EXPECT_EQ(offset(1000000000000), std::u32string(1, INFINITY_SIGN) + U" B");
}

TEST(WindowStatusTest, SizeToStringKeepsTwelveDigits)
{
    EXPECT_EQ(WindowStatus::sizeToString(0), U"0");
    EXPECT_EQ(WindowStatus::sizeToString(999999999999), U"999999999999");
    EXPECT_EQ(WindowStatus::sizeToString(1000000000000), std::u32string(1, INFINITY_SIGN));
    EXPECT_EQ(WindowStatus::sizeToString(MAX), std::u32string(1, INFINITY_SIGN));
    // The infinity sign U+221E as its packed UTF-8 bytes E2 88 9E.
    EXPECT_EQ(INFINITY_SIGN, char32_t{0xE2} | (char32_t{0x88} << 8) | (char32_t{0x9E} << 16));
}
} // namespace
} // namespace ostrel::test
