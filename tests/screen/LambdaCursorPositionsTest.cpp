#include "core/Lambda.h"
#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
using ostrel::test::SettingsScope;
using ostrel::utils::helpers::Lambda;

struct IndexCase
{
    std::u32string text;
    uint64_t from;
    uint64_t limit;
    uint64_t expected;
};

// 0x01 is drawn as two hex digits, a TAB as four blanks.
const std::u32string abcd = U"abcd";
const std::u32string wide = U"\x01";
const std::u32string aWide = U"a\x01";
const std::u32string tabbed = U"\tab";

TEST(LambdaCursorPositionsTest, LastIndexInWindow)
{
    SettingsScope settings;
    const std::vector<IndexCase> cases{
        {abcd, 0, 2, 1},  // a and b fit, c does not
        {abcd, 0, 10, 4}, // all fit: the length
        {abcd, 4, 2, 4},  // from at the length
        {abcd, 5, 2, 0},  // from beyond the length
        {abcd, 1, 3, 4},
        {aWide, 1, 1, 0}, // the first character alone is too wide: from - 1
        {wide, 0, 1, 0},  // ... and at 0 it stays 0 instead of wrapping
        {tabbed, 0, 5, 1},
    };
    for (const auto& c : cases)
    {
        const uint64_t index = Lambda::getLastIndexInWindow(c.text, c.from, c.limit, false, false);
        EXPECT_EQ(index, c.expected) << "from " << c.from << " width " << c.limit;
        EXPECT_NE(index, std::numeric_limits<uint64_t>::max());
    }
}

TEST(LambdaCursorPositionsTest, IndexFromOffset)
{
    SettingsScope settings;
    const std::vector<IndexCase> cases{
        {abcd, 0, 2, 2}, {abcd, 0, 0, 0}, {abcd, 0, 10, 4}, {abcd, 1, 2, 3}, {abcd, 6, 2, 6},
        {tabbed, 0, 1, 1}, // reached inside the TAB: the index after it
        {tabbed, 0, 5, 2},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Lambda::getIndexFromOffset(c.text, c.from, c.limit), c.expected)
            << "from " << c.from << " columns " << c.limit;
    }
}
} // namespace
