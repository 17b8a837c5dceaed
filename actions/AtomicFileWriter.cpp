#include "actions/AtomicFileWriter.h"

#include "actions/FileRangeCopier.h"

#include "core/Exceptions.h"
#include "core/FileWrites.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace ostrel::action
{
using utils::exception::OstrelRuntimeException;

namespace
{
std::string reason()
{
    return std::strerror(errno);
}

// The name tried at the given attempt: the preferred one first, then a
// number before its extension.
std::string candidateName(const std::string& preferredPath, unsigned attempt)
{
    if (attempt == 0)
    {
        return preferredPath;
    }
    const std::string number = "." + std::to_string(attempt);
    const auto slash = preferredPath.rfind('/');
    const auto dot = preferredPath.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > (slash == std::string::npos ? 0 : slash + 1);
    if (!hasExtension)
    {
        return preferredPath + number;
    }
    return preferredPath.substr(0, dot) + number + preferredPath.substr(dot);
}
} // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& preferredPath)
{
    constexpr unsigned ATTEMPTS = 1000;
    for (unsigned attempt = 0; attempt < ATTEMPTS; ++attempt)
    {
        const std::string candidate = candidateName(preferredPath, attempt);
        descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor >= 0)
        {
            path = candidate;
            return;
        }
        if (errno != EEXIST)
        {
            throw OstrelRuntimeException("Could not create", candidate, ":", reason());
        }
    }
    throw OstrelRuntimeException("Could not create", preferredPath, ":", "every free name is taken");
}

AtomicFileWriter::~AtomicFileWriter()
{
    if (!finished && !kept)
    {
        discard();
    }
}

void AtomicFileWriter::write(const std::vector<char>& bytes, uint64_t n)
{
    const uint64_t count = std::min<uint64_t>(n, bytes.size());
    utils::FileWrites::writeAll(descriptor, bytes.data(), count, path);
    size += count;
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
        throw OstrelRuntimeException("Could not write", path, ":", reason());
    }
    return copied;
}

void AtomicFileWriter::finish(const struct stat* permissions, const struct stat* owner)
{
    // The owner first: a change of owner clears the set-id bits, which the
    // permissions then put back.
    if (owner != nullptr && ::fchown(descriptor, owner->st_uid, owner->st_gid) != 0 && errno != EPERM)
    {
        throw OstrelRuntimeException("Could not set owner for", path, ":", reason());
    }
    if (permissions != nullptr && ::fchmod(descriptor, permissions->st_mode & 07777) != 0)
    {
        throw OstrelRuntimeException("Could not set permissions for", path, ":", reason());
    }
    if (::fsync(descriptor) != 0)
    {
        throw OstrelRuntimeException("Could not write", path, ":", reason());
    }
    const int fd = descriptor;
    descriptor = -1;
    if (::close(fd) != 0)
    {
        throw OstrelRuntimeException("Could not write", path, ":", reason());
    }
    finished = true;
}

void AtomicFileWriter::replace(const std::string& target)
{
    if (std::rename(path.c_str(), target.c_str()) != 0)
    {
        const std::string why = reason();
        ::unlink(path.c_str());
        throw OstrelRuntimeException("Could not change file name from", path, "to", target, ":", why);
    }
    utils::FileWrites::syncFolder(utils::FileWrites::folderOf(target));
}

void AtomicFileWriter::keep()
{
    kept = true;
    if (descriptor >= 0)
    {
        ::close(descriptor);
        descriptor = -1;
    }
}

void AtomicFileWriter::discard() noexcept
{
    if (descriptor >= 0)
    {
        ::close(descriptor);
        descriptor = -1;
    }
    ::unlink(path.c_str());
}
} // namespace ostrel::action
