#pragma once

#include <memory>
#include <string>
#include <utility>

namespace ostrel::utils
{
// Opens the change-store directory parent + name, creating it (0700) when
// it is missing, and checks it: a real directory (a symbolic link is never
// followed), owned by the user, made private. Returns its open descriptor;
// throws OstrelRuntimeException otherwise.
int openPrivateDirectory(const std::string& parent, const std::string& name);

// A session (the change-store directory of one window id) held by one run
// at a time: an exclusive flock on the directory, released when the lock is
// destroyed or the process ends in any way, death included. Two runs with
// the same id would otherwise stash over each other. A session directory
// that holds nothing when its lock is let go (a run refused at start, one
// whose edits went) is removed with it.
class SessionLock
{
public:
    // Takes the session of id under the storage directory; throws
    // OstrelRuntimeException naming the session when another run holds it.
    static std::unique_ptr<SessionLock> acquire(const std::string& storageDirectory, const std::string& id);

    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

private:
    SessionLock(int fd, std::string directory) : fd(fd), directory(std::move(directory)) {}
    int fd;
    std::string directory;
};
} // namespace ostrel::utils
