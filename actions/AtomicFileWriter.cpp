#include "actions/AtomicFileWriter.h"

#include "actions/FileRangeCopier.h"
#include "actions/SaveLock.h"

#include "core/Exceptions.h"
#include "core/FileAttributes.h"
#include "core/FileWrites.h"
#include "core/FileIdentity.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace ostrel::action
{
using utils::FileWrites;
using utils::exception::OstrelRuntimeException;

namespace
{
constexpr unsigned ATTEMPTS = 1000;
// What older builds marked the file of a save with until it took its final
// name: an extended attribute. A file of theirs that carries it is a save's.
constexpr const char* OLDER_SAVE_MARK = "user.ostrel.save";

std::string reason()
{
    return std::strerror(errno);
}

// The files of interrupted saves that their user kept: held open, and so
// locked, until the run ends.
std::vector<int> keptFiles;

// Removes the file at path, a hidden name of a save, when it is a leftover
// of a run that has ended: a regular file of the user that no live save
// holds locked, and that has the mode every save gives its file until it is
// finished (0600), or carries an older build's mark, or is the file that
// the save of an ended run recorded under the name's lock (abandoned, see
// SaveLock: the same file, of the size recorded, known whatever mode it
// took; the caller holds that lock, so no live save is at that step). A
// live save holds its file locked from before the file has a name until
// after the rename that takes the name away. True when it went.
bool removeIfLeftover(const std::string& path, const std::optional<struct stat>& abandoned)
{
    struct stat found
    {
    };
    if (::lstat(path.c_str(), &found) != 0 || !S_ISREG(found.st_mode) || found.st_uid != ::geteuid())
    {
        return false;
    }
    const bool recorded =
        abandoned && utils::FileIdentity::isSameFile(found, *abandoned) && found.st_size == abandoned->st_size;
    if (!recorded && (found.st_mode & 07777) != 0600 && ::lgetxattr(path.c_str(), OLDER_SAVE_MARK, nullptr, 0) < 0)
    {
        return false;
    }
    const int fd = SaveLock::openLockable(path);
    struct stat opened
    {
    };
    // Still the file looked at, unlocked, and still under the name: the
    // name is looked at with the lock held, which a save that made the
    // file takes before it counts the name as its own. A recorded file of
    // a mode that keeps its owner from opening it is past that step.
    const bool removable =
        fd >= 0 ? ::fstat(fd, &opened) == 0 && utils::FileIdentity::isSameFile(opened, found) &&
                      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && utils::FileIdentity::doesNameHold(path, found)
                : recorded && utils::FileIdentity::doesNameHold(path, found);
    const bool removed = removable && ::unlink(path.c_str()) == 0;
    if (fd >= 0)
    {
        ::close(fd);
    }
    return removed;
}

// Whether the links of the process's descriptors can be reached (not where
// /proc is not mounted): an unnamed file gets its name through them.
bool descriptorLinksReachable(int fd)
{
    return ::access(("/proc/self/fd/" + std::to_string(fd)).c_str(), F_OK) == 0;
}

// Makes a file under the first hidden name of target that make (which
// answers 0, or the errno of its failure) can take: a name held by a
// leftover of an ended run is freed and tried again, any other name taken
// is passed over. Returns the name; throws for any other failure.
template <typename Make> std::string firstFreeName(const std::string& target, Make make)
{
    bool retried = false;
    for (unsigned attempt = 0; attempt < ATTEMPTS; ++attempt)
    {
        const std::string candidate = AtomicFileWriter::hiddenName(target, attempt);
        const int error = make(candidate);
        if (error == 0)
        {
            return candidate;
        }
        if (error != EEXIST)
        {
            throw OstrelRuntimeException("Could not create a file in", FileWrites::folderOf(target), ":",
                                         std::strerror(error));
        }
        if (!retried && removeIfLeftover(candidate, std::nullopt))
        {
            retried = true;
            --attempt;
            continue;
        }
        retried = false;
    }
    throw OstrelRuntimeException("Could not create a file in", FileWrites::folderOf(target), ":",
                                 "every hidden name of", target, "is taken");
}

} // namespace

std::string AtomicFileWriter::hiddenName(const std::string& target, unsigned attempt)
{
    return FileWrites::hiddenBeside(target, (attempt == 0 ? "" : "." + std::to_string(attempt)) + ".oxl");
}

mode_t AtomicFileWriter::newFileMode()
{
    // The umask can only be read by setting it; it is put back at once.
    const mode_t mask = ::umask(077);
    ::umask(mask);
    return 0666 & ~mask;
}

void AtomicFileWriter::removeLeftovers(const std::string& target)
{
    // The name's lock, where no save holds it, tells the file that a save
    // of an ended run was about to put under the name.
    SaveLock lock;
    const bool locked = lock.takeIfFree(target);
    removeLeftovers(target, locked ? lock.abandoned() : std::nullopt);
}

void AtomicFileWriter::removeLeftovers(const std::string& target, const std::optional<struct stat>& abandoned)
{
    // Every hidden name: saves take the first free name, but the files
    // before a leftover may have gone since (renamed over the target, or
    // removed), leaving free names before it.
    for (unsigned attempt = 0; attempt < ATTEMPTS; ++attempt)
    {
        removeIfLeftover(hiddenName(target, attempt), abandoned);
    }
}

AtomicFileWriter::AtomicFileWriter(const std::string& target) : target(target)
{
    const std::string folder = FileWrites::folderOf(target);
    descriptor = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor >= 0)
    {
        if (descriptorLinksReachable(descriptor))
        {
            // Locked before it has a name, so that it is never taken for a
            // leftover.
            ::flock(descriptor, LOCK_EX);
            return;
        }
        // Without the links the file could never be named.
        ::close(descriptor);
        descriptor = -1;
    }
    // No unnamed files on this file system (or this kernel): a named one.
    else if (errno != EOPNOTSUPP && errno != EISDIR)
    {
        throw OstrelRuntimeException("Could not create a file in", folder, ":", reason());
    }
    createNamed();
}

