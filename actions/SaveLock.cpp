#include "actions/SaveLock.h"

#include "core/FileIdentity.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ostrel::action
{
namespace
{
// How long a wait for another save's lock pauses between two tries: short
// next to a person's patience, long next to the few system calls a save
// makes while it holds the lock.
constexpr long PAUSE_NS = 10'000'000;

// The file the name holds, opened without waiting (a FIFO put there would
// wait for a writer) and without following a link (a rename replaces the
// link, not what it points to); -1 when it is no regular file.
int openHeld(const std::string& name)
{
    constexpr int FLAGS = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(name.c_str(), O_RDONLY | FLAGS);
    if (fd < 0 && errno == EACCES)
    {
        // A file its user may write but not read.
        fd = ::open(name.c_str(), O_WRONLY | FLAGS);
    }
    struct stat found
    {
    };
    if (fd >= 0 && (::fstat(fd, &found) != 0 || !S_ISREG(found.st_mode)))
    {
        ::close(fd);
        fd = -1;
    }
    return fd;
}
} // namespace

SaveLock::~SaveLock()
{
    release();
}

void SaveLock::release() noexcept
{
    if (descriptor >= 0)
    {
        ::close(descriptor);
        descriptor = -1;
    }
}

SaveLock::Outcome SaveLock::take(const std::string& name, std::chrono::milliseconds limit,
                                 const std::function<bool()>& interrupted)
{
    release();
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true)
    {
        const int fd = openHeld(name);
        if (fd < 0)
        {
            return Outcome::NOTHING_TO_LOCK;
        }
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            if (errno == EINTR)
            {
                continue;
            }
            if (errno != EWOULDBLOCK)
            {
                // A file system without locks.
                ::close(fd);
                return Outcome::NOTHING_TO_LOCK;
            }
            if (interrupted())
            {
                ::close(fd);
                return Outcome::INTERRUPTED;
            }
            if (std::chrono::steady_clock::now() >= deadline)
            {
                ::close(fd);
                return Outcome::TIMED_OUT;
            }
            const timespec pause{0, PAUSE_NS};
            ::nanosleep(&pause, nullptr);
        }
        if (utils::FileIdentity::doesNameHold(name, fd))
        {
            descriptor = fd;
            return Outcome::LOCKED;
        }
        // The save that held the lock put another file under the name.
        ::close(fd);
    }
}
} // namespace ostrel::action
