#include "actions/AtomicFileWriter.h"

#include "actions/FileRangeCopier.h"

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
// What marks a file as a save's own until it has taken its final name: an
// extended attribute set while the file is new, kept whatever mode the
// file takes, and removed once the rename is done.
constexpr const char* SAVE_MARK = "user.ostrel.save";

std::string reason()
{
    return std::strerror(errno);
}

// The files of interrupted saves that their user kept: held open, and so
// locked, until the run ends.
std::vector<int> keptFiles;

// Removes the file at path, a hidden name of a save, when it is a leftover
// of a run that has ended: a regular file of the user that no live save
// holds locked, and that is marked as a save's own (whatever its mode: a
// save killed after its file took the mode of the file it was to replace
// leaves one of that mode) or has the mode every save gives its file until
// it is finished (0600; where the file system keeps no marks). A live save
// holds its file locked from before the file has a name until after the
// rename that takes the name away. True when it went.
bool removeIfLeftover(const std::string& path)
{
    struct stat found
    {
    };
    if (::lstat(path.c_str(), &found) != 0 || !S_ISREG(found.st_mode) || found.st_uid != ::geteuid() ||
        ((found.st_mode & 07777) != 0600 && ::lgetxattr(path.c_str(), SAVE_MARK, nullptr, 0) < 0))
    {
        return false;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
    {
        // The mode of a file the user may write but not read.
        fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    }
    if (fd < 0)
    {
        return false;
    }
    struct stat opened
    {
    };
    // Still the file looked at, unlocked, and still under the name: the
    // name is looked at with the lock held, which a save that made the
    // file takes before it counts the name as its own.
    const bool removable = ::fstat(fd, &opened) == 0 && utils::FileIdentity::isSameFile(opened, found) &&
                           ::flock(fd, LOCK_EX | LOCK_NB) == 0 && utils::FileIdentity::doesNameHold(path, found);
    const bool removed = removable && ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removed;
}

// Marks the new file open as fd as a save's own; a file system without
// extended attributes keeps no mark. True when it has the mark.
bool mark(int fd)
{
    return ::fsetxattr(fd, SAVE_MARK, "", 0, 0) == 0;
}

// Removes the mark of the new file open as fd; the reason of a failure,
// empty when it went (or was gone already).
std::string unmark(int fd)
{
    if (::fremovexattr(fd, SAVE_MARK) == 0 || errno == ENODATA || errno == ENOTSUP)
    {
        return "";
    }
    return reason();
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
            throw OstrelRuntimeException("Could not create", candidate, ":", std::strerror(error));
        }
        if (!retried && removeIfLeftover(candidate))
        {
            retried = true;
            --attempt;
            continue;
        }
        retried = false;
    }
    throw OstrelRuntimeException("Could not create", AtomicFileWriter::hiddenName(target, 0), ":",
                                 "every free name is taken");
}

} // namespace

std::string AtomicFileWriter::hiddenName(const std::string& target, unsigned attempt)
{
    const auto slash = target.rfind('/');
    const std::string prefix = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string suffix = (attempt == 0 ? "" : "." + std::to_string(attempt)) + ".oxl";
    const std::string folder = FileWrites::folderOf(target);
    std::string name = FileWrites::fittedName(folder, ".", base, suffix);
    if (name == base)
    {
        // A name of dots ending in the suffix, shortened, comes back as
        // itself: one byte shorter, it is another name.
        name = FileWrites::fittedName(folder, ".", base.substr(0, name.size() - 2 - suffix.size()), suffix);
    }
    return prefix + name;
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
    // Every hidden name: saves take the first free name, but the files
    // before a leftover may have gone since (renamed over the target, or
    // removed), leaving free names before it.
    for (unsigned attempt = 0; attempt < ATTEMPTS; ++attempt)
    {
        removeIfLeftover(hiddenName(target, attempt));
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
            marked = mark(descriptor);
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
            marked = mark(descriptor);
            break;
        }
        ::close(descriptor);
        descriptor = -1;
    }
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
    FileWrites::writeAll(descriptor, bytes.data(), count, path.empty() ? target : path);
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
        throw OstrelRuntimeException("Could not write", path.empty() ? target : path, ":", reason());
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
        throw OstrelRuntimeException("Could not write", path.empty() ? target : path, ":", reason());
    }
    size += n;
    holeAtEnd = true;
}

void AtomicFileWriter::finish(const utils::FileAttributes* replaced, const struct stat* permissions)
{
    const std::string& what = path.empty() ? target : path;
    if (holeAtEnd && ::ftruncate(descriptor, static_cast<off_t>(size)) != 0)
    {
        throw OstrelRuntimeException("Could not write", what, ":", reason());
    }
    // The mark stays until the rename is done (a save killed before it
    // leaves a file that the next save knows for a leftover), unless the
    // file's mode keeps its owner from writing it, and so from removing
    // the mark, by then: then it goes before the mode is given.
    const auto beforeMode = [&](mode_t mode) {
        if ((mode & S_IWUSR) != 0 || !marked)
        {
            return;
        }
        if (const std::string failed = unmark(descriptor); !failed.empty())
        {
            throw OstrelRuntimeException("Could not remove the attribute", SAVE_MARK, "from", what, ":", failed);
        }
        marked = false;
    };
    if (replaced != nullptr)
    {
        replaced->applyTo(descriptor, what, beforeMode);
    }
    else if (permissions != nullptr)
    {
        beforeMode(permissions->st_mode & 07777);
        if (::fchmod(descriptor, permissions->st_mode & 07777) != 0)
        {
            throw OstrelRuntimeException("Could not set permissions for", what, ":", reason());
        }
    }
    if (::fsync(descriptor) != 0)
    {
        throw OstrelRuntimeException("Could not write", what, ":", reason());
    }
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
        throw OstrelRuntimeException("Could not write", path.empty() ? target : path, ":", reason());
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
        throw OstrelRuntimeException("Could not change file name from", path, "to", finalName, ":", why);
    }
    if (!holds(finalName))
    {
        // What the rename moved was not this file: another program put
        // its own under the hidden name.
        done = true;
        ::close(descriptor);
        descriptor = -1;
        throw OstrelRuntimeException("Could not change file name from", path, "to", finalName, ":",
                                     "another file took its hidden name");
    }
    return handedOver(finalName);
}

std::string AtomicFileWriter::handedOver(const std::string& finalName)
{
    done = true;
    std::string unconfirmed;
    if (descriptor >= 0)
    {
        // The file has its final name: it is no save's own any longer.
        if (marked)
        {
            if (const std::string failed = unmark(descriptor); !failed.empty())
            {
                unconfirmed = "Could not remove the attribute " + std::string(SAVE_MARK) + " : " + failed;
            }
            marked = false;
        }
        if (::close(descriptor) != 0 && unconfirmed.empty())
        {
            unconfirmed = reason();
        }
        descriptor = -1;
    }
    const std::string unsynced = FileWrites::trySyncFolder(FileWrites::folderOf(finalName));
    return unconfirmed.empty() ? unsynced : unconfirmed;
}

bool AtomicFileWriter::isOpenAs(int fd) const
{
    struct stat own
    {
    };
    struct stat other
    {
    };
    return descriptor >= 0 && fd >= 0 && ::fstat(descriptor, &own) == 0 && ::fstat(fd, &other) == 0 &&
           utils::FileIdentity::isSameFile(own, other);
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
