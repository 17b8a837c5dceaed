#include "actions/SaveLock.h"

#include "core/FileIdentity.h"
#include "core/FileWrites.h"
#include "core/Signals.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

namespace ostrel::action
{
namespace
{
// How long a wait for another save's lock pauses between two tries: short
// next to a person's patience, long next to the few system calls a save
// makes while it holds the lock.
constexpr long PAUSE_NS = 10'000'000;
// Readable by every saver of the name, writable by its owner.
constexpr mode_t LOCK_FILE_MODE = 0644;
// A record: a file's device, number and size, 20 decimal digits each.
constexpr std::size_t RECORD_SIZE = 63;

std::string recordOf(const struct stat& file)
{
    char text[RECORD_SIZE + 1];
    std::snprintf(text, sizeof text, "%020" PRIuMAX " %020" PRIuMAX " %020" PRIuMAX "\n",
                  static_cast<uintmax_t>(file.st_dev), static_cast<uintmax_t>(file.st_ino),
                  static_cast<uintmax_t>(file.st_size));
    return std::string(text, RECORD_SIZE);
}

// The file a record names; nothing when the text is no record.
std::optional<struct stat> fileRecorded(const std::string& text)
{
    uintmax_t device = 0;
    uintmax_t inode = 0;
    uintmax_t size = 0;
    if (text.size() != RECORD_SIZE ||
        std::sscanf(text.c_str(), "%" SCNuMAX " %" SCNuMAX " %" SCNuMAX, &device, &inode, &size) != 3)
    {
        return std::nullopt;
    }
    struct stat file
    {
    };
    file.st_dev = static_cast<dev_t>(device);
    file.st_ino = static_cast<ino_t>(inode);
    file.st_size = static_cast<off_t>(size);
    // Only the very text a save writes.
    if (recordOf(file) != text)
    {
        return std::nullopt;
    }
    return file;
}

// Pauses a wait, with a hang-up and SIGTERM let through: the run that they
// end does not wait on.
void pauseWait()
{
    const timespec pause{0, PAUSE_NS};
    const sigset_t mask = utils::helpers::hangUpWaitMask();
    ::ppoll(nullptr, 0, &pause, &mask);
}

// Locks fd exclusively, waiting as wait says until deadline; begun tells
// whether the wait has begun (for this or an earlier file of the lock).
SaveLock::Outcome lockWaiting(int fd, std::chrono::steady_clock::time_point deadline, const SaveLock::Wait& wait,
                              bool& begun)
{
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        if (errno == EINTR)
        {
            continue;
        }
        if (errno != EWOULDBLOCK)
        {
            // A file system without locks.
            return SaveLock::Outcome::NOTHING_TO_LOCK;
        }
        if (!begun)
        {
            begun = true;
            if (wait.begins)
            {
                wait.begins();
            }
        }
        if (wait.interrupted && wait.interrupted())
        {
            return SaveLock::Outcome::INTERRUPTED;
        }
        if (std::chrono::steady_clock::now() >= deadline)
        {
            return SaveLock::Outcome::TIMED_OUT;
        }
        pauseWait();
    }
    return SaveLock::Outcome::LOCKED;
}
} // namespace

std::string SaveLock::fileOf(const std::string& name)
{
    return utils::FileWrites::hiddenBeside(name, ".oxl.lock");
}

