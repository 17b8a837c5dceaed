/*
 * Takes a fingerprint of the file that edits stand on, and words the differences between two such
 * fingerprints. Edit offsets are gathered in a sorted set, widened and merged into stretches, and
 * the place and bytes of each stretch are fed into one running CRC-32. The comparison works on two
 * finished origins and reads no file bytes, so two digests can only be compared when both were
 * taken with the same edit points.
 */
#include "document/StashedFile.h"

#include "core/FileWrites.h"
#include "document/AbstractStorage.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace ostrel::printer
{
using utils::StashManifest;

namespace
{
// The stretches [start, end) around the points, within the file's size,
// overlapping ones merged.
std::vector<std::pair<uint64_t, uint64_t>> stretches(const std::set<uint64_t>& points, uint64_t size)
{
    std::vector<std::pair<uint64_t, uint64_t>> result;
    for (const uint64_t point : points)
    {
        // Clamped at 0 because the offsets are unsigned: point 10 starts at 0, point 100 at 68.
        const uint64_t start = point > StashedFile::DIGEST_REACH ? point - StashedFile::DIGEST_REACH : 0;
        // The inner minimum keeps the sum from wrapping near UINT64_MAX, the outer one stops at
        // the end of the file: point 100 ends at 132, or at 110 in a file of 110 bytes.
        const uint64_t end = std::min(size, point + std::min(StashedFile::DIGEST_REACH, UINT64_MAX - point));
        // Nothing to read here: the file is empty, or the point lies too far past its end. With
        // size 50, point 90 gives start 58 and end 50.
        if (start >= end)
        {
            continue;
        }
        // The set hands the points over in ascending order, so only the last stretch can overlap
        // or touch the new one. Points 100 and 150 give [68, 132) and [118, 182), which become
        // [68, 182), and no byte is digested twice.
        if (!result.empty() && start <= result.back().second)
        {
            result.back().second = std::max(result.back().second, end);
        }
        else
        {
            result.emplace_back(start, end);
        }
    }
    return result;
}

// Up to n bytes at offset: through the open descriptor when the storage has
// one, else through the storage's own reads. Fewer at the end of the file.
std::vector<char> readAt(utils::storage::AbstractStorage& file, int descriptor, uint64_t offset, uint64_t n)
{
    std::vector<char> bytes;
    // This way moves the storage's own cursor; describe puts it back once all stretches are read.
    if (descriptor < 0)
    {
        file.setCursor(offset);
        file.appendChunk(bytes, n, false);
        return bytes;
    }
    bytes.resize(n);
    // The bytes that could not be read make another digest.
    bytes.resize(utils::FileWrites::readAll(descriptor, bytes.data(), n, offset).bytes);
    return bytes;
}

bool samePath(const std::string& a, const std::string& b)
{
    // Equal spellings match without asking the file system, so a path whose file is gone still
    // equals itself, although realpath would fail on it.
    if (a == b)
    {
        return true;
    }
    char first[PATH_MAX];
    char second[PATH_MAX];
    // Links and relative parts are resolved on both sides. If either name cannot be resolved, the
    // two count as different files.
    return ::realpath(a.c_str(), first) != nullptr && ::realpath(b.c_str(), second) != nullptr &&
           std::string(first) == second;
}

std::string timeText(int64_t nanoseconds)
{
    const std::time_t seconds = static_cast<std::time_t>(nanoseconds / 1000000000);
    const long fraction = static_cast<long>(nanoseconds % 1000000000);
    std::tm local{};
    // The text stays "?" when the time cannot be converted to local time.
    char text[64] = "?";
    if (::localtime_r(&seconds, &local) != nullptr)
    {
        const size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
        // Nine padded digits, so 5 ns reads .000000005 and two writes within the same second still
        // show as different times.
        std::snprintf(text + n, sizeof text - n, ".%09ld", std::labs(fraction));
    }
    return text;
}
} // namespace

std::set<uint64_t> StashedFile::editPoints(const std::vector<uint64_t>& runOffsets,
                                           const utils::datatypes::PositionRanges& deletions)
{
    // Besides dropping repeated offsets, the set sorts them, which the merging in stretches
    // depends on.
    std::set<uint64_t> points(runOffsets.begin(), runOffsets.end());
    for (const auto& [start, end] : deletions)
    {
        points.insert(start.first);
        points.insert(end.first);
    }
    return points;
}

StashedFile::Origin StashedFile::describe(utils::storage::AbstractStorage& file, std::chrono::nanoseconds modified,
                                          const std::set<uint64_t>& points)
{
    // The document stands on the file the window opened, also when its
    // name is gone: its bytes are read all the same.
    utils::storage::ReadsAfterRemoval readsAfterRemoval(file);
    Origin origin;
    origin.path = file.getName();
    origin.size = file.getSize();
    origin.modified = modified.count();
    const int descriptor = file.getOpenDescriptor();
    const uint64_t cursor = file.getCurrentPointerPosition();
    uint32_t digest = 0;
    for (const auto& [start, end] : stretches(points, origin.size))
    {
        // Where each stretch lies counts as well as its bytes.
        const std::string where = std::to_string(start) + "+" + std::to_string(end - start) + ":";
        // The stretch [68, 132) goes in as "68+64:". Passing the previous digest as the last
        // argument chains the stretches into one value, so their order matters too.
        digest = StashManifest::crc32(where.data(), where.size(), digest);
        const std::vector<char> bytes = readAt(file, descriptor, start, end - start);
        digest = StashManifest::crc32(bytes.data(), bytes.size(), digest);
    }
    // Only the reads without a descriptor went through the storage's cursor, so only they have a
    // position to restore.
    if (descriptor < 0)
    {
        file.setCursor(cursor);
    }
    origin.digest = digest;
    return origin;
}

std::string StashedFile::differences(const Origin& stashed, const Origin& now)
{
    std::string text;
    const auto add = [&text](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
    const bool moved = !samePath(stashed.path, now.path);
    if (moved)
    {
        add("made over " + stashed.path + ", not " + now.path);
    }
    if (stashed.size != now.size)
    {
        add("size " + std::to_string(stashed.size) + " bytes then, " + std::to_string(now.size) + " now");
    }
    if (stashed.modified != now.modified)
    {
        add("write time " + timeText(stashed.modified) + " then, " + timeText(now.modified) + " now");
    }
    // With different sizes the stretches may be cut at different ends (point 100 reaches 110 in
    // one file, 132 in a longer one), so the digests would not cover the same bytes. The size is
    // already reported in that case.
    if (stashed.digest != now.digest && stashed.size == now.size)
    {
        add("the bytes next to the edits differ");
    }
    // Returned before the lead sentence is put in front, since callers take an empty text to mean
    // the same file.
    if (text.empty())
    {
        return text;
    }
    return (moved ? "The changes were stashed over another file: " : "Looks like file was modified after: ") + text +
           ".";
}
} // namespace ostrel::printer
