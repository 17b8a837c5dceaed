/*
 * Writes and parses the text list that ties a stash's records together, and reads the record files
 * with their size and checksum. format ends the text with a CRC-32 of everything before the last
 * line, and parse compares that checksum before it interprets any field. Both readRecord and read
 * go through readWhole, which checks the file on the same descriptor it reads from. Record names
 * are built by recordName and taken apart by parseRecordName, and parse accepts no entry whose
 * name that function refuses.
 */
#include "core/StashManifest.h"

#include "core/Configuration.h"
#include "core/Exceptions.h"
#include "core/Globals.h"
#include "core/PrivateFile.h"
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
#include <limits>
#include <set>

namespace ostrel::utils
{
using datatypes::Strings;
using exception::OstrelRuntimeException;

namespace
{
// Both headers are 15 bytes long, and parse relies on it: it skips HEADER.size() bytes whichever
// of the two it found.
const std::string HEADER = "0xB0D5\nstash 1\n";
const std::string HEADER_WITH_ORIGIN = "0xB0D5\nstash 2\n";
const std::string ORIGIN = "over ";
const std::string END = "end ";
const std::string GENERATION_PREFIX = "s";

// Built on the first call and shared afterwards. Entry i is the remainder of the byte i after
// eight shifts with the reflected polynomial: 0x80 is shifted seven times down to 1, and the
// eighth step turns it into 0xEDB88320.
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

// Pads with zeros to eight digits, so 0x1f becomes "0000001f"; the ninth byte of the buffer is for
// the terminating NUL.
std::string hex8(uint32_t value)
{
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// The whole text has to be the number: "12x" stops before the end and is refused, as are an empty
// text and a value too large for the type. On failure value may already have been changed ("12x"
// leaves 12 in it), so it counts only when the result is true.
template <typename Number>
bool parseNumber(const std::string& text, Number& value, int base)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// Reads a file of the change store through one descriptor, whole but for
// more than limit bytes: a regular file of the user, never through a link
// (a planted FIFO does not block the open), in pieces of the relaxed memory
// size. False when it is missing; throws when it cannot be read.
bool readWhole(const std::string& path, std::string& bytes, struct stat& status,
               uint64_t limit = std::numeric_limits<uint64_t>::max())
{
    const PrivateFile file = PrivateFile::openAt(AT_FDCWD, path, O_RDONLY);
    if (!file.isOpen())
    {
        // Kept at once, because later calls may overwrite errno before the message is built.
        const int error = errno;
        if (error == ENOENT)
            return false;
        throw OstrelRuntimeException(path, "cannot be opened:", std::strerror(error));
    }
    const std::string problem = PrivateFile::problem(file.get(), PrivateFile::Kind::File, status);
    if (!problem.empty())
        throw OstrelRuntimeException(path, problem);
    // Without a configuration the pieces are 1 MiB; the buffer never falls below 4096 bytes.
    const uint64_t pieceSize = configuration ? configuration->getMemoryBytesRelaxed() : 1 << 20;
    std::vector<char> buffer(std::max<uint64_t>(pieceSize, 4096));
    bytes.clear();
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    // True with no bytes: the caller learns of the oversized file from status.st_size.
    if (size > limit)
        return true;
    bytes.reserve(static_cast<size_t>(size));
    // The file may grow after its size was taken. With a limit of 10 and 20 bytes now there, the
    // first read asks for min(buffer - 1, 10) + 1 = 11 bytes, and 11 > 10 ends the loop. Adding
    // the 1 after the minimum keeps the largest possible limit from overflowing.
    while (bytes.size() <= limit)
    {
        // Up to a byte past the limit, which tells a longer file.
        const uint64_t want = std::min<uint64_t>(buffer.size() - 1, limit - bytes.size()) + 1;
        const ssize_t got = ::read(file.get(), buffer.data(), want);
        // A signal handler ran before any byte came; the same piece is asked for again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw OstrelRuntimeException(path, "cannot be read:", std::strerror(errno));
        if (got == 0)
            return true;
        bytes.append(buffer.data(), static_cast<size_t>(got));
    }
    return true;
}
} // namespace

// The complement on entry and on exit lets a sum be continued: passing the result for one piece as
// crc for the next gives the checksum of both joined. With n of 0 crc comes back unchanged.
uint32_t StashManifest::crc32(const char* data, uint64_t n, uint32_t crc)
{
    const auto& table = crcTable();
    crc = ~crc;
    for (uint64_t i = 0; i < n; ++i)
        crc = table[(crc ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

StashManifest::Record StashManifest::readRecord(const std::string& directory, const std::string& name, uint64_t limit)
{
    Record record;
    struct stat status
    {
    };
    if (!readWhole(directory + "/" + name, record.bytes, status, limit))
        throw OstrelRuntimeException(directory + "/" + name, "is missing");
    // The larger of the two sizes covers both ways past the limit. With a limit of 100, a file of
    // 5000 bytes is not read, and its entry gets size 5000 and checksum 0; a file that grew while
    // being read counts the bytes that were read.
    const uint64_t size = std::max<uint64_t>(record.bytes.size(), static_cast<uint64_t>(status.st_size));
    record.entry = {name, size, crc32(record.bytes.data(), record.bytes.size())};
    record.modified = std::chrono::seconds(status.st_mtim.tv_sec) + std::chrono::nanoseconds(status.st_mtim.tv_nsec);
    return record;
}

// The inverse of parseRecordName: generation 3 and "4096.oxl" give "s3-4096.oxl". The record part
// is not checked here.
std::string StashManifest::recordName(uint64_t generation, const std::string& record)
{
    return generation == 0 ? record : GENERATION_PREFIX + std::to_string(generation) + "-" + record;
}

std::optional<StashManifest::RecordName> StashManifest::parseRecordName(const std::string& name)
{
    // The decimal form a stash writes: no sign, no leading zero.
    const auto decimal = [](const std::string& text, uint64_t& value) {
        return parseNumber(text, value, 10) && std::to_string(value) == text;
    };
    RecordName parsed{0, name};
    // No plain record name begins with this prefix, since those start with a digit or an
    // underscore, so the first letter settles which form it is.
    if (name.starts_with(GENERATION_PREFIX))
    {
        // In "s12-0.oxl" the dash is at 3, and the 3 - 1 = 2 characters after the prefix give
        // generation 12. "s0-0.oxl" is refused, as generation 0 is written without a prefix and
        // each record must have just one spelling.
        const size_t dash = name.find('-');
        if (dash == std::string::npos ||
            !decimal(name.substr(GENERATION_PREFIX.size(), dash - GENERATION_PREFIX.size()), parsed.generation) ||
            parsed.generation == 0)
            return std::nullopt;
        parsed.record = name.substr(dash + 1);
    }
    const std::string& record = parsed.record;
    if (record == Strings::COLORS_FILE_NAME || record == Strings::DELETIONS_FILE_NAME)
        return parsed;
    uint64_t offset = 0;
    // The extension is tested first, so the subtraction cannot go below zero. The offset is parsed
    // only to validate it; a bare ".oxl" leaves an empty number and is refused.
    if (!record.ends_with(Strings::STORAGE_EXTENSION) ||
        !decimal(record.substr(0, record.size() - Strings::STORAGE_EXTENSION.size()), offset))
        return std::nullopt;
    return parsed;
}

bool StashManifest::isRecordName(const std::string& name)
{
    return parseRecordName(name).has_value();
}

// Entries keep their order, and an empty list is valid. Names must be distinct and of the form
// that parseRecordName accepts, or parse will refuse the result.
std::string StashManifest::format(const std::vector<Entry>& entries, const std::optional<Origin>& origin)
{
    std::string text = origin ? HEADER_WITH_ORIGIN : HEADER;
    if (origin)
    {
        // The path may hold any byte but NUL, line breaks and blanks
        // included: its length goes first.
        text += ORIGIN + std::to_string(origin->size) + " " + std::to_string(origin->modified) + " " +
                hex8(origin->digest) + " " + std::to_string(origin->path.size()) + " " + origin->path + "\n";
    }
    for (const Entry& entry : entries)
        text += entry.name + " " + std::to_string(entry.size) + " " + hex8(entry.crc) + "\n";
    return text + END + hex8(crc32(text.data(), text.size())) + "\n";
}

StashManifest::List StashManifest::parse(const std::string& text)
{
    const auto damaged = [](const std::string& why) { return OstrelRuntimeException("List of records", why); };
    const bool withOrigin = text.starts_with(HEADER_WITH_ORIGIN);
    if ((!withOrigin && !text.starts_with(HEADER)) || !text.ends_with("\n"))
        throw damaged("has no header or is cut short");
    // The last match is taken because the path in the origin line may itself contain a line break
    // followed by "end ".
    const size_t endLine = text.rfind("\n" + END);
    if (endLine == std::string::npos)
        throw damaged("has no end line");
    // The line break before the end line belongs to the checksummed part, just as in format, so
    // body is also the number of bytes the checksum covers.
    const size_t body = endLine + 1;
    uint32_t expected = 0;
    if (!parseNumber(text.substr(body + END.size(), text.size() - 1 - body - END.size()), expected, 16) ||
        crc32(text.data(), body) != expected)
        throw damaged("does not match its checksum");

    List list;
    size_t at = HEADER.size();
    // The next field of the origin line: the text up to the next blank.
    const auto field = [&]() {
        const size_t blank = text.find(' ', at);
        // Fields must end before the end line, which also keeps at from passing body.
        if (blank == std::string::npos || blank >= body)
            throw damaged("has a bad origin line");
        std::string value = text.substr(at, blank - at);
        at = blank + 1;
        return value;
    };
    if (withOrigin)
    {
        if (text.compare(at, ORIGIN.size(), ORIGIN) != 0)
            throw damaged("has no origin line");
        at += ORIGIN.size();
        Origin origin;
        uint64_t length = 0;
        // The operands run left to right, so the order of the field() calls is the order in the
        // line. The length is compared with what is left instead of being added to at, which a
        // huge value could overflow. For the path "/tmp/a b" the line ends in "8 /tmp/a b", and
        // the blank stays part of the path.
        if (!parseNumber(field(), origin.size, 10) || !parseNumber(field(), origin.modified, 10) ||
            !parseNumber(field(), origin.digest, 16) || !parseNumber(field(), length, 10) || length >= body - at ||
            text[at + length] != '\n')
            throw damaged("has a bad origin line");
        origin.path = text.substr(at, length);
        at += length + 1;
        list.origin = std::move(origin);
    }
    std::set<std::string> names;
    while (at < body)
    {
        // A line break is always found, since the byte just before body is one; the loop therefore
        // stops exactly at body.
        const size_t lineEnd = text.find('\n', at);
        const std::string line = text.substr(at, lineEnd - at);
        at = lineEnd + 1;
        const size_t first = line.find(' ');
        // In "0.oxl 4096 1a2b3c4d" the blanks are at 5 and 10, so the size is the 10 - 5 - 1 = 4
        // characters between them. A third blank would end up in the checksum field and fail
        // there.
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
        list.entries.push_back(std::move(entry));
    }
    return list;
}

bool StashManifest::read(const std::string& directory, List& list)
{
    std::string text;
    struct stat status
    {
    };
    if (!readWhole(directory + "/" + Strings::MANIFEST_FILE_NAME, text, status))
        return false;
    // Assigned only once parse has succeeded: a damaged or missing file leaves the caller's list
    // as it was.
    list = parse(text);
    return true;
}
} // namespace ostrel::utils
