/*
 * Turns a size text into a byte count in two steps: the first function splits the text into a
 * number and an upper-case unit, the second multiplies that pair out. For "12kb" the pair is {12,
 * "KB"} and the count 12288. What either step refuses comes out as an exception.
 */
#include "core/Exceptions.h"
#include "core/Lambda.h"

#include <cctype>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace ostrel::utils::helpers
{
std::function<std::pair<uint64_t, std::string>(std::string)> Lambda::getValueWithUnit = [](std::string text)
{
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
    {
        ++digits;
    }
    std::string unit = text.substr(digits);
    for (char& c : unit)
    {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    // A bare number counts bytes: "100" gives {100, "B"}. An empty text gets the unit as well and
    // is stopped by the digit check below.
    if (unit.empty())
    {
        unit = "B";
    }
    else if (unit != "B" && unit != "KB" && unit != "M" && unit != "MB")
    {
        throw exception::OstrelInvalidArgumentException("Invalid value : " + text);
    }
    // Only the digit run is converted: std::stoull would also take leading
    // blanks and a sign, which a size text never has.
    if (digits == 0)
    {
        throw std::invalid_argument("no digits");
    }
    return std::pair<uint64_t, std::string>{std::stoull(text.substr(0, digits)), unit};
};

std::function<uint64_t(uint64_t, std::string)> Lambda::convertToBytes = [](uint64_t number, std::string unit)
{
    const std::string_view name(unit);
    uint64_t factor = 1;
    if (name == "KB")
    {
        factor = 1024;
    }
    else if (name == "M" || name == "MB")
    {
        factor = 1048576;
    }
    // Dividing the limit keeps the test itself from wrapping: for "KB" the largest number let
    // through is 2^54 - 1.
    if (number > std::numeric_limits<uint64_t>::max() / factor)
    {
        throw std::out_of_range("size does not fit in 64 bits");
    }
    return number * factor;
};
} // namespace ostrel::utils::helpers
