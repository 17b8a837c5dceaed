#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace ostrel::utils
{
// The data and the holes of an open file, as the file system reports them
// (SEEK_DATA, SEEK_HOLE). A hole has no blocks on disk and reads as zeros;
// a copy that leaves it unwritten keeps it a hole, as cp does. A file
// system that cannot tell holes reports the whole file as data.
class FileExtents
{
public:
    explicit FileExtents(int fd) : fd(fd) {}

    // Whether the bytes from offset on are data (false: a hole), and how
    // many of the next n are alike. Past the file's end (a file cut short
    // meanwhile) the bytes count as data, for the read to find the end.
    std::pair<bool, uint64_t> at(uint64_t offset, uint64_t n);

    // The room on disk that a copy of the file's first size bytes can take
    // at most when its holes stay holes, wherever in the copy its ranges
    // land: its data, plus one block for each stretch of data.
    static uint64_t roomForCopy(int fd, uint64_t size);

private:
    int fd;
    bool holesUnknown = false;
    // The last stretch looked up: [start, end), data or a hole.
    uint64_t start = 0;
    uint64_t end = 0;
    bool data = true;
};
} // namespace ostrel::utils
