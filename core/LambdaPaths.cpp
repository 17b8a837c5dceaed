/*
 * Turns text into other forms: bytes into wide characters with their offsets, typed hex digits
 * into byte values, and typed paths into usable ones. Path work is done on u32 strings, made by
 * mapStringToWideString and squeezed back to bytes before the filesystem object sees them.
 * getAbsolutePath resolves a whole command line against the current directory, while fixPath only
 * normalises the start or end of a path. Both replace a leading "~" with the home directory. The
 * write time lookup stands apart and reports failure as an empty optional.
 */
#include "core/Configuration.h"
#include "core/Conversion.h"
#include "core/Exceptions.h"
#include "core/FilesystemInterface.h"
#include "core/Globals.h"
#include "core/Lambda.h"
#include "core/Signals.h"
#include "core/Utf8Util.h"

#include <filesystem>

namespace ostrel::utils::helpers
{
namespace
{
std::u32string homeDirectory()
{
    return Lambda::mapStringToWideString(config::Configuration::getHomeDirectory());
}

bool startsWith(const std::u32string& text, const std::u32string& prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}
} // namespace

// Decodes without a shared converter (no conversion state at all), so
// several search tasks may call it at once.
std::function<std::pair<std::wstring, std::vector<uint32_t>>(const std::string&)> Lambda::charToWchar =
    [](const std::string& chunk)
{
    std::pair<std::wstring, std::vector<uint32_t>> result;
    // Both results run in parallel: second[i] is the byte offset in the chunk where first[i]
    // begins. A two-byte character between two ASCII ones gives the offsets 0, 1, 3. Offsets are
    // stored in 32 bits, so a chunk has to stay below 4 GiB.
    result.first.reserve(chunk.size());
    result.second.reserve(chunk.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
    const uint64_t size = chunk.size();
    uint64_t offset = 0;
    while (offset < size)
    {
        // Polled for each element so that a long chunk can be abandoned quickly; the exception
        // discards the partial result.
        if (sigIntReceived.load() || sigBusReceived.load())
        {
            throw exception::OstrelInterruptedException("");
        }
        uint16_t length = 1;
        const char32_t element = Utf8Util::decodeElement(bytes + offset, size - offset, isHexMode, &length);
        result.second.push_back(static_cast<uint32_t>(offset));
        result.first.push_back(static_cast<wchar_t>(element));
        // The loop ends only because each element advances the offset by at least one, so
        // decodeElement must not report a length of 0.
        offset += length;
    }
    return result;
};

std::function<std::u32string(const std::string&)> Lambda::mapStringToWideString = [](const std::string& text)
{
    std::u32string result;
    result.reserve(text.size());
    Conversion::appendPackedCharacters(text, result, true);
    return result;
};

// Pairs digits from the left, and an odd last digit stands alone: "0x1f3" becomes 0x1F, 0x03.
// Empty input or a bare "0x" gives an empty string; any other character, blanks included, throws.
std::function<std::u32string(const std::u32string&)> Lambda::convertStrigifiedHexToHex =
    [](const std::u32string& typed)
{
    std::u32string text = typed;
    // Raising the letters first lets one prefix test and one letter range serve both cases.
    for (char32_t& c : text)
    {
        if (c >= U'a' && c <= U'z')
        {
            c = c - U'a' + U'A';
        }
    }
    if (startsWith(text, U"0X"))
    {
        text.erase(0, 2);
    }
    auto digitValue = [](char32_t c) -> char32_t
    {
        if (c >= U'0' && c <= U'9')
        {
            return c - U'0';
        }
        if (c >= U'A' && c <= U'F')
        {
            return c - U'A' + 10;
        }
        throw exception::OstrelInvalidArgumentException("Not valid hex string");
    };
    std::u32string result;
    result.reserve(text.size() / 2 + 1);
    for (std::size_t i = 0; i < text.size(); i += 2)
    {
        const char32_t high = digitValue(text[i]);
        if (i + 1 < text.size())
        {
            result.push_back((high << 4) | digitValue(text[i + 1]));
        }
        else
        {
            result.push_back(high);
        }
    }
    return result;
};

std::function<std::string(const std::string&, const std::u32string&, std::shared_ptr<FilesystemInterface>)>
    Lambda::getAbsolutePath = [](const std::string& referencePath, const std::u32string& typedLine,
                                 std::shared_ptr<FilesystemInterface> filesystem)
{
    // With nothing typed, the reference path itself is the answer.
    if (typedLine.empty())
    {
        return filesystem->getAbsolutePath(referencePath);
    }
    // The first word is the command; the path is the rest of the line as
    // typed, blanks inside it included, without the white characters
    // around it.
    const std::size_t commandStart = typedLine.find_first_not_of(U' ');
    // For "  save  my file.txt " the command starts at 2 and ends at 6, which leaves "my
    // file.txt". A line holding only a command leaves the path empty.
    const std::size_t commandEnd =
        commandStart == std::u32string::npos ? std::u32string::npos : typedLine.find(U' ', commandStart);
    const std::u32string path = commandEnd == std::u32string::npos
                                    ? std::u32string()
                                    : Conversion::removeWhiteCharactersOnBothEnds(typedLine.substr(commandEnd));

    std::u32string base;
    // The current directory is put in front only of relative paths; those starting with "/" or "~"
    // bring their own root.
    if (path.empty() || (!startsWith(path, U"/") && !startsWith(path, U"~")))
    {
        base = mapStringToWideString(filesystem->getCurrentDirectory());
    }

    std::u32string name;
    if (!path.empty())
    {
        if (path.size() >= 2 && startsWith(path, U"./"))
        {
            name = path.substr(1);
        }
        else if (startsWith(path, U"/") || path == U"~")
        {
            name = path;
        }
        else
        {
            // The added slash joins the name to the base: "a.txt" in "/work" gives "/work/a.txt".
            // A typed "~/x" becomes "/~/x", the form that the home directory branch below expects.
            name = U"/" + path;
        }
    }

    if (startsWith(name, U"/~/"))
    {
        name = homeDirectory() + name.substr(2);
    }
    else if (startsWith(name, U"/~"))
    {
        name = homeDirectory() + U"/" + name.substr(1);
    }
    else if (name == U"~")
    {
        name = homeDirectory();
    }

    std::u32string target = base + name;
    // A trailing slash names a folder, so the file name of the reference path is appended: "docs/"
    // typed in "/work" with the reference "/tmp/a.txt" gives "/work/docs/a.txt".
    if (!target.empty() && target.back() == U'/')
    {
        const std::u32string reference = mapStringToWideString(referencePath);
        const auto slash = reference.rfind(U'/');
        target += slash == std::u32string::npos ? reference : reference.substr(slash + 1);
    }
    return filesystem->getAbsolutePath(Conversion::squeezeu32String(target));
};

// The order of the tests matters: "~" forms are expanded before the general rule that leaves a
// leading "~" alone. Thus "~/x" gets the home directory, "docs/a" becomes "./docs/a", ".." becomes
// "../", and "/etc" stays as it is.
std::function<std::u32string(const std::u32string&)> Lambda::fixPath = [](const std::u32string& path)
{
    if (path.empty())
    {
        return std::u32string(U"./");
    }
    if (path == U"~" || path == U"~/")
    {
        return homeDirectory() + U"/";
    }
    if (startsWith(path, U"~/"))
    {
        return homeDirectory() + U"/" + path.substr(2);
    }
    if (path.size() == 1)
    {
        if (path == U"." || path == U"/" || path == U"~")
        {
            return path;
        }
        return U"./" + path;
    }
    if (path.size() >= 2 && path.compare(path.size() - 2, 2, U"..") == 0)
    {
        return path + U"/";
    }
    if (path.front() == U'.' || path.front() == U'/' || path.front() == U'~')
    {
        return path;
    }
    return U"./" + path;
};

std::function<std::optional<std::chrono::nanoseconds>(const std::string&)> Lambda::getRegularFileWriteTime =
    [](const std::string& path) -> std::optional<std::chrono::nanoseconds>
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
    {
        return std::nullopt;
    }
    const auto written = std::filesystem::last_write_time(path, error);
    // The file may disappear after the first check, and a failed call still returns a time value,
    // so only the error code tells.
    if (error)
    {
        return std::nullopt;
    }
    // Counted from the epoch of the file clock, which need not be the Unix one, so compare it only
    // with other results of this function.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(written.time_since_epoch());
};
} // namespace ostrel::utils::helpers
