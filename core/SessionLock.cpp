#include "core/SessionLock.h"

#include "core/FileIdentity.h"

#include "core/Exceptions.h"
#include "core/PrivateFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ostrel::utils
{
using exception::OstrelRuntimeException;

int openPrivateDirectory(const std::string& parent, const std::string& name)
{
    const std::string directory = parent + name;
    if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST)
        throw OstrelRuntimeException("Cannot create dir :", parent, name, errno);

    PrivateFile opened = PrivateFile::openAt(AT_FDCWD, directory, O_RDONLY | O_DIRECTORY);
    if (!opened.isOpen())
    {
        const int error = errno;
        if (error == ELOOP || error == ENOTDIR)
            throw OstrelRuntimeException("Refusing change store directory :", directory,
                                         "is a symbolic link or not a directory");
        throw OstrelRuntimeException("Could not open change store directory :", directory, error);
    }
    struct stat status
    {
    };
    const std::string problem = PrivateFile::problem(opened.get(), PrivateFile::Kind::Directory, status);
    if (!problem.empty())
        throw OstrelRuntimeException("Refusing change store directory :", directory, problem);
    return opened.release();
}

std::unique_ptr<SessionLock> SessionLock::acquire(const std::string& storageDirectory, const std::string& id)
{
    const std::string directory = storageDirectory + id;
    // A run that ends removes its directory when it is empty; the lock is
    // good only on the directory that still stands under the name, so a
    // lock taken on one removed meanwhile is taken again.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        const int fd = openPrivateDirectory(storageDirectory, id);
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                throw OstrelRuntimeException("Session", id, "is in use by another run of the editor");
            throw OstrelRuntimeException("Could not lock session", id, error);
        }
        if (FileIdentity::doesNameHold(directory, fd))
            return std::unique_ptr<SessionLock>(new SessionLock(fd, directory));
        ::close(fd);
    }
    throw OstrelRuntimeException("Could not lock session", id, ": its directory keeps changing");
}

SessionLock::~SessionLock()
{
    // Only the directory locked, still under its name, and only when empty
    // (rmdir removes nothing else).
    if (FileIdentity::doesNameHold(directory, fd))
        ::rmdir(directory.c_str());
    ::close(fd);
}
} // namespace ostrel::utils
