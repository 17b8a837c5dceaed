#include "core/StashManifest.h"

#include "core/Configuration.h"
#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/Strings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <set>

namespace ostrel::utils
{
using datatypes::Strings;
using exception::OstrelRuntimeException;

namespace
{
const std::string HEADER = "0xB0D5\nstash 1\n";
const std::string END = "end ";

const std::array<uint32_t, 256>& crcTable()
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

std::string hex8(uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

template <typename Number>
bool parseNumber(const std::string& text, Number& value, int base)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// A regular file of the user in the change store, never through a link.
// O_NONBLOCK keeps a planted FIFO from blocking the open.
class RecordFile
{
public:
    explicit RecordFile(const std::string& path) : path(path)
    {
        fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
        {
            error = errno;
            return;
        }
        struct stat status
        {
        };
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
            throw OstrelRuntimeException(path, "is not a regular file of the user");
        size = static_cast<uint64_t>(status.st_size);
    }
    ~RecordFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    bool missing() const { return fd < 0 && error == ENOENT; }
    void mustBeOpen() const
    {
        if (fd < 0 && error == ENOENT)
            throw OstrelRuntimeException(path, "is missing");
        if (fd < 0)
            throw OstrelRuntimeException(path, "cannot be opened:", std::strerror(error));
    }

    // Calls take(data, n) for every piece of the file, in order.
    template <typename Take>
    void readAll(Take take)
    {
        mustBeOpen();
        const uint64_t pieceSize = configuration ? configuration->getMemoryBytesRelaxed() : 1 << 20;
        std::vector<char> buffer(std::max<uint64_t>(pieceSize, 4096));
        for (;;)
        {
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw OstrelRuntimeException(path, "cannot be read:", std::strerror(errno));
            if (got == 0)
                return;
            take(buffer.data(), static_cast<uint64_t>(got));
        }
    }

    uint64_t size = 0;

private:
    std::string path;
    int fd = -1;
    int error = 0;
};
} // namespace

uint32_t StashManifest::crc32(const char* data, uint64_t n, uint32_t crc)
{
    const auto& table = crcTable();
    crc = ~crc;
    for (uint64_t i = 0; i < n; ++i)
        crc = table[(crc ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

StashManifest::Entry StashManifest::measure(const std::string& directory, const std::string& name)
{
    RecordFile file(directory + "/" + name);
    Entry entry{name, 0, 0};
    file.readAll([&](const char* data, uint64_t n) {
        entry.crc = crc32(data, n, entry.crc);
        entry.size += n;
    });
    return entry;
}

bool StashManifest::isRecordName(const std::string& name)
{
    if (name == Strings::COLORS_FILE_NAME || name == Strings::DELETIONS_FILE_NAME)
        return true;
    if (!name.ends_with(Strings::STORAGE_EXTENSION))
        return false;
    const std::string offset = name.substr(0, name.size() - Strings::STORAGE_EXTENSION.size());
    uint64_t value = 0;
    // The decimal form a stash writes: no sign, no leading zero.
    return parseNumber(offset, value, 10) && std::to_string(value) == offset;
}

std::string StashManifest::format(const std::vector<Entry>& entries)
{
    std::string text = HEADER;
    for (const Entry& entry : entries)
        text += entry.name + " " + std::to_string(entry.size) + " " + hex8(entry.crc) + "\n";
    return text + END + hex8(crc32(text.data(), text.size())) + "\n";
}

std::vector<StashManifest::Entry> StashManifest::parse(const std::string& text)
{
    const auto damaged = [](const std::string& why) { return OstrelRuntimeException("List of records", why); };
    if (!text.starts_with(HEADER) || !text.ends_with("\n"))
        throw damaged("has no header or is cut short");
    const size_t endLine = text.rfind("\n" + END);
    if (endLine == std::string::npos)
        throw damaged("has no end line");
    const size_t body = endLine + 1;
    uint32_t expected = 0;
    if (!parseNumber(text.substr(body + END.size(), text.size() - 1 - body - END.size()), expected, 16) ||
        crc32(text.data(), body) != expected)
        throw damaged("does not match its checksum");

    std::vector<Entry> entries;
    std::set<std::string> names;
    size_t at = HEADER.size();
    while (at < body)
    {
        const size_t lineEnd = text.find('\n', at);
        const std::string line = text.substr(at, lineEnd - at);
        at = lineEnd + 1;
        const size_t first = line.find(' ');
        const size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
        Entry entry;
        if (second == std::string::npos)
            throw damaged("has a bad line");
        entry.name = line.substr(0, first);
        if (!isRecordName(entry.name) || !parseNumber(line.substr(first + 1, second - first - 1), entry.size, 10) ||
            !parseNumber(line.substr(second + 1), entry.crc, 16))
            throw damaged("has a bad line");
        if (!names.insert(entry.name).second)
            throw damaged("names a record twice");
        entries.push_back(std::move(entry));
    }
    return entries;
}

bool StashManifest::read(const std::string& directory, std::vector<Entry>& entries)
{
    RecordFile file(directory + "/" + Strings::MANIFEST_FILE_NAME);
    if (file.missing())
        return false;
    std::string text;
    file.readAll([&](const char* data, uint64_t n) { text.append(data, n); });
    entries = parse(text);
    return true;
}
} // namespace ostrel::utils
