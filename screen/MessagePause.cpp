/*
 * Keeps a message on screen for a given time, either by sleeping it out or, while a
 * KeyEndsMessages object lives, by waiting for a key with that time as the limit.
 */
#include "screen/MessagePause.h"

#include "screen/NCursesWrapper.h"

#include <cerrno>

namespace ostrel::windows
{
namespace
{
// Whether a KeyEndsMessages is in scope.
bool keyEndsMessages = false;
} // namespace

MessagePause messagePause = &pauseForMessage;

void sleepWhole(const struct timespec& duration)
{
    struct timespec remaining = duration;
    // When a signal interrupts the sleep, nanosleep stores the time left in remaining, so the next
    // round sleeps only the rest.
    while (::nanosleep(&remaining, &remaining) == -1 && errno == EINTR)
    {
    }
}

void pauseForMessage(const struct timespec& duration)
{
    if (!keyEndsMessages)
    {
        sleepWhole(duration);
        return;
    }
    // Converted to milliseconds: 1 s and 500000000 ns give 1500.
    utils::NCursesWrapper::awaitKey(static_cast<int>(duration.tv_sec * 1000 + duration.tv_nsec / 1'000'000));
}

// Keeps the earlier value so that scopes can nest: when an inner one ends, keys still end messages
// for the outer one.
KeyEndsMessages::KeyEndsMessages() : before(keyEndsMessages)
{
    keyEndsMessages = true;
}

KeyEndsMessages::~KeyEndsMessages()
{
    keyEndsMessages = before;
}
} // namespace ostrel::windows