int SaveLock::openLockable(const std::string& path)
{
    constexpr int FLAGS = O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDONLY | FLAGS);
    if (fd < 0 && errno == EACCES)
    {
        // A file its user may write but not read.
        fd = ::open(path.c_str(), O_WRONLY | FLAGS);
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

SaveLock::~SaveLock()
{
    release();
}

void SaveLock::release() noexcept
{
    // Removed only while its name still holds it: a save that waits on it
    // finds it gone once it has the lock, and takes the one under the name.
    if (lockFile >= 0 && ownsRecord && utils::FileIdentity::doesNameHold(lockPath, lockFile))
    {
        ::unlink(lockPath.c_str());
    }
    closeLockFile();
    if (heldFile >= 0)
    {
        ::close(heldFile);
        heldFile = -1;
    }
}

void SaveLock::closeLockFile() noexcept
{
    if (lockFile >= 0)
    {
        ::close(lockFile);
        lockFile = -1;
    }
    lockWritable = false;
    ownsRecord = false;
    abandonedFile.reset();
}

bool SaveLock::openLockFile(const std::string& name, bool make)
{
    constexpr int FLAGS = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    lockPath = fileOf(name);
    // Made, or else opened as it is; the save that held it may remove it
    // between the two, and then it is made again.
    do
    {
        lockFile = make ? ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_EXCL | FLAGS, LOCK_FILE_MODE) : -1;
        lockWritable = lockFile >= 0;
        if (lockFile >= 0)
        {
            // The mode whatever the umask: every saver of the name opens it.
            ::fchmod(lockFile, LOCK_FILE_MODE);
            break;
        }
        if (make && errno != EEXIST)
        {
            break;
        }
        lockFile = ::open(lockPath.c_str(), O_RDWR | FLAGS);
        lockWritable = lockFile >= 0;
        if (lockFile < 0 && errno == EACCES)
        {
            // Another user's lock file.
            lockFile = ::open(lockPath.c_str(), O_RDONLY | FLAGS);
        }
    } while (lockFile < 0 && errno == ENOENT && make);
    struct stat found
    {
    };
    if (lockFile >= 0 && (::fstat(lockFile, &found) != 0 || !S_ISREG(found.st_mode)))
    {
        closeLockFile();
    }
    return lockFile >= 0;
}

bool SaveLock::settleLockFile()
{
    if (!utils::FileIdentity::doesNameHold(lockPath, lockFile))
    {
        return false;
    }
    // A file of that name with other content than a record is none of the
    // saves': it serves for the lock, and is never written or removed.
    char text[RECORD_SIZE + 1];
    const ssize_t size = ::pread(lockFile, text, sizeof text, 0);
    abandonedFile = size > 0 ? fileRecorded(std::string(text, static_cast<std::size_t>(size))) : std::nullopt;
    ownsRecord = lockWritable && (size == 0 || abandonedFile.has_value());
    return true;
}

SaveLock::Outcome SaveLock::take(const std::string& name, const Wait& wait)
{
    release();
    const auto deadline = std::chrono::steady_clock::now() + wait.limit;
    bool begun = false;
    while (openLockFile(name, true))
    {
        const Outcome outcome = lockWaiting(lockFile, deadline, wait, begun);
        if (outcome == Outcome::INTERRUPTED || outcome == Outcome::TIMED_OUT)
        {
            release();
            return outcome;
        }
        if (outcome == Outcome::LOCKED && settleLockFile())
        {
            break;
        }
        // No locks here, or the save that held the lock removed its file
        // meanwhile: the name's lock file now is another.
        closeLockFile();
        if (outcome != Outcome::LOCKED)
        {
            break;
        }
    }
    while (true)
    {
        const int fd = openLockable(name);
        if (fd < 0)
        {
            break;
        }
        const Outcome outcome = lockWaiting(fd, deadline, wait, begun);
        if (outcome == Outcome::INTERRUPTED || outcome == Outcome::TIMED_OUT)
        {
            ::close(fd);
            release();
            return outcome;
        }
        if (outcome == Outcome::LOCKED && utils::FileIdentity::doesNameHold(name, fd))
        {
            heldFile = fd;
            break;
        }
        // The save that held the lock put another file under the name.
        ::close(fd);
        if (outcome != Outcome::LOCKED)
        {
            break;
        }
    }
    return lockFile >= 0 || heldFile >= 0 ? Outcome::LOCKED : Outcome::NOTHING_TO_LOCK;
}

bool SaveLock::takeIfFree(const std::string& name)
{
    release();
    if (!openLockFile(name, false))
    {
        return false;
    }
    if (::flock(lockFile, LOCK_EX | LOCK_NB) != 0 || !settleLockFile())
    {
        closeLockFile();
        return false;
    }
    return true;
}

void SaveLock::record(int fd, uint64_t size)
{
    struct stat file
    {
    };
    if (lockFile < 0 || !ownsRecord || ::fstat(fd, &file) != 0)
    {
        return;
    }
    file.st_size = static_cast<off_t>(size);
    const std::string text = recordOf(file);
    // Where the record cannot be written, the file it would name is no
    // leftover known to the next save: one of any other mode than a new
    // file's stays beside the name.
    static_cast<void>(::pwrite(lockFile, text.data(), text.size(), 0));
}
} // namespace ostrel::action