void AtomicFileWriter::createNamed()
{
    while (true)
    {
        path = firstFreeName(target, [this](const std::string& candidate) {
            descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            return descriptor >= 0 ? 0 : errno;
        });
        // Between its creation and the lock another save may have taken
        // the empty file for a leftover (it looks with the lock held, which
        // this waits for): the file is this save's only while its name
        // still holds it once the lock is taken.
        ::flock(descriptor, LOCK_EX);
        if (holds(path))
        {
            break;
        }
        ::close(descriptor);
        descriptor = -1;
    }
}

void AtomicFileWriter::recordIn(SaveLock& lock) const
{
    lock.record(descriptor, size);
}

bool AtomicFileWriter::holds(const std::string& name) const
{
    return utils::FileIdentity::doesNameHold(name, descriptor);
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (!done)
    {
        discard();
    }
}

void AtomicFileWriter::write(const std::vector<char>& bytes, uint64_t n)
{
    const uint64_t count = std::min<uint64_t>(n, bytes.size());
    FileWrites::writeAll(descriptor, bytes.data(), count, target);
    size += count;
    holeAtEnd = holeAtEnd && count == 0;
}

uint64_t AtomicFileWriter::copyFrom(int in, uint64_t offset, uint64_t n, FileRangeCopierInterface& copier)
{
    uint64_t copied = 0;
    while (copied < n)
    {
        auto from = static_cast<off_t>(offset + copied);
        const ssize_t got = copier.copyRange(in, &from, descriptor, static_cast<size_t>(n - copied));
        if (got > 0)
        {
            copied += static_cast<uint64_t>(got);
            size += static_cast<uint64_t>(got);
            holeAtEnd = false;
            continue;
        }
        if (got == 0)
        {
            break;
        }
        if (errno == EINTR)
        {
            continue;
        }
        if (errno == EXDEV || errno == EOPNOTSUPP || errno == EINVAL || errno == ENOSYS)
        {
            break;
        }
        throw OstrelRuntimeException("Could not write", target, ":", reason());
    }
    return copied;
}

void AtomicFileWriter::skip(uint64_t n)
{
    if (n == 0)
    {
        return;
    }
    if (::lseek(descriptor, static_cast<off_t>(n), SEEK_CUR) < 0)
    {
        throw OstrelRuntimeException("Could not write", target, ":", reason());
    }
    size += n;
    holeAtEnd = true;
}

