// A library preloaded (LD_PRELOAD) into a real binary to make its file
// calls under one folder fail or end the process, one call at a time:
//   OSTREL_FAULT_DIR    the folder whose files count (a path prefix)
//   OSTREL_FAULT_EXACT  when 1, only the calls on that folder itself count
//                       (a sync of the folder), not those on its files
//   OSTREL_FAULT_CALL   when set, only the calls of that name count
//   OSTREL_FAULT_AT     the number of the counted call that is hit (from 1)
//   OSTREL_FAULT_KILL   when 1, that call kills the process (SIGKILL)
//                       before it is made, instead of failing; when
//                       "after", the call is made and then kills it
//   OSTREL_FAULT_STOP   when 1, that call stops the process (SIGSTOP)
//                       before it is made, and is made once the process
//                       goes on: a test catches the process in the middle
//   OSTREL_FAULT_LOG    a file that gets one line per counted call
//   OSTREL_FAULT_NO_TMPFILE  when 1, every open of an unnamed file
//                       (O_TMPFILE) fails with EOPNOTSUPP, as on a file
//                       system without them (not counted)
// Counted calls: write, writev, pwrite, fsync, fdatasync, syncfs, rename,
// renameat, unlink and unlinkat. A failed call returns -1 with ENOSPC (EIO
// for the syncs) and does nothing.
// It can also put another file under a name at the moment the process opens
// that name, as another program's rename would between a look and an open:
//   OSTREL_SWAP_TARGET  the path, exactly as opened (open, and fopen64,
//                       through which the C++ file streams open)
//   OSTREL_SWAP_SOURCE  the file renamed over it first, whenever it exists

#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
std::atomic<long> counted{0};
// The call hit is to be made, and the process killed once it returns.
thread_local bool killAfterCall = false;

