#include "screen/MessagePause.h"

#include <cerrno>

namespace ostrel::windows
{
MessagePause messagePause = &sleepWhole;

void sleepWhole(const struct timespec& duration)
{
    struct timespec remaining = duration;
    while (::nanosleep(&remaining, &remaining) == -1 && errno == EINTR)
    {
    }
}
} // namespace ostrel::windows