void AtomicFileWriter::finish(const utils::FileAttributes* replaced, const struct stat* permissions,
                              const std::function<void()>& whileReadable)
{
    // Messages name the target: the new file's own name, hidden, means
    // nothing to its user.
    if (holeAtEnd && ::ftruncate(descriptor, static_cast<off_t>(size)) != 0)
    {
        throw OstrelRuntimeException("Could not write", target, ":", reason());
    }
    if (whileReadable)
    {
        whileReadable();
    }
    if (replaced != nullptr)
    {
        replaced->applyTo(descriptor, target);
    }
    else if (permissions != nullptr && ::fchmod(descriptor, permissions->st_mode & 07777) != 0)
    {
        throw OstrelRuntimeException("Could not set permissions for", target, ":", reason());
    }
    if (::fsync(descriptor) != 0)
    {
        throw OstrelRuntimeException("Could not write", target, ":", reason());
    }
}

std::optional<AtomicFileWriter::Reading> AtomicFileWriter::openForReading() const
{
    if (descriptor < 0)
    {
        return std::nullopt;
    }
    int fd = ::open(("/proc/self/fd/" + std::to_string(descriptor)).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
    {
        return Reading{fd, "/proc/self/fd/" + std::to_string(fd)};
    }
    if (path.empty())
    {
        return std::nullopt;
    }
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat opened
    {
    };
    struct stat own
    {
    };
    if (fd >= 0 && ::fstat(fd, &opened) == 0 && ::fstat(descriptor, &own) == 0 &&
        utils::FileIdentity::isSameFile(opened, own))
    {
        return Reading{fd, path};
    }
    if (fd >= 0)
    {
        ::close(fd);
    }
    return std::nullopt;
}

const std::string& AtomicFileWriter::name()
{
    if (!path.empty())
    {
        return path;
    }
    // An unnamed file is linked into the folder through its descriptor.
    const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
    path = firstFreeName(target, [&self](const std::string& candidate) {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    });
    return path;
}

void AtomicFileWriter::close()
{
    if (descriptor < 0)
    {
        return;
    }
    const int fd = descriptor;
    descriptor = -1;
    if (::close(fd) != 0)
    {
        throw OstrelRuntimeException("Could not write", target, ":", reason());
    }
}

std::string AtomicFileWriter::replace(const std::string& finalName, bool onlyNew)
{
    name();
    // The file stays open, and locked, until the name holds it: until then
    // no other save can take it for a leftover and put its own file under
    // its hidden name.
    bool renamed = false;
    bool tried = false;
    if (onlyNew)
    {
        renamed = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, finalName.c_str(), RENAME_NOREPLACE) == 0;
        if (!renamed && errno == EEXIST)
        {
            discard();
            throw utils::exception::OstrelFileConcurrentlyModifiedException("File :", finalName,
                                                                            "was made while it was saved to");
        }
        tried = renamed || (errno != EINVAL && errno != ENOSYS);
    }
    if (!tried)
    {
        renamed = std::rename(path.c_str(), finalName.c_str()) == 0;
    }
    if (!renamed)
    {
        const std::string why = reason();
        discard();
        throw OstrelRuntimeException("Could not save to", finalName, ":", why);
    }
    if (!holds(finalName))
    {
        // What the rename moved was not this file: another program put
        // its own under the hidden name.
        done = true;
        ::close(descriptor);
        descriptor = -1;
        throw OstrelRuntimeException("Could not save to", finalName, ":",
                                     "another file took the name of the file written");
    }
    return handedOver(finalName);
}

std::string AtomicFileWriter::handedOver(const std::string& finalName)
{
    done = true;
    std::string unconfirmed;
    if (descriptor >= 0)
    {
        if (::close(descriptor) != 0)
        {
            unconfirmed = reason();
        }
        descriptor = -1;
    }
    const std::string unsynced = FileWrites::trySyncFolder(FileWrites::folderOf(finalName));
    return unconfirmed.empty() ? unsynced : unconfirmed;
}

void AtomicFileWriter::keep()
{
    name();
    if (descriptor >= 0)
    {
        keptFiles.push_back(descriptor);
        descriptor = -1;
    }
    done = true;
}

void AtomicFileWriter::discard() noexcept
{
    // Only ever the file this writer made: its name is removed only while
    // it still holds it.
    if (!path.empty() && (descriptor < 0 || holds(path)))
    {
        ::unlink(path.c_str());
    }
    if (descriptor >= 0)
    {
        ::close(descriptor);
        descriptor = -1;
    }
    done = true;
}
} // namespace ostrel::action
