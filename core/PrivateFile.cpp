/*
 * Owns a file descriptor and closes it when the owner goes or takes over another. A move hands the
 * descriptor on and leaves -1 behind, which marks a handle as not open. The fitness checks work on
 * the open descriptor rather than on a name, so they judge the very file that was opened.
 */
#include "core/PrivateFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace ostrel::utils
{
PrivateFile& PrivateFile::operator=(PrivateFile&& other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its stale number.
    if (this != &other)
    {
        if (fd >= 0)
            ::close(fd);
        fd = other.release();
    }
    return *this;
}

PrivateFile::~PrivateFile()
{
    if (fd >= 0)
        ::close(fd);
}

int PrivateFile::release() noexcept
{
    const int released = fd;
    fd = -1;
    return released;
}

bool PrivateFile::close() noexcept
{
    // The descriptor is given up before the result is known, so the destructor does not close that
    // number again after a failure. With nothing open, ::close(-1) fails and the answer is false.
    return ::close(release()) == 0;
}

PrivateFile PrivateFile::openAt(int at, const std::string& name, int flags, mode_t mode)
{
    return PrivateFile(::openat(at, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode));
}

std::string PrivateFile::problem(int fd, Kind kind, struct stat& status)
{
    if (::fstat(fd, &status) != 0)
        return "cannot be examined";
    const bool directory = kind == Kind::Directory;
    if (directory ? !S_ISDIR(status.st_mode) : !S_ISREG(status.st_mode))
        return directory ? "is not a directory" : "is not a regular file";
    if (status.st_uid != ::geteuid())
        return "is not owned by the user";
    const mode_t privateMode = directory ? 0700 : 0600;
    // The mask takes in the set-id and sticky bits too. A file at 0644 is brought to 0600, while
    // status keeps the mode read before.
    if ((status.st_mode & 07777) != privateMode && ::fchmod(fd, privateMode) != 0)
        return "cannot be made private";
    return {};
}

bool PrivateFile::exists(const std::string& path)
{
    struct stat status
    {
    };
    return ::lstat(path.c_str(), &status) == 0;
}
} // namespace ostrel::utils
