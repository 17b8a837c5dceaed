/*
 * Prepares text for error messages: it shortens a standard library error for the user, and writes
 * wide strings to a stream as UTF-8, one code point at a time.
 */
#include "core/OstrelBaseException.h"

#include "core/Utf8Util.h"

namespace ostrel::utils
{
std::string errorText(const std::exception& error)
{
    static const std::string categoryText = ": unspecified iostream_category error";
    std::string text = error.what();
    // The cut runs from the match to the end: "open failed: unspecified iostream_category error"
    // becomes "open failed".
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
    std::string bytes;
    // A value that cannot be encoded becomes a single '?', and the rest of the text is still
    // written.
    if (!Utf8Util::encodeCodePoint(cp, bytes))
    {
        stream.put('?');
        return;
    }
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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
