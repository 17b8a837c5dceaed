#include "core/OstrelBaseException.h"

namespace ostrel::utils
{
std::string errorText(const std::exception& error)
{
    static const std::string categoryText = ": unspecified iostream_category error";
    std::string text = error.what();
    const auto found = text.find(categoryText);
    if (found != std::string::npos)
    {
        text.erase(found);
    }
    return text;
}
} // namespace ostrel::utils

namespace ostrel::utils::detail
{
namespace
{
void writeCodePoint(std::ostream& stream, char32_t cp)
{
    if (cp < 0x80)
    {
        stream.put(static_cast<char>(cp));
    }
    else if (cp < 0x800)
    {
        stream.put(static_cast<char>(0xC0 | (cp >> 6)));
        stream.put(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp < 0x10000)
    {
        stream.put(static_cast<char>(0xE0 | (cp >> 12)));
        stream.put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        stream.put(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else if (cp <= 0x10FFFF)
    {
        stream.put(static_cast<char>(0xF0 | (cp >> 18)));
        stream.put(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        stream.put(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        stream.put(static_cast<char>(0x80 | (cp & 0x3F)));
    }
    else
    {
        stream.put('?');
    }
}
} // namespace

void writeUtf8(std::ostream& stream, const std::u32string& text)
{
    for (char32_t cp : text)
    {
        writeCodePoint(stream, cp);
    }
}

void writeUtf8(std::ostream& stream, const std::wstring& text)
{
    for (wchar_t cp : text)
    {
        writeCodePoint(stream, static_cast<char32_t>(cp));
    }
}
} // namespace ostrel::utils::detail
