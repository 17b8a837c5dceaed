#pragma once

#include <ctime>

namespace ostrel::windows
{
// Sleeps the whole duration: a sleep cut short by a signal is resumed with
// the time that remains.
void sleepWhole(const struct timespec& duration);

// The pause after a message: sleepWhole, but while a KeyEndsMessages is in
// scope it ends early at a key typed meanwhile, which is handed back to be
// the next key read.
void pauseForMessage(const struct timespec& duration);

// The pause the message entries of the shared function table make after a
// message; pauseForMessage unless a test puts an observer in its place.
using MessagePause = void (*)(const struct timespec& duration);
extern MessagePause messagePause;

// While one is in scope (main thread), a key typed while a message shows
// ends the message and acts: an input line's own message is no part of the
// line's work, and keys typed then are the user's next ones.
class KeyEndsMessages
{
public:
    KeyEndsMessages();
    ~KeyEndsMessages();
    KeyEndsMessages(const KeyEndsMessages&) = delete;
    KeyEndsMessages& operator=(const KeyEndsMessages&) = delete;

private:
    bool before;
};
} // namespace ostrel::windows
