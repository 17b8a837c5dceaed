// Display widths and the screen-size test of Lambda.

#include "core/Configuration.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Utf8Util.h"
#include "screen/NCursesWrapper.h"
#include "screen/WindowsAbstractFactory.h"

#include <cwchar>

namespace ostrel::utils::helpers
{
// Both dimensions must reach their minimum; a screen of exactly that size passes.
std::function<bool()> Lambda::isScreenBigEnough = []() {
    const auto [rows, columns] = NCursesWrapper::getScreenDimenstions();
    return rows >= ostrel::windows::WindowsAbstractFactory::MIN_ACCEPTABLE_WINDOW_HEIGHT &&
           columns >= ostrel::windows::WindowsAbstractFactory::MIN_ACCEPTABLE_WINDOW_WIDTH;
};

// The order of the tests matters: tabs and newlines are control characters, for which wcwidth
// gives -1, so without their own branches they would be measured as hexadecimal text.
std::function<uint64_t(char32_t, bool, bool)> Lambda::getCharacterWidth = [](char32_t c, bool hexAware,
                                                                              bool compact) -> uint64_t {
    if (isHexMode && hexAware)
    {
        return compact ? 1 : 3;
    }
    if (Utf8Util::isPrintableAscii(c))
    {
        return 1;
    }
    if (isTabChar(c))
    {
        return configuration ? configuration->getTabWidth() : 4;
    }
    if (isNewLineChar(c))
    {
        return 1;
    }
    // wcwidth gives -1 for an unprintable character and 0 for one that takes no column. Both go to
    // the branch below, which counts two cells per byte: 2 bytes make a width of 4.
    const int width = ::wcwidth(static_cast<wchar_t>(Utf8Util::getCodePoint(c, hexAware)));
    if (width <= 0 || c == 0 || !Utf8Util::isExactlyOneCharacter(c) || isRightToLeftUtf8(c, hexAware) || isNonSpacingUtf8(c))
    {
        // Drawn as the hexadecimal text of its bytes.
        return 2 * static_cast<uint64_t>(Utf8Util::getCharacterBytesTakenLight(c, true));
    }
    return static_cast<uint64_t>(width);
};

// Both ends are included. Outside hex mode, U"abcd" from 1 to 9 gives 3: the loop stops at the end
// of the text after b, c and d. An empty text gives 0.
std::function<uint64_t(const std::u32string&, uint64_t, uint64_t, bool, bool)> Lambda::getStringWidth =
    [](const std::u32string& text, uint64_t from, uint64_t to, bool hexAware, bool compact) -> uint64_t {
    if (from > to || from >= text.size())
    {
        return 0;
    }
    uint64_t width = 0;
    for (uint64_t i = from; i <= to && i < text.size(); ++i)
    {
        width += getCharacterWidth(text[i], hexAware, compact);
    }
    return width;
};
} // namespace ostrel::utils::helpers
