#include "core/FileWatch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ostrel::utils
{
namespace
{
// Every way the name can get other content: written, closed after writing,
// its times or mode set (`cp -p`), created, removed or renamed to or from;
// and the folder itself removed or moved.
constexpr uint32_t EVENTS = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                            IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
} // namespace

FileWatch::FileWatch() : descriptor(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
}

FileWatch::~FileWatch()
{
    if (descriptor >= 0)
    {
        ::close(descriptor);
    }
}

void FileWatch::follow(const std::string& path)
{
    if (descriptor < 0 || (path == followed && watched >= 0))
    {
        return;
    }
    if (watched >= 0)
    {
        ::inotify_rm_watch(descriptor, watched);
        watched = -1;
    }
    followed = path;
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    watched = ::inotify_add_watch(descriptor, folder.c_str(), EVENTS | IN_ONLYDIR);
}

int FileWatch::getDescriptor() const
{
    return watched >= 0 ? descriptor : -1;
}

bool FileWatch::takeEvents()
{
    if (descriptor < 0)
    {
        return false;
    }
    bool concerned = false;
    alignas(inotify_event) char buffer[4096];
    while (true)
    {
        const ssize_t n = ::read(descriptor, buffer, sizeof buffer);
        if (n <= 0)
        {
            if (n < 0 && errno == EINTR)
            {
                continue;
            }
            return concerned;
        }
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_Q_OVERFLOW) != 0)
            {
                // Events were lost: any of them may have been the file's.
                concerned = true;
            }
            else if (event->wd == watched && (event->mask & IN_IGNORED) != 0)
            {
                // The folder went: the next follow watches it again if it
                // is back.
                watched = -1;
                concerned = true;
            }
            else if (event->wd == watched && (event->len == 0 || std::strcmp(event->name, name.c_str()) == 0))
            {
                // The folder itself, or the name. Events of a folder
                // followed before count for nothing.
                concerned = true;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}
} // namespace ostrel::utils
