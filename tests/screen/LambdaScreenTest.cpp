/*
 * Pins the column widths that Lambda reports for single characters and for ranges of a string, in
 * text mode and in hex mode.
 */
#include "core/Lambda.h"

#include "tests/screen/ScreenTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using ostrel::test::SettingsScope;
using ostrel::utils::helpers::Lambda;

TEST(LambdaScreenTest, CharacterWidths)
{
    SettingsScope settings;
    struct Case
    {
        char32_t character;
        uint64_t width;
    };
    for (const Case& c : {Case{U'a', 1}, Case{U'\t', 4}, Case{U'\n', 1}, Case{0x01, 2}, Case{0x00, 2},
                          Case{0xADB8E4, 2}, Case{0x90D7, 4}, Case{0x81CC, 4}, Case{0x0041A9C3, 4}, Case{0xA9C3, 1},
                          Case{0x1F, 2}, Case{U' ', 1}, Case{U'~', 1}, Case{0x7F, 2}})
    {
        EXPECT_EQ(Lambda::getCharacterWidth(c.character, true, false), c.width) << std::hex << static_cast<uint32_t>(c.character);
    }
    const std::u32string text = {U'a', U'b', U'\t', U'c'};
    // Both bounds are inclusive: cells 0 to 3 give 1 + 1 + 4 + 1 = 7. An end past the text is cut,
    // so 2 to 9 gives 4 + 1 = 5.
    EXPECT_EQ(Lambda::getStringWidth(text, 0, 3, true, false), 7u);
    EXPECT_EQ(Lambda::getStringWidth(text, 2, 9, true, false), 5u);
    EXPECT_EQ(Lambda::getStringWidth(text, 2, 1, true, false), 0u);
    EXPECT_EQ(Lambda::getStringWidth(text, 4, 4, true, false), 0u);
}

TEST(LambdaScreenTest, HexModeWidths)
{
    SettingsScope settings(true);
    EXPECT_EQ(Lambda::getCharacterWidth(0xE2, true, false), 3u);
    EXPECT_EQ(Lambda::getCharacterWidth(U'\t', true, true), 1u);
    // With the second argument false, a TAB keeps its text width of 4 even in hex mode.
    EXPECT_EQ(Lambda::getCharacterWidth(U'\t', false, true), 4u);
}
} // namespace
