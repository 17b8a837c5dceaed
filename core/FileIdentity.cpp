/*
 * Tells files apart by device and inode, not by path, so a renamed file stays the same and a
 * replacement under its name does not.
 */
#include "core/FileIdentity.h"

namespace ostrel::utils
{
bool FileIdentity::doesNameHold(const std::string& path, const struct stat& held)
{
    struct stat named
    {
    };
    return ::lstat(path.c_str(), &named) == 0 && isSameFile(named, held);
}

bool FileIdentity::doesNameHold(const std::string& path, int fd)
{
    struct stat held
    {
    };
    return fd >= 0 && ::fstat(fd, &held) == 0 && doesNameHold(path, held);
}

bool FileIdentity::isSameFile(const struct stat& one, const struct stat& other)
{
    // Inode numbers repeat across file systems, so the device must match too.
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

bool FileIdentity::isUnchanged(const struct stat& then, const struct stat& now)
{
    // Two writes within one second differ only in the nanoseconds.
    return isSameFile(then, now) && then.st_size == now.st_size && then.st_mtim.tv_sec == now.st_mtim.tv_sec &&
           then.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
}
} // namespace ostrel::utils
