#pragma once

#include <sys/stat.h>

#include <string>

namespace ostrel::utils
{
// An open descriptor of a file or directory of the change store, which
// holds the user's text: closed when the object goes. The checks that make
// such a file fit live here, for every place that opens one: a regular file
// (or a directory) owned by the user, never reached through a symbolic
// link, and private (0600, a directory 0700).
class PrivateFile
{
public:
    enum class Kind
    {
        File,
        Directory
    };

    explicit PrivateFile(int fd = -1) noexcept : fd(fd) {}
    PrivateFile(PrivateFile&& other) noexcept : fd(other.release()) {}
    PrivateFile& operator=(PrivateFile&& other) noexcept;
    PrivateFile(const PrivateFile&) = delete;
    PrivateFile& operator=(const PrivateFile&) = delete;
    ~PrivateFile();

    int get() const { return fd; }
    bool isOpen() const { return fd >= 0; }
    int release() noexcept;
    // Closes the descriptor now; false when the system reported a failure
    // (errno tells which), as a last write can show only here.
    bool close() noexcept;

    // Opens name relative to the directory descriptor at (AT_FDCWD: a path)
    // with flags, never following a symbolic link and never blocking on a
    // FIFO planted in its place. Not open when the call failed: errno tells
    // why.
    static PrivateFile openAt(int at, const std::string& name, int flags, mode_t mode = 0600);

    // What makes the open fd unfit: it must be of the kind, owned by the
    // user, and private, which it is made when it can be. Empty when
    // nothing is wrong; status receives what fstat gave.
    static std::string problem(int fd, Kind kind, struct stat& status);

    // Whether anything stands at path, a dangling link included.
    static bool exists(const std::string& path);

private:
    int fd;
};
} // namespace ostrel::utils
