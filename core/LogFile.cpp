#include "core/LogFile.h"

#include "core/FileIdentity.h"

#include "core/Exceptions.h"
#include "core/FileWrites.h"
#include "core/PrivateFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace ostrel::utils
{
using exception::OstrelRuntimeException;

namespace
{
[[noreturn]] void fail(const std::string& what, const std::string& path, int error)
{
    throw OstrelRuntimeException(what, path, ":", std::strerror(error));
}

// The log must be a regular file of the user: anything else planted under
// its name is not written to.
void checkLog(int fd, const std::string& path, struct stat& status)
{
    if (::fstat(fd, &status) != 0)
        fail("Could not examine the log", path, errno);
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid())
        throw OstrelRuntimeException("Refusing the log", path, ": not a regular file of the user");
}
} // namespace

void LogFile::append(const std::string& path, const std::string& text, uint64_t maxSize)
{
    if (text.empty())
        return;
    // Held locked until the lines are in: no other run appends to it or
    // replaces it meanwhile.
    PrivateFile log = openLocked(path);
    const int fd = log.get();
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0)
        fail("Could not examine the log", path, errno);
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    // A last line cut short (a write that failed part-way) is ended first,
    // so that the new lines start lines of their own.
    char last = '\n';
    if (size > 0 && ::pread(fd, &last, 1, static_cast<off_t>(size - 1)) != 1)
        fail("Could not read the log", path, errno);
    const std::string added = last == '\n' ? text : "\n" + text;
    const auto appendHere = [&] {
        FileWrites::writeAll(fd, added.data(), added.size(), "the log " + path);
        if (!log.close())
            fail("Could not close the log", path, errno);
    };
    if (size + added.size() <= maxSize)
    {
        appendHere();
        return;
    }
    const uint64_t room = text.size() < maxSize ? maxSize - text.size() : 0;
    try
    {
        replace(path, readTail(fd, size, room, path) + text);
    }
    catch (const OstrelRuntimeException&)
    {
        // No room for a new file beside it (a full disk): the lines still
        // go at the end of the old log, beyond its size limit.
        appendHere();
        return;
    }
    // The new log has taken the name; the name lasts once its folder is
    // synced. Not retried as above: the lines are in the log already. The
    // old log goes with its descriptor, and its lock with it: a run that
    // waited for it finds the name holds another file and appends there.
    FileWrites::syncFolder(FileWrites::folderOf(path));
}

PrivateFile LogFile::openLocked(const std::string& path)
{
    const auto deadline = std::chrono::steady_clock::now() + LOCK_WAIT;
    for (;;)
    {
        // Non-blocking: a pipe in the log's place is refused below instead
        // of holding the open.
        PrivateFile log(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600));
        if (!log.isOpen())
            fail("Could not open the log", path, errno);
        const int fd = log.get();
        struct stat held
        {
        };
        checkLog(fd, path, held);
        if ((held.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0)
            fail("Could not make the log private", path, errno);
        // The lock every run takes to append or to replace the log. Waited
        // for a while only: a run held stopped with it must not hold this
        // one's end for ever.
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        {
            if (errno != EWOULDBLOCK && errno != EINTR)
                fail("Could not lock the log", path, errno);
            if (std::chrono::steady_clock::now() > deadline)
                throw OstrelRuntimeException("Could not lock the log", path, ": another run holds it");
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // A run that held the lock may have put a new log in its place
        // meanwhile: lines written to this one would go with it.
        if (FileIdentity::doesNameHold(path, held))
            return log;
        if (std::chrono::steady_clock::now() > deadline)
            throw OstrelRuntimeException("Could not lock the log", path, ": it is replaced over and over");
    }
}

std::string LogFile::readTail(int fd, uint64_t size, uint64_t room, const std::string& path)
{
    if (room == 0 || size == 0)
        return {};
    // One byte more than the room: it tells whether the tail starts at the
    // start of a line.
    const uint64_t take = std::min(size, room + 1);
    std::string tail(take, '\0');
    // Fewer bytes at the end: the log shrank meanwhile.
    const FileWrites::ReadOutcome read = FileWrites::readAll(fd, tail.data(), take, size - take);
    if (read.error != 0)
        fail("Could not read the log", path, read.error);
    tail.resize(read.bytes);
    // A last line cut short (a write that failed part-way) still ends in a
    // line break, so that the text appended after it starts a line.
    if (!tail.empty() && tail.back() != '\n')
        tail.push_back('\n');
    if (take == size && tail.size() <= room)
        return tail; // the whole log fits
    // Drop the partial line at the start (the oldest); the tail is at most
    // room + 1 bytes, so what follows the first break fits.
    const std::size_t firstBreak = tail.find('\n');
    std::string kept = firstBreak + 1 < tail.size() ? tail.substr(firstBreak + 1) : std::string();
    while (kept.size() > room)
    {
        const std::size_t next = kept.find('\n');
        kept = next + 1 < kept.size() ? kept.substr(next + 1) : std::string();
    }
    return kept;
}

void LogFile::replace(const std::string& path, const std::string& text)
{
    std::vector<char> temporary(path.begin(), path.end());
    const std::string pattern = ".XXXXXX";
    temporary.insert(temporary.end(), pattern.begin(), pattern.end());
    temporary.push_back('\0');
    // mkstemp makes the file exclusively, mode 0600.
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        fail("Could not create a file beside the log", path, errno);
    const std::string temporaryPath(temporary.data());
    try
    {
        PrivateFile file(fd);
        FileWrites::writeAll(fd, text.data(), text.size(), "the log " + temporaryPath);
        if (::fsync(fd) != 0)
            fail("Could not sync", temporaryPath, errno);
        if (!file.close())
            fail("Could not close", temporaryPath, errno);
        if (::rename(temporaryPath.c_str(), path.c_str()) != 0)
            fail("Could not rename the new log to", path, errno);
    }
    catch (...)
    {
        ::unlink(temporaryPath.c_str());
        throw;
    }
}

} // namespace ostrel::utils
