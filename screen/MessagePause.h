#pragma once

#include <ctime>

namespace ostrel::windows
{
// Sleeps the whole duration: a sleep cut short by a signal is resumed with
// the time that remains.
void sleepWhole(const struct timespec& duration);

// The pause the message entries of the shared function table make after a
// message; sleepWhole unless a test puts an observer in its place.
using MessagePause = void (*)(const struct timespec& duration);
extern MessagePause messagePause;
} // namespace ostrel::windows
