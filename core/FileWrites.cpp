/*
 * Carries reads and writes through to the last byte over system calls that may stop short, syncs
 * folders, and builds names that fit a folder's limit. The sync by path throws whatever reason
 * trySyncFolder returns, so both let the same failures pass.
 */
#include "core/FileWrites.h"

#include "core/Exceptions.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace ostrel::utils
{
using exception::OstrelRuntimeException;

void FileWrites::writeAll(int fd, const char* data, uint64_t n, const std::string& what)
{
    while (n > 0)
    {
        const ssize_t written = ::write(fd, data, n);
        if (written < 0 && errno == EINTR)
            continue;
        // A write that returns 0 sets no errno, so ENOSPC is given as the reason.
        if (written <= 0)
            throw OstrelRuntimeException("Could not write", what, ":", std::strerror(written < 0 ? errno : ENOSPC));
        data += written;
        n -= static_cast<uint64_t>(written);
    }
}

FileWrites::ReadOutcome FileWrites::readAll(int fd, char* data, uint64_t n, uint64_t offset)
{
    return readAll([fd](char* into, size_t count, off_t at) { return ::pread(fd, into, count, at); }, data, n,
                   offset);
}

void FileWrites::syncFolder(const std::string& folder)
{
    const std::string reason = trySyncFolder(folder);
    if (!reason.empty())
        throw OstrelRuntimeException("Could not sync", folder, ":", reason);
}

std::string FileWrites::trySyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno == EACCES ? "" : std::strerror(errno);
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL;
    // The reason is taken before close, which may change errno.
    const std::string reason = synced ? "" : std::strerror(errno);
    ::close(fd);
    return reason;
}

void FileWrites::syncFolder(int fd, const std::string& folder)
{
    if (::fsync(fd) != 0 && errno != EINVAL)
        throw OstrelRuntimeException("Could not sync", folder, ":", std::strerror(errno));
}

std::string FileWrites::folderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string FileWrites::fittedName(const std::string& folder, const std::string& prefix, std::string base,
                                   const std::string& suffix)
{
    const long found = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 both on failure and for no limit; NAME_MAX serves for either.
    const std::size_t limit = found > 0 ? static_cast<std::size_t>(found) : NAME_MAX;
    if (prefix.size() + base.size() + suffix.size() > limit)
    {
        std::size_t keep = limit > prefix.size() + suffix.size() ? limit - prefix.size() - suffix.size() : 0;
        // base[keep] is the first byte cut off. If it continues a character, the cut moves back to
        // that character's first byte: with keep 250 and a three-byte character at 249 to 251,
        // keep becomes 249 and the whole character goes.
        while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80)
            --keep;
        base.resize(keep);
    }
    return prefix + base + suffix;
}

std::string FileWrites::hiddenBeside(const std::string& path, const std::string& suffix)
{
    const auto slash = path.rfind('/');
    const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string folder = folderOf(path);
    std::string name = fittedName(folder, ".", base, suffix);
    // Only a shortened name can equal base, since a full one is longer by the dot and the suffix.
    // With a limit of 255, 251 dots and a four-byte suffix come back unchanged; the second call
    // passes 249 dots and gives 254 bytes.
    if (name == base)
    {
        // A name of dots ending in the suffix, shortened, comes back as
        // itself: one byte shorter, it is another name.
        name = fittedName(folder, ".", base.substr(0, name.size() - 2 - suffix.size()), suffix);
    }
    return prefix + name;
}
} // namespace ostrel::utils
