/*
 * Tells data from holes in an open file and adds up, from those answers, the room a copy takes.
 * The last stretch found is kept, so a walk forward asks the system only where one stretch ends. A
 * lookup moves the descriptor's file position, so reads through it must bring their own offset, as
 * pread does.
 */
#include "core/FileExtents.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

namespace ostrel::utils
{
std::pair<bool, uint64_t> FileExtents::at(uint64_t offset, uint64_t n)
{
    if (fd < 0 || holesUnknown)
    {
        return {true, n};
    }
    if (offset < start || offset >= end)
    {
        const off_t nextData = ::lseek(fd, static_cast<off_t>(offset), SEEK_DATA);
        if (nextData < 0)
        {
            struct stat status
            {
            };
            // ENXIO comes both for a hole that reaches the end and for an offset past it; the size
            // tells which.
            if (errno != ENXIO || ::fstat(fd, &status) != 0)
            {
                holesUnknown = true;
                return {true, n};
            }
            const auto size = static_cast<uint64_t>(status.st_size);
            if (offset >= size)
            {
                return {true, n};
            }
            // No data after offset: a hole up to the end.
            start = offset;
            end = size;
            data = false;
        }
        else if (static_cast<uint64_t>(nextData) > offset)
        {
            start = offset;
            end = static_cast<uint64_t>(nextData);
            data = false;
        }
        else
        {
            const off_t nextHole = ::lseek(fd, static_cast<off_t>(offset), SEEK_HOLE);
            start = offset;
            // A failed SEEK_HOLE gives -1, which makes everything from offset on count as data.
            end = nextHole > nextData ? static_cast<uint64_t>(nextHole) : std::numeric_limits<uint64_t>::max();
            data = true;
        }
    }
    return {data, std::min(n, end - offset)};
}

uint64_t FileExtents::roomForCopy(int fd, uint64_t size)
{
    struct stat status
    {
    };
    if (fd < 0 || ::fstat(fd, &status) != 0)
    {
        return size;
    }
    const uint64_t block = status.st_blksize > 0 ? static_cast<uint64_t>(status.st_blksize) : 4096;
    FileExtents extents(fd);
    uint64_t room = 0;
    for (uint64_t offset = 0; offset < size;)
    {
        const auto [isData, length] = extents.at(offset, size - offset);
        if (isData)
        {
            room += length + block;
        }
        offset += length;
    }
    // Many short stretches would each add a block; the cap is what one unbroken stretch gives.
    return std::min(room, size + block);
}
} // namespace ostrel::utils
