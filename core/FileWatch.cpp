#include "core/FileWatch.h"

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ostrel::utils
{
namespace
{
// The name: another file put under it (created, renamed to), or the name
// gone (removed, renamed away); and the folder itself removed or moved.
// Writes to the folder's files are not among them.
constexpr uint32_t FOLDER_EVENTS =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The file: written or cut (through any of its names), its times, mode or
// links set (`touch`, `cp -p`, a name removed).
constexpr uint32_t FILE_EVENTS = IN_MODIFY | IN_ATTRIB;
// How long events of other names hold the watch back: a folder whose other
// files come and go all the time wakes the editor about ten times a second.
constexpr std::chrono::milliseconds OTHER_NAMES_PAUSE{100};
// The events waiting are read in pieces of this size.
constexpr std::size_t EVENTS_READ = 64 * 1024;
} // namespace

FileWatch::FileWatch() : descriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (descriptor >= 0)
    {
        timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    }
}

FileWatch::~FileWatch()
{
    for (const int open : {descriptor, timer})
    {
        if (open >= 0)
        {
            ::close(open);
        }
    }
}

void FileWatch::follow(const std::string& path, int heldDescriptor)
{
    if (descriptor < 0)
    {
        return;
    }
    if (path != followed || folderWatch < 0)
    {
        if (folderWatch >= 0)
        {
            ::inotify_rm_watch(descriptor, folderWatch);
        }
        followed = path;
        const auto slash = path.find_last_of('/');
        const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        folderWatch = ::inotify_add_watch(descriptor, folder.c_str(), FOLDER_EVENTS);
    }
    watchFile(path, heldDescriptor);
}

void FileWatch::watchFile(const std::string& path, int heldDescriptor)
{
    struct stat found
    {
    };
    const bool there = heldDescriptor >= 0 ? ::fstat(heldDescriptor, &found) == 0 : ::stat(path.c_str(), &found) == 0;
    if (there && fileWatch >= 0 && found.st_dev == fileDevice && found.st_ino == fileInode)
    {
        return;
    }
    if (fileWatch >= 0)
    {
        // Events of the file watched before count for nothing from here on.
        ::inotify_rm_watch(descriptor, fileWatch);
        fileWatch = -1;
    }
    if (!there)
    {
        return;
    }
    // The held file through the process's own link to it, whatever its
    // name holds by now; the name where that link cannot be followed.
    if (heldDescriptor >= 0)
    {
        const std::string link = "/proc/self/fd/" + std::to_string(heldDescriptor);
        fileWatch = ::inotify_add_watch(descriptor, link.c_str(), FILE_EVENTS);
    }
    if (fileWatch < 0)
    {
        fileWatch = ::inotify_add_watch(descriptor, path.c_str(), FILE_EVENTS);
    }
    fileDevice = found.st_dev;
    fileInode = found.st_ino;
}

int FileWatch::getDescriptor() const
{
    if (folderWatch < 0 && fileWatch < 0)
    {
        return -1;
    }
    return paused ? timer : descriptor;
}

void FileWatch::pause(std::chrono::milliseconds duration)
{
    if (timer < 0 || duration.count() <= 0)
    {
        return;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    itimerspec once{};
    once.it_value.tv_sec = static_cast<time_t>(seconds.count());
    once.it_value.tv_nsec = static_cast<long>(std::chrono::nanoseconds(duration - seconds).count());
    paused = ::timerfd_settime(timer, 0, &once, nullptr) == 0;
}

bool FileWatch::takeEvents()
{
    if (descriptor < 0)
    {
        return false;
    }
    if (paused)
    {
        uint64_t expirations = 0;
        if (::read(timer, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations))
        {
            // Not over yet.
            return false;
        }
        paused = false;
    }
    bool concerned = false;
    bool others = false;
    alignas(inotify_event) static char buffer[EVENTS_READ];
    while (true)
    {
        const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
        if (n <= 0)
        {
            if (n < 0 && errno == EINTR)
            {
                continue;
            }
            if (!concerned && others)
            {
                // Only other names: whatever else comes meanwhile waits, and
                // is read in one go.
                pause(OTHER_NAMES_PAUSE);
            }
            return concerned;
        }
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const bool file = event->wd == fileWatch && fileWatch >= 0;
            const bool folder = event->wd == folderWatch && folderWatch >= 0;
            if ((event->mask & IN_Q_OVERFLOW) != 0)
            {
                // Events were lost: any of them may have been the file's.
                concerned = true;
            }
            else if ((file || folder) && (event->mask & IN_IGNORED) != 0)
            {
                // The watch went with what it watched: the next follow
                // watches again what is there then.
                (file ? fileWatch : folderWatch) = -1;
                concerned = true;
            }
            else if (file || (folder && (event->len == 0 || std::strcmp(event->name, name.c_str()) == 0)))
            {
                // The file, the folder itself, or the name. Events of
                // what was watched before count for nothing.
                concerned = true;
            }
            else if (folder)
            {
                others = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}
} // namespace ostrel::utils