const char* setting(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string pathOfDescriptor(int fd)
{
    if (fd == AT_FDCWD)
    {
        char directory[4096];
        return ::getcwd(directory, sizeof directory) != nullptr ? directory : "";
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

std::string pathAt(int directory, const char* name)
{
    if (name != nullptr && name[0] == '/')
        return name;
    return pathOfDescriptor(directory) + "/" + (name != nullptr ? name : "");
}

// Whether the call on path is the one hit. Never calls a counted function
// itself (the log is written through the system call).
bool hit(const char* call, const std::string& path)
{
    const char* folder = setting("OSTREL_FAULT_DIR");
    if (folder == nullptr || path.compare(0, std::strlen(folder), folder) != 0)
        return false;
    const char* only = setting("OSTREL_FAULT_CALL");
    if (only != nullptr && std::strcmp(only, call) != 0)
        return false;
    const char* exact = setting("OSTREL_FAULT_EXACT");
    if (exact != nullptr && std::strcmp(exact, "1") == 0 && path.size() != std::strlen(folder))
        return false;
    const long number = ++counted;
    if (const char* log = setting("OSTREL_FAULT_LOG"))
    {
        const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0)
        {
            const std::string line = std::to_string(number) + " " + call + " " + path + "\n";
            ::syscall(SYS_write, fd, line.data(), line.size());
            ::close(fd);
        }
    }
    const char* at = setting("OSTREL_FAULT_AT");
    if (at == nullptr || std::strtol(at, nullptr, 10) != number)
        return false;
    const char* kill = setting("OSTREL_FAULT_KILL");
    if (kill != nullptr && std::strcmp(kill, "1") == 0)
        ::raise(SIGKILL);
    if (kill != nullptr && std::strcmp(kill, "after") == 0)
    {
        killAfterCall = true;
        return false;
    }
    const char* stop = setting("OSTREL_FAULT_STOP");
    if (stop != nullptr && std::strcmp(stop, "1") == 0)
    {
        ::raise(SIGSTOP);
        return false;
    }
    return true;
}

template <typename Function>
Function real(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// The outcome of a counted call that was made, unless it was the one hit
// to end the process once made.
template <typename Result>
Result made(Result result)
{
    if (killAfterCall)
        ::raise(SIGKILL);
    return result;
}

int failWith(int error)
{
    errno = error;
    return -1;
}

// Before an open of the swap target: the swap source takes its name, when
// it is there (through the system call: the process's own rename counts).
void swapBeforeOpen(const char* path)
{
    const char* target = setting("OSTREL_SWAP_TARGET");
    const char* source = setting("OSTREL_SWAP_SOURCE");
    if (target == nullptr || source == nullptr || path == nullptr || std::strcmp(path, target) != 0)
        return;
    const int saved = errno;
    ::syscall(SYS_renameat, AT_FDCWD, source, AT_FDCWD, target);
    errno = saved;
}

bool refusedUnnamed(int flags)
{
    const char* refuse = setting("OSTREL_FAULT_NO_TMPFILE");
    return (flags & O_TMPFILE) == O_TMPFILE && refuse != nullptr && std::strcmp(refuse, "1") == 0;
}

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? static_cast<mode_t>(va_arg(arguments, int))
                                                                        : 0;
}
} // namespace

extern "C"
{
int open(const char* path, int flags, ...)
{
    static const auto next = real<int (*)(const char*, int, ...)>("open");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    swapBeforeOpen(path);
    return refusedUnnamed(flags) ? failWith(EOPNOTSUPP) : next(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    static const auto next = real<int (*)(const char*, int, ...)>("open64");
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    return refusedUnnamed(flags) ? failWith(EOPNOTSUPP) : next(path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t n)
{
    static const auto next = real<ssize_t (*)(int, const void*, size_t)>("write");
    return hit("write", pathOfDescriptor(fd)) ? failWith(ENOSPC) : made(next(fd, data, n));
}

ssize_t writev(int fd, const iovec* pieces, int count)
{
    static const auto next = real<ssize_t (*)(int, const iovec*, int)>("writev");
    return hit("writev", pathOfDescriptor(fd)) ? failWith(ENOSPC) : made(next(fd, pieces, count));
}

ssize_t pwrite(int fd, const void* data, size_t n, off_t offset)
{
    static const auto next = real<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return hit("pwrite", pathOfDescriptor(fd)) ? failWith(ENOSPC) : made(next(fd, data, n, offset));
}

int fsync(int fd)
{
    static const auto next = real<int (*)(int)>("fsync");
    return hit("fsync", pathOfDescriptor(fd)) ? failWith(EIO) : made(next(fd));
}

int fdatasync(int fd)
{
    static const auto next = real<int (*)(int)>("fdatasync");
    return hit("fdatasync", pathOfDescriptor(fd)) ? failWith(EIO) : made(next(fd));
}

int syncfs(int fd)
{
    static const auto next = real<int (*)(int)>("syncfs");
    return hit("syncfs", pathOfDescriptor(fd)) ? failWith(EIO) : made(next(fd));
}

int rename(const char* from, const char* to)
{
    static const auto next = real<int (*)(const char*, const char*)>("rename");
    return hit("rename", pathAt(AT_FDCWD, to)) ? failWith(ENOSPC) : made(next(from, to));
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to)
{
    static const auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
    return hit("renameat", pathAt(toDirectory, to)) ? failWith(ENOSPC)
                                                    : made(next(fromDirectory, from, toDirectory, to));
}

FILE* fopen64(const char* path, const char* mode)
{
    static const auto next = real<FILE* (*)(const char*, const char*)>("fopen64");
    swapBeforeOpen(path);
    return next(path, mode);
}

int unlink(const char* path)
{
    static const auto next = real<int (*)(const char*)>("unlink");
    return hit("unlink", pathAt(AT_FDCWD, path)) ? failWith(EIO) : made(next(path));
}

int unlinkat(int directory, const char* path, int flags)
{
    static const auto next = real<int (*)(int, const char*, int)>("unlinkat");
    return hit("unlinkat", pathAt(directory, path)) ? failWith(EIO) : made(next(directory, path, flags));
}
}
